// The real-time timer and the virtual clock as drivers: when ticks come, what stops them, and that a timer
// can go at any moment without a hang.

#include "core/dispatch.h"
#include "player/threaded_timer.h"
#include "player/virtual_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tvx::player {
namespace {

using namespace std::chrono_literals;

// Only a guard against a hang: no test waits this long unless the timer is broken.
constexpr auto Hang = 10s;

// The worker's waits, ended when the test says so: time passes for the timer only on Elapse, so what the
// timer does at each deadline is checked by counting, never by the clock.
class ScriptedWaits : public TimerWaits {
public:
    bool Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::optional<std::uint32_t> intervalMs,
              const std::function<bool()>& woken) override
    {
        if (woken())
            return true; // a wait that never began: the worker has a change to see first
        {
            std::lock_guard guard(m_mutex);
            m_waiting = true;
            m_elapsed = false;
            m_interval = intervalMs;
            m_worker = lock.mutex();
            m_cv = &cv;
            m_woken = &woken;
            ++m_begun;
        }
        m_changed.notify_all();
        cv.wait(lock, [&] { return woken() || elapsed(); });
        {
            std::lock_guard guard(m_mutex);
            m_waiting = false;
        }
        m_changed.notify_all();
        return woken();
    }

    // The wait the worker settles in once it has seen every change made so far: its interval, or none
    // when only a change can end it.
    std::optional<std::uint32_t> Settled()
    {
        for (;;) {
            std::unique_lock guard(m_mutex);
            const bool began = m_changed.wait_for(guard, Hang, [&] { return m_waiting && !m_elapsed; });
            if (!began) {
                ADD_FAILURE() << "the worker never settled";
                return std::nullopt;
            }
            std::mutex* worker = m_worker;
            const std::uint64_t begun = m_begun;
            guard.unlock();
            // A wait from before the last change is still ending; one that the change cannot end is it.
            std::lock_guard workerLock(*worker);
            std::lock_guard again(m_mutex);
            if (m_waiting && !m_elapsed && m_begun == begun && !(*m_woken)())
                return m_interval;
        }
    }
    // Lets the settled wait's interval pass; false when it has none (nothing but a change ends it).
    bool Elapse()
    {
        const auto interval = Settled();
        std::mutex* worker = nullptr;
        std::condition_variable* cv = nullptr;
        {
            std::lock_guard guard(m_mutex);
            if (!interval)
                return false;
            m_elapsed = true;
            worker = m_worker;
            cv = m_cv;
        }
        {
            std::lock_guard workerLock(*worker);
        }
        cv->notify_all();
        return true;
    }
    std::uint64_t WaitsBegun()
    {
        std::lock_guard guard(m_mutex);
        return m_begun;
    }

private:
    bool elapsed()
    {
        std::lock_guard guard(m_mutex);
        return m_elapsed;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_waiting = false;
    bool m_elapsed = false;
    std::optional<std::uint32_t> m_interval;
    std::mutex* m_worker = nullptr;
    std::condition_variable* m_cv = nullptr;
    const std::function<bool()>* m_woken = nullptr;
    std::uint64_t m_begun = 0;
};

// A user-interface thread of its own: posted work is queued until the test runs it.
class QueueDispatcher : public core::Dispatcher {
public:
    bool WaitForQueued()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, Hang, [&] { return !m_queue.empty(); });
    }
    // Runs what is queued on the calling thread; returns how many.
    int RunQueued()
    {
        std::unique_lock lock(m_mutex);
        int ran = 0;
        while (!m_queue.empty()) {
            auto work = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            work();
            work = nullptr; // what the work holds goes before the next one runs
            ++ran;
            lock.lock();
        }
        return ran;
    }

    // Threads inside a call of this dispatcher now.
    int CallersInside() const { return m_inside; }

protected:
    void onRunOnUiThread(const std::function<void()>& work) override
    {
        const Inside inside(m_inside);
        std::promise<void> done;
        onPost([&] {
            work();
            done.set_value();
        });
        done.get_future().wait();
    }
    void onPost(std::function<void()> work) override
    {
        const Inside inside(m_inside);
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(work));
        }
        m_changed.notify_all();
    }

