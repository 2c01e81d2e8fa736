// link: tvx_tools tvx_player tvx_sound tvx_project tvx_image tvx_core
// The GIF size optimiser on hostile files: the first byte picks the options, colour reduction and dither,
// the rest is the GIF. What it writes must read back and, when lossless, show the same pictures.
#include "core/errors.h"
#include "fuzz_support.h"
#include "player/ttolvex.h"
#include "tools/optimizer/gif_optimizer.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

// Keeps one run fast: the optimiser composes every frame on the whole screen several times.
constexpr int MaxScreenSide = 256;
constexpr std::size_t MaxFrames = 64;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tvx::fuzz::IsolateRun("optimizer");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tvx;
    if (size < 1 + 13)
        return 0;
    const std::uint8_t choice = data[0];
    const std::span<const std::uint8_t> gif(data + 1, size - 1);
    {
        // The screen is taken from what the reader found: it also accepts a GIF behind a short prefix, so
        // the bytes at a fixed offset are not always the screen size.
        player::TTolvex probe;
        try {
            probe.LoadFromBytes(gif);
        } catch (const core::TolvexException&) {
            return 0;
        }
        if (probe.ScreenWidth > MaxScreenSide || probe.ScreenHeight > MaxScreenSide)
            return 0;
        if (probe.Frames.size() > MaxFrames)
            return 0;
        for (const auto& frame : probe.Frames)
            if (frame->width() > MaxScreenSide || frame->height() > MaxScreenSide)
                return 0;
    }

    tools::GifOptimizeSettings settings;
    settings.options = choice & 0x1F;
    static constexpr image::ReductionMode Modes[] = {image::ReductionMode::None, image::ReductionMode::Quantize,
                                                     image::ReductionMode::Netscape,
                                                     image::ReductionMode::QuantizeWindows};
    settings.reduction = {Modes[(choice >> 5) & 3], static_cast<image::DitherMode>((choice >> 7) * 3),
                          image::MaxPaletteBits};
    // Dithering means nothing without a reduction mode: that bit then asks for lossy encoding instead.
    if (settings.reduction.mode == image::ReductionMode::None && (choice >> 7))
        settings.lossy = 40;
    const bool lossless = settings.lossy == 0 && (!(settings.options & tools::OptimizeReduceColors) ||
                                                  settings.reduction.mode == image::ReductionMode::None);
    std::vector<std::uint8_t> out;
    try {
        out = tools::OptimizeGif(gif, settings);
    } catch (const core::TolvexException&) {
        return 0;
    }
    player::TTolvex again;
    again.LoadFromBytes(out); // throws, and so fails the run, if the optimiser wrote a file it cannot read
    if (lossless && !tools::CompareComposition(gif, out).empty())
        __builtin_trap();
    return 0;
}
