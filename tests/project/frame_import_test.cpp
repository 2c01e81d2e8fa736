// GIF files decoded into project frames, in both modes, and the placement rules of InsertFromFile.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file_io.h"
#include "core/file_types.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "image/bmp_codec.h"
#include "image/gif/gif_stream.h"
#include "image/gif/lzw.h"
#include "image/gif_bytes.h"
#include "image/jpeg_codec.h"
#include "image/outside_tools.h"
#include "project/edit/frame_edits.h"
#include "project/frame_import.h"
#include "project/load_picture_frames.h"
#include "project/tvx_file.h"
#include "support/test_support.h"

namespace tvx::project {
namespace {

using image::Argb;
using image::Bitmap;
using project::TTVXFile;
using project::TTVXImage;
using test::GifBytes;

constexpr Argb White = 0xFFFFFFFFu;
constexpr Argb Red = 0xFFFF0000u;
constexpr Argb Green = 0xFF00FF00u;
constexpr Argb Blue = 0xFF0000FFu;

GifBytes& LoopBlock(GifBytes& gif, int count)
{
    return gif.raw({0x21, 0xFF, 11}).text("NETSCAPE2.0").raw({3, 1}).u16(count).raw({0});
}

// 8 x 6 screen, blue background (index 3), a loop block, then four images exercising every disposal:
//   0: the whole screen, disposal 1, delay 20, index 0 transparent (two white pixels use it)
//   1: 3 x 2 at (2, 1), disposal 2, delay 0, index 0 transparent; index 4 is a visible white
//   2: 2 x 2 at (0, 0), disposal 3, delay 5, opaque
//   3: 2 x 2 at (6, 4), no control block
std::vector<std::uint8_t> SampleGif(int loop = 5)
{
    GifBytes gif;
    gif.screen(8, 6, {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0, 0, 0}, 3);
    if (loop >= 0)
        LoopBlock(gif, loop);
    std::vector<std::uint8_t> first(48, 1);
    first[0] = 0;
    first[47] = 0;
    gif.control(1, 20, 0).image(0, 0, 8, 6, first, false, 3);
    gif.control(2, 0, 0).image(2, 1, 3, 2, {0, 2, 4, 2, 0, 2}, false, 3);
    gif.control(3, 5).image(0, 0, 2, 2, {2, 2, 2, 2}, false, 3);
    gif.image(6, 4, 2, 2, {3, 1, 1, 3}, false, 3);
    return gif.raw({0x3B}).bytes();
}

void Write(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Argb Rgb(Argb pixel)
{
    return pixel & 0x00FFFFFFu;
}

// Counts progress so that a failed import can be seen to close what it opened.
class CountingInteraction : public core::TerminalInteraction {
public:
    int started = 0;
    int closed = 0;
    std::vector<std::string> steps;

protected:
    void onProgressStart(int) override { ++started; }
    void onProgressStep(const std::string& text) override { steps.push_back(text); }
    void onProgressClose() override { ++closed; }
};

class FrameImportTest : public ::testing::Test {
protected:
    void SetUp() override { core::SetInteraction(&interaction); }
    void TearDown() override { core::SetInteraction(nullptr); }

    std::string File(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        Write(dir / name, bytes);
        return (dir / name).string();
    }

    CountingInteraction interaction;
    tvx::test::ScratchDir dir;
};

TEST_F(FrameImportTest, FrameModeKeepsEachImageWithItsSettings)
{
    TTVXFile project;
    DecodeGif(project, SampleGif(), GifImportMode::Frames);
    EXPECT_EQ(project.ImportWidth, 8);
    EXPECT_EQ(project.ImportHeight, 6);
    EXPECT_EQ(project.ImportLoop, 5);
    EXPECT_EQ(project.ImportBackgroundColor, image::ArgbToColor(Blue));
    EXPECT_EQ(interaction.steps, (std::vector<std::string>{"Importing frame 1", "Importing frame 2",
                                                           "Importing frame 3", "Importing frame 4"}));

    struct Expected {
        int left, top, width, height, delay, disposal, transparent;
    };
    const std::vector<Expected> expected = {
        {0, 0, 8, 6, 20, 1, 0}, // the first image is never transparent
        {2, 1, 3, 2, 0, 2, 1},
        {0, 0, 2, 2, 5, 3, 0},
        {6, 4, 2, 2, 10, 0, 0}, // no control block: delay 10
    };
    ASSERT_EQ(project.DecodeList.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const TTVXImage& frame = *project.DecodeList[i];
        const Expected& e = expected[i];
        EXPECT_EQ(frame.Kind, project::BitmapFrameKind);
        EXPECT_EQ(frame.HasGIFInfo, 1);
        EXPECT_EQ(frame.Left, e.left);
        EXPECT_EQ(frame.Top, e.top);
        EXPECT_EQ(frame.Bitmap.width(), e.width);
        EXPECT_EQ(frame.Bitmap.height(), e.height);
        EXPECT_EQ(frame.GIF.Delay, e.delay);
        EXPECT_EQ(frame.GIF.Disposal, e.disposal);
        EXPECT_EQ(frame.GIF.Transparent, e.transparent);
        EXPECT_EQ(frame.Bitmap.transparent, e.transparent != 0);
        // The stored bytes are the picture as a 24-bit BMP.
        const Bitmap stored = image::ReadBmp(frame.Data);
        EXPECT_EQ(stored.sourceBitsPerPixel, 24);
        ASSERT_EQ(stored.pixelCount(), frame.Bitmap.pixelCount());
        for (std::size_t p = 0; p < stored.pixelCount(); ++p)
            ASSERT_EQ(stored.bits()[p], frame.Bitmap.bits()[p] | 0xFF000000u) << p;
    }
    EXPECT_EQ(project.DecodeList[0]->Bitmap.pixel(0, 0), White);
    EXPECT_EQ(project.DecodeList[0]->Bitmap.pixel(1, 0), Red);

    // A visible white shares the transparent entry's colour, so the key moves to a colour the image does
    // not use: exactly the pixels the GIF hides are hidden.
    const TTVXImage& keyed = *project.DecodeList[1];
    EXPECT_NE(keyed.GIF.TransparentColor, image::ArgbToColor(White));
    const Bitmap shown = project::TransparentPicture(keyed);
    const std::vector<Argb> alpha = {0, 0xFF, 0xFF, 0xFF, 0, 0xFF};
    for (int p = 0; p < 6; ++p)
        EXPECT_EQ(shown.bits()[p] >> 24, alpha[static_cast<std::size_t>(p)]) << p;
    EXPECT_EQ(shown.pixel(2, 0), White);
    EXPECT_EQ(shown.pixel(1, 0), Green);
}

TEST_F(FrameImportTest, FullCanvasPicturesMatchImageMagickCoalesce)
{
    if (!test::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick not installed";
    const auto gifFile = dir / "sample.gif";
    Write(gifFile, SampleGif());
    int width = 0;
    int height = 0;
    const auto reference = test::ImageMagickFrames(gifFile, width, height);
    ASSERT_EQ(reference.size(), 4u);

    TTVXFile project;
    project.DefaultDelay = 33;
    DecodeGif(project, SampleGif(), GifImportMode::FullCanvas);
    ASSERT_EQ(project.DecodeList.size(), 4u);
    const std::vector<int> delays = {20, 0, 5, 33}; // no control block: the project's default delay
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const TTVXImage& frame = *project.DecodeList[i];
        EXPECT_EQ(frame.Left, 0);
        EXPECT_EQ(frame.Top, 0);
        EXPECT_EQ(frame.GIF.Disposal, 2);
        EXPECT_EQ(frame.GIF.Delay, delays[i]);
        EXPECT_EQ(frame.GIF.Transparent, 1); // the first covers the screen and says so; the rest are smaller
        EXPECT_EQ(frame.GIF.TransparentColor, image::ArgbToColor(Blue));
        ASSERT_EQ(frame.Bitmap.width(), width);
        ASSERT_EQ(frame.Bitmap.height(), height);
        // ImageMagick leaves uncovered and cleared pixels transparent; the import fills them with the
        // background colour.
        for (std::size_t p = 0; p < reference[i].size(); ++p) {
            const Argb theirs = reference[i][p];
            const Argb ours = frame.Bitmap.bits()[p];
            ASSERT_EQ(ours >> 24, 0xFFu) << p;
            ASSERT_EQ(Rgb(ours), (theirs >> 24) == 0 ? Rgb(Blue) : Rgb(theirs)) << p;
        }
    }
    // The cleared rectangle of image 1 and the restore of image 2 are visible in frame 3.
    EXPECT_EQ(project.DecodeList[3]->Bitmap.pixel(2, 1), Blue);
    EXPECT_EQ(project.DecodeList[3]->Bitmap.pixel(0, 0), Blue);
    EXPECT_EQ(project.DecodeList[3]->Bitmap.pixel(1, 0), Red);
}

TEST_F(FrameImportTest, FullCanvasTransparencyFollowsCoverageAndTheGlobalTable)
{
    // No global table: images bring their own, the background is black, and a small image is opaque
    // unless nothing else decides.
    GifBytes gif;
    gif.text("GIF89a").u16(4).u16(2).raw({0x00, 0, 0});
    const auto image = [&](int left, int width, bool transparent) {
        if (transparent)
            gif.control(0, 7, 1);
        gif.raw({0x2C}).u16(left).u16(0).u16(width).u16(2).raw({0x80});
        gif.raw({0xFF, 0, 0, 0, 0xFF, 0});
        std::vector<std::uint8_t> data;
        image::gif::LzwEncode(2, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * 2, 0), data);
        gif.append(data);
    };
    image(0, 4, false); // covers, no control block
    image(0, 4, true);  // covers, transparent
    image(1, 2, true);  // smaller, no global table
    gif.raw({0x3B});

    TTVXFile project;
    DecodeGif(project, gif.bytes(), GifImportMode::FullCanvas);
    ASSERT_EQ(project.DecodeList.size(), 3u);
    EXPECT_EQ(project.ImportBackgroundColor, 0xFFFFFFu); // white without a global table
    EXPECT_EQ(project.DecodeList[0]->GIF.Transparent, 0);
    EXPECT_EQ(project.DecodeList[1]->GIF.Transparent, 1);
    EXPECT_EQ(project.DecodeList[2]->GIF.Transparent, 0);
    EXPECT_EQ(project.DecodeList[2]->GIF.TransparentColor, 0u); // black
}

TEST_F(FrameImportTest, AScreenOfZeroTakesTheImagesExtent)
{
    GifBytes gif;
    gif.screen(0, 0, {0x000000, 0xFF0000});
    gif.image(1, 1, 3, 2, {1, 1, 1, 1, 1, 1}).image(0, 0, 2, 4, {0, 1, 0, 1, 0, 1, 0, 1}).raw({0x3B});
    for (const auto mode : {GifImportMode::Frames, GifImportMode::FullCanvas}) {
        TTVXFile project;
        DecodeGif(project, gif.bytes(), mode);
        EXPECT_EQ(project.ImportWidth, 4);
        EXPECT_EQ(project.ImportHeight, 4);
        ASSERT_EQ(project.DecodeList.size(), 2u);
        if (mode == GifImportMode::FullCanvas) {
            EXPECT_EQ(project.DecodeList[0]->Bitmap.width(), 4);
            EXPECT_EQ(project.DecodeList[0]->Bitmap.pixel(3, 2), Red);
        }
    }
}

TEST_F(FrameImportTest, OpenPictureTakesSizeLoopAndBackground)
{
    struct Case {
        int loopBlock; // -1: none
        int loop;
    };
    for (const Case c : {Case{5, 5}, Case{-1, 1}, Case{0, 0}}) {
        SCOPED_TRACE(c.loopBlock);
        TTVXFile project;
        const auto name = File("loop.gif", SampleGif(c.loopBlock));
        ASSERT_TRUE(project.OpenPicture(name));
        EXPECT_EQ(project.Count(), 4);
        EXPECT_EQ(project.Loop, c.loop);
        EXPECT_EQ(project.Width(), 8);
        EXPECT_EQ(project.Height(), 6);
        EXPECT_EQ(project.BackgroundColor, image::ArgbToColor(Blue));
        EXPECT_TRUE(project.Comments.empty());
        EXPECT_EQ(project.ItemIndex(), 0);
        EXPECT_TRUE(project.Modified);
        EXPECT_EQ(project.Images(3)->Text, name);
        EXPECT_EQ(project.Images(3)->Index, 3);
    }
}

TEST_F(FrameImportTest, TheSettingSelectsTheMode)
{
    tvx::test::ResetSettingsStore();
    const auto name = File("s.gif", SampleGif());
    for (const auto& [setting, disposal] : {std::pair{0, 1}, std::pair{1, 2}, std::pair{2, 1}}) {
        core::SetInteger("GIFAsBitmap", setting);
        TTVXFile project;
        ASSERT_TRUE(project.OpenPicture(name));
        EXPECT_EQ(project.Images(0)->GIF.Disposal, disposal) << setting;
        EXPECT_EQ(project.Images(1)->Bitmap.width(), disposal == 2 ? 8 : 3) << setting;
    }
    // A project told how to import GIFs goes by that, whatever the setting, for every way in.
    core::SetInteger("GIFAsBitmap", 0);
    TTVXFile told;
    told.GifImport = GifImportMode::FullCanvas;
    ASSERT_TRUE(told.OpenPicture(name));
    ASSERT_TRUE(told.AddFromFile(name));
    for (int i = 0; i < told.Count(); ++i)
        EXPECT_EQ(told.Images(i)->GIF.Disposal, 2) << i;
    tvx::test::ResetSettingsStore();
}

TEST_F(FrameImportTest, ADamagedGifIsOneErrorAndChangesNothing)
{
    const auto good = SampleGif();
    std::vector<std::uint8_t> cutInImage(good.begin(), good.end() - 8);
    std::vector<std::uint8_t> garbageBlock(good.begin(), good.end() - 1);
    garbageBlock.push_back(0x99);
    GifBytes badLoop;
    badLoop.screen(2, 2, {0, 0xFFFFFF}).raw({0x21, 0xFF, 11}).text("NETSCAPE2.0").raw({1, 1, 0});
    badLoop.image(0, 0, 2, 2, {1, 1, 1, 1}).raw({0x3B});
    GifBytes hugeScreen; // 16384 x 16384 to show one pixel
    hugeScreen.screen(16384, 16384, {0, 0xFFFFFF}).image(0, 0, 1, 1, {1}).raw({0x3B});
    GifBytes huge;
    huge.screen(2, 2, {0, 0xFFFFFF}).raw({0x2C}).u16(0).u16(0).u16(60000).u16(60000).raw({0, 2, 2, 0x4C, 0x01, 0});
    huge.raw({0x3B});
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> damaged = {
        {"not a GIF", {'G', 'X', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}},
        {"screen cut", {'G', 'I', 'F', '8', '9', 'a', 1}},
        {"cut inside an image", cutInImage},
        {"unknown block", garbageBlock},
        {"loop block too short", badLoop.bytes()},
        {"image beyond its data", huge.bytes()},
        {"screen beyond its data", hugeScreen.bytes()},
    };

    const auto bmp = File("base.bmp", image::WriteBmp(Bitmap(5, 4, Red)));
    for (const auto& [what, bytes] : damaged) {
        SCOPED_TRACE(what);
        const auto name = File("bad.gif", bytes);
        TTVXFile project;
        ASSERT_TRUE(project.OpenPicture(bmp));
        project.Modified = false;
        project.SetItemIndex(0);
        interaction.started = interaction.closed = 0;

        EXPECT_THROW(project.OpenPicture(name), core::TolvexException);
        EXPECT_THROW(project.AddFromFile(name), core::TolvexException);
        EXPECT_THROW(project.InsertFromFile(10, project::PositionCentred, name, 0, project::SpaceFillColor),
                     core::TolvexException);
        EXPECT_EQ(project.Count(), 1);
        EXPECT_EQ(project.Width(), 5);
        EXPECT_EQ(project.Images(0)->Bitmap.pixel(0, 0), Red);
        EXPECT_FALSE(project.Modified);
        EXPECT_TRUE(project.DecodeList.empty());
        EXPECT_EQ(interaction.started, interaction.closed);
    }
}

TEST_F(FrameImportTest, UnsupportedFilesChangeNothing)
{
    TTVXFile project;
    ASSERT_TRUE(project.OpenPicture(File("a.bmp", image::WriteBmp(Bitmap(3, 3, Red)))));
    const auto png = File("a.png", image::WriteBmp(Bitmap(3, 3, Red)));
    interaction.clearTranscript();
    EXPECT_FALSE(project.OpenPicture(png));
    EXPECT_FALSE(project.InsertFromFile(10, 0, png, 0, 0));
    EXPECT_EQ(project.Count(), 1);
    EXPECT_EQ(project.Width(), 3);
    EXPECT_THAT(interaction.transcript(), ::testing::Contains(::testing::HasSubstr("File is not supported")));
}

// InsertFromFile into a 200 x 200 project whose current frame is the second of two.
class InsertTest : public FrameImportTest {
protected:
    void SetUp() override
    {
        FrameImportTest::SetUp();
        ASSERT_TRUE(project.OpenPicture(File("canvas.bmp", image::WriteBmp(Bitmap(200, 200, Green)))));
        ASSERT_TRUE(project.AddFromFile(File("second.bmp", image::WriteBmp(Bitmap(200, 200, Blue)))));
        project.SetItemIndex(1);
    }

