#pragma once

#include "player/ttolvex.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tvx::player {

// One tick of playback as the model alone decides it, without drawing.
struct ScheduledTick {
    std::int64_t start = 0;    // ms from the pass's first tick
    std::int64_t duration = 0; // ms until the next tick
    int frame = 0;             // index among the frames that play (those with pixels)
    int effect = -1;           // index in the frame's effects; -1 for the frame shown on its own
    int step = 0;              // step of that effect
    bool operator==(const ScheduledTick&) const = default;
};

// Every tick of one pass in order: frames with pixels, each for one tick or for the steps of its effects.
std::vector<ScheduledTick> PlanPass(const TTolvex& player);

// Where playback stands at time ms after its first tick: the tick showing then and its pass (0-based);
// none after the last of LoopCount passes (0: endless) or for a pass that takes no time.
struct SchedulePosition {
    ScheduledTick tick;
    std::int64_t pass = 0;
};
std::optional<SchedulePosition> TickAt(const std::vector<ScheduledTick>& pass, int loopCount, std::int64_t time);

} // namespace tvx::player
