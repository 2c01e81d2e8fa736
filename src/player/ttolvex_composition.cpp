// TTolvex's frame pictures from palette indices, and the composition of frames onto the logical screen.

#include "image/gif/compositing.h"

#include "core/byte_io.h"
#include "image/gif/image_data.h"
#include "player/ttolvex.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tvx::player {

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
    const gif::Disposal disposal = frame.disposal();
    // Drawing changes the canvas only inside the picture's rectangle, so that is all restore-previous needs
    // to keep and put back: every effect step uses it, and a whole-screen copy each way would double a tick.
    if (disposal == gif::Disposal::RestorePrevious)
        gif::CopyRect(SavedCanvas, Canvas, frame.Left, frame.Top, picture.width(), picture.height());
    gif::DrawBitmap(Canvas, picture, frame.Left, frame.Top);
    if (Target.width() != Canvas.width() || Target.height() != Canvas.height())
        Target.setSize(Canvas.width(), Canvas.height());
    gif::CopyRect(Target, Canvas, 0, 0, Canvas.width(), Canvas.height());
    if (disposal == gif::Disposal::RestoreBackground)
        gif::CopyRect(Canvas, BackgroundLayer, frame.Left, frame.Top, picture.width(), picture.height());
    else if (disposal == gif::Disposal::RestorePrevious)
        gif::CopyRect(Canvas, SavedCanvas, frame.Left, frame.Top, picture.width(), picture.height());
}

} // namespace tvx::player
