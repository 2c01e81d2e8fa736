#pragma once

#include "player/tick_timer.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tvx::core {
class Dispatcher;
}

namespace tvx::player {

// How the timer's worker waits between ticks: in steady time, unless a test drives the waits itself.
class TimerWaits {
public:
    virtual ~TimerWaits() = default;
    // Waits under lock until woken() is true (returns true) or, with an interval, until that many
    // milliseconds have passed (returns false); without an interval only woken() ends the wait. cv is
    // notified whenever woken() may have changed.
    virtual bool Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                      std::optional<std::uint32_t> intervalMs, const std::function<bool()>& woken) = 0;
};

std::shared_ptr<TimerWaits> SteadyTimerWaits();

// Real-time ticks. A worker thread only waits: when a wait of Interval ms ends by time-out it posts the
// tick to the user-interface thread through the dispatcher and waits for it to finish, so ticks are
// serialised on that thread, player state needs no locks, and each interval counts from the end of the
// previous tick. Changing Enabled, Interval or AllowZero ends the wait in progress without a tick.
class TTolvexThreadedTimer : public TickTimer {
public:
    // Ticks go through the dispatcher current at creation, which must outlive the timer.
    TTolvexThreadedTimer();
    explicit TTolvexThreadedTimer(core::Dispatcher& dispatcher, std::shared_ptr<TimerWaits> waits = SteadyTimerWaits());
    // Stops and joins the worker; from then on no tick reaches the handler. Safe from inside a tick on any
    // thread, and while a tick waits for the user-interface thread that is destroying the timer.
    ~TTolvexThreadedTimer() override;
    TTolvexThreadedTimer(const TTolvexThreadedTimer&) = delete;
    TTolvexThreadedTimer& operator=(const TTolvexThreadedTimer&) = delete;

    struct Shared;

protected:
    void onRestart() override;

private:
    static void run(std::shared_ptr<Shared> shared);
    static void runTick(Shared& shared);

    std::shared_ptr<Shared> m_shared;
    std::thread m_worker;
};

} // namespace tvx::player
