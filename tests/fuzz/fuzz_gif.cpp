// link: tvx_player tvx_project tvx_image tvx_core
// The whole-file GIF reader, then everything a viewer does with what it read: pictures, composition,
// writing it back and reading that again.
#include "core/errors.h"
#include "player/ttolvex.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

// Keeps one run fast and within the memory limit; the reader's own limits are checked regardless.
constexpr std::size_t MaxShownPixels = std::size_t(1) << 22;

void exercise(tvx::player::TTolvex& player)
{
    for (auto& frame : player.Frames) {
        if (std::size_t(frame->width()) * frame->height() > MaxShownPixels)
            return;
        const auto& bitmap = player.FrameBitmap(*frame);
        if (bitmap.pixelCount() != std::size_t(frame->width()) * std::size_t(frame->height()))
            __builtin_trap();
    }
    if (std::size_t(player.ScreenWidth) * player.ScreenHeight > MaxShownPixels)
        return;
    player.PrepareComposition();
    for (auto& frame : player.Frames)
        player.ShowPicture(*frame);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tvx::player::TTolvex player;
    try {
        player.LoadFromBytes(std::span<const std::uint8_t>(data, size));
    } catch (const tvx::core::TolvexException&) {
        return 0;
    }
    try {
        exercise(player);
        const auto written = player.SaveToBytes();
        tvx::player::TTolvex again;
        again.LoadFromBytes(written);
        // What we write must read back frame for frame.
        if (again.Frames.size() != player.Frames.size())
            __builtin_trap();
    } catch (const tvx::core::TolvexException&) {
    }
    return 0;
}
