#pragma once

// The sounds of a TTolvex on every tick: which cues fire on the frame being shown, what they start,
// restart or leave running, and the single MIDI sequencer that only one MIDI sound may hold at a time.

#include "player/media_interface.h"
#include "player/ttolvex.h"

#include <functional>
#include <memory>

namespace tvx::player {

class TolvexPlayback;

enum class SoundEventKind { Start, Restart, Stop, LoopOn };

// What a cue did to a sound, for traces: sound is the index in Media, cue the one-based cue number
// (0 when another sound's cue caused it, as when a MIDI sound loses the sequencer).
struct SoundEvent {
    SoundEventKind kind = SoundEventKind::Start;
    int sound = 0;
    int cue = 0;
    bool operator==(const SoundEvent&) const = default;
};
using SoundEventSink = std::function<void(const SoundEvent&)>;

const char* SoundEventName(SoundEventKind kind);

// Fires the cues of frameIndex (zero-based) for every sound in Media order, each sound's cues in order.
// Does nothing unless SoundAvailable; sounds without a player are skipped. A media error propagates, so
// the tick that called it fails.
void CheckSoundCues(TTolvex& player, int frameIndex, const SoundEventSink& events = {});

// Stops and rewinds every sound and makes every cue fire as on the first pass again. The timer is the
// caller's to stop first (ResetSounds does both). Every sound is rewound even when one fails; the first
// failure is then thrown.
void RearmSounds(TTolvex& player);
void ResetSounds(TolvexPlayback& playback, TTolvex& player);

// Stops, closes and frees every sound (deleting the files marked DeleteFile), empties Media and asks the
// media source again whether sound is available. Raises nothing.
void FreeSounds(TTolvex& player);
// Stops, closes and frees one sound's player; errors are swallowed.
void ReleasePlayer(TTolvexMedia& media) noexcept;

// A player from the media source when sound is available, else none.
std::unique_ptr<TolvexMediaPlayer> CreateMediaPlayer(TTolvex& player);

// Makes playback run the cue check on every tick and free the sounds on Stop.
void ConnectSounds(TolvexPlayback& playback, TTolvex& player, SoundEventSink events = {});

} // namespace tvx::player
