// The SWF export: the tag sequences it writes for frames, delays, loading screens, loops and sounds, the
// warnings it asks, the encoded blocks it keeps between exports, and pictures that agree with the GIF
// player's at every frame.

#include "builders/swf/build_swf.h"
#include "builders/swf/swf_file.h"
#include "builders/swf/tswf_player.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "image/bmp_codec.h"
#include "player/load_into_player.h"
#include "player/tolvex_playback.h"
#include "player/ttolvex.h"
#include "player/virtual_clock.h"
#include "project/effect_table.h"
#include "swf_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tvx::builders {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Codes = std::vector<std::uint16_t>;
using swftest::AddFrame;
using swftest::CountOf;
using swftest::Flat;
using swftest::Pattern;
using swftest::TagBodies;
using swftest::TagCodes;

Bytes exported(project::TTVXFile& project, SWFFrameFormat format = SWFFrameFormat::TrueColor,
               TSWFEncodedCache* cache = nullptr)
{
    SWFExportOptions options;
    options.frameFormat = format;
    Bytes out;
    EXPECT_TRUE(BuildSWFOrThrow(project, out, options, cache));
    return out;
}

// The SWF player's picture at every frame of one pass.
std::vector<image::Bitmap> swfPictures(const Bytes& movie, int limit = 10000)
{
    TSWFPlayer player;
    player.LoadFromBytes(movie);
    std::vector<image::Bitmap> pictures;
    for (int i = 0; i < limit; ++i) {
        player.Step();
        if (player.Wraps() > 0)
            break;
        pictures.push_back(player.Render());
        if (!player.Playing())
            break;
    }
    return pictures;
}

// The GIF player's picture after each tick of one pass of the project.
std::vector<image::Bitmap> gifPictures(const project::TTVXFile& project)
{
    player::TTolvex gif;
    gif.SoundAvailable = false;
    player::LoadIntoPlayer(project, gif);
    player::TolvexPlayback playback(gif);
    player::VirtualClock* clock = nullptr;
    playback.SetTimerFactory([&clock] {
        auto made = std::make_unique<player::VirtualClock>();
        clock = made.get();
        return made;
    });
    playback.Play();
    std::vector<image::Bitmap> pictures;
    while (clock && clock->NextDue() && pictures.size() < 10000) {
        clock->RunNextTick();
        pictures.push_back(gif.Target);
        if (playback.CurrentFrame() < 0)
            break;
    }
    return pictures;
}

int differingPixels(const image::Bitmap& a, const image::Bitmap& b, int tolerance = 0)
{
    if (a.width() != b.width() || a.height() != b.height())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const image::Argb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int shift : {0, 8, 16})
                if (std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) > tolerance) {
                    ++n;
                    break;
                }
        }
    return n;
}

TEST(SWFExport, OneEndlessFrameAndDelaysAsRepeatedFrames)
{
    auto project = swftest::Project(32, 24);
    AddFrame(*project, Pattern(32, 24));
    const Bytes movie = exported(*project);
    EXPECT_EQ(TagCodes(movie), (Codes{swftag::SetBackgroundColor, swftag::DefineBitsLossless, swftag::DefineShape,
                                      swftag::PlaceObject2, swftag::ShowFrame, swftag::ShowFrame}));
    EXPECT_EQ(ReadSWFHeader(movie).FrameCount, 2);

    struct Case {
        int delay;
        int frames;
    };
    for (const Case c : {Case{0, 1}, Case{3, 1}, Case{9, 1}, Case{10, 2}, Case{27, 5}}) {
        SCOPED_TRACE(c.delay);
        project->Images(0)->GIF.Delay = static_cast<std::int16_t>(c.delay);
        EXPECT_EQ(ReadSWFHeader(exported(*project)).FrameCount, c.frames);
    }
}

