#pragma once

// A playback on a virtual clock, as a viewer shows it and a listener hears it, for whatever turns one into
// files (the pictures and sound of a render, a video): a GIF, musical GIF or project through the player's
// own tick, effects and sound cues, or an SWF movie through our movie player at its frame rate. Time moves
// only when the caller asks for the next tick, and the sounds are mixed sample for sample with the ticks:
// sample start * rate / 1000 is heard when the tick that starts at start is shown.

#include "builders/swf/tswf_player.h"
#include "image/bitmap.h"
#include "player/tolvex_playback.h"
#include "player/ttolvex.h"
#include "player_sound/media_wiring.h"
#include "project/tvx_file.h"
#include "sound/output/audio_output.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tvx::builders {

struct OfflineLimits {
    // Passes of a file that loops for ever; the others play their own loop count, or at most passes when
    // passesForEveryFile is set (a loop count of 65535 is no reason to play it out).
    int passes = 1;
    int maxTicks = 100000;
    // No tick starts later than this (ms), and no sound is mixed past it.
    std::int64_t maxMs = 900000;
    bool passesForEveryFile = false;
};

// One tick as it was shown.
struct OfflineTick {
    std::int64_t start = 0;    // ms of virtual time
    std::int64_t duration = 0; // ms until the next tick
    int frame = 0;             // the animation's frame, or the movie's
};

// A sound the playback holds, and whether it can be heard.
struct OfflineSound {
    int index = 0; // in the player's sounds, or the movie's character id
    char kind = 0; // the file-type letter ('e' WAV, 'f' MP3, 'd' MIDI ...), 0 when unknown
    bool playable = false;
};

class OfflinePlayback {
public:
    virtual ~OfflinePlayback();
    OfflinePlayback(const OfflinePlayback&) = delete;
    OfflinePlayback& operator=(const OfflinePlayback&) = delete;

    // The right playback for the file: an SWF movie by its signature, a GIF by its header (also behind
    // a 4-byte prefix), anything else as a project. Throws core::TolvexException "Error loading FILE:
    // why" when it does not read, and "No picture to play in FILE" when it shows nothing.
    static std::unique_ptr<OfflinePlayback> Open(const std::string& fileName, const OfflineLimits& limits);

    int Width() const { return onWidth(); }
    int Height() const { return onHeight(); }
    // What the stage shows where no picture covers it: the project's or GIF's background, the movie's.
    image::Argb BackgroundColor() const { return onBackgroundColor(); }
    // The sounds, in the order the player holds them.
    std::vector<OfflineSound> Sounds() const { return onSounds(); }
    // Takes the sounds that cannot be heard out of the playback, so that their cues start nothing (and a
    // sound that would fail to start cannot stop the pictures); returns them.
    std::vector<OfflineSound> SilenceUnplayable() { return onSilenceUnplayable(); }

    // True for a file that loops for ever (the passes of the limits are played), false for one that plays
    // its own number of passes.
    bool Endless() const { return onEndless(); }
    // New limits, before Start.
    void SetLimits(const OfflineLimits& limits) { m_limits = limits; }

    // Starts playing. Throws core::TolvexException "Cannot play FILE" when no tick would come.
    void Start();
    // Mixes the sound up to the next tick's start, then runs that tick. False, with nothing run, once the
    // playback is over: its passes are played, a limit is reached, the movie stopped, or a tick failed.
    bool Step();
    // The tick the last Step ran, and the picture it left on the stage (opaque, stage size).
    const OfflineTick& Tick() const { return m_tick; }
    const image::Bitmap& Picture() const { return onPicture(); }
    // The message of the tick that failed, empty while none did.
    const std::string& TickError() const { return m_tickError; }
    // Passes completed so far.
    int Passes() const { return onPasses(); }
    // Which limit ended the playback before the animation did: "max-ticks" or "max-seconds"; null while it
    // runs and when it ended by itself (its passes played, the movie stopped, a tick failed).
    const char* CutBy() const { return m_cutBy; }
    int TicksRun() const { return m_ticksRun; }
    // Mixes the sound up to the end of the last tick (never past the limit). Call once, after the last Step.
    void Finish();
    // The length of the whole playback the way it is planned, for progress (ms; 0 when it cannot be told
    // in advance). A movie that stops itself ends sooner.
    std::int64_t PlannedMs() const { return onPlannedMs(); }

    // The mixed sound: interleaved float frames in SoundFormat. The sound mixed since the caller last
    // emptied this buffer is appended to it.
    sound::DeviceFormat SoundFormat() const { return m_wiring->Format(); }
    std::vector<float>& SoundBuffer() { return m_sound; }
    // Frames mixed since the start.
    std::int64_t SoundFrames() const { return m_wiring->RenderedFrames(); }

    const std::string& FileName() const { return m_fileName; }
    const OfflineLimits& Limits() const { return m_limits; }

protected:
    OfflinePlayback(std::string fileName, const OfflineLimits& limits);