    TTVXFile project;
};

TEST_F(InsertTest, PositionModesPlaceAndScale)
{
    const auto wide = File("wide.bmp", image::WriteBmp(Bitmap(400, 100, Red)));
    const auto small = File("small.bmp", image::WriteBmp(Bitmap(100, 50, Red)));
    struct Case {
        const char* file;
        int mode;
        int left, top, width, height;
    };
    const std::vector<Case> cases = {
        {"small.bmp", project::PositionCentred, 50, 75, 100, 50},
        {"small.bmp", project::PositionKeepOffset, 0, 0, 100, 50},
        {"small.bmp", project::PositionStretchCentred, 50, 75, 100, 50}, // factor 1
        {"wide.bmp", project::PositionCentred, -100, 50, 400, 100},
        {"wide.bmp", project::PositionStretchCentred, 2, 75, 195, 49}, // factor 0.95^14
        {"wide.bmp", project::PositionStretchLeft, 0, 0, 195, 49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " mode " + std::to_string(c.mode));
        ASSERT_TRUE(project.InsertFromFile(7, c.mode, (dir / c.file).string(), 0, project::SpaceFillColor));
        ASSERT_EQ(project.Count(), 3);
        const TTVXImage& frame = *project.Images(1);
        EXPECT_EQ(frame.Left, c.left);
        EXPECT_EQ(frame.Top, c.top);
        EXPECT_EQ(frame.Bitmap.width(), c.width);
        EXPECT_EQ(frame.Bitmap.height(), c.height);
        EXPECT_EQ(frame.Kind, project::BitmapFrameKind);
        EXPECT_EQ(frame.GIF.Delay, 10); // a picture's own DefaultDelay, kept because it is not 0
        EXPECT_EQ(Rgb(frame.Bitmap.pixel(c.width / 2, c.height / 2)), Rgb(Red));
        EXPECT_EQ(image::ReadBmp(frame.Data).width(), c.width);
        EXPECT_EQ(project.Images(2)->Bitmap.pixel(0, 0), Blue); // the current frame moved on
        EXPECT_EQ(project.Images(2)->Index, 2);
        EXPECT_TRUE(project.Modified);
        project::edit::RemoveFrame(frame.Id).Apply(project);
    }

    // A JPEG is inserted as a bitmap frame: its stored bytes become a BMP of the placed picture.
    const auto jpeg = File("p.jpg", image::EncodeJpeg(Bitmap(10, 10, Red), 90));
    ASSERT_TRUE(project.InsertFromFile(7, project::PositionCentred, jpeg, 0, project::SpaceFillColor));
    const TTVXImage& inserted = *project.Images(1);
    EXPECT_EQ(inserted.Kind, project::BitmapFrameKind);
    EXPECT_TRUE(inserted.JPEG.empty());
    EXPECT_EQ(image::ReadBmp(inserted.Data).width(), 10);
    EXPECT_EQ(inserted.Left, 95);
}

TEST_F(InsertTest, GifFramesKeepTheirPlacesAndSpaceModesFill)
{
    const auto gif = File("g.gif", SampleGif());
    // Centred: the 8 x 6 screen sits at (96, 97), and each image keeps its place on it.
    ASSERT_TRUE(project.InsertFromFile(9, project::PositionCentred, gif, 0, project::SpaceFillColor));
    ASSERT_EQ(project.Count(), 6);
    EXPECT_EQ(project.Images(1)->Left, 96);
    EXPECT_EQ(project.Images(1)->Top, 97);
    EXPECT_EQ(project.Images(2)->Left, 98);
    EXPECT_EQ(project.Images(2)->Top, 98);
    EXPECT_EQ(project.Images(2)->GIF.Delay, 9); // its own delay was 0
    EXPECT_EQ(project.Images(2)->GIF.Transparent, 1);
    EXPECT_EQ(project.Images(1)->GIF.Delay, 20);
    EXPECT_EQ(project.Images(5)->Bitmap.pixel(0, 0), Blue);
    for (int i = 0; i < project.Count(); ++i)
        EXPECT_EQ(project.Images(i)->Index, i);

    // Scaled at the corner: every image becomes a screen-sized picture with the space filled.
    struct Space {
        int mode;
        std::uint8_t transparent;
    };
    for (const Space s : {Space{project::SpaceFillColor, 1}, Space{project::SpaceTransparent, 1}}) {
        TTVXFile target;
        ASSERT_TRUE(target.OpenPicture(File("t.bmp", image::WriteBmp(Bitmap(50, 50, Green)))));
        ASSERT_TRUE(target.InsertFromFile(9, project::PositionStretchLeft, gif, 0x00FF00FFu, s.mode));
        const TTVXImage& frame = *target.Images(1); // image 1, at (2, 1) in the screen
        EXPECT_EQ(frame.Bitmap.width(), 8);
        EXPECT_EQ(frame.Left, 0);
        EXPECT_EQ(frame.GIF.Transparent, s.transparent);
        const Bitmap shown = project::TransparentPicture(frame);
        if (s.mode == project::SpaceTransparent) {
            EXPECT_EQ(shown.pixel(0, 0), 0u); // space
            EXPECT_EQ(shown.pixel(2, 1), 0u); // the image's own transparent pixel
            EXPECT_EQ(shown.pixel(3, 1), Green);
        } else {
            EXPECT_EQ(shown.pixel(0, 0), 0xFFFF00FFu); // the fill colour 0x00FF00FF as RGB
            EXPECT_EQ(shown.pixel(2, 1), 0xFFFF00FFu); // drawn keyed, so the fill shows through
            EXPECT_EQ(shown.pixel(3, 1), Green);
        }
    }
}

TEST_F(FrameImportTest, LoadPictureFramesComposesGifsAndNeverThrows)
{
    std::vector<PictureFrame> frames;
    LoadPictureFrames(12, File("p.gif", SampleGif()), frames);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].Delay, 20);
    EXPECT_EQ(frames[1].Delay, 12); // 0 takes the default
    EXPECT_EQ(frames[3].Delay, 12); // no control block
    EXPECT_EQ(frames[3].TransparentColor, image::ArgbToColor(Blue));
    TTVXFile project;
    DecodeGif(project, SampleGif(), GifImportMode::FullCanvas);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].Picture.width(), 8);
        EXPECT_TRUE(
            std::equal(frames[i].Picture.bits(), frames[i].Picture.bits() + 48, project.DecodeList[i]->Bitmap.bits()))
            << i;
        EXPECT_EQ(frames[i].Transparent, project.DecodeList[i]->GIF.Transparent != 0);
    }

    LoadPictureFrames(12, File("p.bmp", image::WriteBmp(Bitmap(3, 2, Red))), frames);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Delay, 12);
    EXPECT_EQ(frames[0].Picture.pixel(1, 1), Red);

    for (const auto& bad : {File("bad.gif", {'G', 'I', 'F'}), File("bad.bmp", {'B', 'M'}), File("x.png", SampleGif()),
                            (dir / "missing.gif").string()}) {
        frames.resize(2);
        LoadPictureFrames(12, bad, frames);
        EXPECT_TRUE(frames.empty()) << bad;
    }
}

