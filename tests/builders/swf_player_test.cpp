// Our SWF player: the display list by depth, the actions the exports use, JPEG bitmaps, sounds through
// the mixer, its clock, and movies made to hurt it.

#include "builders/swf/swf_file.h"
#include "builders/swf/tswf.h"
#include "builders/swf/tswf_player.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "image/jpeg_codec.h"
#include "player/virtual_clock.h"
#include "player_sound/media_wiring.h"
#include "swf_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <zlib.h>

namespace tvx::builders {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A tag with a body given byte for byte.
class RawTag : public TSWFObj {
public:
    RawTag(std::uint16_t code, Bytes body, bool longHeader = false)
        : TSWFObj(code, longHeader), m_bytes(std::move(body))
    {
    }
    void WriteTo(core::ByteWriter& stream) override
    {
        TSWFObj::Clear();
        Body.bytes(m_bytes);
        WriteTagTo(stream);
    }

private:
    Bytes m_bytes;
};

// A solid rectangle shape of the whole w x h pixel area at the origin, defined in the movie.
std::uint16_t solidRect(TSWF& movie, int w, int h, TColor color)
{
    const std::uint16_t id = movie.NextCharacterID();
    auto shape = std::make_unique<TSWFShape>(0, 0, 20 * w, 20 * h, id);
    TSWFFillStyle fill;
    fill.Color = color;
    shape->FillStyles.push_back(fill);
    shape->MoveTo(20 * w, 20 * h, 1);
    shape->Rectangle(0, 0, 20 * w, 20 * h);
    movie.Append(std::move(shape));
    return id;
}

void place(TSWF& movie, std::uint8_t flags, std::uint16_t depth, std::uint16_t id,
           std::optional<TSWFMatrix> matrix = std::nullopt, std::optional<TSWFCXForm> cxform = std::nullopt)
{
    movie.Append(std::make_unique<TSWFPlaceObject2>(flags, depth, id, matrix, cxform));
}

Bytes fileOf(TSWF& movie)
{
    movie.Build();
    return movie.Body.data();
}

void stage(TSWF& movie, int w, int h)
{
    movie.FrameRect = {0, 0, 20 * w, 20 * h};
    movie.SetBackgroundColor(0x000000);
}

TEST(SWFPlayer, DisplayListByDepth)
{
    TSWF movie;
    stage(movie, 10, 10);
    const std::uint16_t red = solidRect(movie, 10, 10, 0x0000FF); // TColor: red in the low byte
    const std::uint16_t green = solidRect(movie, 10, 10, 0x00FF00);
    place(movie, PlaceHasCharacter, 2, red);
    place(movie, PlaceHasCharacter, 1, green);
    movie.ShowFrame(); // 0: red over green
    TSWFMatrix right;
    right.HasScale = false;
    right.TranslateX = 20 * 5;
    place(movie, PlaceMove, 2, 0, right);
    movie.ShowFrame();                    // 1: red moved 5 pixels right
    place(movie, PlaceMove, 9, 0, right); // Move at an empty depth: nothing to move
    TSWFCXForm half;
    half.HasMultTerms = true;
    half.MultTerms = {256, 256, 256, 128};
    place(movie, PlaceMove, 2, 0, std::nullopt, half);
    movie.ShowFrame(); // 2: half-transparent red over green on the right
    movie.RemoveObject(2);
    TSWFMatrix twice;
    twice.ScaleX = twice.ScaleY = 0x8000; // half size
    place(movie, PlaceMove | PlaceHasCharacter, 1, red, twice);
    movie.ShowFrame(); // 3: red replaces green at half size
    TSWFPlayer player;
    player.LoadFromBytes(fileOf(movie));

    struct Expect {
        int x, y;
        image::Argb color;
    };
    const std::vector<std::vector<Expect>> frames = {
        {{0, 0, 0xFFFF0000u}, {9, 9, 0xFFFF0000u}},
        {{2, 2, 0xFF00FF00u}, {7, 2, 0xFFFF0000u}},
        {{2, 2, 0xFF00FF00u}, {7, 2, 0xFF7F8000u}},
        {{2, 2, 0xFFFF0000u}, {7, 7, 0xFF000000u}},
    };
    for (std::size_t f = 0; f < frames.size(); ++f) {
        SCOPED_TRACE(f);
        player.Step();
        EXPECT_EQ(player.CurrentFrame(), static_cast<int>(f));
        const image::Bitmap& shown = player.Render();
        for (const Expect& e : frames[f])
            EXPECT_EQ(shown.pixel(e.x, e.y), e.color) << e.x << "," << e.y;
    }
    EXPECT_TRUE(player.Warnings.empty());
    // Back at the start the display list is rebuilt: frame 0 again, green under red.
    player.Step();
    EXPECT_EQ(player.Wraps(), 1);
    EXPECT_EQ(player.Render().pixel(2, 2), 0xFFFF0000u);
    player.GotoFrame(2);
    EXPECT_EQ(player.Render().pixel(7, 2), 0xFF7F8000u);
}

// Actions: a counter that stops the movie on its third pass, a goto beyond the end, a loop without end
// and a jump out of its list.
TEST(SWFPlayer, ActionsAndTheirBudget)
{
    const auto action = [](const Bytes& code) {
        Bytes body = code;
        body.push_back(0);
        return std::make_unique<RawTag>(swftag::DoAction, body, true);
    };
    TSWF movie;
    stage(movie, 4, 4);
    movie.ShowFrame();
    // Frame 1: n := n + 1; if n < 3 go to frame 0 and play, else stop.
    auto counter = std::make_unique<TSWFAction>();
    counter->PushString("n");
    counter->PushString("n");
    counter->GetVariable();
    counter->PushString("1");
    counter->Add();
    counter->SetVariable();
    counter->PushString("n");
    counter->GetVariable();
    counter->PushString("3");
    counter->Less();
    counter->Not();
    counter->If(11); // to the Stop
    counter->GotoFrame(0);
    counter->Play();
    counter->Jump(1); // past the Stop
    counter->Stop();
    movie.Append(std::move(counter));
    movie.ShowFrame();
    movie.ShowFrame();
    TSWFPlayer player;
    player.LoadFromBytes(fileOf(movie));
    std::vector<int> visited;
    for (int steps = 0; steps < 50 && player.Playing(); ++steps) {
        player.Step();
        visited.push_back(player.CurrentFrame());
    }
    EXPECT_EQ(visited, (std::vector<int>{0, 0, 0, 1})) << "twice back to frame 0, then stopped on frame 1";
    EXPECT_TRUE(player.Warnings.empty());

    struct Case {
        const char* name;
        Bytes code;
        const char* warning; // nullptr: none
        bool playing;
    };
    for (const Case& c : {
             // Jump -5 lands on itself: the step budget stops the movie.
             Case{"endless", {0x99, 2, 0, 0xFB, 0xFF}, "The movie's actions run without end; it was stopped", false},
             Case{"out of range",
                  {0x99, 2, 0, 0x00, 0x40},
                  "The movie's actions are damaged: an action jumps out of its list",
                  true},
             Case{"cut short",
                  {0x96, 9, 0, 0, 'a'},
                  "The movie's actions are damaged: an action runs past its list",
                  true},
             Case{"goto past the end", {0x81, 2, 0, 0xFF, 0x7F}, nullptr, true},
             Case{"unknown action", {0x8E, 1, 0, 0}, TSWFPlayer::UnsupportedText, true},
         }) {
        SCOPED_TRACE(c.name);
        TSWF m;
        stage(m, 4, 4);
        m.Append(action(c.code));
        m.ShowFrame();
        m.ShowFrame();
        TSWFPlayer p;
        p.ActionStepBudget = 1000;
        p.LoadFromBytes(fileOf(m));
        p.Step();
        p.Render();
        EXPECT_EQ(p.Playing(), c.playing);
        if (c.warning) {
            ASSERT_EQ(p.Warnings.size(), 1u);
            EXPECT_EQ(p.Warnings[0], c.warning);
        } else {
            EXPECT_TRUE(p.Warnings.empty());
            EXPECT_EQ(p.CurrentFrame(), 1);
        }
        p.Step(); // and it goes on without harm
    }
}

// What a few bytes can make the player do is held to a bound per frame, and what it says, it says once:
// gotos that rebuild a large display list back and forth, a goto to the frame itself, shapes of more
// edges than a movie may hold, drawing more than one picture may cost, a damaged tag met on every pass.
TEST(SWFPlayer, WorkPerFrameStaysBounded)
{
    const auto gotoAction = [](std::uint16_t frame) {
        return std::make_unique<RawTag>(swftag::DoAction, Bytes{0x81, 2, 0, static_cast<std::uint8_t>(frame & 0xFF),
                                                                static_cast<std::uint8_t>(frame >> 8), 0});
    };
    struct Case {
        const char* name;
        std::function<void(TSWF&)> build;
        std::function<void(TSWFPlayer&)> budgets;
        const char* warning; // nullptr: none
        bool playing;
    };
    const std::vector<Case> cases = {
        {"goto its own frame",
         [&](TSWF& m) {
             m.Append(gotoAction(0));
             m.ShowFrame();
             m.ShowFrame();
         },
         [](TSWFPlayer&) {}, nullptr, true},
        // Only the tags the gotos run can stop it: the step budget alone would allow minutes of work.
        {"gotos back and forth over many tags",
         [&](TSWF& m) {
             const std::uint16_t id = solidRect(m, 2, 2, 0x00FF00);
             for (std::uint16_t depth = 1; depth <= 2000; ++depth)
                 place(m, PlaceHasCharacter, depth, id);
             m.Append(gotoAction(1));
             m.ShowFrame();
             m.Append(gotoAction(0));
             m.ShowFrame();
         },
         [](TSWFPlayer& p) { p.ActionStepBudget = 100'000'000; }, "The movie's actions run without end; it was stopped",
         false},
        {"a shape of too many edges",
         [](TSWF& m) {
             const std::uint16_t id = m.NextCharacterID();
             auto shape = std::make_unique<TSWFShape>(0, 0, 400, 400, id);
             shape->FillStyles.push_back({});
             shape->MoveTo(0, 0, 1);
             for (int i = 0; i < 100; ++i) {
                 shape->LineTo(400, 20 * i);
                 shape->LineTo(0, 20 * i + 10);
             }
             m.Append(std::move(shape));
             place(m, PlaceHasCharacter, 1, id);
             m.ShowFrame();
         },
         [](TSWFPlayer& p) { p.ShapeEdgeBudget = 50; }, "The movie's shapes are too large to show whole", true},
        {"more drawing than one picture may cost",
         [](TSWF& m) {
             const std::uint16_t id = solidRect(m, 20, 20, 0x0000FF);
             for (std::uint16_t depth = 1; depth <= 10; ++depth)
                 place(m, PlaceHasCharacter, depth, id);
             m.ShowFrame();
         },
         [](TSWFPlayer& p) { p.DrawBudget = 50; }, "The movie is too complex to draw whole", true},
        {"a damaged tag on every pass",
         [](TSWF& m) {
             m.Append(std::make_unique<RawTag>(swftag::RemoveObject2, Bytes{1}));
             m.ShowFrame();
             m.ShowFrame();
         },
         [](TSWFPlayer&) {}, "RemoveObject2 is damaged", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSWF m;
        stage(m, 20, 20);
        c.build(m);
        TSWFPlayer p;
        c.budgets(p);
        p.LoadFromBytes(fileOf(m));
        for (int i = 0; i < 5; ++i) {
            p.Step();
            p.Render();
        }
        EXPECT_EQ(p.Playing(), c.playing);
        if (c.warning)
            EXPECT_EQ(p.Warnings, std::vector<std::string>{c.warning});
        else
            EXPECT_TRUE(p.Warnings.empty());
    }

    // Reading a movie for what it uses goes through every frame once, whatever its actions do: frame 0
    // stops the movie and jumps back to itself, the last frame holds a tag the player cannot show.
    TSWF m;
    stage(m, 4, 4);
    m.Append(std::make_unique<RawTag>(swftag::DoAction, Bytes{0x07, 0x81, 2, 0, 0, 0, 0}));
    m.ShowFrame();
    m.ShowFrame();
    m.Append(std::make_unique<RawTag>(37, Bytes{1, 0}));
    m.ShowFrame();
    TSWFPlayer p;
    p.LoadFromBytes(fileOf(m));
    p.Survey();
    EXPECT_EQ(p.CurrentFrame(), 2);
    EXPECT_EQ(p.Unsupported(), std::set<std::string>{"Tag 37"});
}

Bytes deflated(const Bytes& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6);
    out.resize(size);
    return out;
}

TEST(SWFPlayer, JpegBitmapsWithAndWithoutAlpha)
{
    const image::Bitmap picture = swftest::Flat(16, 8, 0x3070B0);
    const Bytes jpeg = image::EncodeJpeg(picture, 95);
    // DefineBitsJPEG2 as the export writes it, and DefineBitsJPEG3 with an alpha plane: left half opaque.
    for (const bool withAlpha : {false, true}) {
        SCOPED_TRACE(withAlpha);
        TSWF movie;
        stage(movie, 16, 8);
        std::uint16_t id = 0;
        if (!withAlpha) {
            id = movie.AddJPEGFromStream(jpeg);
        } else {
            id = movie.NextCharacterID();
            core::ByteWriter body;
            body.u16(id);
            body.u32(static_cast<std::uint32_t>(jpeg.size()));
            body.bytes(jpeg);
            Bytes alpha(16 * 8);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 16; ++x)
                    alpha[static_cast<std::size_t>(y * 16 + x)] = x < 8 ? 255 : 0;
            body.bytes(deflated(alpha));
            movie.Append(std::make_unique<RawTag>(swftag::DefineBitsJPEG3, body.take(), true));
        }
        movie.AddBitmapShape(0, 0, 15, 7, 0, 0, id, 1, 255);
        movie.ShowFrame();
        TSWFPlayer player;
        player.LoadFromBytes(fileOf(movie));
        const image::Bitmap& shown = player.Render();
        const image::Argb left = shown.pixel(3, 3);
        EXPECT_NEAR(static_cast<int>((left >> 16) & 0xFF), 0x30, 4);
        EXPECT_NEAR(static_cast<int>(left & 0xFF), 0xB0, 4);
        EXPECT_EQ(shown.pixel(12, 3) == 0xFF000000u, withAlpha) << "the right half is clear with alpha";
        EXPECT_TRUE(player.Warnings.empty());
    }
}

