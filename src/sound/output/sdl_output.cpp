#include "sound/output/audio_output.h"

#include <SDL.h>
#include <algorithm>
#include <vector>

namespace tvx::sound {
namespace {

// Small device buffers keep the time from Play to the speaker short; the mixer's own ring holds seconds.
constexpr Uint16 DeviceBufferFrames = 512;

class SdlOutput final : public AudioOutput {
public:
    ~SdlOutput() override { onClose(); }

protected:
    bool onOpen(const DeviceFormat& wanted, PullFunction pull) override
    {
        onClose();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        m_initialised = true;
        m_pull = std::move(pull);
        SDL_AudioSpec want{};
        want.freq = wanted.frequency;
        want.channels = static_cast<Uint8>(wanted.channels);
        want.format = wanted.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
        want.samples = DeviceBufferFrames;
        want.callback = &SdlOutput::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts, so the mixer's format is what the rest of the program sees.
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (m_device == 0) {
            onClose();
            return false;
        }
        m_format = wanted;
        SDL_PauseAudioDevice(m_device, 0);
        return true;
    }
    void onClose() override
    {
        if (m_device != 0)
            SDL_CloseAudioDevice(m_device);
        m_device = 0;
        if (m_initialised)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_initialised = false;
    }

private:
    static void SDLCALL callback(void* user, Uint8* stream, int length)
    {
        auto* self = static_cast<SdlOutput*>(user);
        const int bytesPerSample = self->m_format.bitsPerSample == 8 ? 1 : 2;
        const std::size_t samples = static_cast<std::size_t>(length / bytesPerSample);
        if (self->m_mix.size() < samples)
            self->m_mix.resize(samples);
        std::fill_n(self->m_mix.begin(), samples, 0.0f);
        self->m_pull(self->m_mix.data(), samples / static_cast<std::size_t>(self->m_format.channels));
        ConvertToPcm(self->m_mix.data(), samples, self->m_format.bitsPerSample, stream);
    }

    SDL_AudioDeviceID m_device = 0;
    bool m_initialised = false;
    PullFunction m_pull;
    std::vector<float> m_mix;
};

} // namespace

std::unique_ptr<AudioOutput> MakeSdlOutput()
{
    return std::make_unique<SdlOutput>();
}

} // namespace tvx::sound