    // Mixes up to the sample of virtual time ms, running the sounds' end-of-media check once a second on
    // the way, as the facade's loop timer does.
    void soundTo(std::int64_t ms);
    void failTick(const std::string& message) { m_tickError = message; }

    virtual int onWidth() const = 0;
    virtual int onHeight() const = 0;
    virtual image::Argb onBackgroundColor() const = 0;
    virtual std::vector<OfflineSound> onSounds() const = 0;
    virtual std::vector<OfflineSound> onSilenceUnplayable() = 0;
    virtual bool onEndless() const = 0;
    virtual void onStart() = 0;
    // When the next tick starts, or false when none will: the playback is over.
    virtual bool onNextStart(std::int64_t& start) = 0;
    // Runs the tick that starts at start; fills tick (its start is set). False when it was not shown.
    virtual bool onStep(OfflineTick& tick) = 0;
    virtual const image::Bitmap& onPicture() const = 0;
    virtual int onPasses() const = 0;
    virtual std::int64_t onPlannedMs() const = 0;

    std::shared_ptr<player_sound::MediaWiring> m_wiring;

private:
    std::string m_fileName;
    OfflineLimits m_limits;
    OfflineTick m_tick;
    std::string m_tickError;
    int m_ticksRun = 0;
    bool m_over = false;
    const char* m_cutBy = nullptr;
    std::vector<float> m_sound;
    std::int64_t m_nextLoopCheck;
};

// A GIF, musical GIF or project, played through TTolvex and TolvexPlayback: its player and playback are
// open to callers that want to watch the ticks more closely (set their hooks before Start).
class AnimationOfflinePlayback : public OfflinePlayback {
public:
    // Loads the file (a GIF by its header, else a project).
    AnimationOfflinePlayback(const std::string& fileName, const OfflineLimits& limits);
    // Loads a project that stays the caller's (it must outlive the playback: the player reopens its
    // sound files to rewind them).
    AnimationOfflinePlayback(const project::TTVXFile& project, const OfflineLimits& limits);
    ~AnimationOfflinePlayback() override;

    player::TTolvex& Player() { return m_player; }
    player::TolvexPlayback& Playback() { return *m_playback; }

private:
    void wire();
    int onWidth() const override { return m_player.ScreenWidth; }
    int onHeight() const override { return m_player.ScreenHeight; }
    image::Argb onBackgroundColor() const override { return m_player.BackgroundColor; }
    std::vector<OfflineSound> onSounds() const override;
    std::vector<OfflineSound> onSilenceUnplayable() override;
    bool onEndless() const override { return m_player.LoopCount == 0; }
    void onStart() override;
    bool onNextStart(std::int64_t& start) override;
    bool onStep(OfflineTick& tick) override;
    const image::Bitmap& onPicture() const override { return m_player.Target; }
    int onPasses() const override { return m_passes; }
    std::int64_t onPlannedMs() const override;

    // The project, when the file was one: it owns the sound files it extracted.
    std::unique_ptr<project::TTVXFile> m_ownProject;
    player::TTolvex m_player;
    std::unique_ptr<player::TolvexPlayback> m_playback;
    int m_passes = 0;
};

// An SWF movie played by TSWFPlayer: frame k starts at k * 1000 / rate ms (rounded).
class MovieOfflinePlayback : public OfflinePlayback {
public:
    MovieOfflinePlayback(const std::string& fileName, const OfflineLimits& limits);
    ~MovieOfflinePlayback() override;

    TSWFPlayer& Movie() { return m_movie; }

private:
    std::int64_t tickStart(std::int64_t k) const;
    int onWidth() const override { return m_movie.Width(); }
    int onHeight() const override { return m_movie.Height(); }
    image::Argb onBackgroundColor() const override { return m_movie.BackgroundColor(); }
    std::vector<OfflineSound> onSounds() const override;
    std::vector<OfflineSound> onSilenceUnplayable() override;
    bool onEndless() const override { return true; }
    void onStart() override {}
    bool onNextStart(std::int64_t& start) override;
    bool onStep(OfflineTick& tick) override;
    const image::Bitmap& onPicture() const override { return *m_picture; }
    int onPasses() const override { return m_movie.Wraps(); }
    std::int64_t onPlannedMs() const override;

    TSWFPlayer m_movie;
    const image::Bitmap* m_picture = nullptr;
    std::int64_t m_ticks = 0;
    bool m_stopped = false;
};

// True when the file starts as an SWF movie does (FWS or CWS); false when it cannot be read.
bool IsSWFFile(const std::filesystem::path& fileName);

// The file-type letter of an SWF sound format: 'e' for PCM, 'f' for MP3, 'm' for what we do not play.
char SWFSoundKindLetter(std::uint8_t format);

} // namespace tvx::builders
