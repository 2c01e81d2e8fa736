#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace tvx::player {

// What drives playback: something that calls OnTimer every Interval milliseconds while Enabled. The
// threaded timer does it in real time, the virtual clock at the times the intervals ask for without
// sleeping; the playback logic is the same over both.
class TickTimer {
public:
    using Handler = std::function<void(TickTimer& sender)>;

    virtual ~TickTimer() = default;

    bool Enabled() const { return m_enabled; }
    // Setting the value it has does nothing. Enabling (when Interval is not 0 or AllowZero is set) starts
    // a full interval from now.
    void SetEnabled(bool enabled);
    std::uint32_t Interval() const { return m_interval; }
    // A new value restarts the wait with it; the same value does nothing.
    void SetInterval(std::uint32_t interval);
    // When false, an Interval of 0 delivers no ticks.
    bool AllowZero() const { return m_allowZero; }
    void SetAllowZero(bool allowZero);
    void SetOnTimer(Handler handler) { m_onTimer = std::move(handler); }

    // True while ticks are due: enabled, and a zero interval only when allowed.
    bool Running() const { return m_enabled && (m_interval != 0 || m_allowZero); }

protected:
    // Called (on the caller's thread) after Enabled, Interval or AllowZero changed: the wait restarts.
    virtual void onRestart() = 0;
    // Calls the handler when enabled and set; the drivers call this for every tick.
    void deliverTick();

private:
    // Read by a driver's worker thread as well; written on the user-interface thread only.
    std::atomic<bool> m_enabled = false;
    std::atomic<std::uint32_t> m_interval = 1000;
    std::atomic<bool> m_allowZero = false;
    Handler m_onTimer;
};

} // namespace tvx::player
