// link: tvx_player tvx_project tvx_image tvx_core
// Effects as a file may carry them: any id, any parameter stream, any frame size and screen size, played
// through the whole tick on the virtual clock for a bounded number of ticks. Nothing may read outside the
// tables or the pictures, every effect must end, and the first pass must take the times the model-only
// schedule says.

#include "core/byte_io.h"
#include "core/errors.h"
#include "player/effect_schedule.h"
#include "player/effects.h"
#include "player/tolvex_playback.h"
#include "player/ttolvex.h"
#include "player/virtual_clock.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tvx;
    try {
        core::ByteReader reader({data, size});
        player::TTolvex player;
        // Small sizes keep each run fast; offsets and zooms still reach far outside them.
        player.ScreenWidth = static_cast<std::uint16_t>(reader.u8() % 40);
        player.ScreenHeight = static_cast<std::uint16_t>(reader.u8() % 40);
        player.LoopCount = static_cast<std::uint16_t>(reader.u8() % 3);
        const int frames = 1 + reader.u8() % 3;
        for (int i = 0; i < frames; ++i) {
            auto frame = player.NewFrame();
            const int w = 1 + reader.u8() % 48;
            const int h = 1 + reader.u8() % 48;
            frame->Descriptor.width = static_cast<std::uint16_t>(w);
            frame->Descriptor.height = static_cast<std::uint16_t>(h);
            frame->PixelCount = static_cast<std::uint32_t>(w * h);
            // A picture of another size than the descriptor says, as a damaged project could give.
            const int bw = reader.u8() % 2 ? w : 1 + reader.u8() % 48;
            frame->Bitmap = image::Bitmap(bw, h, 0x80FF8040u);
            frame->Bitmap->drawMode = reader.u8() % 2 ? image::DrawMode::Blend : image::DrawMode::Opaque;
            frame->Left = reader.i8();
            frame->Top = reader.i8();
            frame->HasControl = true;
            frame->Control.packed = reader.u8();
            frame->Control.delay = reader.u8();
            player.Frames.push_back(std::move(frame));
            const int effects = reader.u8() % 3;
            for (int e = 0; e < effects; ++e) {
                const auto id = static_cast<std::uint16_t>(reader.u8() % 12);
                const std::size_t length = reader.u8() % 32;
                player.AddEffect(player.Frames.size() - 1, id, reader.copy(std::min(length, reader.remaining())));
            }
        }
        const std::vector<player::ScheduledTick> plan = player::PlanPass(player);
        player::TolvexPlayback playback(player);
        player::VirtualClock* clock = nullptr;
        playback.SetTimerFactory([&clock] {
            auto made = std::make_unique<player::VirtualClock>();
            clock = made.get();
            return made;
        });
        playback.OnTickError = [](const std::string&) { std::abort(); };
        playback.Play();
        // Every effect ends within 256 steps; three frames of at most two effects each end a pass in
        // well under 2,000 ticks.
        int ticks = 0;
        while (clock && playback.Timer() && clock->NextDue() && ticks < 4000) {
            const std::int64_t start = *clock->NextDue();
            clock->RunNextTick();
            const auto at = static_cast<std::size_t>(ticks);
            if (at < plan.size() && clock->NextDue() &&
                (*clock->NextDue() - start != plan[at].duration || player.FrameIndex != plan[at].frame))
                std::abort(); // playback and its schedule disagree
            ++ticks;
            if (player.LoopCount == 0 && ticks > 2000)
                break;
        }
        if (player.LoopCount > 0 && clock && clock->Enabled())
            std::abort(); // the passes did not end
    } catch (const core::FormatError&) {
    }
    return 0;
}
