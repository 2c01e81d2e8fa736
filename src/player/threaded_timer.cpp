#include "player/threaded_timer.h"

#include "core/dispatch.h"

#include <chrono>
#include <utility>
#include <vector>

namespace tvx::player {

// Everything the worker and a posted tick touch. A posted tick may outlive the timer (it waits in the
// user-interface thread's queue), so it holds this and never the timer.
struct TTolvexThreadedTimer::Shared {
    std::mutex mutex;
    // Restarts, terminations and finished ticks: whatever the worker waits for.
    std::condition_variable wake;
    std::condition_variable handlerDone;
    core::Dispatcher* dispatcher = nullptr; // used by the worker only, which the timer joins
    std::shared_ptr<TimerWaits> waits;
    TTolvexThreadedTimer* owner = nullptr; // none once the timer is destroyed
    bool terminate = false;
    bool running = false;
    std::uint32_t interval = 1000;
    // Counts restarts, so that the worker knows its wait was ended by one.
    std::uint64_t generation = 0;
    bool tickPending = false;
    bool inHandler = false;
    std::thread::id handlerThread;
    bool ended = false; // the worker has left its loop
};

namespace {

using Shared = TTolvexThreadedTimer::Shared;

class SteadyWaits : public TimerWaits {
public:
    bool Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::optional<std::uint32_t> intervalMs,
              const std::function<bool()>& woken) override
    {
        if (!intervalMs) {
            cv.wait(lock, woken);
            return true;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(*intervalMs);
        return cv.wait_until(lock, deadline, woken);
    }
};

// Lives in the posted tick: when the tick has run, or is dropped unrun by a loop that ended, the worker
// hears that it is over.
struct PendingTick {
    std::shared_ptr<Shared> shared;
    ~PendingTick()
    {
        {
            std::lock_guard lock(shared->mutex);
            shared->tickPending = false;
        }
        shared->wake.notify_all();
    }
};

} // namespace

void TTolvexThreadedTimer::runTick(Shared& shared)
{
    TTolvexThreadedTimer* owner = nullptr;
    {
        std::lock_guard lock(shared.mutex);
        if (shared.terminate || !shared.owner)
            return;
        owner = shared.owner;
        shared.inHandler = true;
        shared.handlerThread = std::this_thread::get_id();
    }
    // The tick's own failures are the handler's to report; one escaping here must not leave the flags set.
    try {
        owner->deliverTick();
    } catch (...) {
    }
    {
        std::lock_guard lock(shared.mutex);
        shared.inHandler = false;
    }
    shared.handlerDone.notify_all();
}

namespace {

// Workers whose timer went from inside a tick on the worker itself (a dispatcher that runs work at once):
// a thread cannot join itself, so the next timer made, or the end of the process, joins them once they
// have left their loop. Nothing is ever detached.
class Reaper {
public:
    ~Reaper()
    {
        for (auto& [worker, shared] : m_workers)
            worker.join();
    }
    void Adopt(std::thread worker, std::shared_ptr<Shared> shared)
    {
        std::lock_guard lock(m_mutex);
        m_workers.emplace_back(std::move(worker), std::move(shared));
    }
    void JoinEnded()
    {
        std::vector<std::thread> ended;
        {
            std::lock_guard lock(m_mutex);
            std::erase_if(m_workers, [&](auto& entry) {
                std::lock_guard inner(entry.second->mutex);
                if (!entry.second->ended)
                    return false;
                ended.push_back(std::move(entry.first));
                return true;
            });
        }
        for (auto& worker : ended)
            worker.join();
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<std::thread, std::shared_ptr<Shared>>> m_workers;
};

Reaper& reaper()
{
    static Reaper instance;
    return instance;
}

} // namespace

std::shared_ptr<TimerWaits> SteadyTimerWaits()
{
    return std::make_shared<SteadyWaits>();
}

TTolvexThreadedTimer::TTolvexThreadedTimer() : TTolvexThreadedTimer(core::CurrentDispatcher()) {}

TTolvexThreadedTimer::TTolvexThreadedTimer(core::Dispatcher& dispatcher, std::shared_ptr<TimerWaits> waits)
    : m_shared(std::make_shared<Shared>())
{
    reaper().JoinEnded();
    m_shared->dispatcher = &dispatcher;
    m_shared->waits = waits ? std::move(waits) : SteadyTimerWaits();
    m_shared->owner = this;
    m_shared->interval = Interval();
    m_worker = std::thread(&TTolvexThreadedTimer::run, m_shared);
}

TTolvexThreadedTimer::~TTolvexThreadedTimer()
{
    const auto self = std::this_thread::get_id();
    {
        std::unique_lock lock(m_shared->mutex);
        m_shared->terminate = true;
        m_shared->owner = nullptr;
        m_shared->wake.notify_all();
        // A tick running on another thread must end before what it works on goes away; a tick on this
        // thread is the caller itself.
        m_shared->handlerDone.wait(lock, [&] { return !m_shared->inHandler || m_shared->handlerThread == self; });
    }
    // The worker never waits inside the dispatcher (it posts, then waits on its own), so it ends at once
    // wherever it is, even while its tick waits for this very thread.
    if (self == m_worker.get_id())
        reaper().Adopt(std::move(m_worker), m_shared);
    else
        m_worker.join();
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
    const std::function<bool()> restarted = [&] { return shared->terminate || shared->generation != seen; };
    while (!shared->terminate) {
        const auto interval = shared->running ? std::optional<std::uint32_t>(shared->interval) : std::nullopt;
        if (shared->waits->Wait(lock, shared->wake, interval, restarted)) {
            seen = shared->generation; // a restart: a new full wait, no tick
            continue;
        }
        shared->tickPending = true;
        // Not make_shared: a moved-from temporary's destructor would report the tick over.
        std::shared_ptr<PendingTick> pending(new PendingTick{shared});
        lock.unlock();
        try {
            shared->dispatcher->post([pending] { runTick(*pending->shared); });
        } catch (...) {
            // A dispatcher that could not take the tick loses this one tick, not the timer.
        }
        pending.reset();
        lock.lock();
        shared->wake.wait(lock, [&] { return shared->terminate || !shared->tickPending; });
        // Whatever the tick changed, the next wait is one full interval from its end.
        seen = shared->generation;
    }
    shared->ended = true;
}

} // namespace tvx::player
