#include "player_sound/media_wiring.h"

#include "core/temporary_file.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>

namespace tvx::player_sound {

namespace {

struct KindName {
    char letter;
    std::uint16_t kind;
};

// The player's kind letters and the facade's media kinds.
constexpr KindName KindNames[] = {
    {player::MediaKindMidi, sound::mkMidi}, {player::MediaKindWave, sound::mkWave},
    {player::MediaKindMp3, sound::mkMp3},   {player::MediaKindMod, sound::mkMod},
    {player::MediaKindItz, sound::mkItz},   {player::MediaKindS3m, sound::mkS3m},
    {player::MediaKindXm, sound::mkXm},     {player::MediaKindMpp, sound::mkMpp},
};

const KindName* FindLetter(char letter)
{
    for (const KindName& name : KindNames)
        if (name.letter == letter)
            return &name;
    return nullptr;
}

constexpr std::size_t RenderChunkFrames = 4096;

} // namespace

std::uint16_t MediaKindOfLetter(char kind)
{
    const KindName* name = FindLetter(kind);
    return name ? name->kind : 0;
}

char LetterOfMediaKind(std::uint16_t kind)
{
    // An MP3 that the other decoders play is still an MP3 to the cues: the same file is heard.
    if (kind == sound::mkMp3Mci)
        return player::MediaKindMp3;
    for (const KindName& name : KindNames)
        if (name.kind == kind)
            return name.letter;
    return 0;
}

struct MediaWiring::Shared {
    std::mutex lock;
    std::vector<PlayerMediaAdapter*> living;
    std::int64_t renderedFrames = 0;
};

MediaWiring::MediaWiring(sound::MixerMode mode) : m_mode(mode), m_shared(std::make_shared<Shared>()) {}

MediaWiring::~MediaWiring() = default;

std::unique_ptr<player::TolvexMediaPlayer> MediaWiring::CreatePlayer()
{
    return std::make_unique<PlayerMediaAdapter>(m_mode, m_shared);
}

bool MediaWiring::SoundAvailable()
{
    return m_mode == sound::MixerMode::Offline || sound::SoundAvailable();
}

sound::DeviceFormat MediaWiring::Format() const
{
    return sound::TDSMixer(sound::MixerMode::Offline).OutputFormat();
}

void MediaWiring::Render(float* out, std::size_t frames)
{
    std::lock_guard guard(m_shared->lock);
    for (PlayerMediaAdapter* adapter : m_shared->living)
        adapter->Media().Mixer().Render(out, frames);
    m_shared->renderedFrames += static_cast<std::int64_t>(frames);
}

std::int64_t MediaWiring::RenderedFrames() const
{
    std::lock_guard guard(m_shared->lock);
    return m_shared->renderedFrames;
}

void MediaWiring::LoopTimerTick()
{
    std::vector<PlayerMediaAdapter*> living;
    {
        std::lock_guard guard(m_shared->lock);
        living = m_shared->living;
    }
    for (PlayerMediaAdapter* adapter : living)
        adapter->Media().LoopTimerTick();
}

PlayerMediaAdapter::PlayerMediaAdapter(sound::MixerMode mode, std::shared_ptr<MediaWiring::Shared> shared)
    : m_media(mode), m_shared(std::move(shared))
{
    if (mode != sound::MixerMode::Offline)
        return;
    std::lock_guard guard(m_shared->lock);
    // A sound made after rendering began starts at the same virtual time as the others, so every mixer
    // stays sample-aligned with the ticks.
    const auto channels = static_cast<std::size_t>(m_media.Mixer().OutputFormat().channels);
    std::vector<float> scratch(RenderChunkFrames * channels);
    for (std::int64_t left = m_shared->renderedFrames; left > 0;) {
        const auto frames = static_cast<std::size_t>(std::min<std::int64_t>(left, RenderChunkFrames));
        std::fill(scratch.begin(), scratch.end(), 0.0f);
        m_media.Mixer().Render(scratch.data(), frames);
        left -= static_cast<std::int64_t>(frames);
    }
    m_shared->living.push_back(this);
}

PlayerMediaAdapter::~PlayerMediaAdapter()
{
    {
        std::lock_guard guard(m_shared->lock);
        std::erase(m_shared->living, this);
    }
    try {
        m_media.Stop();
        m_media.Close();
    } catch (...) {
        // Freeing a sound raises nothing.
    }
    removeOwnFile();
}

void PlayerMediaAdapter::Open()
{
    m_opened = false;
    m_media.Open();
    m_opened = true;
}

void PlayerMediaAdapter::LoadFromMemory(char kind, std::span<const std::uint8_t> data)
{
    m_opened = false;
    const KindName* name = FindLetter(kind);
    if (!name)
        return;
    try {
        m_media.Close();
        removeOwnFile();
        m_ownFile = sound::CreateMediaTempFile(name->kind, data);
        if (m_ownFile.empty())
            return;
        m_media.SetMediaKind(name->kind);
        m_media.SetFileName(m_ownFile);
        Open();
    } catch (const std::exception&) {
        // The caller only learns that the sound is not ready.
        m_opened = false;
    }
}

char PlayerMediaAdapter::Kind() const
{
    return m_opened ? LetterOfMediaKind(m_media.MediaKind()) : 0;
}

bool PlayerMediaAdapter::IsPlaying() const
{
    sound::TDSMixer& mixer = const_cast<sound::TMyMediaPlayer&>(m_media).Mixer();
    for (int i = 0; i < mixer.Count(); ++i)
        if (mixer.Items(i)->Playing())
            return true;
    return false;
}

void PlayerMediaAdapter::removeOwnFile()
{
    if (m_ownFile.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove(m_ownFile, ignored);
    m_ownFile.clear();
}

} // namespace tvx::player_sound
