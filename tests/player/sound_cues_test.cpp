#include "player/sound_cues.h"

#include "project/effect_table.h"
#include "sound_cues_fake.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

namespace tvx::player {
namespace {

using test::CallLog;
using test::FakeMediaSource;
using test::VirtualPlayback;

struct Cue {
    int frame; // one-based, as stored
    int mode;
};

// A player with frames of 2 x 2 pixels, each shown for 100 ms, and sounds from a fake source.
struct CuePlayer {
    explicit CuePlayer(int frames)
    {
        player.MediaSource = source;
        player.ScreenWidth = 2;
        player.ScreenHeight = 2;
        for (int i = 0; i < frames; ++i) {
            auto frame = player.NewFrame();
            frame->PixelCount = 4;
            frame->Descriptor.width = 2;
            frame->Descriptor.height = 2;
            frame->HasControl = true;
            frame->Control.delay = 10;
            image::Bitmap bitmap(2, 2, 0xFF000000u | static_cast<image::Argb>(i));
            bitmap.drawMode = image::DrawMode::Blend;
            frame->Bitmap = std::move(bitmap);
            player.Frames.push_back(std::move(frame));
        }
    }

    TTolvexMedia& AddSound(const std::string& fileName, std::vector<Cue> cues)
    {
        TTolvexMedia& media = player.NewMedia();
        media.FileName = fileName;
        media.Player = CreateMediaPlayer(player);
        media.Player->SetFileName(fileName);
        media.Player->Open();
        media.Kind = media.Player->Kind();
        for (const Cue& cue : cues) {
            media.CueFrames[media.CueCount] = static_cast<std::uint16_t>(cue.frame);
            media.CueModes[media.CueCount] = project::PlayModeFromByte(static_cast<std::uint8_t>(cue.mode));
            ++media.CueCount;
        }
        source->log->clear();
        return media;
    }

    // Runs the cue check as the tick does, frame after frame, for whole passes.
    void Passes(int passes)
    {
        for (int pass = 0; pass < passes; ++pass)
            for (int frame = 0; frame < static_cast<int>(player.Frames.size()); ++frame)
                CheckSoundCues(player, frame, sink());
    }

    SoundEventSink sink()
    {
        return [this](const SoundEvent& event) { events.push_back(event); };
    }

    CallLog& log() { return *source->log; }

