#include "image/resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tvx::image {

namespace {

struct Kernel {
    double radius;
    double (*weight)(double);
};

double triangle(double t)
{
    t = std::fabs(t);
    return t < 1.0 ? 1.0 - t : 0.0;
}

// The same triangle stretched over two pixels each side: a softer linear filter.
double wideTriangle(double t)
{
    t = std::fabs(t) / 2.0;
    return t < 1.0 ? 1.0 - t : 0.0;
}

// Mitchell-Netravali cubic with B = C = 1/3: smooth without the blur of the B-spline or the ringing of
// Catmull-Rom.
double mitchell(double t)
{
    constexpr double B = 1.0 / 3.0;
    constexpr double C = 1.0 / 3.0;
    t = std::fabs(t);
    if (t < 1.0)
        return ((12 - 9 * B - 6 * C) * t * t * t + (-18 + 12 * B + 6 * C) * t * t + (6 - 2 * B)) / 6.0;
    if (t < 2.0)
        return ((-B - 6 * C) * t * t * t + (6 * B + 30 * C) * t * t + (-12 * B - 48 * C) * t + (8 * B + 24 * C)) / 6.0;
    return 0.0;
}

Kernel kernelFor(StretchFilter filter)
{
    switch (filter) {
    case StretchFilter::WideLinear:
        return {2.0, wideTriangle};
    case StretchFilter::Spline:
        return {2.0, mitchell};
    case StretchFilter::Linear:
    case StretchFilter::Nearest:
        break;
    }
    return {1.0, triangle};
}

// For every target position along one axis, the source positions that contribute and their weights
// (summing to 1). Pixel centres are aligned ((i + 0.5) * scale - 0.5); when shrinking the kernel is
// widened by the scale. Positions past the edges are dropped and the rest renormalised.
struct Contributions {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<std::size_t> offset;
    std::vector<double> weights;
};

Contributions contributions(int sourceLength, int targetLength, const Kernel& kernel)
{
    Contributions result;
    const double scale = double(sourceLength) / double(targetLength);
    const double stretch = std::max(1.0, scale);
    const double support = kernel.radius * stretch;
    for (int i = 0; i < targetLength; ++i) {
        const double centre = (i + 0.5) * scale - 0.5;
        const int left = std::max(0, static_cast<int>(std::ceil(centre - support)));
        const int right = std::min(sourceLength - 1, static_cast<int>(std::floor(centre + support)));
        const std::size_t start = result.weights.size();
        double sum = 0.0;
        for (int j = left; j <= right; ++j) {
            const double w = kernel.weight((j - centre) / stretch);
            result.weights.push_back(w);
            sum += w;
        }
        int first = left;
        int count = right - left + 1;
        if (count <= 0 || std::fabs(sum) < 1e-12) {
            // No usable weight (cannot happen for our kernels, but never divide by zero): nearest pixel.
            result.weights.resize(start);
            first = std::clamp(static_cast<int>(std::floor(centre + 0.5)), 0, sourceLength - 1);
            count = 1;
            result.weights.push_back(1.0);
            sum = 1.0;
        }
        for (std::size_t k = start; k < result.weights.size(); ++k)
            result.weights[k] /= sum;
        result.first.push_back(first);
        result.count.push_back(count);
        result.offset.push_back(start);
    }
    return result;
}

Bitmap nearest(const Bitmap& source, Bitmap target)
{
    const auto sw = std::int64_t(source.width());
    const auto sh = std::int64_t(source.height());
    const auto tw = std::int64_t(target.width());
    const auto th = std::int64_t(target.height());
    std::vector<int> columns(static_cast<std::size_t>(tw));
    for (std::int64_t x = 0; x < tw; ++x)
        columns[static_cast<std::size_t>(x)] = static_cast<int>(((2 * x + 1) * sw) / (2 * tw));
    for (std::int64_t y = 0; y < th; ++y) {
        const Argb* in = source.scanLine(static_cast<int>(((2 * y + 1) * sh) / (2 * th)));
        Argb* out = target.scanLine(static_cast<int>(y));
        for (std::int64_t x = 0; x < tw; ++x)
            out[x] = in[columns[static_cast<std::size_t>(x)]];
    }
    return target;
}

std::uint8_t toByte(double value)
{
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

Bitmap filtered(const Bitmap& source, Bitmap target, const Kernel& kernel)
{
    const int sw = source.width();
    const auto horizontal = contributions(sw, target.width(), kernel);
    const auto vertical = contributions(source.height(), target.height(), kernel);
    // One row of premultiplied channels (alpha, red, green, blue) at a time: memory stays at one source
    // row whatever the sizes.
    std::vector<double> row(static_cast<std::size_t>(sw) * 4);
    for (int y = 0; y < target.height(); ++y) {
        std::fill(row.begin(), row.end(), 0.0);
        const auto uy = static_cast<std::size_t>(y);
        for (int k = 0; k < vertical.count[uy]; ++k) {
            const double w = vertical.weights[vertical.offset[uy] + static_cast<std::size_t>(k)];
            const Argb* in = source.scanLine(vertical.first[uy] + k);
            for (int x = 0; x < sw; ++x) {
                const Argb p = in[x];
                const double a = double(p >> 24);
                double* cell = &row[static_cast<std::size_t>(x) * 4];
                cell[0] += w * a;
                cell[1] += w * a * double((p >> 16) & 0xFF);
                cell[2] += w * a * double((p >> 8) & 0xFF);
                cell[3] += w * a * double(p & 0xFF);
            }
        }
        Argb* out = target.scanLine(y);
        for (int x = 0; x < target.width(); ++x) {
            const auto ux = static_cast<std::size_t>(x);
            double sum[4] = {0, 0, 0, 0};
            for (int k = 0; k < horizontal.count[ux]; ++k) {
                const double w = horizontal.weights[horizontal.offset[ux] + static_cast<std::size_t>(k)];
                const double* cell = &row[static_cast<std::size_t>(horizontal.first[ux] + k) * 4];
                for (int c = 0; c < 4; ++c)
                    sum[c] += w * cell[c];
            }
            const auto alpha = toByte(sum[0]);
            if (alpha == 0 || sum[0] <= 0.0) {
                out[x] = 0;
                continue;
            }
            out[x] = (Argb(alpha) << 24) | (Argb(toByte(sum[1] / sum[0])) << 16) |
                     (Argb(toByte(sum[2] / sum[0])) << 8) | toByte(sum[3] / sum[0]);
        }
    }
    return target;
}

} // namespace

StretchFilter StretchFilterFromIndex(int index)
{
    switch (index) {
    case 1:
        return StretchFilter::Linear;
    case 2:
        return StretchFilter::WideLinear;
    case 3:
        return StretchFilter::Spline;
    default:
        return StretchFilter::Nearest;
    }
}

Bitmap Resample(const Bitmap& source, int width, int height, StretchFilter filter)
{
    Bitmap target;
    if (width > 0 && height > 0 && !source.empty())
        target.setSize(width, height);
    target.drawMode = source.drawMode;
    target.masterAlpha = source.masterAlpha;
    target.transparent = source.transparent;
    target.transparentColor = source.transparentColor;
    target.sourceBitsPerPixel = source.sourceBitsPerPixel;
    if (target.empty())
        return target;
    if (filter == StretchFilter::Nearest)
        return nearest(source, std::move(target));
    return filtered(source, std::move(target), kernelFor(filter));
}

void ScaledCopy(const Bitmap& source, Bitmap& target, int width, int filterIndex, int height)
{
    // Built aside first: source and target may be the same bitmap.
    target = Resample(source, width, height, StretchFilterFromIndex(filterIndex));
}

} // namespace tvx::image
