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
#include <mutex>
#include <thread>
#include <vector>

namespace tvx::player {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A user-interface thread of its own: work is queued and the worker waits until the test pumps it.
class QueueDispatcher : public core::Dispatcher {
public:
    // Runs queued work on the calling thread for the given time.
    void Pump(std::chrono::milliseconds time)
    {
        const auto end = Clock::now() + time;
        std::unique_lock lock(m_mutex);
        while (Clock::now() < end) {
            if (m_queue.empty()) {
                m_changed.wait_until(lock, end);
                continue;
            }
            runFront(lock);
        }
    }
    void RunQueued()
    {
        std::unique_lock lock(m_mutex);
        while (!m_queue.empty())
            runFront(lock);
    }
    bool WaitForQueued(std::chrono::milliseconds time)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, time, [&] { return !m_queue.empty(); });
    }

protected:
    void onRunOnUiThread(const std::function<void()>& work) override
    {
        std::unique_lock lock(m_mutex);
        Item item{&work, false};
        m_queue.push_back(&item);
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return item.done; });
    }

private:
    struct Item {
        const std::function<void()>* work;
        bool done;
    };
    void runFront(std::unique_lock<std::mutex>& lock)
    {
        Item* item = m_queue.front();
        m_queue.pop_front();
        lock.unlock();
        (*item->work)();
        lock.lock();
        item->done = true;
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Item*> m_queue;
};

TEST(ThreadedTimer, TicksComeEveryIntervalWhileEnabled)
{
    core::ImmediateDispatcher immediate;
    TTolvexThreadedTimer timer(immediate);
    std::atomic<int> ticks = 0;
    timer.SetOnTimer([&](TickTimer&) { ++ticks; });
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000u);
    timer.SetInterval(10);
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(ticks, 0) << "not before it is enabled";

    timer.SetEnabled(true);
    std::this_thread::sleep_for(205ms);
    timer.SetEnabled(false);
    const int counted = ticks;
    EXPECT_GE(counted, 8);
    EXPECT_LE(counted, 21);
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(ticks, counted) << "disabled means no more ticks";

    // Interval 0 delivers nothing unless allowed.
    timer.SetInterval(0);
    timer.SetEnabled(true);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(ticks, counted);
    timer.SetAllowZero(true);
    std::this_thread::sleep_for(50ms);
    EXPECT_GT(ticks, counted);
    timer.SetEnabled(false);
}

TEST(ThreadedTimer, IntervalCountsFromTheEndOfTheTick)
{
    core::ImmediateDispatcher immediate;
    TTolvexThreadedTimer timer(immediate);
    std::vector<Clock::time_point> starts;
    std::mutex mutex;
    timer.SetOnTimer([&](TickTimer& sender) {
        {
            std::lock_guard lock(mutex);
            starts.push_back(Clock::now());
            if (starts.size() == 4)
                sender.SetEnabled(false);
        }
        std::this_thread::sleep_for(30ms);
    });
    timer.SetInterval(20);
    timer.SetEnabled(true);
    std::this_thread::sleep_for(400ms);
    std::lock_guard lock(mutex);
    ASSERT_EQ(starts.size(), 4u);
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_GE(starts[i] - starts[i - 1], 49ms);
}

TEST(ThreadedTimer, TicksRunOnTheInterfaceThreadAndTheTimerMayGoWhileOneWaits)
{
    QueueDispatcher ui;
    auto timer = std::make_unique<TTolvexThreadedTimer>(ui);
    std::vector<std::thread::id> threads;
    timer->SetOnTimer([&](TickTimer&) { threads.push_back(std::this_thread::get_id()); });
    timer->SetInterval(5);
    timer->SetEnabled(true);
    ui.Pump(60ms);
    ASSERT_FALSE(threads.empty());
    for (const auto& id : threads)
        EXPECT_EQ(id, std::this_thread::get_id());

    // The worker now waits for this thread to run a tick; the timer goes first, and the tick then finds
    // no handler to call.
    ASSERT_TRUE(ui.WaitForQueued(1000ms));
    const std::size_t before = threads.size();
    const auto start = Clock::now();
    timer.reset();
    EXPECT_LT(Clock::now() - start, 500ms);
    ui.RunQueued();
    EXPECT_EQ(threads.size(), before);
    std::this_thread::sleep_for(20ms); // the detached worker leaves the dispatcher before it goes
}

TEST(ThreadedTimer, MayBeFreedFromInsideItsOwnTick)
{
    core::ImmediateDispatcher immediate;
    auto timer = std::make_unique<TTolvexThreadedTimer>(immediate);
    std::atomic<int> ticks = 0;
    std::atomic<bool> freed = false;
    timer->SetOnTimer([&](TickTimer&) {
        ++ticks;
        timer.reset();
        freed = true;
    });
    timer->SetInterval(5);
    timer->SetEnabled(true);
    for (int i = 0; i < 200 && !freed; ++i)
        std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(freed);
    EXPECT_EQ(ticks, 1);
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
