#include "project/editor/frame_strip_layout.h"

#include <algorithm>

#include "core/rounding.h"
#include "image/picture_helpers.h"

namespace tvx::project::editor {

namespace {

// The picture grows by this much before it is fitted, which leaves room for the selection frame.
constexpr int FitMargin = 10;
constexpr int FitBoxWidth = 60;
constexpr int FitBoxHeight = 50;

} // namespace

ThumbnailGeometry ThumbnailGeometryFor(int bitmapWidth, int bitmapHeight)
{
    ThumbnailGeometry geometry;
    geometry.factor = image::FitFactor(bitmapWidth + FitMargin, bitmapHeight + FitMargin, FitBoxWidth, FitBoxHeight);
    geometry.width = static_cast<int>(core::RoundHalfEven(bitmapWidth * geometry.factor));
    geometry.height = static_cast<int>(core::RoundHalfEven(bitmapHeight * geometry.factor));
    geometry.left = (CellWidth - geometry.width) / 2;
    geometry.top = (CellHeight - geometry.height) / 2 - 2;
    return geometry;
}

int CellLeft(int index, int scrollPosition)
{
    return index * CellPitch - scrollPosition + 2;
}

CellRange LazyDrawRange(int scrollPosition, int visibleWidth, int frameCount)
{
    if (frameCount <= 0)
        return {};
    const int position = std::max(scrollPosition, 0);
    int first = position / CellPitch;
    if (first > 0)
        --first;
    const int last = std::min((position + std::max(visibleWidth, 0)) / CellPitch + 1, frameCount - 1);
    return {std::min(first, frameCount - 1), last};
}

std::vector<int> CellsDrawnOnRebuild(int frameCount)
{
    std::vector<int> cells;
    for (int i = 0; i < std::min(frameCount, CellsDrawnFirst); ++i)
        cells.push_back(i);
    if (frameCount > CellsDrawnFirst)
        cells.push_back(frameCount - 1);
    return cells;
}

std::string NumberLabel(int index)
{
    return std::to_string(index + 1);
}

std::string DelayLabel(const TTVXImage& frame)
{
    return frame.HasGIFInfo != 0 ? std::to_string(frame.GIF.Delay) : "-";
}

std::string SizeLabel(const TTVXImage& frame)
{
    return std::to_string(frame.Bitmap.width()) + "x" + std::to_string(frame.Bitmap.height());
}

} // namespace tvx::project::editor
