#pragma once

#include "player/tick_timer.h"

#include <cstdint>
#include <optional>

namespace tvx::player {

// Ticks at the times the intervals ask for, on the caller's thread, without sleeping: time moves only
// when the caller advances it, from one due tick to the next. Renders and tests play on this clock.
class VirtualClock : public TickTimer {
public:
    // Milliseconds since the clock was made.
    std::int64_t Now() const { return m_now; }
    // When the next tick is due, or none while no tick will come.
    std::optional<std::int64_t> NextDue() const { return m_due; }

    // Moves time to the next due tick and delivers it; false (time unchanged) when none is due.
    bool RunNextTick();
    // Delivers every tick due up to and including time until (at most maxTicks of them, so that a zero
    // interval cannot hold the caller for ever), then sets the time to until. Returns the ticks delivered.
    int AdvanceTo(std::int64_t until, int maxTicks = 1'000'000);
    int Advance(std::int64_t milliseconds) { return AdvanceTo(m_now + milliseconds); }

protected:
    void onRestart() override;

private:
    std::int64_t m_now = 0;
    std::optional<std::int64_t> m_due;
};

} // namespace tvx::player
