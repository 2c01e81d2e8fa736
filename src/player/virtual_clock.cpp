#include "player/virtual_clock.h"

namespace tvx::player {

void VirtualClock::onRestart()
{
    // As in real time: a change ends the wait in progress and a full interval starts now.
    if (Running())
        m_due = m_now + Interval();
    else
        m_due.reset();
}

bool VirtualClock::RunNextTick()
{
    if (!m_due)
        return false;
    m_now = *m_due;
    // The interval counts from the end of the tick, which takes no time here.
    m_due = m_now + Interval();
    deliverTick();
    return true;
}

int VirtualClock::AdvanceTo(std::int64_t until, int maxTicks)
{
    int ticks = 0;
    while (ticks < maxTicks && m_due && *m_due <= until) {
        RunNextTick();
        ++ticks;
    }
    const bool behind = m_due && *m_due <= until; // stopped by maxTicks
    if (until > m_now && !behind)
        m_now = until;
    return ticks;
}

} // namespace tvx::player
