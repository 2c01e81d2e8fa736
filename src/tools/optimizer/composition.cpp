#include "tools/optimizer/composition.h"

#include "core/budget.h"
#include "core/byte_io.h"
#include "core/errors.h"
#include "image/gif/compositing.h"
#include "image/gif/gif_blocks.h"
#include "image/gif/image_data.h"
#include "player/ttolvex.h"
#include "tools/optimizer/gif_layout.h"
#include "tools/optimizer/gif_optimizer.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <string>

#include <tbb/parallel_pipeline.h>

namespace tvx::tools {

using image::Argb;
using image::Bitmap;
using player::TTolvex;
namespace gif = image::gif;

bool HasLoopBlock(std::span<const std::uint8_t> data)
{
    try {
        for (const GifBlock& block : GifBlocks(data))
            if (block.application.rfind("NETSCAPE", 0) == 0 || block.application.rfind("ANIMEXTS", 0) == 0)
                return true;
    } catch (const std::exception&) {
    }
    return false;
}

void LoadChecked(TTolvex& player, std::span<const std::uint8_t> data)
{
    // Each frame is decoded where it is composed, on whichever core is free; decoding every frame once
    // more while reading would be a pass of its own.
    player.DecodeImages = false;
    try {
        player.LoadFromBytes(data);
    } catch (const std::exception& e) {
        throw core::TolvexException(std::string(DamagedGifMessage) + ": " + e.what());
    }
    // The reader keeps what it can of a damaged file; the optimiser must not make that the new file.
    for (const auto& warning : player.Warnings)
        if (warning != "Unknown Extension")
            throw core::TolvexException(std::string(DamagedGifMessage) + ": " + warning);
    if (player.Frames.empty())
        throw core::TolvexException(std::string(DamagedGifMessage) + ": it has no frames");
    if (player.ScreenWidth == 0 || player.ScreenHeight == 0)
        throw core::TolvexException(std::string(DamagedGifMessage) + ": it has no screen size");
    // Composing takes a few screen-sized pictures at once; a 20-byte file may claim a screen of 4 billion
    // pixels, so the screen is bounded before anything of its size is allocated.
    if (std::uint64_t(player.ScreenWidth) * player.ScreenHeight > MaxScreenPixels)
        throw core::TolvexException("The GIF's screen is too large to optimise");
}

std::optional<Bitmap> DecodeFramePicture(const TTolvex& player, const player::TTolvexFrame& frame)
{
    if (frame.ImageData.empty())
        return std::nullopt;
    core::CheckPicture(frame.width(), frame.height());
    std::vector<std::uint8_t> indices(std::size_t(frame.width()) * std::size_t(frame.height()));
    const gif::ImageShape shape{frame.width(), frame.height(), frame.Interlaced,
                                frame.Transparent ? frame.Control.transparentIndex : std::uint8_t(0)};
    core::ByteReader reader(frame.ImageData.view(), "Out of stream");
    std::vector<std::string> warnings;
    gif::DecodeImageData(reader, shape, indices, warnings);
    if (!warnings.empty())
        throw core::TolvexException(std::string(DamagedGifMessage) + ": " + warnings.front());
    return gif::FramePicture(indices, frame, player.GlobalPalette, frame.Transparent);
}

Composer::Composer(TTolvex& player) : m_player(player)
{
    m_player.BackgroundImage.reset();
    m_player.BackgroundColor = TransparentPixel;
    m_player.PrepareComposition();
}

bool Composer::done() const
{
    return m_next >= m_player.Frames.size();
}

const Bitmap& Composer::next(std::optional<Bitmap> picture)
{
    player::TTolvexFrame& frame = *m_player.Frames[m_next++];
    if (!picture) {
        m_player.ShowPicture(frame);
        return m_player.Target;
    }
    // The picture is the frame's only while it is shown: the image data stays the kept form.
    frame.Bitmap = std::move(picture);
    m_player.ShowPicture(frame);
    frame.Bitmap.reset();
    return m_player.Target;
}

void PipelineFailure::keep(std::exception_ptr error)
{
    const std::lock_guard lock(m_mutex);
    if (!m_error)
        m_error = std::move(error);
    m_failed.store(true, std::memory_order_release);
}

void PipelineFailure::rethrow()
{
    const std::lock_guard lock(m_mutex);
    if (m_error)
        std::rethrow_exception(m_error);
}

void ComposeInOrder(TTolvex& player, std::size_t ahead, const std::function<bool(std::size_t, const Bitmap&)>& shown)
{
    struct Decoded {
        std::size_t index = 0;
        std::optional<Bitmap> picture;
    };
    Composer composer(player);
    std::size_t next = 0;
    std::atomic<bool> stopped = false; // frames already on their way are not shown
    PipelineFailure failure;
    tbb::parallel_pipeline(std::max<std::size_t>(1, ahead),
                           tbb::make_filter<void, std::shared_ptr<Decoded>>(tbb::filter_mode::serial_in_order,
                                                                            [&](tbb::flow_control& control) {
                                                                                if (stopped || failure.failed() ||
                                                                                    next >= player.Frames.size()) {
                                                                                    control.stop();
                                                                                    return std::shared_ptr<Decoded>();
                                                                                }
                                                                                auto d = std::make_shared<Decoded>();
                                                                                d->index = next++;
                                                                                return d;
                                                                            }) &
                               tbb::make_filter<std::shared_ptr<Decoded>, std::shared_ptr<Decoded>>(
                                   tbb::filter_mode::parallel,
                                   [&](std::shared_ptr<Decoded> d) {
                                       failure.run(
                                           [&] { d->picture = DecodeFramePicture(player, *player.Frames[d->index]); });
                                       return d;
                                   }) &
                               tbb::make_filter<std::shared_ptr<Decoded>, void>(
                                   tbb::filter_mode::serial_in_order, [&](const std::shared_ptr<Decoded>& d) {
                                       failure.run([&] {
                                           if (!stopped)
                                               stopped = !shown(d->index, composer.next(std::move(d->picture)));
                                       });
                                   }));
    failure.rethrow();
}

ScreenRect ChangedRect(const Bitmap& a, const Bitmap& b)
{
    ScreenRect r{a.width(), a.height(), 0, 0};
    const auto rowBytes = std::size_t(a.width()) * sizeof(Argb);
    for (int y = 0; y < a.height(); ++y) {
        const Argb* pa = a.scanLine(y);
        const Argb* pb = b.scanLine(y);
        if (std::memcmp(pa, pb, rowBytes) == 0)
            continue;
        int x = 0;
        while (pa[x] == pb[x])
            ++x;
        int e = a.width() - 1;
        while (pa[e] == pb[e])
            --e;
        r.x0 = std::min(r.x0, x);
        r.x1 = std::max(r.x1, e + 1);
        r.y0 = std::min(r.y0, y);
        r.y1 = y + 1;
    }
    return r.empty() ? ScreenRect{} : r;
}

ScreenRect ClearedRect(const Bitmap& now, const Bitmap& before)
{
    // Cleared pixels are changed pixels: only the changed rectangle needs a look.
    const ScreenRect changed = ChangedRect(now, before);
    ScreenRect r{now.width(), now.height(), 0, 0};
    for (int y = changed.y0; y < changed.y1; ++y) {
        const Argb* pn = now.scanLine(y);
        const Argb* pb = before.scanLine(y);
        for (int x = changed.x0; x < changed.x1; ++x) {
            if (IsTransparent(pn[x]) && !IsTransparent(pb[x])) {
                r.x0 = std::min(r.x0, x);
                r.x1 = std::max(r.x1, x + 1);
                r.y0 = std::min(r.y0, y);
                r.y1 = y + 1;
            }
        }
    }
    return r.empty() ? ScreenRect{} : r;
}

void ClearRect(Bitmap& b, const ScreenRect& r)
{
    for (int y = r.y0; y < r.y1; ++y)
        std::fill(b.scanLine(y) + r.x0, b.scanLine(y) + r.x1, TransparentPixel);
}

} // namespace tvx::tools
