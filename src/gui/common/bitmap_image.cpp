#include "gui/common/bitmap_image.h"

#include <cstdint>

namespace tvx::gui {

namespace {
qsizetype rowBytes(const image::Bitmap& bitmap)
{
    return static_cast<qsizetype>(bitmap.width()) * static_cast<qsizetype>(sizeof(image::Argb));
}
} // namespace

QImage WrapBitmap(image::Bitmap& bitmap)
{
    if (bitmap.empty())
        return {};
    // QImage takes pixel memory as bytes; the words keep their native order, as Format_ARGB32 expects.
    return QImage(reinterpret_cast<uchar*>(bitmap.bits()), bitmap.width(), bitmap.height(), rowBytes(bitmap),
                  QImage::Format_ARGB32);
}

QImage WrapBitmap(const image::Bitmap& bitmap)
{
    if (bitmap.empty())
        return {};
    return QImage(reinterpret_cast<const uchar*>(bitmap.bits()), bitmap.width(), bitmap.height(), rowBytes(bitmap),
                  QImage::Format_ARGB32);
}

} // namespace tvx::gui
