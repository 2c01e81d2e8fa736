#include "player/load_into_player.h"

#include "core/file_types.h"
#include "core/interaction.h"
#include "image/bmp_codec.h"
#include "project/extension_data.h"
#include "sound_cues_fake.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace tvx::player {
namespace {

using test::CallLog;
using test::FakeMediaSource;

// Every pixel tells where it came from: x in the low byte, y in the next, opaque.
image::Bitmap Numbered(int width, int height)
{
    image::Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.setPixel(x, y, 0xFF000000u | static_cast<image::Argb>(y << 8) | static_cast<image::Argb>(x));
    return bitmap;
}

project::TTVXImage& AddFrame(project::TTVXFile& project, int left, int top, image::Bitmap bitmap)
{
    auto image = project::TTVXFile::NewImage();
    image->Left = left;
    image->Top = top;
    image->Bitmap = std::move(bitmap);
    return project.AppendImage(std::move(image));
}

void AddReference(project::TTVXImage& frame, const std::string& fileName, std::uint8_t mode)
{
    auto sound = std::make_unique<project::TTVXMedia>();
    sound->FileName = fileName;
    sound->PlayMode = project::PlayModeFromByte(mode);
    frame.Sounds.push_back(std::move(sound));
}

struct Loaded {
    Loaded() { player.MediaSource = source; }
    std::shared_ptr<FakeMediaSource> source = std::make_shared<FakeMediaSource>();
    TTolvex player;
};

TEST(LoadIntoPlayer, FramesAreCroppedToTheCanvas)
{
    struct Case {
        const char* name;
        int left, top, width, height;
        int wantLeft, wantTop, wantWidth, wantHeight;
        int fromX, fromY; // source pixel that lands at (0, 0)
    };
    const Case cases[] = {
        {"inside", 2, 1, 4, 4, 2, 1, 4, 4, 0, 0},
        {"exactly the canvas", 0, 0, 10, 8, 0, 0, 10, 8, 0, 0},
        {"left cut", -3, 2, 5, 3, 0, 2, 2, 3, 3, 0},
        {"top cut, right and bottom overhang", 7, -2, 6, 6, 7, 0, 3, 4, 0, 2},
        {"larger on every side", -1, -1, 12, 10, 0, 0, 10, 8, 1, 1},
        {"wholly outside", 12, 0, 3, 3, 12, 0, 0, 0, 0, 0},
        {"wholly above", 0, -5, 3, 3, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project::TTVXFile project;
        project.SetWidth(10);
        project.SetHeight(8);
        AddFrame(project, c.left, c.top, Numbered(c.width, c.height));
        Loaded loaded;
        LoadIntoPlayer(project, loaded.player);
        ASSERT_EQ(loaded.player.Frames.size(), 1u);
        const TTolvexFrame& frame = *loaded.player.Frames[0];
        EXPECT_EQ(frame.PixelCount, 1u);
        EXPECT_EQ(frame.Left, c.wantLeft);
        EXPECT_EQ(frame.Top, c.wantTop);
        EXPECT_EQ(frame.width(), c.wantWidth);
        EXPECT_EQ(frame.height(), c.wantHeight);
        ASSERT_TRUE(frame.Bitmap.has_value());
        EXPECT_EQ(frame.Bitmap->width(), c.wantWidth);
        EXPECT_EQ(frame.Bitmap->height(), c.wantHeight);
        EXPECT_EQ(frame.Bitmap->drawMode, image::DrawMode::Blend);
        if (c.wantWidth > 0 && c.wantHeight > 0) {
            EXPECT_EQ(frame.Bitmap->pixel(0, 0), Numbered(c.width, c.height).pixel(c.fromX, c.fromY));
            const int lastX = c.wantWidth - 1, lastY = c.wantHeight - 1;
            EXPECT_EQ(frame.Bitmap->pixel(lastX, lastY),
                      Numbered(c.width, c.height).pixel(c.fromX + lastX, c.fromY + lastY));
        }
    }
}

TEST(LoadIntoPlayer, TransparencyControlBlockAndEffects)
{
    project::TTVXFile project;
    project.SetWidth(4);
    project.SetHeight(4);
    image::Bitmap picture(2, 1);
    picture.setPixel(0, 0, 0xFFFF0000u); // red, the key colour
    picture.setPixel(1, 0, 0x00123456u); // alpha 0 in the picture still shows
    project::TTVXImage& keyed = AddFrame(project, 0, 0, picture);
    keyed.GIF.Transparent = 1;
    keyed.GIF.TransparentColor = 0x0000FF; // TColor: red
    keyed.HasGIFInfo = 1;
    keyed.GIF.Disposal = 2;
    keyed.GIF.Delay = 7;
    auto effect = std::make_unique<project::TEffectConfig>();
    effect->EffectId = 9;
    effect->Parameters = {1, 4, 0, 0, 0, 5, 1, 0, 0, 0};
    keyed.Effects.push_back(std::move(effect));
    project::TTVXImage& plain = AddFrame(project, 0, 0, picture);
    plain.HasGIFInfo = 0;
    plain.GIF.Transparent = 0;
    plain.GIF.TransparentColor = 0x0000FF;

    Loaded loaded;
    LoadIntoPlayer(project, loaded.player);
    ASSERT_EQ(loaded.player.Frames.size(), 2u);
    const TTolvexFrame& first = *loaded.player.Frames[0];
    EXPECT_EQ(first.Bitmap->pixel(0, 0), 0u);
    EXPECT_EQ(first.Bitmap->pixel(1, 0), 0xFF123456u);
    EXPECT_TRUE(first.HasControl);
    EXPECT_EQ(first.Control.packed, 2 << 2);
    EXPECT_EQ(first.Control.delay, 7);
    ASSERT_EQ(first.Effects.size(), 1u);
    EXPECT_EQ(first.Effects[0].EffectId, 9);
    EXPECT_EQ(first.Effects[0].Parameters, (std::vector<std::uint8_t>{1, 4, 0, 0, 0, 5, 1, 0, 0, 0}));

    const TTolvexFrame& second = *loaded.player.Frames[1];
    EXPECT_EQ(second.Bitmap->pixel(0, 0), 0xFFFF0000u);
    EXPECT_FALSE(second.HasControl);
    EXPECT_TRUE(second.Effects.empty());
}

TEST(LoadIntoPlayer, PlayerSettingsAndBackground)
{
    project::TTVXFile project;
    project.SetWidth(30);
    project.SetHeight(20);
    project.Loop = 3;
    project.FullScreen = true;
    project.CloseOnEnd = true;
    project.BackgroundColor = 0x00112233;
    project.BackgroundStyle = project::BackgroundStyle::Picture;
    project.BackgroundDisplay = project::BackgroundDisplay::Centre;
    project.BackgroundKind = 51;
    project.BackgroundData = image::WriteBmp(Numbered(3, 2));
    AddFrame(project, 0, 0, Numbered(2, 2));

    Loaded loaded;
    LoadIntoPlayer(project, loaded.player);
    const TTolvex& player = loaded.player;
    EXPECT_EQ(player.ScreenWidth, 30);
    EXPECT_EQ(player.ScreenHeight, 20);
    EXPECT_EQ(player.LoopCount, 3);
    EXPECT_TRUE(player.FullScreen);
    EXPECT_TRUE(player.CloseOnEnd);
    EXPECT_EQ(player.BackgroundColor, 0xFF332211u);
    EXPECT_EQ(player.BackgroundDisplay, 3);
    ASSERT_TRUE(player.BackgroundImage.has_value());
    EXPECT_EQ(player.BackgroundImage->width(), 3);
    EXPECT_EQ(player.BackgroundImage->pixel(2, 1) & 0x00FFFFFFu, 0x000102u);
    EXPECT_TRUE(player.Loaded);

    // A background that does not decode leaves the colour; a colour style ignores the picture.
    project.BackgroundData = {'B', 'M', 1, 2};
    LoadIntoPlayer(project, loaded.player);
    EXPECT_FALSE(loaded.player.BackgroundImage.has_value());
    project.BackgroundData = image::WriteBmp(Numbered(3, 2));
    project.BackgroundStyle = project::BackgroundStyle::Color;
    LoadIntoPlayer(project, loaded.player);
    EXPECT_FALSE(loaded.player.BackgroundImage.has_value());
}

class LoadIntoPlayerSounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_wav = (m_dir / "a.wav").string();
        m_mid = (m_dir / "b.mid").string();
        std::ofstream(m_wav) << "x";
        std::ofstream(m_mid) << "x";
        m_project.SetWidth(4);
        m_project.SetHeight(4);
        for (int i = 0; i < 4; ++i)
            AddFrame(m_project, 0, 0, Numbered(2, 2));
    }
    void Rebuild() { m_project.RebuildMediaPool(); }

