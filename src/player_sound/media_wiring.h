#pragma once

// The player's sounds played by the sound engine: the player's media interface over TMyMediaPlayer.
// Player and sound are peers that never include each other; this is where they meet.

#include "player/media_interface.h"
#include "sound/ds_mixer.h"
#include "sound/my_media_player.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tvx::player_sound {

// The media kind of a player kind letter, 0 for a letter no engine plays; and back.
std::uint16_t MediaKindOfLetter(char kind);
char LetterOfMediaKind(std::uint16_t kind);

class PlayerMediaAdapter;

// Makes the sound objects of players. On the device they play through the audio output; offline they
// are silent until Render pulls their mixed sound at virtual time, sample for sample with the ticks.
class MediaWiring : public player::MediaProvider {
public:
    explicit MediaWiring(sound::MixerMode mode = sound::MixerMode::Device);
    ~MediaWiring() override;
    MediaWiring(const MediaWiring&) = delete;
    MediaWiring& operator=(const MediaWiring&) = delete;

    std::unique_ptr<player::TolvexMediaPlayer> CreatePlayer() override;
    // Offline there is always somewhere for sound to go.
    bool SoundAvailable() override;

    sound::MixerMode Mode() const { return m_mode; }
    // The format Render produces: interleaved float frames at the mixers' rate and channel count.
    sound::DeviceFormat Format() const;
    // Offline: adds the next frames of every living sound's output to out (which the caller zeroed),
    // moving the virtual time on by frames.
    void Render(float* out, std::size_t frames);
    std::int64_t RenderedFrames() const;
    // The facade's end-of-media check for every living sound (its loop timer, about once a second).
    void LoopTimerTick();

private:
    friend class PlayerMediaAdapter;
    struct Shared;
    sound::MixerMode m_mode;
    std::shared_ptr<Shared> m_shared;
};

// One sound of a player over one TMyMediaPlayer.
class PlayerMediaAdapter : public player::TolvexMediaPlayer {
public:
    PlayerMediaAdapter(sound::MixerMode mode, std::shared_ptr<MediaWiring::Shared> shared);
    ~PlayerMediaAdapter() override;

    void SetFileName(const std::string& fileName) override { m_media.SetFileName(fileName); }
    void Open() override;
    void LoadFromMemory(char kind, std::span<const std::uint8_t> data) override;
    char Kind() const override;
    void Play() override { m_media.Play(); }
    void Stop() override { m_media.Stop(); }
    void Close() override { m_media.Close(); }
    void SetLoop(bool loop) override { m_media.SetLoop(loop); }
    bool Loop() const override { return m_media.Loop(); }
    bool IsPlaying() const override;

    sound::TMyMediaPlayer& Media() { return m_media; }

private:
    void removeOwnFile();

    sound::TMyMediaPlayer m_media;
    std::shared_ptr<MediaWiring::Shared> m_shared;
    bool m_opened = false;
    // The temporary copy of sound bytes, kept until this object goes: Close followed by Open rewinds a
    // sound, and the facade's own temporary files would be gone after the Close.
    std::string m_ownFile;
};

} // namespace tvx::player_sound
