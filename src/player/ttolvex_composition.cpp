// TTolvex's frame pictures from palette indices, and the composition of frames onto the logical screen.

#include "image/gif/compositing.h"

#include "player/ttolvex.h"

#include <algorithm>

namespace tvx::player {

std::vector<std::uint8_t> TTolvex::FrameIndices(const TTolvexFrame& frame) const
{
    if (!frame.Indices.empty())
        return frame.Indices;
    return gif::FrameIndices(frame, frame.Transparent, frame.Interlaced);
}

const image::Bitmap& TTolvex::FrameBitmap(TTolvexFrame& frame)
{
    frame.BitmapUse = ++m_bitmapClock;
    if (frame.Bitmap)
        return *frame.Bitmap;
    frame.Bitmap = gif::FramePicture(FrameIndices(frame), frame, GlobalPalette, frame.Transparent);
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
    gif::ComposeFrame(Canvas, SavedCanvas, BackgroundLayer, picture, frame.Left, frame.Top, frame.disposal(), &Target);
}

} // namespace tvx::player
