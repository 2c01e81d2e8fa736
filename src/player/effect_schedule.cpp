// The timing of playback from the model alone: which picture each tick shows and for how long. Playback
// follows it tick by tick; a length, a seek or a render plan is answered from it at once.

#include "player/effect_schedule.h"

#include "player/effects.h"

namespace tvx::player {

std::int64_t ShowIntervalMs(bool hasControl, int delay)
{
    return (hasControl && delay >= 1) ? std::int64_t(delay) * 10 : 100;
}

std::vector<ScheduledTick> PlanPass(const TTolvex& player)
{
    std::vector<ScheduledTick> ticks;
    std::int64_t time = 0;
    const auto add = [&](int frame, int effect, int step, std::int64_t duration, bool endsFrame) {
        ticks.push_back({time, duration, frame, effect, step, endsFrame});
        time += duration;
    };
    for (std::size_t index = 0; index < player.Frames.size(); ++index) {
        const TTolvexFrame& frame = *player.Frames[index];
        if (frame.PixelCount == 0)
            continue;
        const int at = static_cast<int>(index);
        if (frame.Effects.empty()) {
            add(at, -1, 0, ShowIntervalMs(frame.HasControl, frame.delay()), true);
            continue;
        }
        const int last = static_cast<int>(frame.Effects.size()) - 1;
        for (int e = 0; e <= last; ++e) {
            const project::TEffectConfig& effect = frame.Effects[static_cast<std::size_t>(e)];
            const int steps = EffectTicks(effect);
            // Effect steps always carry a control block of their own: a step delay of 0 is 100 ms too.
            const std::int64_t stepTime = ShowIntervalMs(true, EffectTickDelay(effect));
            for (int s = 0; s < steps; ++s) {
                // The last step stands for the frame: its delay, read as the effect frame's own.
                const bool standsForFrame = e == last && s == steps - 1;
                add(at, e, s, standsForFrame ? ShowIntervalMs(true, frame.delay()) : stepTime, standsForFrame);
            }
        }
    }
    return ticks;
}

} // namespace tvx::player
