// link: tvx_player tvx_project tvx_image tvx_core
// The frame-at-a-time GIF reader: it must never throw, never hang and always end.
#include "player/ttolvex.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string file = "/tmp/fuzz_gif_progressive." + std::to_string(::getpid()) + ".gif";
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
        return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    tvx::player::TTolvex player;
    player.OpenProgressive(file);
    std::size_t calls = 0;
    while (player.ProgressiveOpen()) {
        player.ReadNextFrame();
        if (++calls > 70000) // more than the frame limit: the reader is stuck
            __builtin_trap();
    }
    for (auto& frame : player.Frames) {
        if (std::size_t(frame->width()) * frame->height() <= (std::size_t(1) << 22))
            player.FrameBitmap(*frame);
    }
    return 0;
}
