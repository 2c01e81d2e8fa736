#pragma once

// How the player reaches its sounds. The player engine and the sound engine are peers: the player only
// knows this interface, and the program (or a test's fake) supplies the objects behind it.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace tvx::player {

// Media kinds by the code letter the formats store ('d' MIDI, 'e' WAV, 'f' MP3, 'h'..'l' modules).
inline constexpr char MediaKindMidi = 'd';
inline constexpr char MediaKindWave = 'e';
inline constexpr char MediaKindMp3 = 'f';
inline constexpr char MediaKindMod = 'h';
inline constexpr char MediaKindItz = 'i';
inline constexpr char MediaKindS3m = 'j';
inline constexpr char MediaKindXm = 'k';
inline constexpr char MediaKindMpp = 'l';

inline constexpr bool IsSoundKind(char kind)
{
    return kind == MediaKindMidi || (kind >= MediaKindWave && kind <= MediaKindMp3) ||
           (kind >= MediaKindMod && kind <= MediaKindMpp);
}

// One sound file, played by whatever back-end its kind needs. Calls come from the playback thread only.
class TolvexMediaPlayer {
public:
    virtual ~TolvexMediaPlayer() = default;

    virtual void SetFileName(const std::string& fileName) = 0;
    // Opens the file named by SetFileName, choosing the back-end from its extension. Throws
    // core::TolvexException when the file cannot be opened. Close followed by Open rewinds.
    virtual void Open() = 0;
    // Opens sound bytes of the given kind (held in a temporary file of the object's own). Never throws:
    // a failure leaves the object not ready, and Play then does nothing audible.
    virtual void LoadFromMemory(char kind, std::span<const std::uint8_t> data) = 0;
    // The kind letter of what was opened, 0 when nothing a cue can play was opened.
    virtual char Kind() const = 0;

    // Play starts from the current position; throws core::TolvexException when no kind was opened.
    virtual void Play() = 0;
    virtual void Stop() = 0;
    // Releases the opened media; Open may follow.
    virtual void Close() = 0;
    // When set before Play, the sound starts over by itself at its end.
    virtual void SetLoop(bool loop) = 0;
    virtual bool Loop() const = 0;
    virtual bool IsPlaying() const = 0;
};

// Makes the sound objects of one player and says whether sound can be heard at all.
class MediaProvider {
public:
    virtual ~MediaProvider() = default;
    virtual std::unique_ptr<TolvexMediaPlayer> CreatePlayer() = 0;
    // False when no audio output exists: sounds are then read but get no object.
    virtual bool SoundAvailable() = 0;
};

} // namespace tvx::player
