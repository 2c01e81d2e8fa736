// The SWF export and our SWF player on a 120-frame 640 x 480 project (a moving picture over a textured
// background, so that every frame's block is its own).
//
// BM_SWFExport/first: an export with an empty cache (every block compressed); BM_SWFExport/again: the
// same project exported again with the cache the first export left (every lossless block reused). The
// ratio first / again is the figure. Arguments: 0 the 256-colour format, 1 true colour.
// BM_SWFPlayerDraw: drawing one frame of the true-colour export (the picture laid on top of the last);
// BM_SWFPlayerStepAndDraw: the frame's tags (its bitmap decoded) and the drawing.

#include "builders/swf/build_swf.h"
#include "builders/swf/tswf_player.h"
#include "core/interaction.h"
#include "project/tvx_file.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace tvx;

constexpr int Width = 640;
constexpr int Height = 480;
constexpr int Frames = 120;

std::unique_ptr<project::TTVXFile> makeProject()
{
    auto p = std::make_unique<project::TTVXFile>();
    p->SetWidth(Width);
    p->SetHeight(Height);
    p->SWFLoadingMode = 2;
    p->SWFLoadingText.clear();
    for (int f = 0; f < Frames; ++f) {
        auto frame = project::TTVXFile::NewImage();
        image::Bitmap b(Width, Height);
        const double cx = Width / 2 + 200 * std::cos(f * 0.1);
        const double cy = Height / 2 + 150 * std::sin(f * 0.13);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const double d = std::hypot(x - cx, y - cy);
                const auto r = static_cast<image::Argb>((x * 3 + y) & 0xFF);
                const auto g = static_cast<image::Argb>(d < 60 ? 255 - d * 2 : ((x ^ y) * 5) & 0x7F);
                const auto bl = static_cast<image::Argb>((y * 2 + f * 3) & 0xFF);
                b.setPixel(x, y, 0xFF000000u | r << 16 | g << 8 | bl);
            }
        frame->Bitmap = std::move(b);
        frame->HasGIFInfo = 1;
        frame->GIF.Delay = 10;
        p->AppendImage(std::move(frame));
    }
    return p;
}

project::TTVXFile& project()
{
    static const auto p = makeProject();
    core::DefaultTerminalInteraction().setQuiet(true);
    return *p;
}

std::vector<std::uint8_t> exportOnce(builders::SWFFrameFormat format, builders::TSWFEncodedCache* cache)
{
    builders::SWFExportOptions options;
    options.frameFormat = format;
    std::vector<std::uint8_t> out;
    builders::BuildSWFOrThrow(project(), out, options, cache);
    return out;
}

void BM_SWFExportFirst(benchmark::State& state)
{
    const auto format = static_cast<builders::SWFFrameFormat>(state.range(0));
    for (auto _ : state) {
        builders::TSWFEncodedCache cache;
        benchmark::DoNotOptimize(exportOnce(format, &cache));
    }
}
BENCHMARK(BM_SWFExportFirst)->Name("BM_SWFExport/first")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SWFExportAgain(benchmark::State& state)
{
    const auto format = static_cast<builders::SWFFrameFormat>(state.range(0));
    builders::TSWFEncodedCache cache;
    exportOnce(format, &cache);
    for (auto _ : state)
        benchmark::DoNotOptimize(exportOnce(format, &cache));
    state.counters["reused"] = static_cast<double>(cache.Hits()) / state.iterations();
}
BENCHMARK(BM_SWFExportAgain)->Name("BM_SWFExport/again")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

const std::vector<std::uint8_t>& movie()
{
    static const auto bytes = exportOnce(builders::SWFFrameFormat::TrueColor, nullptr);
    return bytes;
}

void BM_SWFPlayerDraw(benchmark::State& state)
{
    builders::TSWFPlayer player;
    player.SoundAvailable = false;
    player.LoadFromBytes(movie());
    for (auto _ : state) {
        state.PauseTiming();
        player.Step();
        state.ResumeTiming();
        benchmark::DoNotOptimize(player.Render().bits());
    }
}
BENCHMARK(BM_SWFPlayerDraw)->Unit(benchmark::kMicrosecond);

void BM_SWFPlayerStepAndDraw(benchmark::State& state)
{
    builders::TSWFPlayer player;
    player.SoundAvailable = false;
    player.LoadFromBytes(movie());
    for (auto _ : state) {
        player.Step();
        benchmark::DoNotOptimize(player.Render().bits());
    }
}
BENCHMARK(BM_SWFPlayerStepAndDraw)->Unit(benchmark::kMicrosecond);

} // namespace
