// link: tvx_builders tvx_player_sound tvx_player tvx_sound tvx_project tvx_image tvx_core
// The SWF reader and our SWF player: header, tags, bitmaps, shapes, the display list, actions and
// sounds, played for a few frames and drawn.
#include "builders/swf/swf_file.h"
#include "builders/swf/tswf_player.h"
#include "core/errors.h"
#include "fuzz_support.h"
#include "player_sound/media_wiring.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

// Keeps one run fast and within the memory limit; the player's own limits are checked regardless.
constexpr std::uint64_t MaxStagePixels = std::uint64_t(1) << 20;
constexpr int Frames = 12;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tvx::fuzz::IsolateRun("swf");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        tvx::builders::ReadSWFHeader(bytes);
    } catch (const tvx::core::FormatError&) {
    }
    tvx::builders::TSWFPlayer player;
    player.ActionStepBudget = 20000;
    player.BitmapBudgetBytes = std::size_t(64) << 20;
    player.MediaSource = std::make_shared<tvx::player_sound::MediaWiring>(tvx::sound::MixerMode::Offline);
    try {
        player.LoadFromBytes(bytes);
    } catch (const tvx::core::TolvexException&) {
        return 0;
    }
    if (std::uint64_t(player.Width()) * std::uint64_t(player.Height()) > MaxStagePixels)
        return 0;
    try {
        for (int i = 0; i < Frames; ++i) {
            player.Step();
            const auto& shown = player.Render();
            if (shown.width() != player.Width() || shown.height() != player.Height())
                __builtin_trap();
        }
        player.GotoFrame(0);
        player.Render();
    } catch (const tvx::core::TolvexException&) {
        // Only reading errors may leave the player, and only as our own exceptions.
    }
    return 0;
}
