// link: tvx_core
// A WAV header from anywhere: the check answers one of its four results and never reads past the end.
#include "core/check_wave.h"
#include "core/interaction.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tvx::core::DefaultTerminalInteraction().setQuiet(true);
    const int result = tvx::core::CheckWaveHeader(std::span(data, size));
    tvx::core::DefaultTerminalInteraction().clearTranscript();
    if (result != 0 && result != 1 && result != 2 && result != 255)
        std::abort();
    return 0;
}