private:
    struct Inside {
        explicit Inside(std::atomic<int>& counter) : count(counter) { ++count; }
        ~Inside() { --count; }
        std::atomic<int>& count;
    };
    std::atomic<int> m_inside = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_queue;
};

// Counts ticks and lets the test wait for a number of them.
struct TickCounter {
    std::mutex mutex;
    std::condition_variable changed;
    int ticks = 0;

    void Count()
    {
        {
            std::lock_guard lock(mutex);
            ++ticks;
        }
        changed.notify_all();
    }
    bool WaitFor(int count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, Hang, [&] { return ticks >= count; });
    }
    int Ticks()
    {
        std::lock_guard lock(mutex);
        return ticks;
    }
};

TEST(ThreadedTimer, TicksComeAtEachDeadlineWhileEnabled)
{
    core::ImmediateDispatcher immediate;
    auto waits = std::make_shared<ScriptedWaits>();
    TTolvexThreadedTimer timer(immediate, waits);
    TickCounter counter;
    timer.SetOnTimer([&](TickTimer&) { counter.Count(); });
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000u);
    timer.SetInterval(10);
    EXPECT_EQ(waits->Settled(), std::nullopt) << "not before it is enabled";
    EXPECT_FALSE(waits->Elapse());

    timer.SetEnabled(true);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(waits->Settled(), 10u);
        ASSERT_TRUE(waits->Elapse());
        ASSERT_TRUE(counter.WaitFor(i));
    }
    EXPECT_EQ(waits->Settled(), 10u);
    timer.SetEnabled(false);
    EXPECT_EQ(waits->Settled(), std::nullopt) << "disabled means no more deadlines";
    EXPECT_EQ(counter.Ticks(), 3);

    // Interval 0 delivers nothing unless allowed.
    timer.SetInterval(0);
    timer.SetEnabled(true);
    EXPECT_EQ(waits->Settled(), std::nullopt);
    timer.SetAllowZero(true);
    EXPECT_EQ(waits->Settled(), 0u);
    ASSERT_TRUE(waits->Elapse());
    ASSERT_TRUE(counter.WaitFor(4));
    timer.SetEnabled(false);
}

