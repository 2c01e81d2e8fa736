#include "sound_fixtures.h"

#include "core/byte_io.h"
#include "core/file_io.h"

#include <cstdio>
#include <cstdlib>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tvx::test {

std::vector<std::uint8_t> MakePcmWav(int rate, int channels, const std::vector<std::int16_t>& samples)
{
    core::ByteWriter w;
    w.text("RIFF");
    w.u32(static_cast<std::uint32_t>(36 + samples.size() * 2)); // RIFF size: file size - 8
    w.text("WAVE");
    w.text("fmt ");
    w.u32(16);                                              // chunk size
    w.u16(1);                                               // PCM
    w.u16(static_cast<std::uint16_t>(channels));            // channels
    w.u32(static_cast<std::uint32_t>(rate));                // samples per second
    w.u32(static_cast<std::uint32_t>(rate * channels * 2)); // bytes per second
    w.u16(static_cast<std::uint16_t>(channels * 2));        // block alignment
    w.u16(16);                                              // bits per sample
    w.text("data");
    w.u32(static_cast<std::uint32_t>(samples.size() * 2));
    for (std::int16_t s : samples)
        w.i16(s);
    return w.take();
}

std::vector<std::int16_t> NoiseSamples(std::size_t count, std::uint32_t seed)
{
    std::vector<std::int16_t> out(count);
    std::uint32_t x = seed | 1;
    for (auto& s : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        auto v = static_cast<std::int16_t>((x >> 8) % 20000 - 10000);
        s = v == 0 ? 1 : v;
    }
    return out;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    core::WriteFileAtomically(path, bytes);
}

bool RunTool(const std::vector<std::string>& argv)
{
    std::fflush(nullptr); // a child that flushes inherited buffers would print them twice
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::freopen("/dev/null", "w", stdout);
        ::freopen("/dev/null", "w", stderr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool HaveTool(const std::string& name)
{
    return RunTool({"sh", "-c", "command -v " + name});
}

std::vector<std::int16_t> ReadWavSamples(const std::string& path, int* channels, int* rate)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<std::int16_t> out(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_short(file, out.data(), info.frames);
    out.resize(static_cast<std::size_t>(got * info.channels));
    sf_close(file);
    if (channels)
        *channels = info.channels;
    if (rate)
        *rate = info.samplerate;
    return out;
}

} // namespace tvx::test
