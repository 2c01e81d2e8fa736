#pragma once

// Drawing SWF shapes into a 32-bit picture: affine transforms, colour transforms, and filled paths
// sampled at pixel centres (a pixel is inside when its centre is, even-odd), painted with a solid colour
// or a bitmap.

#include "image/bitmap.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tvx::builders::raster {

// x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    double X(double x, double y) const { return a * x + c * y + tx; }
    double Y(double x, double y) const { return b * x + d * y + ty; }
    // This after other: (this * other)(p) = this(other(p)).
    Affine operator*(const Affine& other) const;
    // False for a transform that flattens the plane (nothing it maps can be seen).
    bool Invert(Affine& inverse) const;
};

// Per channel red, green, blue, alpha: value * mult / 256 + add, held to 0..255.
struct ColorTransform {
    std::array<std::int32_t, 4> mult{256, 256, 256, 256};
    std::array<std::int32_t, 4> add{0, 0, 0, 0};

    bool Identity() const
    {
        return mult == std::array<std::int32_t, 4>{256, 256, 256, 256} && add == std::array<std::int32_t, 4>{};
    }
    image::Argb Apply(image::Argb pixel) const;
    // other applied first, then this.
    ColorTransform operator*(const ColorTransform& other) const;
};

// Half-open pixel rectangle.
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
    PixelRect Intersect(const PixelRect& other) const;
    PixelRect Unite(const PixelRect& other) const;
    bool Contains(const PixelRect& other) const
    {
        return other.Empty() ||
               (other.left >= left && other.top >= top && other.right <= right && other.bottom <= bottom);
    }
    bool operator==(const PixelRect&) const = default;
};

struct Point {
    double x = 0, y = 0;
};

struct Segment {
    Point from, to;
};

// What a span is painted with: one colour, or a bitmap sampled through the inverse of the transform
// that maps its pixels onto the picture.
struct Paint {
    enum class Kind { Solid, Bitmap };
    Kind kind = Kind::Solid;
    image::Argb color = 0xFF000000u; // straight alpha
    const image::Bitmap* bitmap = nullptr;
    Affine toBitmap;     // picture pixel coordinates -> bitmap pixel coordinates
    bool repeat = false; // else clipped: the edge pixels carry on outside
    bool smooth = false; // bilinear where the bitmap is scaled or moved by part of a pixel
    bool opaque = false; // every pixel of the bitmap has alpha 255
};

// Fills the region the segments enclose (even-odd), clipped to clip and the target, blending over the
// target (source-over, straight alpha).
void FillPath(image::Bitmap& target, const PixelRect& clip, const std::vector<Segment>& segments, const Paint& paint,
              const ColorTransform& cxform);

// A segment stroked with a square-ended line width pixels wide (at least one).
void StrokeSegment(std::vector<Segment>& out, const Segment& segment, double width);

// The pixel rectangle that holds every point of the segments.
PixelRect BoundsOf(const std::vector<Segment>& segments);

// Fills a rectangle of the target with one opaque colour, clipped.
void FillRect(image::Bitmap& target, const PixelRect& rect, image::Argb color);

} // namespace tvx::builders::raster