    std::shared_ptr<FakeMediaSource> source = std::make_shared<FakeMediaSource>();
    TTolvex player;
    std::vector<SoundEvent> events;
};

constexpr auto Start = SoundEventKind::Start;
constexpr auto Restart = SoundEventKind::Restart;
constexpr auto Stop = SoundEventKind::Stop;
constexpr auto LoopOn = SoundEventKind::LoopOn;

// One sampled sound with a cue on frame 3 of a four-frame animation, over three passes.
TEST(SoundCues, SampledSoundEachPlayModeOverPasses)
{
    struct Case {
        const char* file;
        int mode;
        CallLog calls;
        std::vector<SoundEvent> events;
        bool loop;
    };
    const Case cases[] = {
        {"a.wav", 1, {"0:play"}, {{Start, 0, 1}}, false},
        {"a.mp3", 1, {"0:play"}, {{Start, 0, 1}}, false},
        {"a.wav",
         2,
         {"0:play", "0:stop", "0:play", "0:stop", "0:play"},
         {{Start, 0, 1}, {Restart, 0, 1}, {Restart, 0, 1}},
         false},
        {"a.mod", 3, {"0:play"}, {{LoopOn, 0, 1}, {Start, 0, 1}}, true},
        {"a.xm",
         2,
         {"0:play", "0:stop", "0:play", "0:stop", "0:play"},
         {{Start, 0, 1}, {Restart, 0, 1}, {Restart, 0, 1}},
         false},
        // A mode the player does not know leaves Loop alone and plays once.
        {"a.wav", 9, {"0:play"}, {{Start, 0, 1}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " mode " + std::to_string(c.mode));
        CuePlayer cues(4);
        cues.AddSound(c.file, {{3, c.mode}});
        cues.Passes(3);
        EXPECT_EQ(cues.log(), c.calls);
        EXPECT_EQ(cues.events, c.events);
        EXPECT_EQ(cues.player.Media[0]->Player->Loop(), c.loop);
    }
}

// A play-once sound was looping from an earlier loop cue of the same sound: the play-once cue turns the
// loop off again before the sound would be started.
TEST(SoundCues, PlayOnceCueTurnsLoopOff)
{
    CuePlayer cues(4);
    cues.AddSound("a.wav", {{1, 3}, {2, 1}});
    cues.Passes(1);
    EXPECT_EQ(cues.log(), (CallLog{"0:play", "0:play"}));
    EXPECT_FALSE(cues.player.Media[0]->Player->Loop());
}

// Two MIDI sounds share the one sequencer: whoever fires takes it, the other is closed and reopened.
TEST(SoundCues, MidiSoundsHandOverTheSequencer)
{
    struct Case {
        int modeA; // sound 0, frame 1
        int modeB; // sound 1, frame 3
        CallLog calls;
        std::vector<SoundEvent> events;
    };
    const Case cases[] = {
        // Play-once cues do not start again on the second pass, but still take the sequencer.
        {1,
         1,
         {"0:play", "0:close", "0:open", "1:play", "1:close", "1:open", "0:close", "0:open"},
         {{Start, 0, 1}, {Stop, 0, 0}, {Start, 1, 1}, {Stop, 1, 0}, {Stop, 0, 0}}},
        {2,
         2,
         {"0:play", "0:close", "0:open", "1:play", "1:close", "1:open", "0:play", "0:close", "0:open", "1:play"},
         {{Start, 0, 1}, {Stop, 0, 0}, {Start, 1, 1}, {Stop, 1, 0}, {Start, 0, 1}, {Stop, 0, 0}, {Start, 1, 1}}},
        {3,
         1,
         {"0:play", "0:close", "0:open", "1:play", "1:close", "1:open", "0:close", "0:open"},
         {{LoopOn, 0, 1}, {Start, 0, 1}, {Stop, 0, 0}, {Start, 1, 1}, {Stop, 1, 0}, {Stop, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("modes " + std::to_string(c.modeA) + " " + std::to_string(c.modeB));
        CuePlayer cues(4);
        cues.AddSound("a.mid", {{1, c.modeA}});
        cues.AddSound("b.MID", {{3, c.modeB}});
        cues.Passes(2);
        EXPECT_EQ(cues.log(), c.calls);
        EXPECT_EQ(cues.events, c.events);
        EXPECT_EQ(cues.player.LastMidi, 1);
    }
}

TEST(SoundCues, MidiRestartCueStopsItselfAndWavesStayOutOfTheSequencer)
{
    CuePlayer cues(2);
    cues.AddSound("a.mid", {{1, 2}});
    cues.AddSound("b.wav", {{2, 2}});
    cues.Passes(2);
    EXPECT_EQ(cues.log(), (CallLog{"0:play", "1:play", "0:stop", "0:play", "1:stop", "1:play"}));
    EXPECT_EQ(cues.player.LastMidi, 0);
}

// The cue check runs on every tick, so a restart cue on a frame with a five-step fade restarts its sound
// on each step, while a play-once cue on the same frame starts once over endless passes.
TEST(SoundCues, TicksOfAFadeFireTheCuesOfTheirFrame)
{
    CuePlayer cues(4);
    cues.AddSound("restart.wav", {{3, 2}});
    cues.AddSound("once.wav", {{3, 1}});
    VirtualPlayback run(cues.player);
    const auto fade = project::EncodeParameters(std::vector<project::EffectParameter>{{project::ParameterTag('2'), 4}});
    cues.player.AddEffect(2, 0, fade);
    std::vector<int> tickFrames;
    ConnectSounds(run.playback, cues.player, [&](const SoundEvent& event) {
        cues.events.push_back(event);
        tickFrames.push_back(run.playback.FrameIndex());
    });
    cues.player.LoopCount = 0;
    run.playback.Play();
    // Three plain frames and five fade steps per pass, three passes.
    ASSERT_EQ(run.Run(24), 24);

    int restartStarts = 0, restartRestarts = 0, onceStarts = 0;
    for (const SoundEvent& event : cues.events) {
        if (event.sound == 0)
            (event.kind == Start ? restartStarts : restartRestarts)++;
        else if (event.kind == Start)
            ++onceStarts;
    }
    EXPECT_EQ(restartStarts, 1);
    EXPECT_EQ(restartRestarts, 14);
    EXPECT_EQ(onceStarts, 1);
    for (int frame : tickFrames)
        EXPECT_EQ(frame, 2);
}

TEST(SoundCues, RearmMakesEveryCueFireAsOnTheFirstPass)
{
    CuePlayer cues(3);
    cues.AddSound("a.wav", {{1, 1}});
    cues.AddSound("b.mid", {{2, 3}});
    cues.AddSound("c.mid", {{3, 1}});
    cues.Passes(2);
    ASSERT_EQ(cues.player.LastMidi, 2);
    cues.log().clear();

    RearmSounds(cues.player);
    EXPECT_EQ(cues.log(),
              (CallLog{"0:stop", "0:close", "0:open", "1:stop", "1:close", "1:open", "2:stop", "2:close", "2:open"}));
    EXPECT_EQ(cues.player.LastMidi, -1);
    cues.log().clear();
    cues.Passes(1);
    // As on a first pass: b starts without closing anyone, then hands over to c.
    EXPECT_EQ(cues.log(), (CallLog{"0:play", "1:play", "1:close", "1:open", "2:play"}));
}

TEST(SoundCues, ResetSoundsStopsTheTimerAndRearms)
{
    CuePlayer cues(2);
    cues.AddSound("a.wav", {{1, 1}});
    VirtualPlayback run(cues.player);
    ConnectSounds(run.playback, cues.player);
    run.playback.Play();
    run.Run(4);
    EXPECT_EQ(cues.log(), (CallLog{"0:play"}));

    ResetSounds(run.playback, cues.player);
    EXPECT_EQ(run.playback.Timer(), nullptr);
    run.playback.Play();
    run.Run(1);
    EXPECT_EQ(cues.log(), (CallLog{"0:play", "0:stop", "0:close", "0:open", "0:play"}));
}

// A rewind that fails for one sound still rewinds the others, then reports the failure.
TEST(SoundCues, RearmGoesOnPastAFailingSound)
{
    CuePlayer cues(1);
    cues.source->failing = {"open"};
    TTolvexMedia& bad = cues.player.NewMedia();
    bad.Player = CreateMediaPlayer(cues.player);
    bad.PlayCounts[0] = 1;
    cues.source->failing.clear();
    TTolvexMedia& good = cues.AddSound("b.wav", {{1, 1}});
    good.PlayCounts[0] = 1;
    cues.player.LastMidi = 0;
    EXPECT_THROW(RearmSounds(cues.player), core::TolvexException);
    EXPECT_EQ(good.PlayCounts[0], 0);
    EXPECT_EQ(bad.PlayCounts[0], 0);
    EXPECT_EQ(cues.log(), (CallLog{"0:stop", "0:close", "0:open", "1:stop", "1:close", "1:open"}));
    EXPECT_EQ(cues.player.LastMidi, -1);
}

TEST(SoundCues, SoundsThatCannotPlayAreSkipped)
{
    struct Case {
        const char* name;
        void (*arrange)(CuePlayer&);
        CallLog calls;
    };
    const Case cases[] = {
        {"no audio output", [](CuePlayer& c) { c.player.SoundAvailable = false; }, {}},
        {"no player", [](CuePlayer& c) { c.player.Media[0]->Player.reset(); }, {}},
        {"kind without engine", [](CuePlayer& c) { c.player.Media[0]->Kind = 'm'; }, {}},
        {"cue on frame 0 names no frame", [](CuePlayer& c) { c.player.Media[0]->CueFrames[0] = 0; }, {}},
        // A count above the 32 slots only reaches the slots there are.
        {"count above the slots",
         [](CuePlayer& c) {
             auto& media = *c.player.Media[0];
             for (int i = 0; i < TTolvexMedia::MaxCues; ++i) {
                 media.CueFrames[i] = 1;
                 media.CueModes[i] = project::PlayMode::Once;
             }
             media.CueCount = 40;
         },
         CallLog(32, "0:play")},
        // A count at its top stays there rather than wrapping to 0 and starting the sound again.
        {"count at its top", [](CuePlayer& c) { c.player.Media[0]->PlayCounts[0] = 65535; }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CuePlayer cues(2);
        cues.AddSound("a.wav", {{1, 1}});
        c.arrange(cues);
        cues.Passes(1);
        EXPECT_EQ(cues.log(), c.calls);
    }
}

TEST(SoundCues, MediaErrorFailsTheTickOnce)
{
    CuePlayer cues(2);
    cues.source->failing = {"play"};
    cues.AddSound("a.wav", {{2, 1}});
    EXPECT_THROW(CheckSoundCues(cues.player, 1), core::TolvexException);

    VirtualPlayback run(cues.player);
    ConnectSounds(run.playback, cues.player);
    std::vector<std::string> errors;
    run.playback.OnTickError = [&](const std::string& message) { errors.push_back(message); };
    run.playback.Play();
    EXPECT_EQ(run.Run(10), 2);
    EXPECT_EQ(errors, std::vector<std::string>{"fake play failed"});
    EXPECT_FALSE(run.playback.Timer()->Enabled());
}

TEST(SoundCues, FreeingStopsClosesAndDeletesMarkedFiles)
{
    tvx::test::ScratchDir dir;
    const auto kept = dir / "kept.wav";
    const auto owned = dir / "owned.wav";
    std::ofstream(kept) << "x";
    std::ofstream(owned) << "x";

    CuePlayer cues(2);
    cues.AddSound(kept.string(), {{1, 1}});
    cues.AddSound(owned.string(), {{2, 1}}).DeleteFile = true;
    cues.player.NewMedia(); // read while no output existed: no player
    cues.player.LastMidi = 1;
    cues.source->available = false;

    VirtualPlayback run(cues.player);
    ConnectSounds(run.playback, cues.player);
    run.playback.Stop();
    EXPECT_EQ(cues.log(), (CallLog{"0:stop", "0:close", "1:stop", "1:close"}));
    EXPECT_TRUE(cues.player.Media.empty());
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_FALSE(std::filesystem::exists(owned));
    EXPECT_EQ(cues.player.LastMidi, -1);
    EXPECT_FALSE(cues.player.SoundAvailable);

    // Clear frees the same way and asks again.
    cues.source->available = true;
    cues.player.SoundAvailable = true;
    cues.AddSound("c.wav", {});
    cues.player.SoundAvailable = false;
    cues.player.Clear();
    EXPECT_EQ(cues.log(), (CallLog{"2:stop", "2:close"}));
    EXPECT_TRUE(cues.player.SoundAvailable);
}

} // namespace
} // namespace tvx::player
