// The playback tick beside the cheapest thing it must do, and the real-time timer's punctuality.
//
// BM_TickCanvas/N: one tick on a 1280 x 720 screen (draw one full-screen frame, copy the canvas to the
// target) in an animation of N frames, driven by the virtual clock so that no waiting is timed;
// BM_MemcpyCanvas copies the same number of bytes once. BM_TickEffectStep does the same for a fade step, which also
// copies the frame into the effect picture.
//
// BM_RealTimeTicks (about 20 s, so only with TVX_BENCH_REALTIME=1 --benchmark_filter=RealTime): 1,000 ticks of 20 ms on
// the threaded timer. Each interval counts from the end of the previous tick, so a tick is due 20 ms after
// the previous one returned; the counters give the mean and worst distance between that time and the
// moment the tick started, in milliseconds.

#include "core/dispatch.h"
#include "player/effects.h"
#include "player/threaded_timer.h"
#include "player/tolvex_playback.h"
#include "player/ttolvex.h"
#include "player/virtual_clock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

using namespace tvx;
using player::TTolvex;

constexpr int Width = 1280;
constexpr int Height = 720;

void addFrame(TTolvex& player, image::Argb colour)
{
    auto frame = player.NewFrame();
    frame->PixelCount = Width * Height;
    frame->Descriptor.width = Width;
    frame->Descriptor.height = Height;
    frame->Bitmap = image::Bitmap(Width, Height, colour);
    frame->HasControl = true;
    frame->Control.delay = 2;
    frame->Control.packed = 1 << 2;
    player.Frames.push_back(std::move(frame));
}

void runTicks(benchmark::State& state, bool withEffect)
{
    TTolvex player;
    player.ScreenWidth = Width;
    player.ScreenHeight = Height;
    // Frames per pass (the argument): the first tick of each pass also resets the canvas.
    for (std::int64_t i = 0; i < state.range(0); ++i)
        addFrame(player, 0xFF336699u + static_cast<image::Argb>(i));
    if (withEffect) {
        project::TEffectConfig fade;
        fade.EffectId = player::EffectFadeIn;
        fade.Values[0] = 200;
        for (auto& frame : player.Frames)
            frame->Effects = {fade};
    }
    player::TolvexPlayback playback(player);
    player::VirtualClock* clock = nullptr;
    playback.SetTimerFactory([&clock] {
        auto made = std::make_unique<player::VirtualClock>();
        clock = made.get();
        return made;
    });
    playback.Play();
    for (auto _ : state) {
        clock->RunNextTick();
        benchmark::DoNotOptimize(player.Target.bits());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * Width * Height * 4);
}

void BM_TickCanvas(benchmark::State& state)
{
    runTicks(state, false);
}
BENCHMARK(BM_TickCanvas)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_TickEffectStep(benchmark::State& state)
{
    runTicks(state, true);
}
BENCHMARK(BM_TickEffectStep)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_MemcpyCanvas(benchmark::State& state)
{
    std::vector<image::Argb> from(std::size_t(Width) * Height, 0xFF336699u);
    std::vector<image::Argb> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(image::Argb));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * Width * Height * 4);
}
BENCHMARK(BM_MemcpyCanvas)->Unit(benchmark::kMicrosecond);

void BM_RealTimeTicks(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    constexpr int Ticks = 1000;
    constexpr auto Interval = std::chrono::milliseconds(20);
    if (!std::getenv("TVX_BENCH_REALTIME")) {
        state.SkipWithError("skipped: takes 20 s; set TVX_BENCH_REALTIME=1");
        return;
    }
    for (auto _ : state) {
        core::ImmediateDispatcher immediate;
        std::vector<double> lateness; // ms between when a tick was due and when it started
        lateness.reserve(Ticks);
        Clock::time_point lastEnd;
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        player::TTolvexThreadedTimer timer(immediate);
        timer.SetOnTimer([&](player::TickTimer& sender) {
            const auto start = Clock::now();
            if (lastEnd != Clock::time_point())
                lateness.push_back(std::chrono::duration<double, std::milli>(start - (lastEnd + Interval)).count());
            if (lateness.size() == Ticks) {
                sender.SetEnabled(false);
                std::lock_guard lock(mutex);
                finished = true;
                done.notify_all();
            }
            lastEnd = Clock::now();
        });
        timer.SetInterval(static_cast<std::uint32_t>(Interval.count()));
        timer.SetEnabled(true);
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return finished; });
        double sum = 0;
        double worst = 0;
        for (const double late : lateness) {
            sum += std::abs(late);
            worst = std::max(worst, std::abs(late));
        }
        state.counters["mean_abs_ms"] = sum / static_cast<double>(lateness.size());
        state.counters["worst_abs_ms"] = worst;
        state.counters["ticks"] = static_cast<double>(lateness.size());
    }
}
BENCHMARK(BM_RealTimeTicks)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
