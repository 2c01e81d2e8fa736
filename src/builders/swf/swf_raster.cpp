#include "builders/swf/swf_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tvx::builders::raster {

using image::Argb;

Affine Affine::operator*(const Affine& o) const
{
    Affine r;
    r.a = a * o.a + c * o.b;
    r.b = b * o.a + d * o.b;
    r.c = a * o.c + c * o.d;
    r.d = b * o.c + d * o.d;
    r.tx = a * o.tx + c * o.ty + tx;
    r.ty = b * o.tx + d * o.ty + ty;
    return r;
}

bool Affine::Invert(Affine& inverse) const
{
    const double det = a * d - b * c;
    if (!std::isfinite(det) || std::abs(det) < 1e-12)
        return false;
    inverse.a = d / det;
    inverse.b = -b / det;
    inverse.c = -c / det;
    inverse.d = a / det;
    inverse.tx = -(inverse.a * tx + inverse.c * ty);
    inverse.ty = -(inverse.b * tx + inverse.d * ty);
    return true;
}

Argb ColorTransform::Apply(Argb pixel) const
{
    const std::int32_t in[4] = {static_cast<std::int32_t>((pixel >> 16) & 0xFF),
                                static_cast<std::int32_t>((pixel >> 8) & 0xFF), static_cast<std::int32_t>(pixel & 0xFF),
                                static_cast<std::int32_t>(pixel >> 24)};
    std::uint32_t out[4];
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint32_t>(
            std::clamp(in[i] * mult[static_cast<std::size_t>(i)] / 256 + add[static_cast<std::size_t>(i)], 0, 255));
    return (out[3] << 24) | (out[0] << 16) | (out[1] << 8) | out[2];
}

ColorTransform ColorTransform::operator*(const ColorTransform& o) const
{
    ColorTransform r;
    for (std::size_t i = 0; i < 4; ++i) {
        r.mult[i] = std::clamp(static_cast<std::int32_t>(std::int64_t(mult[i]) * o.mult[i] / 256), -65536, 65536);
        r.add[i] =
            std::clamp(static_cast<std::int32_t>(std::int64_t(o.add[i]) * mult[i] / 256 + add[i]), -65536, 65536);
    }
    return r;
}

PixelRect PixelRect::Intersect(const PixelRect& o) const
{
    PixelRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    if (r.Empty())
        return {};
    return r;
}

PixelRect PixelRect::Unite(const PixelRect& o) const
{
    if (Empty())
        return o;
    if (o.Empty())
        return *this;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
}

namespace {

// Coordinates are held to this before they become ints: a hostile matrix may place a shape anywhere.
constexpr double CoordinateLimit = 1 << 28;

int floorClamped(double v)
{
    return static_cast<int>(std::floor(std::clamp(v, -CoordinateLimit, CoordinateLimit)));
}

int ceilClamped(double v)
{
    return static_cast<int>(std::ceil(std::clamp(v, -CoordinateLimit, CoordinateLimit)));
}

inline Argb blendOver(Argb src, Argb dst)
{
    const std::uint32_t a = src >> 24;
    if (a == 255)
        return src;
    if (a == 0)
        return dst;
    const std::uint32_t ia = 255 - a;
    const auto channel = [&](int shift) {
        return ((((src >> shift) & 0xFF) * a + ((dst >> shift) & 0xFF) * ia + 127) / 255) << shift;
    };
    const std::uint32_t da = dst >> 24;
    const std::uint32_t oa = a + (da * ia + 127) / 255;
    return (oa << 24) | channel(16) | channel(8) | channel(0);
}

int wrapOrClamp(int i, int size, bool repeat)
{
    if (repeat) {
        i %= size;
        return i < 0 ? i + size : i;
    }
    return std::clamp(i, 0, size - 1);
}

Argb lerp(Argb p, Argb q, std::uint32_t f) // f in 0..256
{
    const std::uint32_t g = 256 - f;
    const auto ch = [&](int shift) { return ((((p >> shift) & 0xFF) * g + ((q >> shift) & 0xFF) * f) >> 8) << shift; };
    return ch(24) | ch(16) | ch(8) | ch(0);
}

class SpanPainter {
public:
    SpanPainter(image::Bitmap& target, const Paint& paint, const ColorTransform& cxform)
        : m_target(target), m_paint(paint), m_cxform(cxform), m_identity(cxform.Identity())
    {
        if (paint.kind == Paint::Kind::Solid) {
            m_solid = m_identity ? paint.color : cxform.Apply(paint.color);
            return;
        }
        const Affine& m = paint.toBitmap;
        // A bitmap moved by whole pixels at its own size is copied pixel for pixel.
        const double ox = m.tx + 0.5 * m.a;
        const double oy = m.ty + 0.5 * m.d;
        m_straight = std::abs(m.a - 1) < 1e-9 && std::abs(m.d - 1) < 1e-9 && std::abs(m.b) < 1e-9 &&
                     std::abs(m.c) < 1e-9 && std::abs(ox - std::floor(ox) - 0.5) < 1e-6 &&
                     std::abs(oy - std::floor(oy) - 0.5) < 1e-6;
        m_offsetX = static_cast<int>(std::floor(ox));
        m_offsetY = static_cast<int>(std::floor(oy));
    }

