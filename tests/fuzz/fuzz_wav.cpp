// link: tvx_sound tvx_core
// TWavStream's RIFF walk, the properties walk and the writer on arbitrary bytes: every input either loads
// or raises the format's exception, and whatever loads saves and loads back to the same sound. Inputs
// that load are also played: decoded and mixed offline for a moment, so odd rates, channel counts and
// sizes reach the mixer's ring.
#include "sound/ds_mixer.h"
#include "sound/wav_stream.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void PlayBriefly(std::span<const std::uint8_t> bytes)
{
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder ? folder : "/tmp") + "/fuzz-wav-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        return;
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    if (written) {
        try {
            tvx::sound::TDSMixer mixer(tvx::sound::MixerMode::Offline);
            mixer.SetBufferLength(1000);
            auto* channel = mixer.CreateChannel(path);
            channel->SetLoop(bytes.size() % 2 == 0);
            channel->Play();
            std::vector<float> out(2 * 4410);
            mixer.Render(out.data(), 4410);
        } catch (const tvx::core::TolvexException&) {
        }
    }
    ::unlink(path.c_str());
}

} // namespace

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
    PlayBriefly(bytes);
    return 0;
}
