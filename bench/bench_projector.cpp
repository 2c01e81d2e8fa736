// Building a projector beside saving the same project file: 120 frames of 640 x 480 (the BMP frames in
// TVX_PROJECTOR_FRAMES, which scripts/bench-projector makes with ffmpeg's testsrc2; generated pictures
// otherwise). Both write the project body with its frames deflated; the build adds the stub, the data
// block's own deflate and the mode. The budget is a build of at most 1.5 times the save.
//   TVX_STUB  the projector stub (default: Plug-ins/Tolvex.VXL of the build tree)
#include <benchmark/benchmark.h>

#include "builders/projector/build_exe.h"
#include "builders/projector/stub_trailer.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "image/bmp_codec.h"
#include "project/tvx_file.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tvx;

constexpr int FrameCount = 120;
constexpr int Width = 640;
constexpr int Height = 480;

// A test card that moves: colour bars, a gradient and a square that travels, as a camera-free source.
image::Bitmap generatedFrame(int index)
{
    image::Bitmap bitmap(Width, Height);
    for (int y = 0; y < Height; ++y) {
        image::Argb* line = bitmap.scanLine(y);
        for (int x = 0; x < Width; ++x) {
            const int bar = x * 8 / Width;
            const std::uint32_t r = (bar & 1) ? 0xC0 : 0x20;
            const std::uint32_t g = (bar & 2) ? 0xC0 : 0x20;
            const std::uint32_t b =
                y < Height / 2 ? ((bar & 4) ? 0xC0 : 0x20) : static_cast<std::uint32_t>((x + index * 5) & 0xFF);
            line[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    const int left = (index * 7) % (Width - 64);
    for (int y = 200; y < 264; ++y)
        for (int x = left; x < left + 64; ++x)
            bitmap.setPixel(x, y, 0xFFFFFFFFu);
    return bitmap;
}

project::TTVXFile& benchProject()
{
    static project::TTVXFile* project = [] {
        core::DefaultTerminalInteraction().setQuiet(true);
        auto* made = new project::TTVXFile;
        made->SetWidth(Width);
        made->SetHeight(Height);
        std::vector<fs::path> files;
        if (const char* folder = std::getenv("TVX_PROJECTOR_FRAMES"))
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().extension() == ".bmp")
                    files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (int i = 0; i < FrameCount; ++i) {
            auto frame = project::TTVXFile::NewImage();
            frame->Bitmap =
                i < static_cast<int>(files.size()) ? image::ReadBmpFile(files[std::size_t(i)]) : generatedFrame(i);
            frame->HasGIFInfo = 1;
            made->AppendImage(std::move(frame));
        }
        made->WindowTitle = "Bench";
        made->WindowWidth = Width;
        made->WindowHeight = Height;
        return made;
    }();
    return *project;
}

fs::path scratch(const char* name)
{
    return fs::temp_directory_path() / (std::string("tvx-bench-projector-") + name);
}

std::string stubPath()
{
    if (const char* stub = std::getenv("TVX_STUB"))
        return stub;
    return (core::ExecutableFolder().parent_path() / "Plug-ins" / builders::ProjectorStubFile).string();
}

void BM_SaveProject(benchmark::State& state)
{
    project::TTVXFile& project = benchProject();
    const fs::path file = scratch("save.tvx");
    for (auto _ : state)
        if (!project.SaveToFile(file.string()))
            state.SkipWithError("save failed");
    state.counters["bytes"] = static_cast<double>(fs::file_size(file));
    fs::remove(file);
}

void BM_BuildProjector(benchmark::State& state)
{
    project::TTVXFile& project = benchProject();
    builders::BuildEXEOptions options;
    options.Output = scratch("build.exe").string();
    options.Stub = stubPath();
    if (!fs::exists(options.Stub)) {
        state.SkipWithError("no projector stub (set TVX_STUB)");
        return;
    }
    for (auto _ : state)
        builders::BuildEXEOrThrow(project, options);
    state.counters["bytes"] = static_cast<double>(fs::file_size(options.Output));
    fs::remove(options.Output);
}

BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BuildProjector)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
