#include "image/picture_helpers.h"

#include "core/errors.h"
#include "core/file_types.h"
#include "core/rounding.h"
#include "image/bmp_codec.h"
#include "image/jpeg_codec.h"
#include "image/resample.h"

#include <algorithm>

namespace tvx::image {

namespace {

constexpr Argb ColorMask = 0x00FFFFFFu;

// One side of the crop: how long the kept part is and where the picture starts inside it (0 or less).
struct Extent {
    int length = 0;
    int offset = 0;
};

Extent cropAxis(int position, int length, int canvas)
{
    const auto p = std::int64_t(position);
    const auto s = std::int64_t(length);
    const auto c = std::int64_t(canvas);
    if (p < 0)
        return {static_cast<int>(std::clamp(s + p, std::int64_t(0), std::max(c, std::int64_t(0)))), position};
    return {static_cast<int>(std::clamp(c - p, std::int64_t(0), s)), 0};
}

void copyAttributes(const Bitmap& from, Bitmap& to)
{
    to.drawMode = from.drawMode;
    to.masterAlpha = from.masterAlpha;
    to.transparent = from.transparent;
    to.transparentColor = from.transparentColor;
    to.sourceBitsPerPixel = from.sourceBitsPerPixel;
}

} // namespace

double FitFactor(int width, int height, int maxWidth, int maxHeight)
{
    if (width <= maxWidth && height <= maxHeight)
        return 1.0;
    // Repeated multiplication, not pow: the factors must be the same doubles the sizes were always
    // computed with, or a size that lands on a half could round the other way.
    double factor = 1.0;
    for (;;) {
        factor *= 0.95;
        const auto w = core::RoundHalfEven(width * factor);
        const auto h = core::RoundHalfEven(height * factor);
        if (w < maxWidth && h < maxHeight)
            return factor;
        // A box of 0 or less is never reached; without this stop the search would not end.
        if (w <= 0 && h <= 0)
            return factor;
    }
}

Bitmap ScaleToFit(int maxWidth, int maxHeight, const Bitmap& picture)
{
    const double factor = FitFactor(picture.width(), picture.height(), maxWidth, maxHeight);
    const auto width = static_cast<int>(core::RoundHalfEven(picture.width() * factor));
    const auto height = static_cast<int>(core::RoundHalfEven(picture.height() * factor));
    Bitmap result = factor == 1.0 ? picture : Resample(picture, width, height, StretchFilter::Linear);
    for (std::size_t i = 0; i < result.pixelCount(); ++i)
        result.bits()[i] |= 0xFF000000u;
    result.drawMode = DrawMode::Opaque;
    result.masterAlpha = 255;
    result.transparent = false;
    result.transparentColor = 0;
    result.sourceBitsPerPixel = 24;
    return result;
}

Bitmap DecodeBmpOrJpeg(std::span<const std::uint8_t> bytes, int kindCode)
{
    switch (kindCode) {
    case core::BmpFileCode:
        return ReadBmp(bytes);
    case core::JpgFileCode:
        return DecodeJpeg(bytes);
    default:
        throw core::FormatError("File is not supported");
    }
}

Bitmap LoadPicture(const std::string& fileName)
{
    try {
        switch (core::FileTypeCode(fileName)) {
        case core::BmpFileCode:
            return ReadBmpFile(fileName);
        case core::JpgFileCode:
            return DecodeJpegFile(fileName);
        default:
            return Bitmap();
        }
    } catch (...) {
        // Callers show whatever they get (an empty preview); a bad file is not their error to report.
        return Bitmap();
    }
}

void ToBitmap32(const Bitmap& picture, Bitmap& target, UseTransparency useTransparency, TColor transparentColor)
{
    target = picture;
    if (useTransparency == UseTransparency::No)
        return;
    const Argb key = ColorToArgb(transparentColor) & ColorMask;
    for (std::size_t i = 0; i < target.pixelCount(); ++i) {
        Argb& pixel = target.bits()[i];
        pixel = (pixel & ColorMask) == key ? 0 : (pixel | 0xFF000000u);
    }
    target.drawMode = DrawMode::Blend;
}

// Palette pictures were once matched through a monochrome mask made for the colour; the mask marks
// exactly the pixels of that colour, so one comparison on the colour channels serves every depth.
PixelPosition FirstTransparentPixel(const Bitmap& picture, TColor transparentColor)
{
    const Argb key = ColorToArgb(transparentColor) & ColorMask;
    for (int y = 0; y < picture.height(); ++y) {
        const Argb* row = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            if ((row[x] & ColorMask) == key)
                return {x, y};
        }
    }
    return {};
}

std::optional<Bitmap> PlaceOnCanvas(const Bitmap& picture, int left, int top, int canvasWidth, int canvasHeight)
{
    const auto fits = [](int position, int length, int canvas) {
        return position >= 0 && std::int64_t(position) + length <= canvas;
    };
    if (fits(left, picture.width(), canvasWidth) && fits(top, picture.height(), canvasHeight))
        return std::nullopt;
    const auto horizontal = cropAxis(left, picture.width(), canvasWidth);
    const auto vertical = cropAxis(top, picture.height(), canvasHeight);
    Bitmap result;
    if (horizontal.length > 0 && vertical.length > 0)
        result.setSize(horizontal.length, vertical.length);
    copyAttributes(picture, result);
    for (int y = 0; y < result.height(); ++y) {
        const Argb* in = picture.scanLine(y - vertical.offset) - horizontal.offset;
        std::copy(in, in + result.width(), result.scanLine(y));
    }
    return result;
}

} // namespace tvx::image
