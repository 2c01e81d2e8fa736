#include "player/threaded_timer.h"

#include "core/dispatch.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tvx::player {

// Everything the worker touches. It outlives the timer when the timer goes from inside its own tick.
struct TTolvexThreadedTimer::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable handlerDone;
    core::Dispatcher* dispatcher = nullptr;
    TTolvexThreadedTimer* owner = nullptr; // none once the timer is destroyed
    bool terminate = false;
    bool running = false;
    std::uint32_t interval = 1000;
    // Counts restarts, so that the worker knows its wait was ended by one.
    std::uint64_t generation = 0;
    bool inDispatch = false;
    bool inHandler = false;
    std::thread::id handlerThread;
};

TTolvexThreadedTimer::TTolvexThreadedTimer() : TTolvexThreadedTimer(core::CurrentDispatcher()) {}

TTolvexThreadedTimer::TTolvexThreadedTimer(core::Dispatcher& dispatcher) : m_shared(std::make_shared<Shared>())
{
    m_shared->dispatcher = &dispatcher;
    m_shared->owner = this;
    m_shared->interval = Interval();
    m_worker = std::thread(&TTolvexThreadedTimer::run, m_shared);
}

TTolvexThreadedTimer::~TTolvexThreadedTimer()
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->terminate = true;
    m_shared->owner = nullptr;
    m_shared->wake.notify_all();
    const auto self = std::this_thread::get_id();
    // A tick running on another thread (the immediate dispatcher runs it on the worker) must end before
    // what it works on goes away; a tick on this thread is the caller itself.
    m_shared->handlerDone.wait(lock, [&] { return !m_shared->inHandler || m_shared->handlerThread == self; });
    // Joining a worker that is handing a tick to this very thread, or joining from the worker itself,
    // would never return; such a worker sees the terminate flag and ends by itself.
    const bool mayJoin = self != m_worker.get_id() && !m_shared->inDispatch;
    lock.unlock();
    if (mayJoin)
        m_worker.join();
    else
        m_worker.detach();
}

void TTolvexThreadedTimer::onRestart()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->running = Running();
    m_shared->interval = Interval();
    ++m_shared->generation;
    m_shared->wake.notify_all();
}

void TTolvexThreadedTimer::run(std::shared_ptr<Shared> shared)
{
    std::unique_lock lock(shared->mutex);
    std::uint64_t seen = shared->generation;
    const auto restarted = [&] { return shared->terminate || shared->generation != seen; };
    while (!shared->terminate) {
        if (!shared->running) {
            shared->wake.wait(lock, restarted);
            seen = shared->generation;
            continue;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(shared->interval);
        if (shared->wake.wait_until(lock, deadline, restarted)) {
            seen = shared->generation; // a restart: a new full wait, no tick
            continue;
        }
        shared->inDispatch = true;
        lock.unlock();
        try {
            shared->dispatcher->runOnUiThread([shared] {
                TTolvexThreadedTimer* owner = nullptr;
                {
                    std::lock_guard inner(shared->mutex);
                    if (shared->terminate || !shared->owner)
                        return;
                    owner = shared->owner;
                    shared->inHandler = true;
                    shared->handlerThread = std::this_thread::get_id();
                }
                // The tick's own failures are the handler's to report; one escaping here must not end the
                // worker with the flags set.
                try {
                    owner->deliverTick();
                } catch (...) {
                }
                std::lock_guard inner(shared->mutex);
                shared->inHandler = false;
                shared->handlerDone.notify_all();
            });
        } catch (...) {
            // A dispatcher that could not run the tick loses this one tick, not the timer.
        }
        lock.lock();
        shared->inDispatch = false;
        // Whatever the tick changed, the next wait is one full interval from its end.
        seen = shared->generation;
    }
}

} // namespace tvx::player