TEST(SWFExport, LoadingScreens)
{
    auto project = swftest::Project(40, 30);
    AddFrame(*project, Flat(40, 30, 0x204080), 0, 0, 10);
    AddFrame(*project, Flat(40, 30, 0x806040), 0, 0, 10);

    // "Nothing" with no splash file: the first animation frame is the movie's first frame.
    EXPECT_EQ(TagCodes(exported(*project))[1], swftag::DefineBitsLossless);

    // The first frame shown while loading: a check that jumps on once all is loaded, the picture, the
    // end of frame 1, then frame 2 takes the picture away and goes back to the check.
    project->SWFLoadingMode = 0;
    const Bytes first = exported(*project);
    const Codes codes = TagCodes(first);
    ASSERT_GE(codes.size(), 9u);
    EXPECT_EQ(Codes(codes.begin(), codes.begin() + 9),
              (Codes{swftag::SetBackgroundColor, swftag::DoAction, swftag::DefineBitsJPEG2, swftag::DefineShape,
                     swftag::PlaceObject2, swftag::ShowFrame, swftag::RemoveObject2, swftag::DoAction,
                     swftag::DefineBitsLossless}));
    const auto actions = TagBodies(first, swftag::DoAction);
    ASSERT_EQ(actions.size(), 2u);
    // Push "" Push "12" GetProperty; Push "" Push "5" GetProperty; Less Not Not; If +6; GotoFrame 2; Play.
    const Bytes check{0x96, 2, 0,   0, 0,    0x96, 4,    0,    0,    '1', '2', 0, 0x22, 0x96, 2, 0, 0, 0, 0x96, 3,
                      0,    0, '5', 0, 0x22, 0x0F, 0x12, 0x12, 0x9D, 2,   0,   6, 0,    0x81, 2, 0, 2, 0, 0x06, 0x00};
    EXPECT_EQ(actions[0], check);
    EXPECT_EQ(actions[1], (Bytes{0x81, 2, 0, 0, 0, 0x06, 0x00}));
    // Everything is there at once: the check jumps straight to frame 3, the first frame's repeat.
    TSWFPlayer player;
    player.LoadFromBytes(first);
    player.Step();
    EXPECT_EQ(player.CurrentFrame(), 2);
    EXPECT_EQ(player.Render().pixel(20, 15), 0xFF204080u);

    // A splash picture, centred.
    tvx::test::ScratchDir dir;
    core::WriteFileAtomically(dir / "splash.bmp", image::WriteBmp(Flat(10, 6, 0xFF0000)));
    project->SWFLoadingMode = 1;
    project->SWFLoadingText = (dir / "splash.bmp").string();
    project->SWFLoadingPosition = 3;
    // The splash shape stands at ((40 - 10) / 2, (30 - 6) / 2) pixels.
    const Bytes withSplash = exported(*project);
    const auto shapes = TagBodies(withSplash, swftag::DefineShape);
    ASSERT_FALSE(shapes.empty());
    SWFBitReader bounds(shapes[0]);
    bounds.Skip(2);
    EXPECT_EQ(bounds.ReadRect(), (TSWFRect{300, 240, 500, 360}));
    EXPECT_EQ(CountOf(TagCodes(withSplash), swftag::DefineBitsLossless), 3);
}

TEST(SWFExport, FramesReachingOutsideAreCutAndAlwaysLossless)
{
    auto project = swftest::Project(40, 30);
    const image::Bitmap picture = Pattern(30, 20);
    AddFrame(*project, picture, -10, 15);
    const Bytes movie = exported(*project, SWFFrameFormat::Jpeg);
    const Codes codes = TagCodes(movie);
    EXPECT_EQ(CountOf(codes, swftag::DefineBitsJPEG2), 0);
    ASSERT_EQ(CountOf(codes, swftag::DefineBitsLossless), 1);
    const auto pictures = swfPictures(movie);
    ASSERT_FALSE(pictures.empty());
    // The visible 20 x 15 part at (0, 15): columns 10.. and rows ..14 of the picture.
    int wrong = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x < 20 && y >= 15;
            const image::Argb want = inside ? picture.pixel(x + 10, y - 15) : 0xFF000000u;
            wrong += pictures[0].pixel(x, y) != want;
        }
    EXPECT_EQ(wrong, 0);
}

