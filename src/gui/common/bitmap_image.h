#pragma once

#include "image/bitmap.h"

#include <QImage>

namespace tvx::gui {

// A QImage over the bitmap's own pixels (no copy): Bitmap keeps 0xAARRGGBB words without row padding,
// which is QImage::Format_ARGB32. The bitmap must outlive the image and keep its size while the image is
// in use. Painting into the image paints into the bitmap.
QImage WrapBitmap(image::Bitmap& bitmap);
// Read-only view; Qt copies the pixels first if the image is ever written to.
QImage WrapBitmap(const image::Bitmap& bitmap);
// A copy of a picture of any format as a 32-bit bitmap (empty for a null image).
image::Bitmap CopyToBitmap(const QImage& picture);

} // namespace tvx::gui