TEST(ThreadedTimer, TicksRunOnTheInterfaceThreadAndTheIntervalCountsFromTheirEnd)
{
    QueueDispatcher ui;
    auto waits = std::make_shared<ScriptedWaits>();
    TTolvexThreadedTimer timer(ui, waits);
    std::vector<std::thread::id> threads;
    std::vector<std::uint64_t> waitsDuringTicks;
    timer.SetOnTimer([&](TickTimer& sender) {
        threads.push_back(std::this_thread::get_id());
        const std::uint64_t before = waits->WaitsBegun();
        sender.SetInterval(30); // inside the tick: the next wait is the new interval, from the tick's end
        waitsDuringTicks.push_back(waits->WaitsBegun() - before);
    });
    timer.SetInterval(20);
    timer.SetEnabled(true);
    for (const std::uint32_t interval : {20u, 30u}) {
        EXPECT_EQ(waits->Settled(), interval);
        ASSERT_TRUE(waits->Elapse());
        ASSERT_TRUE(ui.WaitForQueued());
        EXPECT_EQ(ui.RunQueued(), 1);
    }
    EXPECT_EQ(waits->Settled(), 30u);
    ASSERT_EQ(threads.size(), 2u);
    for (const auto& id : threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(waitsDuringTicks, (std::vector<std::uint64_t>{0, 0})) << "no wait begins before the tick has ended";
}

TEST(ThreadedTimer, MayGoWhileItsTickWaitsForTheInterfaceThread)
{
    QueueDispatcher ui;
    auto waits = std::make_shared<ScriptedWaits>();
    auto timer = std::make_unique<TTolvexThreadedTimer>(ui, waits);
    int ticks = 0;
    timer->SetOnTimer([&](TickTimer&) { ++ticks; });
    timer->SetInterval(5);
    timer->SetEnabled(true);
    ASSERT_TRUE(waits->Elapse());
    ASSERT_TRUE(ui.WaitForQueued());
    // The worker waits for this thread to run the tick; the timer goes first (its worker is joined, not
    // left behind), and the tick then finds no handler to call.
    timer.reset();
    EXPECT_EQ(ui.CallersInside(), 0) << "a worker left behind would still be inside the dispatcher";
    EXPECT_EQ(ui.RunQueued(), 1);
    EXPECT_EQ(ticks, 0);
}

TEST(ThreadedTimer, MayBeFreedFromInsideItsOwnTick)
{
    // On the worker (a dispatcher that runs work at once) and on the interface thread.
    for (const bool onWorker : {true, false}) {
        SCOPED_TRACE(onWorker);
        core::ImmediateDispatcher immediate;
        QueueDispatcher ui;
        auto waits = std::make_shared<ScriptedWaits>();
        auto timer = std::make_unique<TTolvexThreadedTimer>(
            onWorker ? static_cast<core::Dispatcher&>(immediate) : static_cast<core::Dispatcher&>(ui), waits);
        TickCounter counter;
        std::mutex freedLock;
        timer->SetOnTimer([&](TickTimer&) {
            {
                std::lock_guard lock(freedLock);
                timer.reset();
            }
            counter.Count();
        });
        timer->SetInterval(5);
        timer->SetEnabled(true);
        ASSERT_TRUE(waits->Elapse());
        if (!onWorker) {
            ASSERT_TRUE(ui.WaitForQueued());
            ui.RunQueued();
        }
        ASSERT_TRUE(counter.WaitFor(1));
        std::lock_guard lock(freedLock);
        EXPECT_EQ(timer, nullptr);
        EXPECT_EQ(counter.Ticks(), 1);
    }
}

TEST(ThreadedTimer, TicksInRealTime)
{
    // The steady waits that programs use: ticks come, and stop when disabled.
    core::ImmediateDispatcher immediate;
    TTolvexThreadedTimer timer(immediate);
    TickCounter counter;
    timer.SetOnTimer([&](TickTimer& sender) {
        counter.Count();
        if (counter.Ticks() == 3)
            sender.SetEnabled(false);
    });
    timer.SetInterval(1);
    timer.SetEnabled(true);
    ASSERT_TRUE(counter.WaitFor(3));
}

TEST(VirtualClock, TicksAtTheTimesTheIntervalsAsk)
{
    VirtualClock clock;
    std::vector<std::int64_t> times;
    clock.SetOnTimer([&](TickTimer& sender) {
        times.push_back(static_cast<VirtualClock&>(sender).Now());
        if (times.size() == 2)
            sender.SetInterval(25); // the next wait is the new interval, from this tick
    });
    clock.SetInterval(10);
    EXPECT_EQ(clock.Advance(100), 0) << "not enabled";
    clock.SetEnabled(true);
    EXPECT_EQ(clock.NextDue(), 110);
    EXPECT_EQ(clock.AdvanceTo(165), 3);
    EXPECT_EQ(times, (std::vector<std::int64_t>{110, 120, 145}));
    EXPECT_EQ(clock.Now(), 165);

    // Changing the interval between ticks restarts the wait from now.
    clock.SetInterval(5);
    EXPECT_EQ(clock.NextDue(), 170);
    clock.SetEnabled(false);
    EXPECT_FALSE(clock.NextDue());
    EXPECT_FALSE(clock.RunNextTick());

    // A zero interval, when allowed, cannot hold the caller for ever.
    clock.SetInterval(0);
    clock.SetAllowZero(true);
    clock.SetEnabled(true);
    EXPECT_EQ(clock.AdvanceTo(200, 50), 50);
    EXPECT_EQ(clock.Now(), 165) << "time stays where ticks are still due";
}

} // namespace
} // namespace tvx::player
