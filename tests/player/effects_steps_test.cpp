// The transition effects on their own: the tables built for a frame, and what each step draws.

#include "effect_test_util.h"
#include "player/effects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvx::player {
namespace {

using image::Argb;
using image::Bitmap;
using project::TEffectConfig;

using test::Effect;

std::vector<std::int32_t> Head(const std::array<std::int32_t, 256>& table, std::size_t count)
{
    return {table.begin(), table.begin() + static_cast<std::ptrdiff_t>(count)};
}

// Every pixel says where it came from: 0xFF, then x in the middle byte and y in the low byte.
Bitmap Numbered(int width, int height)
{
    Bitmap picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, 0xFF000000u | (Argb(x) << 8) | Argb(y));
    return picture;
}

struct StepRun {
    std::vector<EffectStep> steps;
    std::vector<Bitmap> pictures;
};

// Runs the effect from its first step until it is done (at most limit steps), keeping every step and
// picture.
StepRun RunEffect(const TEffectConfig& effect, const Bitmap& frame, int limit = 1000,
                  const Bitmap* background = nullptr, int screenWidth = 0, int screenHeight = 0)
{
    const EffectTables tables = PrepareEffectTables(effect, frame.width(), frame.height());
    StepRun run;
    Bitmap picture;
    const EffectSource source{frame, frame.width(), frame.height(), background, screenWidth, screenHeight};
    for (int i = 0; i < limit; ++i) {
        run.steps.push_back(StepEffect(effect, tables, i, source, picture));
        run.pictures.push_back(picture);
        if (run.steps.back().done)
            break;
    }
    return run;
}

