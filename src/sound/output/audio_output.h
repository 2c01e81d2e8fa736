#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tvx::sound {

// The format sound leaves the program in: the "primary buffer" of the mixer.
struct DeviceFormat {
    int frequency = 44100;
    int channels = 2;
    int bitsPerSample = 16; // 8 (unsigned) or 16 (signed)
    bool operator==(const DeviceFormat&) const = default;
};

// Fills out (zeroed by the caller) with frames of mixed float sound, interleaved, in the device format.
using PullFunction = std::function<void(float* out, std::size_t frames)>;

// A sink that pulls sound at its own pace. open returns false when there is no such output; the pull
// function then never runs.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    bool open(const DeviceFormat& wanted, PullFunction pull) { return onOpen(wanted, std::move(pull)); }
    void close() { onClose(); }
    // The format actually opened (the wanted one for sinks that take anything).
    const DeviceFormat& format() const { return m_format; }

protected:
    AudioOutput() = default;
    virtual bool onOpen(const DeviceFormat& wanted, PullFunction pull) = 0;
    virtual void onClose() = 0;
    DeviceFormat m_format;
};

// SDL's default audio device (SDL_AUDIODRIVER picks the driver: dummy and disk in tests).
std::unique_ptr<AudioOutput> MakeSdlOutput();
// Pulls in real time and discards: sounds run their course, nothing is heard.
std::unique_ptr<AudioOutput> MakeNullOutput();

// Float samples to the device's integer PCM: 16-bit signed or 8-bit unsigned, rounded and clipped.
void ConvertToPcm(const float* in, std::size_t samples, int bitsPerSample, std::uint8_t* out);

// Pulls frames of sound and saves them as a PCM WAV file (whole or not at all).
void RenderToWavFile(const std::string& path, const DeviceFormat& format, std::size_t frames, const PullFunction& pull);

} // namespace tvx::sound
