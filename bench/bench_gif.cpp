// GIF engine beside giflib on the bench corpus (TVX_BENCH_CORPUS: the corpus root that
// /work/shared/bench/make-corpus.sh writes, whose gif/ folder is timed; the gif/ folder itself also does).
// Every file gets a decode pair (our reader, which decodes every frame to indices, against DGifSlurp) and
// an encode pair (our LZW encoder against EGifPutLine, from the same indices); items are pixels, so
// items_per_second is pixels per second. scripts/bench-gif turns the medians into ratios. BM_PlayLong plays
// a 600-frame 1280 x 720 animation twice and reports peak memory.

#include "image/gif/lzw.h"
#include "player/ttolvex.h"

#include "core/file_io.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tvx::player::TTolvex;

struct Input {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at = 0;
};

int readInput(GifFileType* gif, GifByteType* out, int n)
{
    auto* in = static_cast<Input*>(gif->UserData);
    const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), in->bytes->size() - in->at);
    std::memcpy(out, in->bytes->data() + in->at, take);
    in->at += take;
    return static_cast<int>(take);
}

int writeOutput(GifFileType* gif, const GifByteType* data, int n)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

struct Frame {
    int width, height;
    std::vector<std::uint8_t> indices;
};

// One corpus file, loaded once: its bytes, and every frame's indices for the encoders.
struct Sample {
    std::vector<std::uint8_t> bytes;
    std::vector<Frame> frames;
    std::int64_t pixels = 0;
};

std::shared_ptr<Sample> loadSample(const fs::path& file)
{
    auto s = std::make_shared<Sample>();
    s->bytes = tvx::core::ReadWholeFile(file);
    TTolvex player;
    player.LoadFromBytes(s->bytes);
    for (auto& f : player.Frames) {
        s->frames.push_back({f->width(), f->height(), player.FrameIndices(*f)});
        s->pixels += std::int64_t(f->width()) * f->height();
    }
    return s;
}

void oursDecode(benchmark::State& state, std::shared_ptr<Sample> s)
{
    for (auto _ : state) {
        TTolvex player;
        player.LoadFromBytes(s->bytes);
        benchmark::DoNotOptimize(player.Frames.size());
    }
    state.SetItemsProcessed(state.iterations() * s->pixels);
}

void giflibDecode(benchmark::State& state, std::shared_ptr<Sample> s)
{
    for (auto _ : state) {
        Input in{&s->bytes};
        int error = 0;
        GifFileType* gif = DGifOpen(&in, readInput, &error);
        if (!gif || DGifSlurp(gif) != GIF_OK) {
            state.SkipWithError("giflib cannot read the file");
            if (gif)
                DGifCloseFile(gif, &error);
            return;
        }
        benchmark::DoNotOptimize(gif->ImageCount);
        DGifCloseFile(gif, &error);
    }
    state.SetItemsProcessed(state.iterations() * s->pixels);
}

void oursEncode(benchmark::State& state, std::shared_ptr<Sample> s)
{
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        out.clear();
        for (const auto& f : s->frames)
            tvx::image::gif::LzwEncode(8, f.indices, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * s->pixels);
}

void giflibEncode(benchmark::State& state, std::shared_ptr<Sample> s)
{
    std::vector<std::uint8_t> out;
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (auto _ : state) {
        out.clear();
        int error = 0;
        GifFileType* gif = EGifOpen(&out, writeOutput, &error);
        const int w = s->frames.empty() ? 1 : s->frames[0].width;
        const int h = s->frames.empty() ? 1 : s->frames[0].height;
        EGifPutScreenDesc(gif, w, h, 8, 0, map);
        for (const auto& f : s->frames) {
            EGifPutImageDesc(gif, 0, 0, f.width, f.height, false, nullptr);
            EGifPutLine(gif, const_cast<GifPixelType*>(f.indices.data()), f.width * f.height);
        }
        EGifCloseFile(gif, &error);
        benchmark::DoNotOptimize(out.data());
    }
    GifFreeMapObject(map);
    state.SetItemsProcessed(state.iterations() * s->pixels);
}

long peakRssMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// 600 frames of 1280 x 720 from the corpus' 60-frame animation, played twice as the player does: each frame's
// bitmap built when shown (and dropped again past the budget), drawn, the canvas copied to the target.
void playLong(benchmark::State& state, fs::path file)
{
    TTolvex source;
    source.LoadFromFile(file);
    std::vector<std::uint8_t> long600;
    {
        TTolvex writer;
        writer.ScreenWidth = source.ScreenWidth;
        writer.ScreenHeight = source.ScreenHeight;
        writer.ScreenFlags = source.ScreenFlags;
        writer.GlobalPalette = source.GlobalPalette;
        for (int copy = 0; copy < 10; ++copy) {
            for (const auto& f : source.Frames) {
                auto frame = std::make_unique<tvx::player::TTolvexFrame>(*f);
                frame->Bitmap.reset();
                writer.Frames.push_back(std::move(frame));
            }
        }
        long600 = writer.SaveToBytes();
    }
    source.Clear();
    const auto path = fs::temp_directory_path() / "tvx-bench-600.gif";
    tvx::core::WriteFileAtomically(path, long600);
    std::vector<std::uint8_t>().swap(long600);
    for (auto _ : state) {
        TTolvex player;
        player.LoadFromFile(path);
        player.PrepareComposition();
        for (int pass = 0; pass < 2; ++pass) {
            player.ResetCanvas();
            for (auto& f : player.Frames)
                player.ShowPicture(*f);
        }
        state.counters["frames"] = static_cast<double>(player.Frames.size());
    }
    fs::remove(path);
    state.counters["peak_rss_mb"] = static_cast<double>(peakRssMegabytes());
}

// Registered at start-up from the corpus folder; without one there is nothing to time.
const bool registered = [] {
    const char* root = std::getenv("TVX_BENCH_CORPUS");
    if (!root || !fs::is_directory(root))
        return false;
    const fs::path corpus = fs::is_directory(fs::path(root) / "gif") ? fs::path(root) / "gif" : fs::path(root);
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(corpus))
        if (entry.path().extension() == ".gif")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const std::string name = file.stem().string();
        auto sample = std::make_shared<std::shared_ptr<Sample>>();
        auto get = [sample, file]() {
            if (!*sample)
                *sample = loadSample(file);
            return *sample;
        };
        benchmark::RegisterBenchmark(("BM_GifDecode/ours/" + name).c_str(),
                                     [get](benchmark::State& st) { oursDecode(st, get()); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_GifDecode/giflib/" + name).c_str(),
                                     [get](benchmark::State& st) { giflibDecode(st, get()); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_GifEncode/ours/" + name).c_str(),
                                     [get](benchmark::State& st) { oursEncode(st, get()); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_GifEncode/giflib/" + name).c_str(),
                                     [get](benchmark::State& st) { giflibEncode(st, get()); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    const fs::path animation = fs::path(corpus) / "mandel-1280x720-plain.gif";
    if (fs::exists(animation))
        benchmark::RegisterBenchmark("BM_PlayLong/600x1280x720",
                                     [animation](benchmark::State& st) { playLong(st, animation); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    return true;
}();

} // namespace
