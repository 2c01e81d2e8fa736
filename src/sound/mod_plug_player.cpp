#include "sound/mod_plug_player.h"

#include "core/interaction.h"
#include "sound/decoders/module_decoder.h"
#include "sound/ds_mixer.h"

#include <libopenmpt/libopenmpt.h>

namespace tvx::sound {

// What a plug-in instance is here: the switches it was created with and the song's channel.
struct TModPlugPlayer::Instance {
    std::string parameters;
    bool loop = false;
    TDSMixerChannel* channel = nullptr;
};

namespace {

bool ParameterSwitch(const std::string& parameters, const std::string& name)
{
    return parameters.find("|" + name + "|true") != std::string::npos;
}

} // namespace

TModPlugPlayer::TModPlugPlayer(TDSMixer& mixer) : m_mixer(mixer) {}

TModPlugPlayer::~TModPlugPlayer()
{
    if (m_dllLoaded)
        DeInit(true);
}

bool TModPlugPlayer::LoadDll(const std::string& libraryPath)
{
    (void)libraryPath; // libopenmpt is linked in; the path only names where the plug-in once lived
    if (m_libraryOpen)
        return false;
    if (openmpt_get_library_version() == 0) {
        core::ShowMessage("Failed to load npmod32.dll", core::MessageKind::Error);
        return false;
    }
    m_libraryOpen = true;
    m_dllLoaded = true;
    return true;
}

std::string TModPlugPlayer::ParameterString() const
{
    auto colour = [](const std::string& key, const std::string& value) {
        return value.size() == 6 ? key + "|#" + value + "|" : std::string();
    };
    std::string s = BackColor.size() == 6 ? "bgcolor|#" + BackColor + "|" : "bgcolor|#000000|";
    s += colour("vucolor", VUColor);
    s += colour("spcolor", SPColor);
    s += colour("spcolorhi", SPColorTop);
    s += colour("vucolorhi", VUColorTop);
    s += std::string("hidden|") + (SpectrumHide ? "true" : "false");
    s += "|Title|" + Caption;
    s += "|width|" + std::to_string(PanelWidth);
    s += "|height|" + std::to_string(PanelHeight);
    s += std::string("|loop|") + (LoopSong ? "true" : "false");
    if (SpectrumStereo)
        s += "|controls|stereo";
    return s;
}

void TModPlugPlayer::Init()
{
    if (!m_dllLoaded)
        return;
    if (m_instance) {
        if (m_instance->channel)
            m_mixer.FreeChannel(m_instance->channel);
        m_instance.reset();
        m_playing = false;
    }
    m_instance = std::make_unique<Instance>();
    m_instance->parameters = ParameterString();
    m_instance->loop = ParameterSwitch(m_instance->parameters, "loop");
    if (OnInit)
        OnInit(*this);
}

void TModPlugPlayer::DeInit(bool unloadLibrary)
{
    if (!m_instance || !m_dllLoaded)
        return;
    if (m_instance->channel)
        m_mixer.FreeChannel(m_instance->channel);
    m_instance.reset();
    m_playing = false;
    if (OnDeinit)
        OnDeinit(*this);
    if (unloadLibrary) {
        m_libraryOpen = false;
        m_dllLoaded = false;
    }
}

bool TModPlugPlayer::Load()
{
    if (!m_instance)
        return false;
    if (!SongName.empty()) {
        if (m_instance->channel) {
            m_mixer.FreeChannel(m_instance->channel);
            m_instance->channel = nullptr;
        }
        try {
            auto decoder = std::make_unique<ModuleDecoder>(SongName, m_mixer.Frequency(), m_instance->loop);
            m_instance->channel = m_mixer.CreateChannel(SongName, std::move(decoder));
        } catch (const std::exception&) {
            // The plug-in only ever said "not ready" about a song it could not take.
            m_instance->channel = nullptr;
        }
    }
    const bool ready = m_instance->channel != nullptr;
    if (OnLoad)
        OnLoad(*this);
    return ready;
}

void TModPlugPlayer::Play()
{
    if (!m_instance)
        return;
    if (m_instance->channel)
        m_instance->channel->Play();
    m_playing = true;
}

void TModPlugPlayer::Stop()
{
    if (!m_instance)
        return;
    if (m_instance->channel)
        m_instance->channel->Stop();
    m_playing = false;
    if (OnStop)
        OnStop(*this);
}

TDSMixerChannel* TModPlugPlayer::Channel() const
{
    return m_instance ? m_instance->channel : nullptr;
}

std::uint16_t TModPlugPlayer::GetMaxPosition()
{
    std::uint16_t result = 0;
    if (auto* channel = Channel())
        channel->WithDecoder([&](Decoder& d) { result = static_cast<ModuleDecoder&>(d).orderCount(); });
    return result;
}

std::uint16_t TModPlugPlayer::GetCurrentPosition()
{
    std::uint16_t result = 0;
    auto* channel = Channel();
    if (!channel)
        return 0;
    // The position being heard, not the one being decoded a ring's length ahead.
    std::int64_t heardFrame = -1;
    try {
        heardFrame = static_cast<std::int64_t>(channel->StreamTimeMs() * channel->Format().sampleRate / 1000.0);
    } catch (const std::exception&) {
        heardFrame = -1;
    }
    channel->WithDecoder([&](Decoder& d) {
        auto& module = static_cast<ModuleDecoder&>(d);
        result = heardFrame < 0 ? module.currentOrder() : module.orderAtFrame(heardFrame);
    });
    return result;
}

bool TModPlugPlayer::SetCurrentPosition(std::uint16_t position)
{
    if (!Seek || !m_instance || position >= GetMaxPosition())
        return false;
    auto* channel = Channel();
    const bool wasPlaying = channel->Playing();
    // Drop what the ring already holds, so the jump is heard at once rather than after the buffer.
    channel->Stop();
    bool moved = false;
    channel->WithDecoder([&](Decoder& d) { moved = static_cast<ModuleDecoder&>(d).setOrder(position); });
    if (wasPlaying)
        channel->Play();
    return moved;
}

} // namespace tvx::sound
