// link: tvx_sound tvx_core
// TWavStream's RIFF walk, the properties walk and the writer on arbitrary bytes: every input either loads
// or raises the format's exception, and whatever loads saves and loads back to the same sound.
#include "sound/wav_stream.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        tvx::sound::DescribeWav(bytes);
    } catch (const tvx::core::TolvexException&) {
    }
    tvx::sound::TWavStream stream;
    try {
        stream.LoadFromBytes(bytes);
    } catch (const tvx::core::TolvexException&) {
        return 0;
    }
    const auto saved = stream.SaveToBytes();
    tvx::sound::TWavStream again;
    again.LoadFromBytes(saved);
    if (again.Data() != stream.Data() || again.Format().channels != stream.Format().channels ||
        again.Format().samplesPerSec != stream.Format().samplesPerSec)
        std::abort();
    return 0;
}
