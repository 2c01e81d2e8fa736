#pragma once

// The frame strip's geometry without a window: the cells, where a thumbnail sits in its cell and how far
// it is scaled, its labels, and which cells a scroll brings into view. Projects can hold thousands of
// frames, so the strip draws a thumbnail only when its cell is about to be seen.

#include <string>
#include <vector>

#include "project/tvx_file.h"

namespace tvx::project::editor {

inline constexpr int CellWidth = 78;
inline constexpr int CellHeight = 106;
// Cells stand side by side with 2 pixels between them.
inline constexpr int CellPitch = CellWidth + 2;
inline constexpr int CellTop = 2;
// The thumbnail image's first size, before a frame is drawn into it.
inline constexpr int ThumbnailBoxWidth = CellWidth - 16;
inline constexpr int ThumbnailBoxHeight = CellHeight - 50;
// Frames drawn when the strip is rebuilt: these first ones, and the last.
inline constexpr int CellsDrawnFirst = 10;

// The thumbnail of a bitmapWidth x bitmapHeight frame: the fit factor of the picture grown by 10 pixels
// into 60 x 50, the scaled size, and its place in the cell.
struct ThumbnailGeometry {
    double factor = 1;
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
};
ThumbnailGeometry ThumbnailGeometryFor(int bitmapWidth, int bitmapHeight);

// The cell's left edge in the strip scrolled by scrollPosition pixels.
int CellLeft(int index, int scrollPosition);

// The cells a lazy pass draws at this scroll position: one beyond each edge of what is visible, within the
// frames. Empty (first > last) without frames.
struct CellRange {
    int first = 0;
    int last = -1;
};
CellRange LazyDrawRange(int scrollPosition, int visibleWidth, int frameCount);
// The cells drawn when the strip is rebuilt, in ascending order.
std::vector<int> CellsDrawnOnRebuild(int frameCount);

// The labels of a frame's cell: its number from 1, its delay ("-" without GIF settings), its size.
std::string NumberLabel(int index);
std::string DelayLabel(const TTVXImage& frame);
std::string SizeLabel(const TTVXImage& frame);

} // namespace tvx::project::editor
