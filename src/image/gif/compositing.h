#pragma once

#include "image/bitmap.h"

namespace tvx::image::gif {

// Draws source onto target at (left, top), clipped to target: opaque pictures replace the pixels (their
// alpha scaled by the master alpha), blending ones are laid over them (source-over, straight alpha).
void DrawBitmap(image::Bitmap& target, const image::Bitmap& source, int left, int top);

// Copies the rectangle (left, top, width, height) of source to the same place in target, clipped to both.
void CopyRect(image::Bitmap& target, const image::Bitmap& source, int left, int top, int width, int height);

} // namespace tvx::image::gif
