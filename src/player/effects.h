#pragma once

#include "image/bitmap.h"
#include "project/tvx_file.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tvx::player {

// Effect ids of the effect definition table.
enum EffectId : std::uint16_t {
    EffectFadeIn = 0,
    EffectFadeOut = 2,
    EffectPause = 3,
    EffectAppear = 4,
    EffectDisappear = 5,
    EffectZoomIn = 6,
    EffectZoomOut = 7,
    EffectClearScreen = 8,
    EffectSplitHorizontal = 9,
    EffectSplitVertical = 10,
};

// Steps of a zoom: the tables hold 17 entries, 0..16.
inline constexpr int ZoomSteps = 16;
// The tables have 256 entries, so a step count is at most this.
inline constexpr int MaxEffectSteps = 255;
// Every step of an effect lasts this long (1/100 s) unless the effect sets its own step delay.
inline constexpr int EffectStepDelay = 5;

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const Rect&) const = default;
};

// The step count N an effect's tables are built for. A count is a divisor and indexes 256-entry tables,
// so counts of 0 or below are taken as 1 and counts above 255 as 255. Pause Animation counts extra
// ticks instead (0 is a pause of one tick); it is held to 0..255 so that its 16-bit step cannot wrap.
int EffectStepCount(const project::TEffectConfig& effect);

// How many ticks (steps) the effect takes, and how long each of them but the last of a frame's last
// effect lasts (1/100 s). The schedule and StepEffect both go by these.
int EffectTicks(const project::TEffectConfig& effect);
int EffectTickDelay(const project::TEffectConfig& effect);

// The per-step geometry and alpha of one effect on one frame, computed once per playback so that a step
// only looks them up. Player state: the project's effect record holds none of it.
struct EffectTables {
    std::array<std::int32_t, 256> Alpha{};
    std::array<std::int32_t, 256> Offset{};
    std::array<std::int32_t, 256> Extent{};
};

// The three tables filled for the effect id, for a frame of width x height.
EffectTables PrepareEffectTables(const project::TEffectConfig& effect, int width, int height);

// What the effect frame is after one step.
struct EffectStep {
    // The effect frame carries Picture this step; false: nothing is drawn and the screen stays as it is.
    bool drawn = false;
    // The effect frame's size (the frame's, or the screen's for Clear Screen).
    int width = 0;
    int height = 0;
    // Clear Screen covers the whole screen: the picture is shown at (0, 0), not at the frame's place.
    bool atOrigin = false;
    // This is the effect's last step.
    bool done = false;
    std::uint8_t alpha = 255;
    // Where parts of the frame were drawn in the effect picture, in drawing order (may reach outside it).
    std::vector<Rect> parts;
};

// The inputs of one step: the frame's picture and size, and what Clear Screen draws.
struct EffectSource {
    const image::Bitmap& frame;
    int width = 0;
    int height = 0;
    const image::Bitmap* background = nullptr; // the background layer; none draws a transparent screen
    int screenWidth = 0;
    int screenHeight = 0;
};

// Step number step (from 0) of the effect: draws into picture (resized and cleared as the step asks; it is
// left empty when nothing is drawn) and says whether it is the effect's last. A step outside the effect's
// ticks, and table entries outside the frame (tables made for another frame), are held inside them.
EffectStep StepEffect(const project::TEffectConfig& effect, const EffectTables& tables, int step,
                      const EffectSource& source, image::Bitmap& picture);

// Draws the whole of source scaled into the destination rectangle of a cleared target (nearest sample),
// clipped to target: each pixel is source's as laid onto a transparent one, with its alpha scaled by the
// master alpha. A destination without positive width or height draws nothing.
void DrawScaled(image::Bitmap& target, const Rect& destination, const image::Bitmap& source);

} // namespace tvx::player
