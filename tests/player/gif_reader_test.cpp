// The block reader on hand-built files: one fixture per format corner, laid out field by field.

#include "gif_test_util.h"

#include "core/budget.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "player/tolvex_playback.h"
#include "player/ttolvex.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

namespace tvx::player {
namespace {

using test::GifBytes;

const std::vector<std::uint32_t> fourColours = {0x000000, 0xFFFFFF, 0xFF0000, 0x0000FF};

// Loop block: 0x21 0xFF, 11-byte identifier and authentication code, sub-blocks.
GifBytes& loopBlock(GifBytes& g, const std::string& id, std::initializer_list<int> subBlock)
{
    g.raw({0x21, 0xFF, 0x0B}).text(id).raw({static_cast<int>(subBlock.size())}).raw(subBlock).raw({0});
    return g;
}

std::vector<std::uint8_t> oneFrame(const std::function<void(GifBytes&)>& beforeImage)
{
    GifBytes g;
    g.screen(2, 2, fourColours);
    beforeImage(g);
    g.control(0, 10).image(0, 0, 2, 2, {0, 1, 2, 3}).raw({0x3B});
    return g.bytes();
}

TEST(GifReader, HeaderAndLoopBlocks)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int loopCount;
    };
    auto prefixed = oneFrame([](GifBytes&) {});
    prefixed.insert(prefixed.begin(), {'A', 'B', 'C', 'D'});
    GifBytes bigScreen; // a large canvas with little on it is still an animation
    bigScreen.screen(2048, 2048, fourColours).image(0, 0, 2, 2, {0, 1, 2, 3}).raw({0x3B});
    auto lower = oneFrame([](GifBytes&) {});
    lower[0] = 'g', lower[1] = 'i', lower[2] = 'f';
    const std::vector<Case> cases = {
        {"plain, no loop block", oneFrame([](GifBytes&) {}), 0},
        {"behind a 4-byte prefix", prefixed, 0},
        {"lower-case signature", lower, 0},
        {"2048 x 2048 screen", bigScreen.bytes(), 0},
        {"NETSCAPE2.0 loop 3", oneFrame([](GifBytes& g) {
             loopBlock(g, "NETSCAPE2.0", {1, 3, 0});
         }),
         3},
        {"ANIMEXTS1.0 loop 3", oneFrame([](GifBytes& g) {
             loopBlock(g, "ANIMEXTS1.0", {1, 3, 0});
         }),
         3},
        {"NETSCAPE3.0 is not a loop block", oneFrame([](GifBytes& g) {
             loopBlock(g, "NETSCAPE3.0", {1, 3, 0});
         }),
         0},
        {"buffer size block beside the loop", oneFrame([](GifBytes& g) {
             g.raw({0x21, 0xFF, 0x0B}).text("NETSCAPE2.0").raw({5, 2, 0, 4, 0, 0, 3, 1, 9, 0, 0});
         }),
         9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTolvex player;
        player.LoadFromBytes(c.bytes);
        EXPECT_EQ(player.LoopCount, c.loopCount);
        ASSERT_EQ(player.Frames.size(), 1u);
        EXPECT_EQ(player.FrameIndices(*player.Frames[0]), (std::vector<std::uint8_t>{0, 1, 2, 3}));
        EXPECT_TRUE(player.Warnings.empty());
        EXPECT_TRUE(player.Loaded);
    }
}

TEST(GifReader, FatalErrors)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    GifBytes huge;
    huge.screen(4, 4, fourColours).raw({0x2C}).u16(0).u16(0).u16(60000).u16(60000).raw({0, 2, 2, 0x4C, 0x01, 0, 0x3B});
    GifBytes wideButThin; // 65535 x 1000 pixels from a dozen bytes
    wideButThin.screen(4, 4, fourColours).raw({0x2C}).u16(0).u16(0).u16(65535).u16(1000).raw({0, 2, 2, 0x4C, 0x01, 0});
    GifBytes garbageFirst; // nothing after the screen is a block
    garbageFirst.screen(2, 2, fourColours).text("PNG junk").image(0, 0, 2, 2, {0, 1, 0, 1}).raw({0x3B});
    const std::vector<Case> cases = {
        {"not a GIF", {'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "Not a GIF file"},
        {"too short for a header", {'G', 'I', 'F'}, "Not a GIF file"},
        {"screen descriptor cut", {'G', 'I', 'F', '8', '9', 'a', 2, 0}, "Out of stream"},
        {"global table cut", {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x87, 0, 0, 1, 2, 3}, "Out of stream"},
        {"loop sub-block too short", oneFrame([](GifBytes& g) {
             loopBlock(g, "NETSCAPE2.0", {1, 3});
         }),
         "Invalid Loop"},
        {"buffer sub-block too short", oneFrame([](GifBytes& g) {
             loopBlock(g, "NETSCAPE2.0", {2, 0, 4, 0});
         }),
         "Invalid Block size"},
        {"60000 x 60000", huge.bytes(), "Image too large"},
        {"more pixels than the data can hold", wideButThin.bytes(), "Image too large"},
        {"first block neither extension nor image", garbageFirst.bytes(), "Bad block"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTolvex player;
        try {
            player.LoadFromBytes(c.bytes);
            ADD_FAILURE() << "loaded";
        } catch (const core::TolvexException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_TRUE(player.Frames.empty());
        EXPECT_FALSE(player.Loaded);
    }
}

// The screen and the frames are numbers until something is composed: a 1 x 1 picture on a 65535 x 65535
// screen reads and is described, and the budget refuses its canvas before it is allocated. Frames the
// budget could never hold are refused as they are read, unless they are only described.
TEST(GifReader, ScreensAndFramesCostNothingUntilTheyAreComposed)
{
    GifBytes hugeScreen;
    hugeScreen.screen(65535, 65535, fourColours).image(0, 0, 1, 1, {1}).raw({0x3B});
    TTolvex player;
    player.LoadFromBytes(hugeScreen.bytes());
    ASSERT_EQ(player.Frames.size(), 1u);
    EXPECT_EQ(player.ScreenWidth, 65535);
    const auto peak = core::CurrentBudgetCounters().claimed;
    try {
        player.PrepareComposition();
        ADD_FAILURE() << "composed";
    } catch (const core::ImageTooLarge&) {
    }
    EXPECT_EQ(core::CurrentBudgetCounters().claimed, peak);

    // Frames beyond the pixel limit (here one of a million pixels, for a small fixture).
    core::SetResourceLimits({std::uint64_t(1) << 20, core::DefaultMaxBytes});
    GifBytes bigFrames;
    bigFrames.screen(1100, 1000, fourColours)
        .image(0, 0, 1100, 1000, std::vector<std::uint8_t>(1100 * 1000, 2))
        .raw({0x3B});
    TTolvex refused;
    EXPECT_THROW(refused.LoadFromBytes(bigFrames.bytes()), core::ImageTooLarge);
    TTolvex described;
    described.DecodeImages = false;
    described.LoadFromBytes(bigFrames.bytes());
    core::ResetResourceLimits();
    ASSERT_EQ(described.Frames.size(), 1u);
    EXPECT_EQ(described.Frames[0]->width(), 1100);
}

TEST(GifReader, HighlyCompressedFramesAreNotMistakenForBombs)
{
    // 4000 x 4000 of one colour is a few kilobytes of LZW; the pixel ceiling must leave room for it.
    GifBytes g;
    g.screen(4000, 4000, fourColours).image(0, 0, 4000, 4000, std::vector<std::uint8_t>(4000 * 4000, 2)).raw({0x3B});
    ASSERT_LT(g.bytes().size(), 20000u);
    TTolvex player;
    player.LoadFromBytes(g.bytes());
    ASSERT_EQ(player.Frames.size(), 1u);
    EXPECT_TRUE(player.Warnings.empty());
    const auto indices = player.FrameIndices(*player.Frames[0]);
    EXPECT_EQ(std::count(indices.begin(), indices.end(), 2), 4000 * 4000);
}

TEST(GifReader, OddBlocksGiveWarningsAndKeepReading)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::size_t frames;
        std::vector<std::string> warnings;
    };
    GifBytes emptyFrame; // a control block and then the trailer: no image, no frame
    emptyFrame.screen(2, 2, fourColours).control(0, 5).image(0, 0, 2, 2, {1, 1, 1, 1}).control(2, 5).raw({0x3B});
    GifBytes zeroWidth;
    zeroWidth.screen(2, 2, fourColours).image(0, 0, 0, 2, {}).image(0, 0, 2, 2, {3, 3, 3, 3}).raw({0x3B});
    GifBytes unknown;
    unknown.screen(2, 2, fourColours).raw({0x21, 0x2A, 2, 'h', 'i', 0}).image(0, 0, 2, 2, {0, 0, 0, 0}).raw({0x3B});
    GifBytes garbageAfterFrame;
    garbageAfterFrame.screen(2, 2, fourColours).image(0, 0, 2, 2, {0, 1, 0, 1}).text("GIF89a junk");
    GifBytes badLabelInSecondFrame;
    badLabelInSecondFrame.screen(2, 2, fourColours).image(0, 0, 2, 2, {0, 1, 0, 1}).control(0, 1).raw({0x99, 0x3B});
    GifBytes cutInSecondFrame;
    cutInSecondFrame.screen(2, 2, fourColours).image(0, 0, 2, 2, {0, 1, 0, 1}).raw({0x2C, 0, 0, 0});
    GifBytes noTrailer;
    noTrailer.screen(2, 2, fourColours).image(0, 0, 2, 2, {0, 1, 0, 1});
    GifBytes trailingBytes;
    trailingBytes.screen(2, 2, fourColours).image(0, 0, 2, 2, {0, 1, 0, 1}).raw({0x3B, 'x', 'y'});
    const std::vector<Case> cases = {
        {"control block before the trailer", emptyFrame.bytes(), 1, {}},
        {"screen and trailer only", GifBytes().screen(2, 2, fourColours).raw({0x3B}).bytes(), 0, {}},
        {"image of width 0", zeroWidth.bytes(), 1, {"Screen size Exceeded"}},
        {"unknown extension label", unknown.bytes(), 1, {"Unknown Extension"}},
        {"garbage after a frame", garbageAfterFrame.bytes(), 1, {"Bad block"}},
        {"bad extension label", badLabelInSecondFrame.bytes(), 1, {"Bad extension label", "Bad block"}},
        {"cut inside a descriptor", cutInSecondFrame.bytes(), 1, {"Out of stream"}},
        {"no trailer", noTrailer.bytes(), 1, {}},
        {"bytes after the trailer", trailingBytes.bytes(), 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTolvex player;
        player.LoadFromBytes(c.bytes);
        EXPECT_EQ(player.Frames.size(), c.frames);
        EXPECT_EQ(player.Warnings, c.warnings);
    }
}

TEST(GifReader, UnknownExtensionsAreWrittenBackBeforeTheirFrame)
{
    GifBytes g;
    g.screen(2, 2, fourColours)
        .image(0, 0, 2, 2, {0, 0, 0, 0})
        .raw({0x21, 0x2A, 3, 'a', 'b', 'c', 0}) // unknown label
        .raw({0x21, 0xFF, 0x0B})
        .text("XMP DataXMP")
        .raw({2, 'x', 'm', 0}) // foreign application block
        .control(1, 4)
        .image(0, 0, 2, 2, {1, 1, 1, 1})
        .raw({0x3B});
    TTolvex player;
    player.LoadFromBytes(g.bytes());
    ASSERT_EQ(player.Frames.size(), 2u);
    ASSERT_EQ(player.Frames[1]->Extensions.size(), 2u);
    EXPECT_EQ(player.Frames[1]->Extensions[0].label, 0x2A);
    EXPECT_EQ(player.Frames[1]->Extensions[0].body, (std::vector<std::uint8_t>{3, 'a', 'b', 'c', 0}));
    const auto written = player.SaveToBytes();
    TTolvex again;
    again.LoadFromBytes(written);
    ASSERT_EQ(again.Frames.size(), 2u);
    EXPECT_EQ(again.Frames[1]->Extensions, player.Frames[1]->Extensions);
    EXPECT_EQ(again.Frames[1]->disposal(), image::gif::Disposal::Keep);
}

TEST(GifReader, ImageDataIsKeptExactlyAndTheReaderStopsAfterItsTerminator)
{
    // Code size 2; a sub-block with clear (4), pixel 1 and end (5); a stray sub-block after the end code;
    // then the terminator. A second frame follows and must be found.
    GifBytes g;
    g.screen(2, 2, fourColours).raw({0x2C}).u16(0).u16(0).u16(2).u16(2).raw({0});
    const std::vector<std::uint8_t> data = {2, 2, 0x4C, 0x01, 3, 0xAA, 0xBB, 0xCC, 0};
    g.append(data).image(0, 0, 2, 2, {2, 2, 2, 2}).raw({0x3B});
    TTolvex player;
    player.LoadFromBytes(g.bytes());
    ASSERT_EQ(player.Frames.size(), 2u);
    const auto kept = player.Frames[0]->ImageData.view();
    EXPECT_EQ(std::vector<std::uint8_t>(kept.begin(), kept.end()), data);
    EXPECT_EQ(player.FrameIndices(*player.Frames[1]), (std::vector<std::uint8_t>{2, 2, 2, 2}));
}

TEST(GifReader, PixelsTheDataDoesNotReach)
{
    // Code size 2, codes: clear, 3, then the data ends (terminator) with 3 pixels missing.
    struct Case {
        const char* name;
        int transparentIndex;
        std::vector<std::uint8_t> indices;
        std::vector<image::Argb> shown;
    };
    const std::vector<Case> cases = {
        {"opaque frame: colour 0", -1, {3, 0, 0, 0}, {0xFF0000FFu, 0xFF000000u, 0xFF000000u, 0xFF000000u}},
        {"transparent frame: transparent", 2, {3, 2, 2, 2}, {0xFF0000FFu, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GifBytes g;
        g.screen(2, 2, fourColours).control(0, 0, c.transparentIndex);
        g.raw({0x2C}).u16(0).u16(0).u16(2).u16(2).raw({0, 2, 1, 0x1C, 0, 0x3B}); // clear(4)=100 3=011
        TTolvex player;
        player.LoadFromBytes(g.bytes());
        ASSERT_EQ(player.Frames.size(), 1u);
        EXPECT_EQ(player.Warnings, (std::vector<std::string>{"Decoder too few bits"}));
        EXPECT_EQ(player.FrameIndices(*player.Frames[0]), c.indices);
        EXPECT_EQ(test::Pixels(player.FrameBitmap(*player.Frames[0])), c.shown);
    }
}

TEST(GifReader, InterlacedImagesMatchTheirTwins)
{
    for (int height : {1, 2, 3, 5, 9, 17}) {
        SCOPED_TRACE(height);
        std::vector<std::uint8_t> indices;
        for (int i = 0; i < 3 * height; ++i)
            indices.push_back(static_cast<std::uint8_t>((i * 7 + i / 3) % 4));
        GifBytes a, b;
        a.screen(3, height, fourColours).image(0, 0, 3, height, indices, true).raw({0x3B});
        b.screen(3, height, fourColours).image(0, 0, 3, height, indices, false).raw({0x3B});
        TTolvex interlaced, regular;
        interlaced.LoadFromBytes(a.bytes());
        regular.LoadFromBytes(b.bytes());
        EXPECT_TRUE(interlaced.Frames[0]->Interlaced);
        EXPECT_EQ(interlaced.FrameIndices(*interlaced.Frames[0]), indices);
        EXPECT_EQ(regular.FrameIndices(*regular.Frames[0]), indices);
    }
}

std::vector<std::uint8_t> threeFrames()
{
    GifBytes g;
    g.screen(2, 2, fourColours);
    loopBlock(g, "NETSCAPE2.0", {1, 2, 0});
    g.raw({0x21, 0xFE, 5}).text("hello").raw({0});
    g.control(0, 10).image(0, 0, 2, 2, {0, 1, 2, 3});
    g.control(2, 20, 0).image(1, 1, 1, 1, {2});
    g.control(3, 30).image(0, 0, 2, 1, {3, 3}, true);
    g.raw({0x3B});
    return g.bytes();
}

TEST(GifReader, EveryCutOfAFileLoadsWhatItCan)
{
    // Cut after each byte: never a crash; the frames complete before the cut survive.
    const auto whole = threeFrames();
    std::size_t previousFrames = 0;
    for (std::size_t n = 0; n <= whole.size(); ++n) {
        SCOPED_TRACE(n);
        TTolvex player;
        try {
            player.LoadFromBytes(std::span(whole).first(n));
        } catch (const core::TolvexException&) {
            EXPECT_LT(n, 13u + 12u) << "only a cut header or screen is fatal";
            continue;
        }
        EXPECT_GE(player.Frames.size() + 1, previousFrames) << "a longer file never loses a whole frame";
        previousFrames = player.Frames.size();
        for (auto& f : player.Frames)
            player.FrameBitmap(*f);
    }
    EXPECT_EQ(previousFrames, 3u);
}

TEST(GifReader, ProgressiveReadingGivesTheSameFrames)
{
    test::ScratchDir dir;
    const auto file = dir / "three.gif";
    core::WriteFileAtomically(file, threeFrames());
    TTolvex whole;
    whole.LoadFromFile(file);

    TTolvex progressive;
    progressive.OpenProgressive(file);
    EXPECT_EQ(progressive.FrameIndex, 0);
    EXPECT_EQ(progressive.Frames.size(), 1u);
    int calls = 0;
    while (!progressive.Loaded && calls++ < 10)
        progressive.ReadNextFrame();
    EXPECT_TRUE(progressive.Loaded);
    EXPECT_FALSE(progressive.ProgressiveOpen());
    EXPECT_EQ(progressive.LoopCount, 2);
    EXPECT_EQ(progressive.Comments, (std::vector<std::string>{"hello"}));
    ASSERT_EQ(progressive.Frames.size(), whole.Frames.size());
    for (std::size_t i = 0; i < whole.Frames.size(); ++i)
        EXPECT_EQ(progressive.FrameIndices(*progressive.Frames[i]), whole.FrameIndices(*whole.Frames[i]));

    // Stopping the preview ends the reading where it stands.
    TTolvex stopped;
    stopped.OpenProgressive(file);
    ASSERT_TRUE(stopped.ProgressiveOpen());
    TolvexPlayback(stopped).Stop();
    EXPECT_FALSE(stopped.ProgressiveOpen());
    EXPECT_EQ(stopped.Frames.size(), 1u);
    EXPECT_TRUE(stopped.Comments.empty());

    // A broken file ends the reading quietly.
    core::WriteFileAtomically(dir / "bad.gif", std::vector<std::uint8_t>{'n', 'o', 'p', 'e'});
    TTolvex bad;
    EXPECT_NO_THROW(bad.OpenProgressive(dir / "bad.gif"));
    EXPECT_FALSE(bad.ProgressiveOpen());
    EXPECT_EQ(bad.FrameIndex, -1);
    EXPECT_FALSE(bad.Loaded);
}

TEST(GifReader, LoadsStartFromNothing)
{
    TTolvex player;
    player.LoadFromBytes(threeFrames());
    ASSERT_EQ(player.Frames.size(), 3u);
    GifBytes second;
    second.screen(1, 1, {}).image(0, 0, 1, 1, {0}).raw({0x3B});
    player.LoadFromBytes(second.bytes());
    EXPECT_EQ(player.Frames.size(), 1u);
    EXPECT_EQ(player.LoopCount, 0);
    EXPECT_TRUE(player.Comments.empty());
    EXPECT_TRUE(player.GlobalPalette.empty());
    EXPECT_EQ(player.ScreenWidth, 1);
    EXPECT_EQ(player.BackgroundColor, 0xFF000000u);
}

TEST(GifReader, StreamPositionIsRestoredOnFailure)
{
    std::istringstream in("xxxxnot a gif at all");
    in.seekg(4);
    TTolvex player;
    EXPECT_THROW(player.LoadFromStream(in), core::TolvexException);
    EXPECT_EQ(in.tellg(), 4);
    const auto bytes = threeFrames();
    std::istringstream good("ab" + std::string(bytes.begin(), bytes.end()));
    good.seekg(2);
    player.LoadFromStream(good);
    EXPECT_EQ(player.Frames.size(), 3u);
}

} // namespace
} // namespace tvx::player
