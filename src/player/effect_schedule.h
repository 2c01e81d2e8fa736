#pragma once

#include "player/ttolvex.h"

#include <cstdint>
#include <vector>

namespace tvx::player {

// How long a picture with this control block and delay (1/100 s) is shown, in ms: the delay, except that
// a picture without a delay of its own (no control block, or a delay of 0) is shown for 100 ms.
std::int64_t ShowIntervalMs(bool hasControl, int delay);

// One tick of playback as the model alone decides it, without drawing.
struct ScheduledTick {
    std::int64_t start = 0;    // ms from the pass's first tick
    std::int64_t duration = 0; // ms until the next tick
    int frame = 0;             // index in the player's Frames
    int effect = -1;           // index in the frame's effects; -1 for the frame shown on its own
    int step = 0;              // step of that effect
    // The frame's last tick: its own picture, or the last step of its last effect, which stands for the
    // frame with the frame's delay and disposal.
    bool endsFrame = true;
    bool operator==(const ScheduledTick&) const = default;
};

// Every tick of one pass in order: the frames with pixels, each for one tick or for the steps of its
// effects. This is what playback shows, tick by tick (TolvexPlayback follows it), and what a length, a
// seek or a render plan is answered from.
std::vector<ScheduledTick> PlanPass(const TTolvex& player);

} // namespace tvx::player
