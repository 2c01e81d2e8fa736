// The timing of playback from the model alone: what TolvexPlayback's ticks do, without a clock or a
// picture, so that a length, a seek or a render plan can be answered at once.

#include "player/effect_schedule.h"

#include "player/effects.h"

namespace tvx::player {

namespace {

// A picture whose delay (1/100 s) is 0 is shown for 100 ms.
std::int64_t intervalOf(bool hasControl, int delay)
{
    return (hasControl && delay >= 1) ? std::int64_t(delay) * 10 : 100;
}

} // namespace

std::vector<ScheduledTick> PlanPass(const TTolvex& player)
{
    std::vector<ScheduledTick> ticks;
    std::int64_t time = 0;
    int index = 0;
    const auto add = [&](int effect, int step, std::int64_t duration) {
        ticks.push_back({time, duration, index, effect, step});
        time += duration;
    };
    for (const auto& frame : player.Frames) {
        if (frame->PixelCount == 0)
            continue;
        if (frame->Effects.empty()) {
            add(-1, 0, intervalOf(frame->HasControl, frame->delay()));
        } else {
            const int last = static_cast<int>(frame->Effects.size()) - 1;
            for (int e = 0; e <= last; ++e) {
                const project::TEffectConfig& effect = frame->Effects[static_cast<std::size_t>(e)];
                const int steps = EffectTicks(effect);
                const std::int64_t stepTime = intervalOf(true, EffectTickDelay(effect));
                for (int s = 0; s < steps; ++s) {
                    // The last step stands for the frame: its delay, read as the effect frame's own.
                    const bool standsForFrame = e == last && s == steps - 1;
                    add(e, s, standsForFrame ? intervalOf(true, frame->delay()) : stepTime);
                }
            }
        }
        ++index;
    }
    return ticks;
}

} // namespace tvx::player
