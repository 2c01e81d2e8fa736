#include "sound/audio_device.h"

#include "sound/ds_mixer.h"

#include <algorithm>

namespace tvx::sound {

AudioDevice& AudioDevice::Shared()
{
    static AudioDevice device;
    return device;
}

AudioDevice::~AudioDevice()
{
    std::lock_guard control(m_control);
    closeLocked();
}

bool AudioDevice::Available()
{
    std::lock_guard control(m_control);
    if (m_output && m_available.value_or(false))
        return true;
    if (!m_available) {
        auto probe = MakeSdlOutput();
        m_available = probe->open(DeviceFormat{}, [](float*, std::size_t) {});
        probe->close();
    }
    return *m_available;
}

void AudioDevice::Attach(TDSMixer* mixer, const DeviceFormat& wanted)
{
    std::lock_guard control(m_control);
    if (!m_output)
        openLocked(wanted);
    std::lock_guard mix(m_mix);
    if (std::find(m_mixers.begin(), m_mixers.end(), mixer) == m_mixers.end())
        m_mixers.push_back(mixer);
}

void AudioDevice::Detach(TDSMixer* mixer)
{
    std::lock_guard control(m_control);
    bool empty = false;
    {
        std::lock_guard mix(m_mix);
        m_mixers.erase(std::remove(m_mixers.begin(), m_mixers.end(), mixer), m_mixers.end());
        empty = m_mixers.empty();
    }
    // Nothing plays: give the device back to the system.
    if (empty)
        closeLocked();
}

std::optional<DeviceFormat> AudioDevice::OpenFormat() const
{
    std::lock_guard control(m_control);
    return m_format;
}

void AudioDevice::Reformat(const DeviceFormat& format)
{
    std::lock_guard control(m_control);
    if (m_format && *m_format == format)
        return;
    closeLocked();
    openLocked(format);
}

void AudioDevice::Shutdown()
{
    std::lock_guard control(m_control);
    closeLocked();
    m_available.reset();
}

void AudioDevice::openLocked(const DeviceFormat& format)
{
    const DeviceFormat opened = format;
    auto pull = [this, opened](float* out, std::size_t frames) {
        std::lock_guard mix(m_mix);
        for (TDSMixer* mixer : m_mixers)
            mixer->mixInto(out, frames, opened.frequency, opened.channels);
    };
    m_output = MakeSdlOutput();
    if (m_output->open(format, pull)) {
        m_available = true;
    } else {
        // No device: sounds still run their course, silently.
        m_available = false;
        m_output = MakeNullOutput();
        m_output->open(format, pull);
    }
    m_format = format;
}

void AudioDevice::closeLocked()
{
    if (m_output)
        m_output->close();
    m_output.reset();
    m_format.reset();
}

} // namespace tvx::sound
