// The GIF size optimiser at the build dialog's levels, and the musical GIF builder on true-colour frames.
// TVX_BENCH_GIF: the corpus' gif/ folder (else TVX_BENCH_CORPUS/gif, or TVX_BENCH_CORPUS itself);
// TVX_BENCH_FRAMES: a folder of numbered BMP frames for the builder (else the corpus root's
// frames/testsrc2-640x480/bmp). scripts/bench-optimizer runs these
// beside gifsicle -O3 and ImageMagick -layers optimize and prints the ratios.

#include "core/file_io.h"
#include "core/interaction.h"
#include "project/tvx_file.h"
#include "tools/gif_builder.h"
#include "tools/optimizer/gif_optimizer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tvx;

fs::path gifFolder()
{
    if (const char* dir = std::getenv("TVX_BENCH_GIF"))
        return dir;
    if (const char* corpus = std::getenv("TVX_BENCH_CORPUS")) {
        if (fs::is_directory(fs::path(corpus) / "gif"))
            return fs::path(corpus) / "gif";
        return corpus;
    }
    return {};
}

void optimizeFile(benchmark::State& state, const fs::path& file, int level)
{
    const auto bytes = core::ReadWholeFile(file);
    tools::GifOptimizeSettings settings;
    settings.options = tools::GifLevelOptions(*tools::GifOptimizeLevelAt(level));
    std::size_t size = 0;
    for (auto _ : state) {
        const auto out = tools::OptimizeGif(bytes, settings);
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(size);
    state.counters["input_bytes"] = static_cast<double>(bytes.size());
}

void buildFrames(benchmark::State& state, const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".bmp")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    project::TTVXFile project;
    for (const auto& f : files)
        if (!project.AddFromFile(f.string()))
            state.SkipWithError("cannot read a frame");
    std::size_t size = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t> out;
        tools::BuildGIFOrThrow(project, out, false, tools::GifOptimizeLevel::None, 8);
        size = out.size();
    }
    state.counters["bytes"] = static_cast<double>(size);
    state.counters["frames"] = static_cast<double>(files.size());
}

[[maybe_unused]] const bool registered = [] {
    core::DefaultTerminalInteraction().setQuiet(true); // no progress lines between the results
    const fs::path folder = gifFolder();
    if (!folder.empty() && fs::is_directory(folder)) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".gif")
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files)
            for (int level : {1, 3})
                benchmark::RegisterBenchmark(
                    ("BM_GifOptimize/level" + std::to_string(level) + "/" + file.stem().string()).c_str(),
                    [file, level](benchmark::State& s) { optimizeFile(s, file, level); })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
    }
    fs::path frames;
    if (const char* dir = std::getenv("TVX_BENCH_FRAMES"))
        frames = dir;
    else if (const char* corpus = std::getenv("TVX_BENCH_CORPUS"))
        frames = fs::path(corpus) / "frames" / "testsrc2-640x480" / "bmp";
    if (!frames.empty() && fs::is_directory(frames))
        benchmark::RegisterBenchmark("BM_GifBuild/frames", [dir = frames](benchmark::State& s) { buildFrames(s, dir); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    return true;
}();

} // namespace
