// Playback on the virtual clock: recorded traces of which picture each tick shows and for how long.

#include "core/errors.h"
#include "core/interaction.h"
#include "effect_test_util.h"
#include "player/effects.h"
#include "player/tolvex_playback.h"
#include "player/ttolvex.h"
#include "player/virtual_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tvx::player {
namespace {

using image::Argb;

constexpr Argb Black = 0xFF000000u;
constexpr Argb Red = 0xFFFF0000u;
constexpr Argb Green = 0xFF00FF00u;
constexpr Argb White = 0xFFFFFFFFu;

Argb Grey(int level)
{
    const auto v = static_cast<Argb>(level);
    return 0xFF000000u | (v << 16) | (v << 8) | v;
}

// A frame as a project hands it over: its own picture, a position and GIF settings.
TTolvexFrame& AddFrame(TTolvex& player, Argb colour, int delay, int disposal = 1, bool hasControl = true)
{
    auto frame = player.NewFrame();
    const int w = player.ScreenWidth;
    const int h = player.ScreenHeight;
    frame->PixelCount = static_cast<std::uint32_t>(w * h);
    frame->Descriptor.width = static_cast<std::uint16_t>(w);
    frame->Descriptor.height = static_cast<std::uint16_t>(h);
    frame->Bitmap = image::Bitmap(w, h, colour);
    frame->HasControl = hasControl;
    frame->Control.delay = static_cast<std::uint16_t>(delay);
    frame->Control.packed = static_cast<std::uint8_t>(disposal << 2);
    player.Frames.push_back(std::move(frame));
    return *player.Frames.back();
}

using test::Effect;

struct Tick {
    std::int64_t start = 0;
    std::int64_t duration = -1; // -1: no tick follows
    int frame = -1;
    bool effectStep = false;
    Argb pixel = 0; // Target at (0, 0) after the tick
};

// A player, its playback on a virtual clock, and the trace of the ticks.
struct Harness {
    TTolvex player;
    TolvexPlayback playback{player};
    VirtualClock* clock = nullptr;

    explicit Harness(int width = 2, int height = 2)
    {
        player.ScreenWidth = static_cast<std::uint16_t>(width);
        player.ScreenHeight = static_cast<std::uint16_t>(height);
        player.BackgroundColor = Black;
        player.SoundAvailable = true;
        playback.SetTimerFactory([this] {
            auto made = std::make_unique<VirtualClock>();
            clock = made.get();
            return made;
        });
    }