TEST(SWFPlayer, SoundsPlayThroughTheMixer)
{
    tvx::test::ScratchDir dir;
    core::WriteFileAtomically(dir / "a.wav", swftest::Wav(22050, 1, 16, 22050));
    TSWF movie;
    stage(movie, 4, 4);
    movie.ShowFrame();
    const std::uint16_t id = movie.AddSound((dir / "a.wav").string(), 1);
    movie.ShowFrame();
    movie.ShowFrame();
    auto wiring = std::make_shared<player_sound::MediaWiring>(sound::MixerMode::Offline);
    TSWFPlayer player;
    player.MediaSource = wiring;
    std::vector<std::pair<int, SWFSoundEvent>> events;
    player.OnSoundEvent = [&](const SWFSoundEvent& e) { events.emplace_back(player.CurrentFrame(), e); };
    player.LoadFromBytes(fileOf(movie));
    const auto sounds = player.Sounds();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].rate, 22050);
    EXPECT_EQ(sounds[0].startFrames, std::vector<int>{1});

    const auto loudness = [&](std::size_t frames) {
        std::vector<float> mix(frames * 2, 0.0f);
        wiring->Render(mix.data(), frames);
        double sum = 0;
        for (const float v : mix)
            sum += std::abs(v);
        return sum;
    };
    player.Step(); // frame 0: silent
    EXPECT_EQ(loudness(2205), 0.0);
    player.Step(); // frame 1 starts the sound
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].second.sound, id);
    EXPECT_EQ(events[0].second.kind, SWFSoundEvent::Kind::Start);
    EXPECT_GT(loudness(2205), 1.0);
}

