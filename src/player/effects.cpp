// The transition effects: per-step geometry and alpha computed once per playback into the effect's three
// tables, then one table look-up and one draw into a frame-sized picture per step.

#include "player/effects.h"

#include "core/rounding.h"
#include "image/gif/compositing.h"

#include <algorithm>
#include <cstring>

namespace tvx::player {

namespace {

using image::Argb;
using image::Bitmap;

int value(const project::TEffectConfig& effect, int number)
{
    return effect.Values[static_cast<std::size_t>(number - 1)];
}

// Nearest(total / n * i), halves to even.
std::int32_t share(double total, int n, int i)
{
    return static_cast<std::int32_t>(core::RoundHalfEven(total / n * i));
}

std::uint8_t alphaOf(std::int32_t entry)
{
    return static_cast<std::uint8_t>(std::clamp(entry, 0, 255));
}

// A pixel of source laid onto a transparent (cleared) pixel: an opaque picture replaces it with its own
// alpha scaled by the master alpha, a blending one leaves it transparent where it is transparent itself.
Argb ontoCleared(Argb pixel, std::uint32_t master, bool blend)
{
    std::uint32_t alpha = pixel >> 24;
    if (master != 255)
        alpha = (alpha * master + 127) / 255;
    if (blend && alpha == 0)
        return 0;
    return (pixel & 0x00FFFFFFu) | (alpha << 24);
}

// Draws the rectangle source (clipped to the picture) of from at (x, y) of a cleared target, clipped to it.
// Returns the destination rectangle asked for.
Rect drawPart(Bitmap& target, const Bitmap& from, Rect source, int x, int y)
{
    const Rect asked{x, y, x + (source.right - source.left), y + (source.bottom - source.top)};
    // Clip the source to the picture, moving the destination with it.
    if (source.left < 0) {
        x -= source.left;
        source.left = 0;
    }
    if (source.top < 0) {
        y -= source.top;
        source.top = 0;
    }
    source.right = std::min(source.right, from.width());
    source.bottom = std::min(source.bottom, from.height());
    // Then the destination to the target.
    if (x < 0) {
        source.left -= x;
        x = 0;
    }
    if (y < 0) {
        source.top -= y;
        y = 0;
    }
    source.right = std::min(source.right, source.left + (target.width() - x));
    source.bottom = std::min(source.bottom, source.top + (target.height() - y));
    if (source.left >= source.right || source.top >= source.bottom)
        return asked;
    const auto span = static_cast<std::size_t>(source.right - source.left);
    const bool blend = from.drawMode == image::DrawMode::Blend;
    const std::uint32_t master = from.masterAlpha;
    for (int row = source.top; row < source.bottom; ++row) {
        const Argb* s = from.scanLine(row) + source.left;
        Argb* d = target.scanLine(y + (row - source.top)) + x;
        if (master == 255 && !blend) {
            std::memcpy(d, s, span * sizeof(Argb));
            continue;
        }
        for (std::size_t i = 0; i < span; ++i)
            d[i] = ontoCleared(s[i], master, blend);
    }
    return asked;
}

// Offsets and extents are sizes of the frame; a record changed after its tables were built is held to
// them so that no rectangle arithmetic overflows.
int holdTo(std::int32_t entry, int size)
{
    return std::clamp(entry, 0, std::max(size, 0));
}

void prepareAppear(const project::TEffectConfig& effect, EffectTables& t, int n, int width, int height, bool appear)
{
    for (int i = 0; i <= n; ++i) {
        const std::int32_t a = share(256.0, n, i);
        t.Alpha[static_cast<std::size_t>(i)] = appear ? a : 255 - a;
    }
    t.Alpha[static_cast<std::size_t>(n)] = appear ? 255 : 0;

    const int side = value(effect, 4);
    if (side < 0 || side > 3)
        return; // an unknown side moves nothing
    const int size = (side == 0 || side == 2) ? height : width;
    const bool fromFarEdge = side == 0 || side == 3; // the offset counts down from the frame's size
    for (int i = 0; i <= n; ++i) {
        const std::int32_t v = share(size, n, i);
        const int index = appear ? i : n - i;
        t.Offset[static_cast<std::size_t>(index)] = fromFarEdge ? size - v : v;
    }
    // Entry N: where the last step leaves the frame (whole for Appear, gone for Disappear).
    const bool whole = appear;
    t.Offset[static_cast<std::size_t>(n)] = (fromFarEdge == whole) ? 0 : size;
}

void prepareZoom(const project::TEffectConfig& effect, EffectTables& t, int width, int height)
{
    const bool grow = value(effect, 3) == 1;
    for (int i = 0; i <= ZoomSteps; ++i) {
        const auto at = static_cast<std::size_t>(grow ? ZoomSteps - i : i);
        t.Alpha[static_cast<std::size_t>(i)] = grow ? 16 * i : 255 - 16 * i;
        t.Offset[at] = share(width, ZoomSteps, i);
        t.Extent[at] = share(height, ZoomSteps, i);
    }
    t.Alpha[ZoomSteps] = grow ? 255 : 0;
}

void prepareSplit(const project::TEffectConfig& effect, EffectTables& t, int n, int size)
{
    const bool fade = value(effect, 2) > 0;
    for (int i = 0; i < n; ++i) {
        const auto at = static_cast<std::size_t>(i);
        t.Alpha[at] = fade ? 255 - share(256.0, n, i) : 255;
        t.Offset[at] = (size / n) * i;
        t.Extent[at] = size / 2;
    }
    t.Alpha[static_cast<std::size_t>(n)] = 0;
}

} // namespace

int EffectStepCount(const project::TEffectConfig& effect)
{
    const int count = value(effect, 1);
    if (effect.EffectId == EffectPause)
        return std::clamp(count, 0, MaxEffectSteps);
    return std::clamp(count, 1, MaxEffectSteps);
}

int EffectTicks(const project::TEffectConfig& effect)
{
    switch (effect.EffectId) {
    case EffectFadeIn:
    case EffectFadeOut:
    case EffectPause:
    case EffectAppear:
    case EffectDisappear:
    case EffectSplitHorizontal:
    case EffectSplitVertical:
        return EffectStepCount(effect) + 1;
    case EffectZoomIn:
    case EffectZoomOut:
        return ZoomSteps + 1;
    default:
        return 1;
    }
}

int EffectTickDelay(const project::TEffectConfig& effect)
{
    switch (effect.EffectId) {
    case EffectZoomIn:
    case EffectZoomOut:
        // The step delay is a 16-bit value; a negative one is no delay (and so the 100 ms default), not
        // the eleven minutes its low 16 bits would give.
        return std::max(value(effect, 1), 0) & 0xFFFF;
    case EffectClearScreen:
        return 1;
    default:
        return EffectStepDelay;
    }
}

EffectTables PrepareEffectTables(const project::TEffectConfig& effect, int width, int height)
{
    EffectTables t;
    width = std::max(width, 0);
    height = std::max(height, 0);
    const int n = EffectStepCount(effect);
    switch (effect.EffectId) {
    case EffectFadeIn:
    case EffectFadeOut: {
        const bool in = effect.EffectId == EffectFadeIn;
        for (int i = 0; i < n; ++i) {
            const std::int32_t a = share(256.0, n, i);
            t.Alpha[static_cast<std::size_t>(i)] = in ? a : 255 - a;
        }
        t.Alpha[static_cast<std::size_t>(n)] = in ? 255 : 0;
        break;
    }
    case EffectAppear:
    case EffectDisappear:
        prepareAppear(effect, t, n, width, height, effect.EffectId == EffectAppear);
        break;
    case EffectZoomIn:
    case EffectZoomOut:
        prepareZoom(effect, t, width, height);
        break;
    case EffectSplitHorizontal:
        prepareSplit(effect, t, n, height);
        break;
    case EffectSplitVertical:
        prepareSplit(effect, t, n, width);
        break;
    default: // Pause, Clear Screen and unknown ids need no tables
        break;
    }
    return t;
}

void DrawScaled(Bitmap& target, const Rect& destination, const Bitmap& source)
{
    const std::int64_t dw = std::int64_t(destination.right) - destination.left;
    const std::int64_t dh = std::int64_t(destination.bottom) - destination.top;
    if (dw <= 0 || dh <= 0 || source.empty())
        return;
    const int x0 = std::max(destination.left, 0);
    const int y0 = std::max(destination.top, 0);
    const int x1 = static_cast<int>(std::min<std::int64_t>(destination.right, target.width()));
    const int y1 = static_cast<int>(std::min<std::int64_t>(destination.bottom, target.height()));
    if (x0 >= x1 || y0 >= y1)
        return;
    const bool blend = source.drawMode == image::DrawMode::Blend;
    const std::uint32_t master = source.masterAlpha;
    // Nearest sample at the centre of each destination pixel, in integers so that no step drifts.
    std::vector<int> columns(static_cast<std::size_t>(x1 - x0));
    for (int x = x0; x < x1; ++x) {
        const std::int64_t sx = ((2 * (x - std::int64_t(destination.left)) + 1) * source.width()) / (2 * dw);
        columns[static_cast<std::size_t>(x - x0)] = static_cast<int>(std::min<std::int64_t>(sx, source.width() - 1));
    }
    for (int y = y0; y < y1; ++y) {
        std::int64_t sy = ((2 * (y - std::int64_t(destination.top)) + 1) * source.height()) / (2 * dh);
        sy = std::min<std::int64_t>(sy, source.height() - 1);
        const Argb* s = source.scanLine(static_cast<int>(sy));
        Argb* d = target.scanLine(y) + x0;
        for (std::size_t i = 0; i < columns.size(); ++i)
            d[i] = ontoCleared(s[columns[i]], master, blend);
    }
}

EffectStep StepEffect(const project::TEffectConfig& effect, const EffectTables& tables, int stepNumber,
                      const EffectSource& source, Bitmap& picture)
{
    EffectStep step;
    step.width = source.width;
    step.height = source.height;
    const int width = std::max(source.width, 0);
    const int height = std::max(source.height, 0);
    const int last = EffectTicks(effect) - 1;
    step.done = stepNumber >= last;
    const int s = std::clamp(stepNumber, 0, std::max(last, 0));
    const auto at = [s] { return static_cast<std::size_t>(s); };

    // The effect frame's picture: frame-sized, blending, every pixel transparent.
    const auto newPicture = [&](int w, int h) {
        picture.setSize(w, h, 0);
        picture.drawMode = image::DrawMode::Blend;
        picture.masterAlpha = 255;
        picture.transparent = false;
        step.drawn = true;
    };

    switch (effect.EffectId) {
    case EffectFadeIn:
    case EffectFadeOut:
        picture = source.frame;
        picture.drawMode = image::DrawMode::Blend;
        picture.masterAlpha = step.alpha = alphaOf(tables.Alpha[at()]);
        step.drawn = true;
        step.parts.push_back({0, 0, source.frame.width(), source.frame.height()});
        break;
    case EffectPause:
        break;
    case EffectAppear:
    case EffectDisappear: {
        newPicture(width, height);
        const int t = holdTo(tables.Offset[at()], std::max(width, height));
        switch (value(effect, 4)) {
        case 0:
            step.parts.push_back(drawPart(picture, source.frame, {0, t, width, height}, 0, 0));
            break;
        case 1:
            step.parts.push_back(drawPart(picture, source.frame, {0, 0, t, height}, width - t, 0));
            break;
        case 2:
            step.parts.push_back(drawPart(picture, source.frame, {0, 0, width, t}, 0, height - t));
            break;
        case 3:
            step.parts.push_back(drawPart(picture, source.frame, {t, 0, width, height}, 0, 0));
            break;
        default:
            break; // an unknown side has no rectangle to show
        }
        if (value(effect, 3) == 1)
            picture.masterAlpha = step.alpha = alphaOf(tables.Alpha[at()]);
        break;
    }
    case EffectZoomIn:
    case EffectZoomOut: {
        newPicture(source.frame.width(), source.frame.height());
        const int o = holdTo(tables.Offset[at()], width);
        const int e = holdTo(tables.Extent[at()], height);
        const Rect destination =
            effect.EffectId == EffectZoomIn ? Rect{-o, -e, width + o, height + e} : Rect{o, e, width - o, height - e};
        DrawScaled(picture, destination, source.frame);
        step.parts.push_back(destination);
        if (value(effect, 2) == 1)
            picture.masterAlpha = step.alpha = alphaOf(tables.Alpha[at()]);
        break;
    }
    case EffectClearScreen:
        step.width = std::max(source.screenWidth, 0);
        step.height = std::max(source.screenHeight, 0);
        newPicture(step.width, step.height);
        if (source.background)
            image::gif::DrawBitmap(picture, *source.background, 0, 0);
        step.parts.push_back({0, 0, step.width, step.height});
        step.atOrigin = true;
        break;
    case EffectSplitHorizontal:
    case EffectSplitVertical: {
        const bool rows = effect.EffectId == EffectSplitHorizontal;
        const int size = rows ? height : width;
        newPicture(width, height);
        const int o = holdTo(tables.Offset[at()], size);
        const int e = holdTo(tables.Extent[at()], size);
        // Each half moves o lines away from the middle: the first loses its first o lines, the second is
        // cut at the picture's far edge.
        if (o < e)
            step.parts.push_back(rows ? drawPart(picture, source.frame, {0, o, width, e}, 0, 0)
                                      : drawPart(picture, source.frame, {o, 0, e, height}, 0, 0));
        if (o + e < size)
            step.parts.push_back(rows ? drawPart(picture, source.frame, {0, e, width, height}, 0, e + o)
                                      : drawPart(picture, source.frame, {e, 0, width, height}, e + o, 0));
        picture.masterAlpha = step.alpha = alphaOf(tables.Alpha[at()]);
        break;
    }
    default:
        break;
    }

    if (!step.drawn)
        picture.setSize(0, 0);
    return step;
}

} // namespace tvx::player