TEST(SWFExport, LoopCountStopsTheMovieAfterItsPasses)
{
    auto project = swftest::Project(8, 8);
    project->Loop = 3;
    AddFrame(*project, Flat(8, 8, 0x0000FF), 0, 0, 5);
    AddFrame(*project, Flat(8, 8, 0x00FF00), 0, 0, 5);
    const Bytes movie = exported(*project);
    const Codes codes = TagCodes(movie);
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes[codes.size() - 2], swftag::DoAction);
    EXPECT_EQ(codes.back(), swftag::ShowFrame);
    const auto actions = TagBodies(movie, swftag::DoAction);
    ASSERT_EQ(actions.size(), 1u);
    // Push "a" GetVariable Push "2" Less Not Not If +1 Stop Push "a" Push "a" GetVariable Push "1" Add SetVariable
    const Bytes stop{0x96, 3,    0,   0, 'a',  0,    0x1C, 0x96, 3, 0,   0, '2',  0,    0x0F, 0x12,
                     0x12, 0x9D, 2,   0, 1,    0,    0x07, 0x96, 3, 0,   0, 'a',  0,    0x96, 3,
                     0,    0,    'a', 0, 0x1C, 0x96, 3,    0,    0, '1', 0, 0x0A, 0x1D, 0x00};
    EXPECT_EQ(actions[0], stop);

    TSWFPlayer player;
    player.LoadFromBytes(movie);
    int steps = 0;
    while (player.Playing() && steps < 100) {
        player.Step();
        ++steps;
    }
    EXPECT_EQ(steps, 6) << "three passes of two frames";
    EXPECT_EQ(player.Wraps(), 2);
    EXPECT_EQ(player.CurrentFrame(), 1);
}

TEST(SWFExport, SoundWarningsOncePerExport)
{
    tvx::test::ResetSettingsStore();
    tvx::test::ScratchDir dir;
    core::WriteFileAtomically(dir / "good.wav", swftest::Wav(22050, 1, 8, 100));
    core::WriteFileAtomically(dir / "rate.wav", swftest::Wav(48000, 1, 16, 100));
    core::WriteFileAtomically(dir / "song.mid", Bytes{'M', 'T', 'h', 'd'});
    swftest::RecordingInteraction said;
    swftest::UseInteraction use(said);

    auto project = swftest::Project(8, 8);
    for (int i = 0; i < 3; ++i)
        AddFrame(*project, Flat(8, 8, 0x102030u * static_cast<unsigned>(i + 1)));
    project->SetItemIndex(0);
    project->AddSound((dir / "good.wav").string(), project::PlayMode::Once);
    project->SetItemIndex(1);
    project->AddSound((dir / "rate.wav").string(), project::PlayMode::Once);
    project->SetItemIndex(2);
    project->AddSound((dir / "rate.wav").string(), project::PlayMode::Continuous);

    // 48 kHz cannot be played by a movie: warned about once, the good sound is kept.
    const Bytes movie = exported(*project);
    EXPECT_EQ(said.warnings, std::vector<int>{2});
    EXPECT_EQ(CountOf(TagCodes(movie), swftag::DefineSound), 1);
    EXPECT_EQ(CountOf(TagCodes(movie), swftag::StartSound), 1);

    said.warnings.clear();
    said.confirmWarnings = false;
    Bytes out;
    try {
        BuildSWFOrThrow(*project, out, {});
        FAIL() << "no error";
    } catch (const core::TolvexException& error) {
        EXPECT_STREQ(error.what(), "Process canceled");
    }
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(BuildSWF(*project, (dir / "a.swf").string(), false, 0, 0));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.swf"));
    ASSERT_FALSE(said.messages.empty());
    EXPECT_EQ(said.messages.back(), "Export to SWF error or canceled : \rProcess canceled");

    // MIDI is refused before anything is written; declining ends the export without a message.
    said.warnings.clear();
    said.messages.clear();
    project->SetItemIndex(0);
    project->AddSound((dir / "song.mid").string(), project::PlayMode::Once);
    EXPECT_FALSE(BuildSWF(*project, (dir / "b.swf").string(), false, 0, 0));
    EXPECT_EQ(said.warnings, std::vector<int>{1});
    EXPECT_TRUE(said.messages.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "b.swf"));
}