    tvx::test::ScratchDir m_dir;
    std::string m_wav, m_mid;
    project::TTVXFile m_project;
};

TEST_F(LoadIntoPlayerSounds, OneSoundPerExistingFileWithACuePerReference)
{
    AddReference(*m_project.Images(0), m_wav, 1);
    AddReference(*m_project.Images(1), (m_dir / "gone.mid").string(), 2);
    AddReference(*m_project.Images(2), m_mid, 2);
    AddReference(*m_project.Images(3), m_wav, 3);
    Rebuild();

    Loaded loaded;
    LoadIntoPlayer(m_project, loaded.player);
    auto& media = loaded.player.Media;
    ASSERT_EQ(media.size(), 2u);
    EXPECT_EQ(media[0]->FileName, m_wav);
    EXPECT_FALSE(media[0]->DeleteFile);
    EXPECT_EQ(media[0]->Kind, MediaKindWave);
    ASSERT_EQ(media[0]->CueCount, 2);
    EXPECT_EQ(media[0]->CueFrames[0], 1);
    EXPECT_EQ(project::PlayModeByte(media[0]->CueModes[0]), 1);
    EXPECT_EQ(media[0]->CueFrames[1], 4);
    EXPECT_EQ(project::PlayModeByte(media[0]->CueModes[1]), 3);
    EXPECT_EQ(media[1]->Kind, MediaKindMidi);
    ASSERT_EQ(media[1]->CueCount, 1);
    EXPECT_EQ(media[1]->CueFrames[0], 3);
    EXPECT_EQ(*loaded.source->log, (CallLog{"0:open", "1:open"}));
    // Loading again leaves nothing of the first load behind.
    LoadIntoPlayer(m_project, loaded.player);
    EXPECT_EQ(loaded.player.Media.size(), 2u);
    EXPECT_EQ(loaded.player.Frames.size(), 4u);
}

