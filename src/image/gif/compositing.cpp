// GIF frames as pictures, and their composition onto the logical screen.

#include "image/gif/compositing.h"

#include "core/byte_io.h"
#include "image/gif/image_data.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace tvx::image::gif {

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

std::vector<std::uint8_t> FrameIndices(const GifFrame& frame, bool transparent, bool interlaced)
{
    const std::size_t pixels = std::size_t(frame.width()) * std::size_t(frame.height());
    std::vector<std::uint8_t> indices(pixels);
    const ImageShape shape{frame.width(), frame.height(), interlaced,
                           transparent ? frame.Control.transparentIndex : std::uint8_t(0)};
    core::ByteReader reader(frame.ImageData.view(), "Out of stream");
    std::vector<std::string> ignored; // reported when the file was read
    DecodeImageData(reader, shape, indices, ignored);
    return indices;
}

Bitmap FramePicture(std::span<const std::uint8_t> indices, const GifFrame& frame, const Palette& global,
                    bool transparent)
{
    const Palette& palette = frame.LocalPalette.empty() ? global : frame.LocalPalette;
    std::array<Argb, 256> lookup;
    lookup.fill(0xFF000000u);
    const int count = std::min(palette.count(), 256);
    for (int i = 0; i < count; ++i)
        lookup[static_cast<std::size_t>(i)] = palette.argb(i);
    if (frame.HasControl && transparent)
        lookup[frame.Control.transparentIndex] = 0;
    Bitmap bitmap(frame.width(), frame.height());
    bitmap.drawMode = transparent ? DrawMode::Blend : DrawMode::Opaque;
    bitmap.sourceBitsPerPixel = 8;
    Argb* out = bitmap.bits();
    const std::size_t n = std::min(indices.size(), bitmap.pixelCount());
    for (std::size_t i = 0; i < n; ++i)
        out[i] = lookup[indices[i]];
    return bitmap;
}

void ComposeFrame(Bitmap& canvas, Bitmap& saved, const Bitmap& background, const Bitmap& picture, int left, int top,
                  Disposal disposal, Bitmap* shown)
{
    const int width = picture.width();
    const int height = picture.height();
    // Drawing changes the canvas only inside the picture's rectangle, so that is all restore-previous needs
    // to keep and put back: every effect step uses it, and a whole-screen copy each way would double a tick.
    if (disposal == Disposal::RestorePrevious) {
        if (saved.width() != canvas.width() || saved.height() != canvas.height())
            saved = canvas;
        else
            CopyRect(saved, canvas, left, top, width, height);
    }
    DrawBitmap(canvas, picture, left, top);
    if (shown) {
        if (shown->width() != canvas.width() || shown->height() != canvas.height())
            *shown = canvas;
        else
            CopyRect(*shown, canvas, 0, 0, canvas.width(), canvas.height());
    }
    if (disposal == Disposal::RestoreBackground)
        CopyRect(canvas, background, left, top, width, height);
    else if (disposal == Disposal::RestorePrevious)
        CopyRect(canvas, saved, left, top, width, height);
}

} // namespace tvx::image::gif
