#pragma once

#include "core/errors.h"
#include "sound/ds_mixer.h"
#include "sound/mod_plug_player.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tvx::sound {

// Media kinds; the values are stored by callers and compared with the project's media codes.
inline constexpr std::uint16_t mkMidi = 0x1000;
inline constexpr std::uint16_t mkWave = 0x1001;
inline constexpr std::uint16_t mkMp3 = 0x1002;
inline constexpr std::uint16_t mkMod = 0x1003;
inline constexpr std::uint16_t mkItz = 0x1004;
inline constexpr std::uint16_t mkS3m = 0x1005;
inline constexpr std::uint16_t mkXm = 0x1006;
inline constexpr std::uint16_t mkMpp = 0x1007;
inline constexpr std::uint16_t mkMp3Mci = 0x1008;

class MyMediaException : public core::TolvexException {
public:
    using core::TolvexException::TolvexException;
};

// The kind a file's extension selects (upper-cased, compared in the order .MID .MP3 .WAV .MOD .ITZ
// .S3M .XM .MPP); 0 for any other.
std::uint16_t MediaKindOfFile(const std::string& fileName);

// Whether the audio output can be opened; without it nothing plays and nothing fails.
bool SoundAvailable();

// Writes sound bytes of a media kind to a new temporary file named the way the facade names them, created
// exclusively in the private temporary folder; the path, or "" when the kind has no such name or no file
// could be made. The caller owns (and deletes) the file.
std::string CreateMediaTempFile(std::uint16_t kind, std::span<const std::uint8_t> data);

// One sound file behind one small set of operations, whatever its kind. Every kind plays on this
// object's mixer: WAV through libsndfile, MP3 through mpg123, modules through the module player, MIDI
// (and MP3 when mpg123 cannot start it) through the decoders that stand in for the system's devices.
// Not thread-safe: every call comes from the user-interface thread.
class TMyMediaPlayer {
public:
    explicit TMyMediaPlayer(MixerMode mode = MixerMode::Device); // Create
    ~TMyMediaPlayer();                                           // Destroy
    TMyMediaPlayer(const TMyMediaPlayer&) = delete;
    TMyMediaPlayer& operator=(const TMyMediaPlayer&) = delete;

    void SetFileName(const std::string& fileName) { m_fileName = fileName; }
    const std::string& FileName() const { return m_fileName; }
    std::uint16_t MediaKind() const { return m_mediaKind; }
    void SetMediaKind(std::uint16_t kind) { m_mediaKind = kind; }
    bool Loop() const { return m_loop; }
    void SetLoop(bool loop) { m_loop = loop; }

    // Raises MyMediaException when a MIDI file cannot be opened; WAV errors are the mixer's.
    void Open();
    // Any failure leaves the object simply not ready.
    void LoadFromMemory(std::span<const std::uint8_t> data);
    // Raises MyMediaException("Device not assigned") when no media kind is set.
    void Play();
    void Stop();
    void Close();
    std::int32_t GetPosition();
    std::int32_t GetLength();
    void SetPosition(std::int32_t position);

    // The end-of-media check the loop timer runs about once a second while it is enabled.
    void LoopTimerTick();
    bool LoopTimerEnabled() const { return m_loopTimer; }

    // Whether Open left something that Play can start.
    bool Ready() const;
    std::uint32_t LastError() const { return m_lastError; }
    std::uint16_t DeviceID() const { return m_deviceId; }
    const std::vector<std::string>& TempFiles() const { return m_tempFiles; }
    const std::string& LibraryFolder() const { return m_libraryFolder; }
    TDSMixer& Mixer() { return *m_mixer; }
    TModPlugPlayer* ModulePlayer() const { return m_modulePlayer.get(); }

private:
    bool isMciKind() const { return m_mediaKind == mkMidi || m_mediaKind == mkMp3Mci; }
    bool isModuleKind() const { return m_mediaKind >= mkMod && m_mediaKind <= mkMpp; }
    void openMci();
    void freeChannel(TDSMixerChannel*& channel);

    std::unique_ptr<TDSMixer> m_mixer;
    std::string m_fileName;
    std::uint32_t m_lastError = 0;
    std::uint16_t m_deviceId = 0;
    std::uint16_t m_mediaKind = 0;
    bool m_loop = false;
    bool m_loopTimer = false;
    std::vector<std::string> m_tempFiles;
    std::unique_ptr<TModPlugPlayer> m_modulePlayer;
    std::string m_libraryFolder;
    TDSMixerChannel* m_mciChannel = nullptr; // MIDI and mkMp3Mci
    TDSMixerChannel* m_mp3Channel = nullptr; // the MP3 engine's input
    bool m_mp3Engine = false;                // the MP3 engine objects exist
};

} // namespace tvx::sound
