// Frame pictures from palette indices, and the composition of frames onto the logical screen.

#include "player/gif/compositing.h"

#include "core/byte_io.h"
#include "player/gif/image_data.h"
#include "player/ttolvex.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tvx::player {

namespace gif {

void DrawBitmap(image::Bitmap& target, const image::Bitmap& source, int left, int top)
{
    const int x0 = std::max(left, 0);
    const int y0 = std::max(top, 0);
    const int x1 = std::min<long long>(static_cast<long long>(left) + source.width(), target.width());
    const int y1 = std::min<long long>(static_cast<long long>(top) + source.height(), target.height());
    if (x0 >= x1 || y0 >= y1)
        return;
    const auto span = static_cast<std::size_t>(x1 - x0);
    const bool blend = source.drawMode == image::DrawMode::Blend;
    const std::uint32_t master = source.masterAlpha;
    for (int y = y0; y < y1; ++y) {
        const image::Argb* s = source.scanLine(y - top) + (x0 - left);
        image::Argb* d = target.scanLine(y) + x0;
        if (!blend && master == 255) {
            std::memcpy(d, s, span * sizeof(image::Argb));
            continue;
        }
        for (std::size_t i = 0; i < span; ++i) {
            const image::Argb sp = s[i];
            std::uint32_t sa = sp >> 24;
            if (master != 255)
                sa = (sa * master + 127) / 255;
            if (!blend) {
                d[i] = (sp & 0x00FFFFFFu) | (sa << 24);
                continue;
            }
            if (sa == 0)
                continue;
            if (sa == 255) {
                d[i] = sp;
                continue;
            }
            // Source-over on straight (not premultiplied) alpha.
            const image::Argb dp = d[i];
            const std::uint32_t da = dp >> 24;
            if (da == 255) {
                // The usual case (fades over an opaque canvas): the general formula reduces to a division
                // by the constant 255, which the compiler turns into a multiply, with the same results.
                const std::uint32_t ia = 255 - sa;
                auto over = [&](int shift) {
                    const std::uint32_t sc = (sp >> shift) & 0xFF;
                    const std::uint32_t dc = (dp >> shift) & 0xFF;
                    return ((sc * sa + dc * ia + 127) / 255) << shift;
                };
                d[i] = 0xFF000000u | over(16) | over(8) | over(0);
                continue;
            }
            const std::uint32_t dw = da * (255 - sa) / 255; // destination weight, 0..255
            const std::uint32_t oa = sa + dw;
            auto channel = [&](int shift) {
                const std::uint32_t sc = (sp >> shift) & 0xFF;
                const std::uint32_t dc = (dp >> shift) & 0xFF;
                return ((sc * sa + dc * dw + oa / 2) / oa) << shift;
            };
            d[i] = (oa << 24) | channel(16) | channel(8) | channel(0);
        }
    }
}

void CopyRect(image::Bitmap& target, const image::Bitmap& source, int left, int top, int width, int height)
{
    const int x0 = std::max(left, 0);
    const int y0 = std::max(top, 0);
    const int x1 =
        static_cast<int>(std::min<long long>({static_cast<long long>(left) + width, target.width(), source.width()}));
    const int y1 =
        static_cast<int>(std::min<long long>({static_cast<long long>(top) + height, target.height(), source.height()}));
    if (x0 >= x1 || y0 >= y1)
        return;
    for (int y = y0; y < y1; ++y)
        std::memcpy(target.scanLine(y) + x0, source.scanLine(y) + x0,
                    static_cast<std::size_t>(x1 - x0) * sizeof(image::Argb));
}

} // namespace gif

namespace {

std::array<image::Argb, 256> frameLookup(const TTolvexFrame& frame, const gif::Palette& palette)
{
    // Indices beyond the palette have no colour of their own; they show as opaque black, as most viewers do.
    std::array<image::Argb, 256> lookup;
    lookup.fill(0xFF000000u);
    const int count = std::min(palette.count(), 256);
    for (int i = 0; i < count; ++i)
        lookup[static_cast<std::size_t>(i)] = palette.argb(i);
    if (frame.HasControl && frame.Transparent)
        lookup[frame.Control.transparentIndex] = 0;
    return lookup;
}

} // namespace

std::vector<std::uint8_t> TTolvex::FrameIndices(const TTolvexFrame& frame) const
{
    if (!frame.Indices.empty())
        return frame.Indices;
    const std::size_t pixels = std::size_t(frame.width()) * std::size_t(frame.height());
    std::vector<std::uint8_t> indices(pixels);
    const gif::ImageShape shape{frame.width(), frame.height(), frame.Interlaced,
                                frame.Transparent ? frame.Control.transparentIndex : std::uint8_t(0)};
    core::ByteReader reader(frame.ImageData.view(), "Out of stream");
    std::vector<std::string> ignored; // reported when the file was read
    gif::DecodeImageData(reader, shape, indices, ignored);
    return indices;
}

