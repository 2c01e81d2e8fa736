#include "player/tick_timer.h"

namespace tvx::player {

void TickTimer::SetEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    onRestart();
}

void TickTimer::SetInterval(std::uint32_t interval)
{
    if (m_interval == interval)
        return;
    m_interval = interval;
    onRestart();
}

void TickTimer::SetAllowZero(bool allowZero)
{
    if (m_allowZero == allowZero)
        return;
    m_allowZero = allowZero;
    onRestart();
}

void TickTimer::deliverTick()
{
    if (!m_enabled || !m_onTimer)
        return;
    // The handler may free this timer (playback that ends stops its timer); a copy keeps the callable alive
    // until it returns, and nothing of this object is touched afterwards.
    const Handler handler = m_onTimer;
    handler(*this);
}

} // namespace tvx::player