TEST(EffectTables, AlphaAndOffsetsFollowTheStepCount)
{
    struct Case {
        const char* name;
        TEffectConfig effect;
        int width, height;
        std::size_t count;
        std::vector<std::int32_t> alpha, offset, extent;
    };
    const std::vector<Case> cases = {
        {"fade in 4", Effect(EffectFadeIn, {4}), 10, 10, 5, {0, 64, 128, 192, 255}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {"fade out 4", Effect(EffectFadeOut, {4}), 10, 10, 5, {255, 191, 127, 63, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        // 256 / 3 x i: 85.33 and 170.67.
        {"fade in 3", Effect(EffectFadeIn, {3}), 10, 10, 4, {0, 85, 171, 255}, {}, {}},
        // Step counts that would divide by zero or run past the tables: 1 and 255.
        {"fade in 0 is 1", Effect(EffectFadeIn, {0}), 10, 10, 3, {0, 255, 0}, {}, {}},
        {"fade in -7 is 1", Effect(EffectFadeIn, {-7}), 10, 10, 3, {0, 255, 0}, {}, {}},
        // W = 40, H = 20, N = 4; halves go to the even integer (10 / 4 = 2.5 -> 2).
        {"appear top", Effect(EffectAppear, {4, 5, 0, 0}), 40, 20, 5, {0, 64, 128, 192, 255}, {20, 15, 10, 5, 0}, {}},
        {"appear right",
         Effect(EffectAppear, {4, 5, 1, 1}),
         40,
         20,
         5,
         {0, 64, 128, 192, 255},
         {0, 10, 20, 30, 40},
         {}},
        {"appear bottom", Effect(EffectAppear, {4, 5, 0, 2}), 40, 10, 5, {0, 64, 128, 192, 255}, {0, 2, 5, 8, 10}, {}},
        {"appear left", Effect(EffectAppear, {4, 5, 0, 3}), 40, 20, 5, {0, 64, 128, 192, 255}, {40, 30, 20, 10, 0}, {}},
        {"disappear top",
         Effect(EffectDisappear, {4, 5, 0, 0}),
         40,
         20,
         5,
         {255, 191, 127, 63, 0},
         {0, 5, 10, 15, 20},
         {}},
        {"disappear right",
         Effect(EffectDisappear, {4, 5, 0, 1}),
         40,
         20,
         5,
         {255, 191, 127, 63, 0},
         {40, 30, 20, 10, 0},
         {}},
        {"disappear left",
         Effect(EffectDisappear, {4, 5, 0, 3}),
         40,
         20,
         5,
         {255, 191, 127, 63, 0},
         {0, 10, 20, 30, 40},
         {}},
        {"appear, unknown side", Effect(EffectAppear, {2, 5, 0, 9}), 40, 20, 3, {0, 128, 255}, {0, 0, 0}, {}},
        {"split horizontal 4",
         Effect(EffectSplitHorizontal, {4, 1}),
         10,
         100,
         5,
         {255, 191, 127, 63, 0},
         {0, 25, 50, 75, 0},
         {50, 50, 50, 50, 0}},
        {"split horizontal 4, no fade",
         Effect(EffectSplitHorizontal, {4, 0}),
         10,
         100,
         5,
         {255, 255, 255, 255, 0},
         {0, 25, 50, 75, 0},
         {50, 50, 50, 50, 0}},
        {"split vertical 3",
         Effect(EffectSplitVertical, {3, -1}),
         10,
         100,
         4,
         {255, 255, 255, 0},
         {0, 3, 6, 0},
         {5, 5, 5, 0}},
        {"pause", Effect(EffectPause, {10}), 10, 10, 3, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EffectTables tables = PrepareEffectTables(c.effect, c.width, c.height);
        EXPECT_EQ(Head(tables.Alpha, c.alpha.size()), c.alpha);
        if (!c.offset.empty()) {
            EXPECT_EQ(Head(tables.Offset, c.offset.size()), c.offset);
        }
        if (!c.extent.empty()) {
            EXPECT_EQ(Head(tables.Extent, c.extent.size()), c.extent);
        }
        EXPECT_EQ(tables.Offset[c.count], 0) << "nothing past entry N";
    }
}

TEST(EffectTables, StepCountsAboveTheTablesStopAt255)
{
    for (std::int32_t count : {255, 256, 100000, 0x7FFFFFFF}) {
        SCOPED_TRACE(count);
        TEffectConfig effect = Effect(EffectAppear, {count, 5, 1, 1});
        EXPECT_EQ(EffectStepCount(effect), 255);
        const EffectTables tables = PrepareEffectTables(effect, 510, 8);
        EXPECT_EQ(tables.Alpha[255], 255);
        EXPECT_EQ(tables.Offset[255], 510);
        EXPECT_EQ(tables.Offset[1], 2);
        const StepRun run = RunEffect(effect, Numbered(510, 8));
        EXPECT_EQ(run.steps.size(), 256u);
        EXPECT_TRUE(run.steps.back().done);
    }
}

TEST(EffectSteps, FadeCopiesTheFrameWithEachAlpha)
{
    const Bitmap frame = Numbered(3, 2);
    TEffectConfig effect = Effect(EffectFadeIn, {4});
    const StepRun run = RunEffect(effect, frame);
    ASSERT_EQ(run.steps.size(), 5u);
    const std::vector<int> alphas = {0, 64, 128, 192, 255};
    for (std::size_t i = 0; i < run.steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(run.steps[i].done, i == 4);
        EXPECT_EQ(run.pictures[i].masterAlpha, alphas[i]);
        EXPECT_EQ(run.pictures[i].drawMode, image::DrawMode::Blend);
        EXPECT_EQ(run.pictures[i].pixel(2, 1), frame.pixel(2, 1));
    }
    EXPECT_EQ(EffectTicks(effect), 5);
    EXPECT_EQ(EffectTickDelay(effect), EffectStepDelay);
}

TEST(EffectSteps, AppearShowsTheRightPartOnEachSide)
{
    // A 4 x 4 frame in two steps: half of it, then all of it. Each case says where frame pixel (x, y)
    // is in the half step: the part nearest the side it comes from is what shows first.
    const Bitmap frame = Numbered(4, 4);
    struct Case {
        int side;
        // Picture position of the frame pixel at (0, 0) in the half step, and the visible rectangle.
        int dx, dy;
        Rect visible;
    };
    const std::vector<Case> cases = {
        {0, 0, -2, {0, 0, 4, 2}}, // top: the frame's lower half at the top
        {1, 2, 0, {2, 0, 4, 4}},  // right: its left half at the right
        {2, 0, 2, {0, 2, 4, 4}},  // bottom: its upper half at the bottom
        {3, -2, 0, {0, 0, 2, 4}}, // left: its right half at the left
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        TEffectConfig effect = Effect(EffectAppear, {2, 5, 0, c.side});
        const StepRun run = RunEffect(effect, frame);
        ASSERT_EQ(run.steps.size(), 3u);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(run.pictures[0].pixel(x, y), 0u) << "nothing shows on the first step";
                const bool inside =
                    x >= c.visible.left && x < c.visible.right && y >= c.visible.top && y < c.visible.bottom;
                const Argb expected = inside ? frame.pixel(x - c.dx, y - c.dy) : 0;
                EXPECT_EQ(run.pictures[1].pixel(x, y), expected) << x << "," << y;
                EXPECT_EQ(run.pictures[2].pixel(x, y), frame.pixel(x, y));
            }
        EXPECT_EQ(run.pictures[1].masterAlpha, 255) << "no fade unless asked";
    }

    // With fading, Disappear fades out while it moves.
    TEffectConfig fading = Effect(EffectDisappear, {2, 5, 1, 2});
    const StepRun run = RunEffect(fading, frame);
    ASSERT_EQ(run.steps.size(), 3u);
    EXPECT_EQ(run.pictures[0].masterAlpha, 255);
    EXPECT_EQ(run.pictures[1].masterAlpha, 127);
    EXPECT_EQ(run.pictures[2].masterAlpha, 0);
    EXPECT_EQ(run.pictures[0].pixel(3, 3), frame.pixel(3, 3));
    EXPECT_EQ(run.pictures[2].pixel(0, 0), 0u);
}

TEST(EffectSteps, ZoomInGrowsFromTwiceTheSizeToTheFrameIn17Steps)
{
    const Bitmap frame = Numbered(160, 120);
    TEffectConfig effect = Effect(EffectZoomIn, {3, 1, 1});
    const StepRun run = RunEffect(effect, frame);
    ASSERT_EQ(run.steps.size(), 17u);
    EXPECT_EQ(run.steps.front().parts.at(0), (Rect{-160, -120, 320, 240}));
    EXPECT_EQ(run.steps.front().alpha, 0);
    EXPECT_EQ(run.steps[8].parts.at(0), (Rect{-80, -60, 240, 180}));
    EXPECT_EQ(run.steps.back().parts.at(0), (Rect{0, 0, 160, 120}));
    EXPECT_EQ(run.steps.back().alpha, 255);
    EXPECT_EQ(EffectTickDelay(effect), 3);
    // Twice the size from (-160, -120): picture pixel (x, y) shows frame pixel ((x + 160) / 3, (y + 120) / 3).
    EXPECT_EQ(run.pictures[0].pixel(0, 0), frame.pixel(53, 40));
    EXPECT_EQ(run.pictures[0].pixel(159, 119), frame.pixel(106, 79));
    EXPECT_EQ(run.pictures.back(), [&] {
        Bitmap same = frame;
        same.drawMode = image::DrawMode::Blend;
        return same;
    }());

    // Zoom Out the other way shrinks to nothing, without fading unless asked.
    TEffectConfig out = Effect(EffectZoomOut, {0, 0, 0});
    const StepRun shrink = RunEffect(out, frame);
    ASSERT_EQ(shrink.steps.size(), 17u);
    EXPECT_EQ(shrink.steps.front().parts.at(0), (Rect{0, 0, 160, 120}));
    EXPECT_EQ(shrink.steps[4].parts.at(0), (Rect{40, 30, 120, 90}));
    EXPECT_EQ(shrink.steps.back().alpha, 255);
    EXPECT_EQ(shrink.pictures[4].pixel(39, 29), 0u);
    EXPECT_EQ(shrink.pictures[4].pixel(40, 30), frame.pixel(1, 1));
    for (int y = 0; y < 120; y += 7)
        for (int x = 0; x < 160; x += 7)
            EXPECT_EQ(shrink.pictures.back().pixel(x, y), 0u);
}

TEST(EffectSteps, ZoomStepDelayIsSixteenBits)
{
    struct Case {
        std::int32_t value;
        int delay;
    };
    for (const Case& c : {Case{7, 7}, Case{0, 0}, Case{0x12345, 0x2345}, Case{-1, 0}, Case{-500, 0}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(EffectTickDelay(Effect(EffectZoomIn, {c.value, 0, 1})), c.delay);
    }
}

TEST(EffectSteps, SplitMovesTheHalvesApart)
{
    // 100 lines, N = 4: offsets 0, 25, 50, 75 and extent 50. Checked for rows (horizontal) and, on the
    // transposed frame, for columns (vertical).
    for (const bool rows : {true, false}) {
        SCOPED_TRACE(rows ? "horizontal" : "vertical");
        const Bitmap frame = rows ? Numbered(3, 100) : Numbered(100, 3);
        TEffectConfig effect = Effect(rows ? EffectSplitHorizontal : EffectSplitVertical, {4, 1});
        const StepRun run = RunEffect(effect, frame);
        ASSERT_EQ(run.steps.size(), 5u);
        // Line l of the picture at step k shows frame line source(k, l), or nothing (-1).
        const auto line = [&](const Bitmap& picture, int l) {
            const Argb p = rows ? picture.pixel(1, l) : picture.pixel(l, 1);
            if (p == 0)
                return -1;
            return static_cast<int>(rows ? (p & 0xFF) : ((p >> 8) & 0xFF));
        };
        for (int l = 0; l < 100; ++l) {
            SCOPED_TRACE(l);
            EXPECT_EQ(line(run.pictures[0], l), l) << "whole frame first";
            const int second = l < 25 ? l + 25 : (l < 75 ? -1 : l - 25);
            EXPECT_EQ(line(run.pictures[1], l), second);
            EXPECT_EQ(line(run.pictures[2], l), -1);
            EXPECT_EQ(line(run.pictures[3], l), -1);
            EXPECT_EQ(line(run.pictures[4], l), l) << "whole frame, invisible, last";
        }
        EXPECT_EQ(run.pictures[1].masterAlpha, 191);
        EXPECT_EQ(run.pictures[4].masterAlpha, 0);
        EXPECT_TRUE(run.steps[4].done);
    }
}

TEST(EffectSteps, PauseDrawsNothingForItsTicks)
{
    struct Case {
        std::int32_t extra;
        std::size_t ticks;
    };
    for (const Case& c : {Case{10, 11}, Case{0, 1}, Case{-3, 1}, Case{1000, 256}}) {
        SCOPED_TRACE(c.extra);
        TEffectConfig effect = Effect(EffectPause, {c.extra});
        const StepRun run = RunEffect(effect, Numbered(5, 5));
        EXPECT_EQ(run.steps.size(), c.ticks);
        for (std::size_t i = 0; i < run.steps.size(); ++i) {
            EXPECT_FALSE(run.steps[i].drawn);
            EXPECT_TRUE(run.pictures[i].empty());
            EXPECT_EQ(run.steps[i].width, 5);
        }
    }
}

TEST(EffectSteps, ClearScreenShowsTheBackgroundOverTheWholeScreen)
{
    Bitmap background(6, 4, 0xFF123456u);
    TEffectConfig effect = Effect(EffectClearScreen, {});
    const StepRun run = RunEffect(effect, Numbered(2, 2), 10, &background, 6, 4);
    ASSERT_EQ(run.steps.size(), 1u);
    const EffectStep& step = run.steps[0];
    EXPECT_TRUE(step.done);
    EXPECT_TRUE(step.atOrigin);
    EXPECT_EQ(EffectTickDelay(effect), 1);
    EXPECT_EQ(step.width, 6);
    EXPECT_EQ(step.height, 4);
    EXPECT_EQ(run.pictures[0].width(), 6);
    EXPECT_EQ(run.pictures[0].pixel(5, 3), 0xFF123456u);
}

TEST(EffectSteps, DamagedRecordsPlayWithoutLeavingTheTables)
{
    // Records as a hostile file may hold them, steps outside the effect and tables made for another
    // frame: unknown ids and sides, steps and table entries far outside what the frame allows. Every one
    // ends, and draws only inside its picture.
    const Bitmap frame = Numbered(8, 6);
    struct Case {
        const char* name;
        TEffectConfig effect;
        int step;
        std::int32_t tableValue;
        std::size_t maxSteps;
    };
    const std::vector<Case> cases = {
        {"unknown id", Effect(77, {4}), 0, 0, 1},
        {"id 1", Effect(1, {4}), 0, 0, 1},
        {"appear, side -1", Effect(EffectAppear, {3, 5, 1, -1}), 0, 0, 4},
        {"appear, negative step", Effect(EffectAppear, {3, 5, 1, 2}), -200, 0, 4},
        {"split, step past the tables", Effect(EffectSplitHorizontal, {3, 1}), 30000, 0, 4},
        {"split, huge offsets", Effect(EffectSplitVertical, {3, 1}), 0, 0x7FFFFFFF, 4},
        {"zoom, huge offsets", Effect(EffectZoomIn, {1, 1, 1}), 0, -0x7FFFFFFF, 17},
        {"appear, huge offsets", Effect(EffectAppear, {3, 5, 0, 1}), 0, 0x7FFFFFFF, 4},
        {"fade, alpha out of range", Effect(EffectFadeOut, {3}), 0, 1000, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EffectTables tables = PrepareEffectTables(c.effect, frame.width(), frame.height());
        if (c.tableValue != 0) {
            tables.Offset.fill(c.tableValue);
            tables.Extent.fill(c.tableValue);
            tables.Alpha.fill(c.tableValue);
        }
        Bitmap picture;
        const EffectSource source{frame, frame.width(), frame.height(), nullptr, 8, 6};
        // A step outside the effect is held inside its tables; one past its end is its last.
        const EffectStep odd = StepEffect(c.effect, tables, c.step, source, picture);
        EXPECT_LE(picture.width(), frame.width());
        EXPECT_EQ(odd.done, c.step >= EffectTicks(c.effect) - 1);
        std::size_t steps = 0;
        bool done = false;
        while (!done && steps < 1000) {
            done = StepEffect(c.effect, tables, static_cast<int>(steps), source, picture).done;
            ++steps;
            EXPECT_LE(picture.width(), frame.width());
        }
        EXPECT_TRUE(done);
        EXPECT_LE(steps, c.maxSteps);
    }
}

TEST(EffectSteps, DrawScaledClipsAndSamplesNearest)
{
    Bitmap source(2, 2);
    source.setPixel(0, 0, 0xFF0000FFu);
    source.setPixel(1, 0, 0xFF00FF00u);
    source.setPixel(0, 1, 0xFFFF0000u);
    source.setPixel(1, 1, 0x80FFFFFFu);

    Bitmap doubled(4, 4);
    DrawScaled(doubled, {0, 0, 4, 4}, source);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(doubled.pixel(x, y), source.pixel(x / 2, y / 2)) << x << "," << y;

    // Half outside on the top left: only the lower right source pixel reaches the picture.
    Bitmap clipped(2, 2);
    DrawScaled(clipped, {-2, -2, 2, 2}, source);
    EXPECT_EQ(clipped.pixel(0, 0), 0x80FFFFFFu);
    EXPECT_EQ(clipped.pixel(1, 1), 0x80FFFFFFu);

    // The master alpha scales each pixel; a blending picture stays transparent where it is.
    source.masterAlpha = 128;
    source.drawMode = image::DrawMode::Blend;
    source.setPixel(0, 0, 0);
    Bitmap faded(2, 2);
    DrawScaled(faded, {0, 0, 2, 2}, source);
    EXPECT_EQ(faded.pixel(0, 0), 0u);
    EXPECT_EQ(faded.pixel(1, 0), 0x8000FF00u);
    EXPECT_EQ(faded.pixel(1, 1), 0x40FFFFFFu);

    // No positive width or height draws nothing.
    for (const Rect& empty : {Rect{1, 1, 1, 2}, Rect{3, 0, 1, 2}, Rect{0, 2, 2, 0}, Rect{5, 5, 9, 9}}) {
        Bitmap untouched(2, 2);
        DrawScaled(untouched, empty, source);
        EXPECT_EQ(untouched, Bitmap(2, 2));
    }
}

} // namespace
} // namespace tvx::player