    void Fill(int y, int x0, int x1)
    {
        Argb* row = m_target.scanLine(y);
        if (m_paint.kind == Paint::Kind::Solid) {
            if ((m_solid >> 24) == 255) {
                std::fill(row + x0, row + x1, m_solid);
            } else {
                for (int x = x0; x < x1; ++x)
                    row[x] = blendOver(m_solid, row[x]);
            }
            return;
        }
        const image::Bitmap& bitmap = *m_paint.bitmap;
        if (m_straight) {
            const int by = wrapOrClamp(y + m_offsetY, bitmap.height(), m_paint.repeat);
            const Argb* src = bitmap.scanLine(by);
            // An opaque bitmap at its own size replaces the pixels it covers: a plain copy of the part
            // inside it.
            if (m_identity && m_paint.opaque) {
                const int from = std::max(x0, -m_offsetX);
                const int to = std::min(x1, bitmap.width() - m_offsetX);
                if (from < to) {
                    for (int x = x0; x < from; ++x)
                        row[x] = src[wrapOrClamp(x + m_offsetX, bitmap.width(), m_paint.repeat)];
                    std::copy(src + from + m_offsetX, src + to + m_offsetX, row + from);
                    for (int x = to; x < x1; ++x)
                        row[x] = src[wrapOrClamp(x + m_offsetX, bitmap.width(), m_paint.repeat)];
                    return;
                }
            }
            for (int x = x0; x < x1; ++x) {
                const int bx = x + m_offsetX;
                const Argb pixel =
                    bx >= 0 && bx < bitmap.width() ? src[bx] : src[wrapOrClamp(bx, bitmap.width(), m_paint.repeat)];
                put(row[x], pixel);
            }
            return;
        }
        const Affine& m = m_paint.toBitmap;
        const double cy = y + 0.5;
        for (int x = x0; x < x1; ++x) {
            const double cx = x + 0.5;
            const double u = m.a * cx + m.c * cy + m.tx;
            const double v = m.b * cx + m.d * cy + m.ty;
            put(row[x], sample(bitmap, u, v));
        }
    }

private:
    Argb sample(const image::Bitmap& bitmap, double u, double v) const
    {
        const bool repeat = m_paint.repeat;
        if (!m_paint.smooth) {
            const int bx = wrapOrClamp(floorClamped(u), bitmap.width(), repeat);
            const int by = wrapOrClamp(floorClamped(v), bitmap.height(), repeat);
            return bitmap.pixel(bx, by);
        }
        const double su = std::clamp(u - 0.5, -CoordinateLimit, CoordinateLimit);
        const double sv = std::clamp(v - 0.5, -CoordinateLimit, CoordinateLimit);
        const int ix = static_cast<int>(std::floor(su));
        const int iy = static_cast<int>(std::floor(sv));
        const auto fx = static_cast<std::uint32_t>((su - ix) * 256);
        const auto fy = static_cast<std::uint32_t>((sv - iy) * 256);
        const int x0 = wrapOrClamp(ix, bitmap.width(), repeat);
        const int x1 = wrapOrClamp(ix + 1, bitmap.width(), repeat);
        const int y0 = wrapOrClamp(iy, bitmap.height(), repeat);
        const int y1 = wrapOrClamp(iy + 1, bitmap.height(), repeat);
        const Argb top = lerp(bitmap.pixel(x0, y0), bitmap.pixel(x1, y0), fx);
        const Argb bottom = lerp(bitmap.pixel(x0, y1), bitmap.pixel(x1, y1), fx);
        return lerp(top, bottom, fy);
    }