TEST(SWFPlayer, PlaybackKeepsTheFrameRate)
{
    TSWF movie;
    stage(movie, 2, 2);
    for (int i = 0; i < 5; ++i)
        movie.ShowFrame();
    TSWFPlayer player;
    player.LoadFromBytes(fileOf(movie));
    TSWFPlayback playback(player);
    player::VirtualClock* clock = nullptr;
    playback.SetTimerFactory([&clock] {
        auto made = std::make_unique<player::VirtualClock>();
        clock = made.get();
        return made;
    });
    int changed = 0;
    playback.OnTargetChanged = [&changed] { ++changed; };
    playback.Play();
    std::vector<std::int64_t> starts;
    for (int i = 0; i < 10 && clock && clock->NextDue(); ++i) {
        starts.push_back(*clock->NextDue());
        clock->RunNextTick();
    }
    // 18 frames a second: 55.6 ms each, kept to whole milliseconds without drifting.
    EXPECT_EQ(starts, (std::vector<std::int64_t>{1, 57, 112, 168, 223, 279, 334, 390, 445, 501}));
    EXPECT_EQ(changed, 10);
    EXPECT_EQ(player.Wraps(), 1);
}

// Movies made to hurt: each either refuses to load with one clear error or plays what it can with a
// warning, and none allocates what it merely claims.
TEST(SWFPlayer, HostileMovies)
{
    const Bytes good = [] {
        TSWF movie;
        stage(movie, 20, 20);
        const std::uint16_t id = movie.AddLosslessBitmap(swftest::Pattern(20, 20), false, LosslessTrueColor, 0);
        movie.AddBitmapShape(0, 0, 19, 19, 0, 0, id, 1, 255);
        movie.ShowFrame();
        movie.Build();
        return movie.Body.data();
    }();
    const auto with = [&](auto change) {
        Bytes b = good;
        change(b);
        return b;
    };
    const auto movieOf = [](auto build) {
        TSWF movie;
        stage(movie, 20, 20);
        build(movie);
        movie.ShowFrame();
        movie.Build();
        return movie.Body.data();
    };
    core::ByteWriter hugeBitmap; // 65535 x 65535 pixels from a few bytes
    hugeBitmap.u16(1);
    hugeBitmap.u8(5);
    hugeBitmap.u16(0xFFFF);
    hugeBitmap.u16(0xFFFF);
    hugeBitmap.bytes(deflated(Bytes(100, 0)));
    const Bytes hugeBitmapBody = hugeBitmap.take();
    const Bytes hugeStage = [] {
        TSWF movie;
        movie.FrameRect = {0, 0, 20 * 100000, 20 * 100000}; // ten billion pixels
        movie.Build();
        return movie.Body.data();
    }();
    Bytes bomb{'C', 'W', 'S', 6, 0xFF, 0xFF, 0xFF, 0x7F};
    const Bytes zeros = deflated(Bytes(1 << 20, 0));
    bomb.insert(bomb.end(), zeros.begin(), zeros.end());

    struct Case {
        const char* name;
        Bytes file;
        const char* loadError; // nullptr: loads and plays
    };
    const std::vector<Case> cases = {
        {"not a movie", Bytes{'G', 'I', 'F', '8', '9', 'a'}, "Not an SWF file"},
        {"header cut short", Bytes(good.begin(), good.begin() + 12), "Unexpected end of SWF data"},
        {"huge stage", hugeStage, "Image too large"},
        {"compressed bomb", bomb, "SWF movie too large"},
        {"cut inside a tag", Bytes(good.begin(), good.begin() + 60), nullptr},
        {"length past the end", with([](Bytes& b) {
             b[23] = 0xFF;
             b[24] = 0xFF;
             b[25] = 0xFF;
         }),
         nullptr},
        {"no End", Bytes(good.begin(), good.end() - 2), nullptr},
        {"huge bitmap", movieOf([&](TSWF& m) {
             m.Append(std::make_unique<RawTag>(swftag::DefineBitsLossless, hugeBitmapBody, true));
             m.AddBitmapShape(0, 0, 19, 19, 0, 0, 1, 1, 255);
         }),
         nullptr},
        {"shape of garbage", movieOf([](TSWF& m) {
             m.Append(
                 std::make_unique<RawTag>(swftag::DefineShape, Bytes{1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true));
             m.Append(std::make_unique<TSWFPlaceObject2>(PlaceHasCharacter, 1, 1));
         }),
         nullptr},
        {"placement of nothing", movieOf([](TSWF& m) {
             m.Append(std::make_unique<TSWFPlaceObject2>(PlaceHasCharacter, 1, 999));
             m.Append(std::make_unique<RawTag>(swftag::PlaceObject2, Bytes{0x06}));
         }),
         nullptr},
        {"sound of garbage", movieOf([](TSWF& m) {
             m.Append(std::make_unique<RawTag>(swftag::DefineSound, Bytes{1, 0, 0x2E, 1, 2, 3, 4, 5, 6}, true));
             m.Append(std::make_unique<RawTag>(swftag::StartSound, Bytes{1, 0, 0x0F}));
         }),
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSWFPlayer player;
        player.MediaSource = std::make_shared<player_sound::MediaWiring>(sound::MixerMode::Offline);
        if (c.loadError) {
            try {
                player.LoadFromBytes(c.file);
                FAIL() << "loaded";
            } catch (const core::FormatError& error) {
                EXPECT_STREQ(error.what(), c.loadError);
            }
            continue;
        }
        ASSERT_NO_THROW(player.LoadFromBytes(c.file));
        for (int i = 0; i < 3; ++i) {
            player.Step();
            player.Render();
        }
        EXPECT_FALSE(player.Warnings.empty());
    }
}

TEST(SWFPlayer, DecodedBitmapsStayWithinTheirBudget)
{
    TSWF movie;
    stage(movie, 32, 32);
    for (int i = 0; i < 6; ++i) {
        const std::uint16_t id = movie.AddLosslessBitmap(swftest::Pattern(32, 32, i), false, LosslessTrueColor, 0);
        movie.AddBitmapShape(0, 0, 31, 31, 0, 0, id, 1, 255);
        movie.ShowFrame();
    }
    TSWFPlayer player;
    // Room for two decoded 64 x 64 blocks: older ones go, and come back when shown again.
    player.BitmapBudgetBytes = 2 * 64 * 64 * 4;
    player.LoadFromBytes(fileOf(movie));
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 6; ++i) {
            player.Step();
            EXPECT_EQ(player.Render().pixel(9, 9), swftest::Pattern(32, 32, i).pixel(9, 9));
        }
    EXPECT_EQ(player.BitmapDecodes(), 12u);
    EXPECT_TRUE(player.Warnings.empty());
}

} // namespace
} // namespace tvx::builders