TEST(SWFExport, SecondExportReusesEveryUnchangedBlock)
{
    auto project = swftest::Project(48, 32);
    for (int i = 0; i < 4; ++i)
        AddFrame(*project, Pattern(48, 32, i));
    for (const SWFFrameFormat format : {SWFFrameFormat::Colors256, SWFFrameFormat::TrueColor}) {
        SCOPED_TRACE(static_cast<int>(format));
        TSWFEncodedCache cache;
        const Bytes first = exported(*project, format, &cache);
        EXPECT_EQ(cache.Misses(), 4u);
        EXPECT_EQ(cache.Count(), 4u);
        const Bytes second = exported(*project, format, &cache);
        EXPECT_EQ(cache.Hits(), 4u);
        EXPECT_EQ(second, first);

        // A changed picture is encoded again, and only it.
        project->Images(2)->Bitmap.setPixel(5, 5, 0xFF123456u);
        const Bytes third = exported(*project, format, &cache);
        EXPECT_EQ(cache.Misses(), 5u);
        EXPECT_NE(third, first);
        project->Images(2)->Bitmap = Pattern(48, 32, 2);
    }

    // A frame moved so that the canvas cuts it is cut anew, never shown from the uncut block.
    TSWFEncodedCache cache;
    exported(*project, SWFFrameFormat::TrueColor, &cache);
    project->Images(0)->Left = 20;
    const auto pictures = swfPictures(exported(*project, SWFFrameFormat::TrueColor, &cache));
    ASSERT_EQ(pictures.size(), 8u);
    EXPECT_EQ(pictures[0].pixel(20, 3), Pattern(48, 32, 0).pixel(0, 3));
    EXPECT_EQ(pictures[0].pixel(47, 3), Pattern(48, 32, 0).pixel(27, 3));
}

// Frames at places with every disposal and transparency: at every movie frame the SWF player shows what
// the GIF player shows for the animation frame of that moment (each delay of 10 being two movie frames).
TEST(SWFExport, PicturesAgreeWithTheGifPlayer)
{
    auto project = swftest::Project(40, 30);
    project->BackgroundColor = 0x00336699;
    AddFrame(*project, Pattern(40, 30, 1), 0, 0, 10, 1);
    AddFrame(*project, Flat(12, 10, 0xFF0000), 5, 4, 10, 2);   // restore background
    AddFrame(*project, Flat(12, 10, 0x00FF00), 20, 12, 10, 3); // restore previous
    auto& keyed = AddFrame(*project, Pattern(16, 16, 3), 10, 10, 5, 1);
    keyed.GIF.Transparent = 1;
    keyed.GIF.TransparentColor = image::ArgbToColor(Pattern(16, 16, 3).pixel(2, 2));
    AddFrame(*project, Flat(8, 8, 0x0000FF), 30, 25, 10, 0); // partly outside: cut
    AddFrame(*project, Flat(6, 6, 0xFFFF00), 2, 2, 10, 1);

    const auto gif = gifPictures(*project);
    const auto swf = swfPictures(exported(*project));
    ASSERT_EQ(gif.size(), 6u);
    const std::vector<int> repeats = {2, 2, 2, 1, 2, 2};
    std::size_t k = 0;
    for (std::size_t frame = 0; frame < gif.size(); ++frame)
        for (int r = 0; r < repeats[frame]; ++r, ++k) {
            SCOPED_TRACE("frame " + std::to_string(frame) + ", movie frame " + std::to_string(k));
            ASSERT_LT(k, swf.size());
            EXPECT_EQ(differingPixels(swf[k], gif[frame]), 0);
        }
    EXPECT_EQ(k, swf.size());
}