    void put(Argb& dst, Argb pixel) const
    {
        if (!m_identity)
            pixel = m_cxform.Apply(pixel);
        dst = blendOver(pixel, dst);
    }

    image::Bitmap& m_target;
    const Paint& m_paint;
    const ColorTransform& m_cxform;
    bool m_identity;
    Argb m_solid = 0;
    bool m_straight = false;
    int m_offsetX = 0;
    int m_offsetY = 0;
};

} // namespace

PixelRect BoundsOf(const std::vector<Segment>& segments)
{
    if (segments.empty())
        return {};
    double minX = segments[0].from.x, maxX = minX, minY = segments[0].from.y, maxY = minY;
    for (const Segment& s : segments)
        for (const Point& p : {s.from, s.to}) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    return {floorClamped(minX), floorClamped(minY), ceilClamped(maxX), ceilClamped(maxY)};
}

void FillPath(image::Bitmap& target, const PixelRect& clip, const std::vector<Segment>& segments, const Paint& paint,
              const ColorTransform& cxform)
{
    if (segments.empty() || target.empty())
        return;
    if (paint.kind == Paint::Kind::Bitmap && (!paint.bitmap || paint.bitmap->empty()))
        return;
    const PixelRect area =
        BoundsOf(segments).Intersect(clip).Intersect(PixelRect{0, 0, target.width(), target.height()});
    if (area.Empty())
        return;
    SpanPainter painter(target, paint, cxform);
    std::vector<double> crossings;
    crossings.reserve(16);
    for (int y = area.top; y < area.bottom; ++y) {
        const double cy = y + 0.5;
        crossings.clear();
        for (const Segment& s : segments) {
            const double y0 = s.from.y;
            const double y1 = s.to.y;
            if ((y0 <= cy && cy < y1) || (y1 <= cy && cy < y0))
                crossings.push_back(s.from.x + (cy - y0) * (s.to.x - s.from.x) / (y1 - y0));
        }
        if (crossings.size() < 2)
            continue;
        std::sort(crossings.begin(), crossings.end());
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Pixels whose centre lies in [from, to).
            const int x0 = std::max(area.left, ceilClamped(crossings[i] - 0.5));
            const int x1 = std::min(area.right, ceilClamped(crossings[i + 1] - 0.5));
            if (x0 < x1)
                painter.Fill(y, x0, x1);
        }
    }
}

void StrokeSegment(std::vector<Segment>& out, const Segment& s, double width)
{
    const double w = std::max(width, 1.0) / 2;
    double dx = s.to.x - s.from.x;
    double dy = s.to.y - s.from.y;
    const double length = std::hypot(dx, dy);
    if (length < 1e-9) {
        dx = 1;
        dy = 0;
    } else {
        dx /= length;
        dy /= length;
    }
    // Square ends: the quad reaches half the width beyond both end points.
    const Point a{s.from.x - dx * w - dy * w, s.from.y - dy * w + dx * w};
    const Point b{s.to.x + dx * w - dy * w, s.to.y + dy * w + dx * w};
    const Point c{s.to.x + dx * w + dy * w, s.to.y + dy * w - dx * w};
    const Point d{s.from.x - dx * w + dy * w, s.from.y - dy * w - dx * w};
    out.push_back({a, b});
    out.push_back({b, c});
    out.push_back({c, d});
    out.push_back({d, a});
}

void FillRect(image::Bitmap& target, const PixelRect& rect, image::Argb color)
{
    const PixelRect r = rect.Intersect(PixelRect{0, 0, target.width(), target.height()});
    for (int y = r.top; y < r.bottom; ++y)
        std::fill(target.scanLine(y) + r.left, target.scanLine(y) + r.right, color);
}

} // namespace tvx::builders::raster