const image::Bitmap& TTolvex::FrameBitmap(TTolvexFrame& frame)
{
    frame.BitmapUse = ++m_bitmapClock;
    if (frame.Bitmap)
        return *frame.Bitmap;
    const std::vector<std::uint8_t> indices = FrameIndices(frame);
    const auto lookup = frameLookup(frame, frame.LocalPalette.empty() ? GlobalPalette : frame.LocalPalette);
    image::Bitmap bitmap(frame.width(), frame.height());
    bitmap.drawMode = frame.Transparent ? image::DrawMode::Blend : image::DrawMode::Opaque;
    bitmap.sourceBitsPerPixel = 8;
    image::Argb* out = bitmap.bits();
    const std::size_t n = std::min(indices.size(), bitmap.pixelCount());
    for (std::size_t i = 0; i < n; ++i)
        out[i] = lookup[indices[i]];
    frame.Bitmap = std::move(bitmap);
    trimBitmaps(frame);
    return *frame.Bitmap;
}

void TTolvex::trimBitmaps(const TTolvexFrame& keep)
{
    // Only bitmaps that the kept image data can rebuild may go; pictures handed over by a project stay.
    // The running total saves a walk over every frame for each bitmap built; the walk, once the budget is
    // exceeded, also corrects it for frames that were removed meanwhile.
    if (keep.ImageData.empty())
        return;
    m_builtBytes += keep.Bitmap->byteCount();
    if (m_builtBytes <= BitmapBudgetBytes)
        return;
    for (;;) {
        std::size_t total = 0;
        TTolvexFrame* oldest = nullptr;
        for (auto& f : Frames) {
            if (!f->Bitmap || f->ImageData.empty())
                continue;
            total += f->Bitmap->byteCount();
            if (f.get() != &keep && (!oldest || f->BitmapUse < oldest->BitmapUse))
                oldest = f.get();
        }
        m_builtBytes = total;
        if (total <= BitmapBudgetBytes || !oldest)
            return;
        oldest->Bitmap.reset();
    }
}

void TTolvex::PrepareComposition()
{
    const int w = ScreenWidth;
    const int h = ScreenHeight;
    BackgroundLayer.setSize(w, h, BackgroundColor);
    if (BackgroundImage && !BackgroundImage->empty()) {
        const image::Bitmap& bg = *BackgroundImage;
        image::Bitmap opaque = bg;
        opaque.drawMode = image::DrawMode::Opaque;
        opaque.masterAlpha = 255;
        switch (BackgroundDisplay) {
        case 1: // tile
            for (int j = 0; j <= h / bg.height(); ++j)
                for (int i = 0; i <= w / bg.width(); ++i)
                    gif::DrawBitmap(BackgroundLayer, opaque, bg.width() * i, bg.height() * j);
            break;
        case 2: { // stretch, nearest sample
            for (int y = 0; y < h; ++y) {
                const int sy = static_cast<int>(std::int64_t(y) * bg.height() / h);
                image::Argb* d = BackgroundLayer.scanLine(y);
                const image::Argb* s = bg.scanLine(sy);
                for (int x = 0; x < w; ++x)
                    d[x] = s[std::int64_t(x) * bg.width() / w];
            }
            break;
        }
        case 3: // centre; the division rounds toward zero, so a larger image sits at a negative offset
            gif::DrawBitmap(BackgroundLayer, opaque, (w - bg.width()) / 2, (h - bg.height()) / 2);
            break;
        default:
            gif::DrawBitmap(BackgroundLayer, opaque, 0, 0);
            break;
        }
    }
    Canvas = BackgroundLayer;
    Canvas.drawMode = image::DrawMode::Opaque;
    SavedCanvas = BackgroundLayer;
    SavedCanvas.drawMode = image::DrawMode::Blend;
    Target.setSize(w, h);
}

void TTolvex::ResetCanvas()
{
    gif::CopyRect(Canvas, BackgroundLayer, 0, 0, Canvas.width(), Canvas.height());
}

void TTolvex::ShowPicture(TTolvexFrame& frame)
{
    if (!frame.Bitmap && frame.ImageData.empty() && frame.PixelCount == 0)
        return; // nothing to draw, and Target keeps what it shows
    const image::Bitmap& picture = FrameBitmap(frame);
    const int disposal = frame.disposal();
    // Drawing changes the canvas only inside the picture's rectangle, so that is all disposal 3 needs to
    // keep and put back: every effect step uses it, and a whole-screen copy each way would double a tick.
    if (disposal == 3)
        gif::CopyRect(SavedCanvas, Canvas, frame.Left, frame.Top, picture.width(), picture.height());
    gif::DrawBitmap(Canvas, picture, frame.Left, frame.Top);
    if (Target.width() != Canvas.width() || Target.height() != Canvas.height())
        Target.setSize(Canvas.width(), Canvas.height());
    gif::CopyRect(Target, Canvas, 0, 0, Canvas.width(), Canvas.height());
    if (disposal == 2)
        gif::CopyRect(Canvas, BackgroundLayer, frame.Left, frame.Top, picture.width(), picture.height());
    else if (disposal == 3)
        gif::CopyRect(Canvas, SavedCanvas, frame.Left, frame.Top, picture.width(), picture.height());
}

} // namespace tvx::player
