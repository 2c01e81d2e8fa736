#include "core/byte_io.h"
#include "core/file_io.h"
#include "sound/output/audio_output.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tvx::sound {

void ConvertToPcm(const float* in, std::size_t samples, int bitsPerSample, std::uint8_t* out)
{
    if (bitsPerSample == 8) {
        for (std::size_t i = 0; i < samples; ++i) {
            const long v = std::lrint(std::clamp(in[i], -1.0f, 1.0f) * 128.0f);
            out[i] = static_cast<std::uint8_t>(std::clamp<long>(v, -128, 127) + 128);
        }
        return;
    }
    for (std::size_t i = 0; i < samples; ++i) {
        // Unity gain round trip: a 16-bit sample s decoded as s / 32768 comes back as s exactly.
        const long v = std::lrint(std::clamp(in[i], -1.0f, 1.0f) * 32768.0f);
        const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp<long>(v, -32768, 32767)));
        out[2 * i] = static_cast<std::uint8_t>(s & 0xFF);
        out[2 * i + 1] = static_cast<std::uint8_t>(s >> 8);
    }
}

void RenderToWavFile(const std::string& path, const DeviceFormat& format, std::size_t frames, const PullFunction& pull)
{
    const int bytesPerSample = format.bitsPerSample == 8 ? 1 : 2;
    const std::size_t channels = static_cast<std::size_t>(format.channels);
    const std::size_t dataBytes = frames * channels * static_cast<std::size_t>(bytesPerSample);
    // RIFF (Microsoft multimedia standard): "RIFF" size "WAVE", a 16-byte PCM "fmt " chunk, "data".
    core::ByteWriter w;
    w.reserve(44 + dataBytes + 1);
    w.text("RIFF");
    w.u32(static_cast<std::uint32_t>(36 + dataBytes + (dataBytes & 1)));
    w.text("WAVE");
    w.text("fmt ");
    w.u32(16);
    w.u16(1);
    w.u16(static_cast<std::uint16_t>(format.channels));
    w.u32(static_cast<std::uint32_t>(format.frequency));
    w.u32(static_cast<std::uint32_t>(format.frequency * format.channels * bytesPerSample));
    w.u16(static_cast<std::uint16_t>(format.channels * bytesPerSample));
    w.u16(static_cast<std::uint16_t>(format.bitsPerSample == 8 ? 8 : 16));
    w.text("data");
    w.u32(static_cast<std::uint32_t>(dataBytes));
    constexpr std::size_t Block = 4096;
    std::vector<float> mix(Block * channels);
    std::vector<std::uint8_t> pcm(Block * channels * 2);
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(Block, frames - done);
        std::fill(mix.begin(), mix.end(), 0.0f);
        pull(mix.data(), n);
        ConvertToPcm(mix.data(), n * channels, format.bitsPerSample, pcm.data());
        w.bytes(std::span<const std::uint8_t>(pcm.data(), n * channels * static_cast<std::size_t>(bytesPerSample)));
        done += n;
    }
    if (dataBytes & 1)
        w.u8(0);
    core::WriteFileAtomically(path, w.data());
}

} // namespace tvx::sound
