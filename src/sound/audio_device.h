#pragma once

#include "sound/output/audio_output.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tvx::sound {

class TDSMixer;

// The one audio device of the process. Every mixer that plays is attached to it; its pull sums them.
// When the device cannot be opened, attached mixers run on a silent real-time sink so that their sounds
// still end (and fire OnStop) on time.
class AudioDevice {
public:
    static AudioDevice& Shared();
    ~AudioDevice();

    // Whether the audio output can be opened: the system's "wave-out device".
    bool Available();
    void Attach(TDSMixer* mixer, const DeviceFormat& wanted);
    void Detach(TDSMixer* mixer);
    // The format being played, when the output is open.
    std::optional<DeviceFormat> OpenFormat() const;
    // Reopens the output in another format (the mixers' primary buffer format changed).
    void Reformat(const DeviceFormat& format);
    // Closes the output and forgets whether a device was found; tests use it to switch SDL drivers.
    void Shutdown();

private:
    AudioDevice() = default;
    void pull(float* out, std::size_t frames);
    void openLocked(const DeviceFormat& format);
    void closeLocked();

    mutable std::mutex m_control; // open, close, attach, detach
    std::mutex m_mix;             // the attached mixers, as the device thread sees them
    std::vector<TDSMixer*> m_mixers;
    std::unique_ptr<AudioOutput> m_output;
    std::optional<DeviceFormat> m_format;
    std::optional<bool> m_available;
};

} // namespace tvx::sound
