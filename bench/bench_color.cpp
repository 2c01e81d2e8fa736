// Colour reduction of one true-colour 640 x 480 frame of the bench corpus: palette generation with
// libimagequant and our Floyd-Steinberg mapping, and the mapping alone onto fixed palettes.
#include <benchmark/benchmark.h>

#include "image/bmp_codec.h"
#include "image/color_reduction.h"
#include "image/palettes.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace tvx::image;

// The corpus frame when it is there (TVX_BENCH_CORPUS or /work/benchcorpus), else a synthetic frame of the
// same size with smooth gradients and fine detail.
const Bitmap& frame()
{
    static const Bitmap bitmap = [] {
        const char* root = std::getenv("TVX_BENCH_CORPUS");
        const std::filesystem::path file =
            std::filesystem::path(root ? root : "/work/benchcorpus") / "frames/mandel-640x480/bmp/0060.bmp";
        if (std::filesystem::exists(file))
            return ReadBmpFile(file);
        Bitmap b(640, 480);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                b.setPixel(x, y,
                           0xFF000000u | static_cast<Argb>(x * 255 / 639) << 16 |
                               static_cast<Argb>(y * 255 / 479) << 8 | static_cast<Argb>((x * y) & 0xFF));
        return b;
    }();
    return bitmap;
}

void BM_QuantizeFloydSteinberg(benchmark::State& state)
{
    const Bitmap& picture = frame();
    for (auto _ : state) {
        auto reduced = ReducePicture(picture, ReductionMode::Quantize, DitherMode::FloydSteinberg,
                                     static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(reduced);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(picture.pixelCount()));
}
BENCHMARK(BM_QuantizeFloydSteinberg)->Arg(8)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_MapToHalftone(benchmark::State& state)
{
    const Bitmap& picture = frame();
    for (auto _ : state) {
        auto reduced = MapToPalette(picture, WindowsHalftonePalette(), static_cast<DitherMode>(state.range(0)));
        benchmark::DoNotOptimize(reduced);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(picture.pixelCount()));
}
BENCHMARK(BM_MapToHalftone)->Arg(0)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

} // namespace
