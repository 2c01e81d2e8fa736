#pragma once

#include "player/tick_timer.h"

#include <memory>
#include <thread>

namespace tvx::core {
class Dispatcher;
}

namespace tvx::player {

// Real-time ticks. A worker thread only waits: when a wait of Interval ms ends by time-out it hands the
// tick to the user-interface thread through the dispatcher and waits for it to finish, so ticks are
// serialised on that thread, player state needs no locks, and each interval counts from the end of the
// previous tick. Changing Enabled, Interval or AllowZero ends the wait in progress without a tick.
class TTolvexThreadedTimer : public TickTimer {
public:
    // Ticks go through the dispatcher current at creation.
    TTolvexThreadedTimer();
    explicit TTolvexThreadedTimer(core::Dispatcher& dispatcher);
    // Stops the worker. Safe from inside a tick: then the worker is left to end on its own once the tick
    // returns, and no further tick reaches the handler.
    ~TTolvexThreadedTimer() override;
    TTolvexThreadedTimer(const TTolvexThreadedTimer&) = delete;
    TTolvexThreadedTimer& operator=(const TTolvexThreadedTimer&) = delete;

protected:
    void onRestart() override;

private:
    struct Shared;
    static void run(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> m_shared;
    std::thread m_worker;
};

} // namespace tvx::player
