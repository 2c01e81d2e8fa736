#include "gui/common/bitmap_image.h"

#include <algorithm>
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

image::Bitmap CopyToBitmap(const QImage& picture)
{
    image::Bitmap bitmap;
    if (picture.isNull())
        return bitmap;
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    bitmap.setSize(argb.width(), argb.height());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const image::Argb*>(argb.constScanLine(y));
        std::copy(row, row + argb.width(), bitmap.scanLine(y));
    }
    return bitmap;
}

} // namespace tvx::gui