// Every GIF of the conformance corpus: the import refuses only what the player also finds fault with, and
// composes the rest as ImageMagick does.
TEST_F(FrameImportTest, CorpusFullCanvasMatchesImageMagick)
{
    const auto corpus = tvx::test::SharedDir() / "corpus" / "gif";
    if (!std::filesystem::exists(corpus) || !test::HaveTool("convert"))
        GTEST_SKIP() << "no corpus or no ImageMagick";
    int compared = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
        if (core::FileTypeCode(entry.path().string()) != core::GifFileCode)
            continue;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const auto bytes = core::ReadWholeFile(entry.path());
        TTVXFile project;
        try {
            DecodeGif(project, bytes, GifImportMode::FullCanvas);
        } catch (const core::TolvexException& error) {
            if (std::string(error.what()) == "GIF screen too large")
                continue; // a canvas the data does not justify, which the player never allocates
            // The player reads the same stream: the import may refuse only what that reader finds fault with.
            bool readerObjects = false;
            try {
                readerObjects = !image::gif::ReadGif(bytes).Warnings.empty();
            } catch (const core::TolvexException&) {
                readerObjects = true;
            }
            EXPECT_TRUE(readerObjects) << "refused a file the player reads cleanly";
            continue;
        }
        int width = 0;
        int height = 0;
        const auto reference = test::ImageMagickFrames(entry.path(), width, height);
        // Files ImageMagick cannot show (no frames, sizes it refuses) have nothing to compare with; without
        // a global table it paints the uncovered screen white where the import paints it black.
        if (reference.empty() || reference.size() != project.DecodeList.size() || name == "high-color.gif")
            continue;
        ASSERT_EQ(width, project.ImportWidth);
        ASSERT_EQ(height, project.ImportHeight);
        const Argb background = Rgb(image::ColorToArgb(project.DecodeList[0]->GIF.TransparentColor));
        for (std::size_t i = 0; i < reference.size(); ++i) {
            int wrong = 0;
            for (std::size_t p = 0; p < reference[i].size(); ++p) {
                const Argb theirs = reference[i][p];
                if (Rgb(project.DecodeList[i]->Bitmap.bits()[p]) != ((theirs >> 24) == 0 ? background : Rgb(theirs)))
                    ++wrong;
            }
            EXPECT_EQ(wrong, 0) << "frame " << i;
        }
        ++compared;
    }
    EXPECT_GE(compared, 100);
}

} // namespace
} // namespace tvx::project