TEST_F(LoadIntoPlayerSounds, SoundsWithoutOutputOrThatFailToOpenStaySilent)
{
    AddReference(*m_project.Images(1), m_mid, 1);
    Rebuild();
    {
        Loaded loaded;
        loaded.source->available = false;
        LoadIntoPlayer(m_project, loaded.player);
        ASSERT_EQ(loaded.player.Media.size(), 1u);
        EXPECT_EQ(loaded.player.Media[0]->Player, nullptr);
        EXPECT_EQ(loaded.player.Media[0]->Kind, MediaKindMidi);
        EXPECT_EQ(loaded.player.Media[0]->CueCount, 1);
        EXPECT_TRUE(loaded.source->log->empty());
    }
    {
        Loaded loaded;
        loaded.source->failing = {"open"};
        LoadIntoPlayer(m_project, loaded.player);
        ASSERT_EQ(loaded.player.Media.size(), 1u);
        EXPECT_EQ(loaded.player.Media[0]->Player, nullptr);
        EXPECT_EQ(loaded.player.Warnings, std::vector<std::string>{"fake open failed"});
    }
}

TEST_F(LoadIntoPlayerSounds, ASoundKeepsItsFirst32Cues)
{
    for (int i = 4; i < 40; ++i)
        AddFrame(m_project, 0, 0, Numbered(2, 2));
    for (int i = 0; i < 40; ++i)
        AddReference(*m_project.Images(i), m_wav, 2);
    Rebuild();
    Loaded loaded;
    LoadIntoPlayer(m_project, loaded.player);
    ASSERT_EQ(loaded.player.Media.size(), 1u);
    const TTolvexMedia& media = *loaded.player.Media[0];
    EXPECT_EQ(media.CueCount, 32);
    EXPECT_EQ(media.CueFrames[31], 32);
}

// A background GIF is a picture: its own musical extension, even a damaged one, neither adds sounds nor
// tells the person that it cannot be read.
TEST_F(LoadIntoPlayerSounds, ABackgroundGifIsOnlyItsFirstPicture)
{
    project::TTVXFile inner;
    inner.SetWidth(3);
    inner.SetHeight(2);
    AddReference(AddFrame(inner, 0, 0, Numbered(3, 2)), m_wav, 1);
    inner.RebuildMediaPool();
    TTolvex gif;
    gif.ScreenWidth = 3;
    gif.ScreenHeight = 2;
    gif.AddFrame(0, 0, Numbered(3, 2), image::gif::Disposal::Unspecified, 10);
    inner.BuildExtensionData(gif.ExtensionData);
    ASSERT_GT(gif.ExtensionData.size(), 2 + project::ExtensionHeaderSize);
    // The header stays valid and says an archive follows; the archive is garbage.
    gif.ExtensionData.resize(2 + project::ExtensionHeaderSize);
    gif.ExtensionData.insert(gif.ExtensionData.end(), 40, 0xA5);

    m_project.BackgroundStyle = project::BackgroundStyle::Picture;
    m_project.BackgroundKind = core::GifFileCode;
    m_project.BackgroundData = gif.SaveToBytes();
    auto& terminal = core::DefaultTerminalInteraction();
    terminal.setQuiet(true);
    terminal.clearTranscript();
    Loaded loaded;
    LoadIntoPlayer(m_project, loaded.player);
    ASSERT_TRUE(loaded.player.BackgroundImage.has_value());
    EXPECT_EQ(loaded.player.BackgroundImage->width(), 3);
    EXPECT_EQ(loaded.player.BackgroundImage->pixel(2, 1) & 0x00FFFFFFu, 0x000102u);
    EXPECT_TRUE(loaded.player.Media.empty());
    EXPECT_TRUE(terminal.transcript().empty()) << terminal.transcript().front();
    EXPECT_TRUE(loaded.player.Warnings.empty());
}

} // namespace
} // namespace tvx::player