    std::vector<Tick> Run(std::size_t ticks)
    {
        std::vector<Tick> trace;
        while (trace.size() < ticks && playback.Timer() == clock && clock && clock->NextDue()) {
            Tick tick;
            tick.start = *clock->NextDue();
            clock->RunNextTick();
            if (playback.Timer() == clock && clock->NextDue())
                tick.duration = *clock->NextDue() - tick.start;
            tick.frame = playback.CurrentFrame();
            tick.effectStep = playback.Shown() == &playback.EffectFrame();
            tick.pixel = player.Target.empty() ? 0 : player.Target.pixel(0, 0);
            trace.push_back(tick);
        }
        return trace;
    }
};

std::vector<std::int64_t> Durations(const std::vector<Tick>& trace)
{
    std::vector<std::int64_t> out;
    for (const auto& t : trace)
        out.push_back(t.duration);
    return out;
}

TEST(PlaybackClock, DelaysBecomeIntervalsAndPassesRepeat)
{
    Harness h;
    AddFrame(h.player, Red, 0);
    AddFrame(h.player, Green, 1);
    AddFrame(h.player, White, 50);
    AddFrame(h.player, Grey(9), 7, 1, false); // no control block: its delay does not count
    h.playback.Play();
    const auto trace = h.Run(8);
    ASSERT_EQ(trace.size(), 8u);
    EXPECT_EQ(trace[0].start, 1) << "the first tick comes 1 ms after Play";
    EXPECT_EQ(Durations(trace), (std::vector<std::int64_t>{100, 10, 500, 100, 100, 10, 500, 100}));
    const std::vector<Argb> pixels = {Red, Green, White, Grey(9), Red, Green, White, Grey(9)};
    for (std::size_t i = 0; i < trace.size(); ++i) {
        EXPECT_EQ(trace[i].pixel, pixels[i]) << i;
        EXPECT_EQ(trace[i].frame, i % 4 == 3 ? -1 : static_cast<int>(i % 4)) << "a pass ends after its last frame";
    }
    EXPECT_EQ(trace[4].start, 1 + 100 + 10 + 500 + 100);
}

TEST(PlaybackClock, LoopCountEndsPlaybackOnceWithTheLastFrameShown)
{
    Harness h;
    h.player.LoopCount = 2;
    AddFrame(h.player, Red, 10);
    AddFrame(h.player, Green, 20, 2); // restore background: the Target still shows the frame
    int finished = 0;
    TickTimer* sender = nullptr;
    h.playback.OnFinish = [&](TickTimer& timer) {
        ++finished;
        sender = &timer;
    };
    h.playback.Play();
    const auto trace = h.Run(100);
    ASSERT_EQ(trace.size(), 4u);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(sender, h.clock);
    EXPECT_EQ(h.playback.LoopsDone(), 2);
    EXPECT_FALSE(h.clock->Enabled());
    EXPECT_EQ(h.player.Target.pixel(1, 1), Green);
    EXPECT_EQ(h.clock->Advance(10'000), 0);
    EXPECT_EQ(finished, 1);
}

TEST(PlaybackClock, EffectStepsTakeTheirDelaysAndTheLastOneTheFrames)
{
    // A plain red frame, then a white frame (delay 30) with its effects, on a black background. Each
    // case lists the ticks the effect frame takes, with how long each lasts and what it shows at (0, 0).
    struct Case {
        const char* name;
        std::vector<project::TEffectConfig> effects;
        std::vector<std::int64_t> durations;
        std::vector<Argb> pixels; // empty: not checked
    };
    const std::vector<Case> cases = {
        {"fade in 4",
         {Effect(EffectFadeIn, {4})},
         {50, 50, 50, 50, 300},
         // Drawn over the red frame: alpha 0 leaves it in view.
         {Red, 0xFFFF4040u, 0xFFFF8080u, 0xFFFFC0C0u, White}},
        {"pause 10 keeps the previous picture",
         {Effect(EffectPause, {10})},
         {50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 300},
         std::vector<Argb>(11, Red)},
        {"zoom in with 20 ms steps",
         {Effect(EffectZoomIn, {2, 1, 1})},
         [] {
             std::vector<std::int64_t> d(16, 20);
             d.push_back(300);
             return d;
         }(),
         {}},
        {"two effects",
         {Effect(EffectFadeIn, {1}), Effect(EffectFadeOut, {1})},
         {50, 50, 50, 300},
         {Red, White, White, Red}},
        {"clear screen then fade",
         {Effect(EffectClearScreen, {}), Effect(EffectFadeIn, {1})},
         {10, 50, 300},
         // Steps restore what was under them, so only a last Clear Screen leaves the background.
         {Black, Red, White}},
        {"clear screen alone stands for the frame", {Effect(EffectClearScreen, {})}, {300}, {Black}},
        {"unknown effect", {Effect(42, {})}, {300}, {Red}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        AddFrame(h.player, Red, 10);
        AddFrame(h.player, White, 30).Effects = c.effects;
        h.playback.Play();
        const auto trace = h.Run(2 + c.durations.size());
        ASSERT_EQ(trace.size(), 2 + c.durations.size());
        EXPECT_EQ(trace[0].pixel, Red);
        std::vector<std::int64_t> durations;
        std::vector<Argb> pixels;
        for (std::size_t i = 1; i + 1 < trace.size(); ++i) {
            EXPECT_TRUE(trace[i].effectStep);
            durations.push_back(trace[i].duration);
            pixels.push_back(trace[i].pixel);
        }
        EXPECT_EQ(durations, c.durations);
        if (!c.pixels.empty()) {
            EXPECT_EQ(pixels, c.pixels);
        }
        EXPECT_FALSE(trace.back().effectStep) << "the frame is not shown on its own after its effects";
        EXPECT_EQ(trace.back().pixel, Red) << "the next pass";
    }
}

TEST(PlaybackClock, EffectStepsDoNotPileUpOnTheCanvas)
{
    // Fade Out over a red frame: each step is drawn on what was there before the effect began, so the
    // half-transparent step mixes with red, not with the opaque step before it. The last step, fully
    // transparent, takes the frame's disposal (keep) and leaves red.
    Harness h;
    AddFrame(h.player, Red, 10);
    AddFrame(h.player, White, 30).Effects = {Effect(EffectFadeOut, {2})};
    AddFrame(h.player, 0, 10).Bitmap->drawMode = image::DrawMode::Blend; // shows what the canvas kept
    h.playback.Play();
    const auto trace = h.Run(5);
    ASSERT_EQ(trace.size(), 5u);
    EXPECT_EQ(trace[1].pixel, White);
    EXPECT_EQ(trace[2].pixel, 0xFFFF7F7Fu);
    EXPECT_EQ(trace[3].pixel, Red);
    EXPECT_EQ(trace[4].pixel, Red);
}

TEST(PlaybackClock, EffectsAddedFromAParameterStreamPlayWithItsValues)
{
    // Tags 1, 1, 4, 5 (i32, i32, u8, i32): Appear with N = 2, delay 5, no fade, from the bottom.
    Harness h(4, 4);
    AddFrame(h.player, Red, 10);
    AddFrame(h.player, White, 30);
    h.player.AddEffect(1, EffectAppear, {1, 2, 0, 0, 0, 1, 5, 0, 0, 0, 4, 0, 5, 2, 0, 0, 0});
    h.playback.Play();
    auto trace = h.Run(3);
    ASSERT_EQ(trace.size(), 3u);
    // The middle step: the frame's upper half at the bottom, over the red frame.
    EXPECT_EQ(h.player.Target.pixel(0, 1), Red);
    EXPECT_EQ(h.player.Target.pixel(0, 2), White);
    const auto rest = h.Run(2);
    trace.insert(trace.end(), rest.begin(), rest.end());
    EXPECT_EQ(Durations(trace), (std::vector<std::int64_t>{100, 50, 50, 300, 100}));
    EXPECT_EQ(h.playback.TablesOf(1, 0).Offset[1], 2);
}

TEST(PlaybackClock, AFailedTickStopsPlaybackAndSaysSoOnce)
{
    for (const bool ownReporter : {true, false}) {
        SCOPED_TRACE(ownReporter ? "hook" : "default message");
        Harness h;
        AddFrame(h.player, Red, 10);
        AddFrame(h.player, Green, 10);
        std::vector<std::string> reported;
        if (ownReporter)
            h.playback.OnTickError = [&](const std::string& message) { reported.push_back(message); };
        h.playback.OnSoundCues = [](int frameIndex) {
            if (frameIndex == 1)
                throw core::TolvexException("Device not assigned");
        };
        auto& terminal = core::DefaultTerminalInteraction();
        terminal.setQuiet(true);
        terminal.clearTranscript();
        h.playback.Play();
        const auto trace = h.Run(10);
        EXPECT_EQ(trace.size(), 2u);
        EXPECT_FALSE(h.clock->Enabled());
        EXPECT_EQ(h.player.Target.pixel(0, 0), Red) << "the last good picture stays";
        EXPECT_EQ(h.clock->Advance(1000), 0);
        if (ownReporter) {
            EXPECT_EQ(reported, std::vector<std::string>{"Device not assigned"});
            EXPECT_TRUE(terminal.transcript().empty());
        } else {
            EXPECT_EQ(terminal.transcript(),
                      std::vector<std::string>{"Error: Failed to draw image : \rDevice not assigned"});
        }
        terminal.clearTranscript();
    }
}

TEST(PlaybackClock, APlayThatCannotStartSaysSoAndTicksNothing)
{
    // A canvas beyond what a picture may hold (a project can ask for one) fails while the buffers are made.
    // It also ends the playback it was to replace.
    Harness h;
    AddFrame(h.player, Red, 10);
    h.playback.Play();
    ASSERT_NE(h.playback.Timer(), nullptr);
    h.player.ScreenWidth = h.player.ScreenHeight = 65535;
    auto& terminal = core::DefaultTerminalInteraction();
    terminal.setQuiet(true);
    terminal.clearTranscript();
    h.playback.Play();
    EXPECT_EQ(h.playback.Timer(), nullptr);
    ASSERT_EQ(terminal.transcript().size(), 1u);
    EXPECT_NE(terminal.transcript()[0].find("Error displaying image"), std::string::npos) << terminal.transcript()[0];
    EXPECT_NE(terminal.transcript()[0].find("Image too large"), std::string::npos) << terminal.transcript()[0];
    terminal.clearTranscript();
}

TEST(PlaybackClock, CuesRunOnEveryTickOnlyWhileSoundIsAvailable)
{
    for (const bool available : {true, false}) {
        Harness h;
        h.player.SoundAvailable = available;
        AddFrame(h.player, Red, 10);
        AddFrame(h.player, Green, 10).Effects = {Effect(EffectFadeIn, {2})};
        std::vector<int> cues;
        h.playback.OnSoundCues = [&](int frameIndex) { cues.push_back(frameIndex); };
        h.playback.Play();
        h.Run(5);
        const std::vector<int> expected = available ? std::vector<int>{0, 1, 1, 1, 0} : std::vector<int>{};
        EXPECT_EQ(cues, expected);
    }
}

TEST(PlaybackClock, OnlyTicksThatDrawSayTheTargetChanged)
{
    Harness h;
    AddFrame(h.player, Red, 10);
    AddFrame(h.player, Green, 10).Effects = {Effect(EffectPause, {2}), Effect(EffectFadeIn, {1})};
    std::vector<std::int64_t> changes;
    h.playback.OnTargetChanged = [&] { changes.push_back(h.clock->Now()); };
    h.playback.Play();
    const auto trace = h.Run(7);
    ASSERT_EQ(trace.size(), 7u);
    // Red, three pause ticks that draw nothing, two fade steps, red again.
    EXPECT_EQ(changes, (std::vector<std::int64_t>{trace[0].start, trace[4].start, trace[5].start, trace[6].start}));
}

TEST(PlaybackClock, FinishMayStopOrRestartFromInsideTheTick)
{
    {
        // Even a cue handler may stop playback in the middle of a tick.
        Harness h;
        AddFrame(h.player, Red, 10);
        h.playback.OnSoundCues = [&](int) { h.playback.Stop(); };
        h.playback.Play();
        h.clock->RunNextTick();
        EXPECT_EQ(h.playback.Timer(), nullptr);
        EXPECT_EQ(h.player.Target.pixel(0, 0), Red) << "the tick still shows its picture";
    }
    {
        Harness h;
        h.player.LoopCount = 1;
        AddFrame(h.player, Red, 10);
        h.playback.OnFinish = [&](TickTimer&) { h.playback.Stop(); };
        h.playback.Play();
        ASSERT_NE(h.clock, nullptr);
        h.clock->RunNextTick(); // frees the clock from inside its own tick
        EXPECT_EQ(h.playback.Timer(), nullptr);
    }
    {
        Harness h;
        h.player.LoopCount = 1;
        AddFrame(h.player, Red, 10);
        AddFrame(h.player, Green, 10);
        int passes = 0;
        h.playback.OnFinish = [&](TickTimer&) {
            if (++passes < 3)
                h.playback.Play();
        };
        h.playback.Play();
        std::size_t ticks = 0;
        while (ticks < 100 && h.playback.Timer() && h.clock->NextDue()) {
            h.clock->RunNextTick();
            ++ticks;
        }
        EXPECT_EQ(passes, 3);
        EXPECT_EQ(ticks, 6u);
    }
}

TEST(PlaybackClock, ClearAndReloadStopThePlaybackFirst)
{
    // A GIF of one 2 x 2 frame, to reload from.
    const std::vector<std::uint8_t> gif = {'G',  'I', 'F',  '8',  '9', 'a', 2, 0, 2, 0, 0x80, 0, 0, // screen, 2 colours
                                           0,    0,   0,    255,  255, 255,                         // global table
                                           0x2C, 0,   0,    0,    0,   2,   0, 2, 0, 0,             // descriptor
                                           2,    2,   0x4C, 0x01, 0,   0x3B};                       // all index 0
    const std::vector<std::function<void(TTolvex&)>> reloads = {
        [](TTolvex& player) { player.Clear(); },
        [&](TTolvex& player) { player.LoadFromBytes(gif); },
    };
    for (std::size_t i = 0; i < reloads.size(); ++i) {
        SCOPED_TRACE(i);
        Harness h;
        AddFrame(h.player, Red, 10);
        h.playback.Play();
        ASSERT_EQ(h.Run(1).size(), 1u);
        ASSERT_NE(h.playback.Timer(), nullptr);
        reloads[i](h.player);
        EXPECT_EQ(h.playback.Timer(), nullptr) << "the old playback would tick on over the new frames";
    }
    // A player may go before its playback, and the other way round.
    auto player = std::make_unique<TTolvex>();
    auto playback = std::make_unique<TolvexPlayback>(*player);
    player.reset();
    playback.reset();
    player = std::make_unique<TTolvex>();
    playback = std::make_unique<TolvexPlayback>(*player);
    playback.reset();
    player->Clear();
}

TEST(PlaybackClock, PlayDropsEmptyFramesAndNeedsOne)
{
    Harness h;
    h.playback.Play();
    EXPECT_EQ(h.playback.Timer(), nullptr);

    AddFrame(h.player, Red, 10).PixelCount = 0;
    AddFrame(h.player, Green, 10);
    h.playback.Play();
    EXPECT_EQ(h.player.Frames.size(), 1u);
    const auto trace = h.Run(2);
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].pixel, Green);
}

TEST(PlaybackClock, ProgressiveAdvanceSkipsFramesWithoutPixels)
{
    Harness h;
    EXPECT_EQ(h.playback.AdvanceFrame(), nullptr);

    AddFrame(h.player, Red, 10).PixelCount = 0;
    auto& second = AddFrame(h.player, Green, 10, 2);
    EXPECT_EQ(h.playback.AdvanceFrame(), &second);
    EXPECT_EQ(h.playback.FrameIndex(), 0) << "moved past the last frame";

    // A first frame with an effect shows the effect's step with the frame's own disposal.
    Harness e;
    auto& faded = AddFrame(e.player, Green, 10, 2);
    faded.Effects = {Effect(EffectFadeIn, {2})};
    const TTolvexFrame* shown = e.playback.AdvanceFrame();
    ASSERT_EQ(shown, &e.playback.EffectFrame());
    EXPECT_EQ(shown->disposal(), image::gif::Disposal::RestoreBackground);
    EXPECT_EQ(shown->Bitmap->masterAlpha, 0);

    // Frames that never show cannot hold the preview.
    Harness empty;
    AddFrame(empty.player, Red, 10).PixelCount = 0;
    AddFrame(empty.player, Red, 10).PixelCount = 0;
    EXPECT_NE(empty.playback.AdvanceFrame(), nullptr);
}

} // namespace
} // namespace tvx::player
