#pragma once

#include "image/bitmap.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tvx::image {

// 1 when width x height already fits in maxWidth x maxHeight; otherwise the first of 0.95, 0.95^2, ...
// for which both scaled sizes, rounded half to even, are below the maxima. A box of 0 or less cannot be
// fitted by any factor: the search then stops at the first factor that shrinks the picture to 0 x 0.
double FitFactor(int width, int height, int maxWidth, int maxHeight);

// A new opaque 24-bit picture of round(W x f) by round(H x f), f = FitFactor, the source stretched
// into it (linear filter).
Bitmap ScaleToFit(int maxWidth, int maxHeight, const Bitmap& picture);

// Decodes a picture by its file-type code: 51 a BMP file image, 52 JPEG file bytes. Throws
// core::FormatError for bad data and "File is not supported" for any other code.
Bitmap DecodeBmpOrJpeg(std::span<const std::uint8_t> bytes, int kindCode);

// A picture file by the code of its extension (51 BMP, 52 JPEG); any other code, a missing or broken
// file gives an empty bitmap. Never throws.
Bitmap LoadPicture(const std::string& fileName);

enum class UseTransparency { No, Yes };

// Target becomes a 32-bit copy of picture. With transparency, every pixel of TransparentColor becomes
// 0 (fully transparent black), every other pixel opaque, and the target blends when drawn.
void ToBitmap32(const Bitmap& picture, Bitmap& target, UseTransparency useTransparency, TColor transparentColor);

struct PixelPosition {
    int x = -1;
    int y = -1;
    bool operator==(const PixelPosition&) const = default;
};

// The first pixel, rows top to bottom and each row left to right, whose colour (alpha ignored) is
// transparentColor; (-1, -1) when there is none.
PixelPosition FirstTransparentPixel(const Bitmap& picture, TColor transparentColor);

// The canvas-fitting step of cropping a frame at (left, top) to a canvas of canvasWidth x
// canvasHeight. Nothing (nullopt) when the frame already fits. Otherwise the part of the picture that
// lies on the canvas: a side that starts before the canvas loses what is before 0 (the caller then moves
// the frame to 0 on that side), a side that runs past the canvas is cut at its edge. The transparency
// flag, colour and draw mode are kept.
std::optional<Bitmap> PlaceOnCanvas(const Bitmap& picture, int left, int top, int canvasWidth, int canvasHeight);

} // namespace tvx::image
