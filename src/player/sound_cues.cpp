#include "player/sound_cues.h"

#include "player/tolvex_playback.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <limits>

namespace tvx::player {

namespace {

void emit(const SoundEventSink& events, SoundEventKind kind, int sound, int cue)
{
    if (events)
        events(SoundEvent{kind, sound, cue});
}

void setLoop(TolvexMediaPlayer& media, bool loop, const SoundEventSink& events, int sound, int cue)
{
    if (loop && !media.Loop())
        emit(events, SoundEventKind::LoopOn, sound, cue);
    media.SetLoop(loop);
}

// The system has one MIDI sequencer: a MIDI cue takes it from whichever MIDI sound had it.
void fireMidiCue(TTolvex& player, int k, int i, const SoundEventSink& events)
{
    TTolvexMedia& media = *player.Media[static_cast<std::size_t>(k)];
    TolvexMediaPlayer& sound = *media.Player;
    const project::PlayMode mode = media.CueModes[i];
    bool stopped = false;
    if (player.LastMidi >= 0 && static_cast<std::size_t>(player.LastMidi) < player.Media.size()) {
        if (player.LastMidi != k) {
            // Closing and reopening silences the other MIDI sound and rewinds it.
            if (TolvexMediaPlayer* other = player.Media[static_cast<std::size_t>(player.LastMidi)]->Player.get()) {
                other->Close();
                other->Open();
                emit(events, SoundEventKind::Stop, player.LastMidi, 0);
            }
        } else if (mode == project::PlayMode::RestartWithAnimation) {
            sound.Stop();
            stopped = true;
        }
    }
    if (mode == project::PlayMode::RestartWithAnimation)
        media.PlayCounts[i] = 0;
    if (mode == project::PlayMode::Continuous)
        setLoop(sound, true, events, k, i + 1);
    if (media.PlayCounts[i] == 0) {
        sound.Play();
        emit(events, stopped ? SoundEventKind::Restart : SoundEventKind::Start, k, i + 1);
    }
    media.PlayCounts[i] = 1;
    player.LastMidi = k;
}

void fireSampledCue(TTolvexMedia& media, int k, int i, const SoundEventSink& events)
{
    TolvexMediaPlayer& sound = *media.Player;
    const project::PlayMode mode = media.CueModes[i];
    bool stopped = false;
    if (mode == project::PlayMode::Once) {
        setLoop(sound, false, events, k, i + 1);
    } else if (mode == project::PlayMode::RestartWithAnimation) {
        if (media.PlayCounts[i] > 0) {
            sound.Stop();
            media.PlayCounts[i] = 0;
            stopped = true;
        }
        setLoop(sound, false, events, k, i + 1);
    } else if (mode == project::PlayMode::Continuous) {
        setLoop(sound, true, events, k, i + 1);
    }
    if (media.PlayCounts[i] == 0) {
        sound.Play();
        emit(events, stopped ? SoundEventKind::Restart : SoundEventKind::Start, k, i + 1);
    }
    // Held at its top rather than wrapping: a count that came back to 0 would start a play-once sound
    // again after 65536 firings (a long-shown frame of an endless animation gets there).
    if (media.PlayCounts[i] < std::numeric_limits<std::uint16_t>::max())
        ++media.PlayCounts[i];
}

} // namespace

const char* SoundEventName(SoundEventKind kind)
{
    switch (kind) {
    case SoundEventKind::Start:
        return "start";
    case SoundEventKind::Restart:
        return "restart";
    case SoundEventKind::Stop:
        return "stop";
    case SoundEventKind::LoopOn:
        return "loop on";
    }
    return "unknown";
}

void CheckSoundCues(TTolvex& player, int frameIndex, const SoundEventSink& events)
{
    if (!player.SoundAvailable)
        return;
    for (std::size_t k = 0; k < player.Media.size(); ++k) {
        TTolvexMedia& media = *player.Media[k];
        if (!media.Player)
            continue;
        const int count = std::min<int>(media.CueCount, TTolvexMedia::MaxCues);
        for (int i = 0; i < count; ++i) {
            if (static_cast<int>(media.CueFrames[i]) - 1 != frameIndex)
                continue;
            if (media.Kind == MediaKindMidi)
                fireMidiCue(player, static_cast<int>(k), i, events);
            else if (IsSoundKind(media.Kind))
                fireSampledCue(media, static_cast<int>(k), i, events);
        }
    }
}

void RearmSounds(TTolvex& player)
{
    std::exception_ptr first;
    for (auto& media : player.Media) {
        if (!media->Player)
            continue;
        std::fill(std::begin(media->PlayCounts), std::end(media->PlayCounts), std::uint16_t(0));
        try {
            media->Player->Stop();
            media->Player->Close();
            media->Player->Open();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    player.LastMidi = -1;
    if (first)
        std::rethrow_exception(first);
}

void ResetSounds(TolvexPlayback& playback, TTolvex& player)
{
    playback.StopTimer();
    RearmSounds(player);
}

void ReleasePlayer(TTolvexMedia& media) noexcept
{
    if (!media.Player)
        return;
    try {
        media.Player->Stop();
        media.Player->Close();
    } catch (...) {
        // Freeing sounds raises nothing; the object goes either way.
    }
    media.Player.reset();
}

void FreeSounds(TTolvex& player)
{
    for (auto& media : player.Media) {
        // The player lets go of the file before a DeleteFile record removes it.
        ReleasePlayer(*media);
    }
    player.Media.clear();
    player.LastMidi = -1;
    try {
        player.SoundAvailable = player.MediaSource ? player.MediaSource->SoundAvailable() : true;
    } catch (...) {
        player.SoundAvailable = false;
    }
}

std::unique_ptr<TolvexMediaPlayer> CreateMediaPlayer(TTolvex& player)
{
    if (!player.SoundAvailable || !player.MediaSource)
        return nullptr;
    return player.MediaSource->CreatePlayer();
}

void ConnectSounds(TolvexPlayback& playback, TTolvex& player, SoundEventSink events)
{
    playback.OnSoundCues = [&player, events = std::move(events)](int frameIndex) {
        CheckSoundCues(player, frameIndex, events);
    };
    playback.OnStopSounds = [&player] { FreeSounds(player); };
}

} // namespace tvx::player