// Each effect as the movie shows it: where it ends agrees with the GIF player's last step.
TEST(SWFExport, EffectsEndWhereThePlayerEnds)
{
    struct Case {
        const char* name;
        std::vector<std::int32_t> values;
        bool endsVisible;
    };
    for (const Case& c : {Case{"Fade In", {4}, true}, Case{"Fade Out", {4}, false}, Case{"Appear", {4, 5, 1, 0}, true},
                          Case{"Appear", {4, 5, 0, 1}, true}, Case{"Disappear", {3, 10, 1, 2}, false},
                          Case{"Zoom In", {5, 1, 1}, true}, Case{"Zoom Out", {5, 0, 1}, true},
                          Case{"Split Horizontal", {4, 1}, false}, Case{"Split Vertical", {2, 0}, false},
                          Case{"Pause Animation", {3}, false}, Case{"Clear Screen", {}, false}}) {
        SCOPED_TRACE(c.name);
        auto project = swftest::Project(24, 16);
        project->BackgroundColor = 0x00102030;
        AddFrame(*project, Flat(24, 16, 0x808080), 0, 0, 10, 1);
        AddFrame(*project, Pattern(12, 8, 5), 6, 4, 10, 1);
        const project::TPlugInCode* row = project::FindPlugInCodeByName(c.name);
        ASSERT_NE(row, nullptr);
        project->SetItemIndex(1);
        project->AddEffect(row->Id);
        auto& effect = *project->Images(1)->Effects.back();
        effect.Parameters = project::EncodeParameters(project::RowParameters(*row, c.values));
        const auto swf = swfPictures(exported(*project));
        ASSERT_GE(swf.size(), 3u);
        const image::Bitmap& last = swf.back();
        const image::Argb frameSample = last.pixel(12, 8);
        // Fades end at 255 of 256: within a level or two of the picture.
        image::Bitmap sample(1, 1, frameSample);
        image::Bitmap want(1, 1, Pattern(12, 8, 5).pixel(6, 4));
        EXPECT_EQ(differingPixels(sample, want, 2), c.endsVisible ? 0 : 1);
        // The grey first frame outside the effect's area is left alone by every effect but Clear Screen.
        EXPECT_EQ(last.pixel(1, 1), std::string(c.name) == "Clear Screen" ? 0xFF302010u : 0xFF808080u);
    }
}

TEST(SWFExport, EditorPreviewIsTrueColourWithoutLoadingScreen)
{
    tvx::test::ScratchDir dir;
    auto project = swftest::Project(8, 8);
    project->SWFLoadingMode = 0;
    project->SWFLoadingText = "/nowhere/splash.bmp";
    AddFrame(*project, Pattern(8, 8));
    ASSERT_TRUE(BuildSWFPreview(*project, (dir / "@preview.swf").string()));
    EXPECT_EQ(project->SWFLoadingMode, 2);
    const Codes codes = TagCodes(core::ReadWholeFile(dir / "@preview.swf"));
    EXPECT_EQ(CountOf(codes, swftag::DoAction), 0);
    EXPECT_EQ(CountOf(codes, swftag::Protect), 0);
    EXPECT_EQ(CountOf(codes, swftag::DefineBitsLossless), 1);

    swftest::RecordingInteraction said;
    swftest::UseInteraction use(said);
    EXPECT_FALSE(BuildSWFPreview(*project, (dir / "missing" / "x.swf").string()));
    ASSERT_FALSE(said.messages.empty());
    EXPECT_EQ(said.messages.back(), "Preview failed");
}

TEST(SWFExport, FadeInAlphaSteps)
{
    auto project = swftest::Project(8, 8);
    AddFrame(*project, Flat(8, 8, 0xFFFFFF), 0, 0, 10, 1);
    project->SetItemIndex(0);
    project->AddEffect(0);
    project->Images(0)->Effects.back()->Parameters =
        project::EncodeParameters(project::RowParameters(*project::FindPlugInCode(0), std::vector<std::int32_t>{4}));
    const auto swf = swfPictures(exported(*project));
    // Shown at alpha 0, then 64, 128, 192 and (256, 320 held to) 255 of 256 over the black stage; the
    // colour terms of 255 (of 256) take white to 254 first.
    std::vector<int> levels;
    for (const auto& picture : swf)
        levels.push_back(static_cast<int>(picture.pixel(3, 3) & 0xFF));
    EXPECT_EQ(levels, (std::vector<int>{0, 63, 127, 190, 253, 253, 253}));
}

} // namespace
} // namespace tvx::builders
