#pragma once

#include "player/ttolvex.h"

#include <cstdint>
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

} // namespace tvx::player
