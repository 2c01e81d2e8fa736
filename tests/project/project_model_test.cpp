#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostream>

#include <filesystem>
#include <fstream>

#include "core/errors.h"
#include "core/temporary_file.h"
#include "project/effect_table.h"
#include "project/tvx_file.h"
#include "support/test_support.h"

namespace tvx::project {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::unique_ptr<TTVXImage> Frame(int width = 4, int height = 3)
{
    auto frame = TTVXFile::NewImage();
    frame->Bitmap.setSize(width, height, 0xFF102030u);
    return frame;
}

void AddFrames(TTVXFile& project, int count)
{
    for (int i = 0; i < count; ++i)
        project.AppendImage(Frame());
    project.SetItemIndex(0);
}

std::string WriteFile(const std::filesystem::path& path, const std::string& content = "data")
{
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
}

TEST(ProjectModel, ClearRestoresTheDefaults)
{
    TTVXFile project;
    AddFrames(project, 2);
    project.Author = "me";
    project.URL = "http://example.org";
    project.SetWidth(40);
    project.Loop = 3;
    project.ShowMenu = false;
    project.BackgroundStyle = BackgroundStyle::Picture;
    project.BackgroundDisplay = BackgroundDisplay::Centre;
    project.DefaultDelay = 55;
    project.MediaFlags = 0x1F;
    project.SWFLoadingPosition = 4;
    project.Comments = {"a", "b"};
    project.FileName = "/x/keep.tvx";
    project.FlashSound = "keep.wav";
    project.Clear();

    EXPECT_EQ(project.Count(), 0);
    EXPECT_EQ(project.ItemIndex(), -1);
    EXPECT_EQ(project.Author, "");
    EXPECT_EQ(project.URL, "http://");
    EXPECT_EQ(project.Width(), 0);
    EXPECT_EQ(project.Loop, 0);
    EXPECT_TRUE(project.ShowMenu && project.ShowBorder && project.FitToScreen);
    EXPECT_EQ(project.BackgroundStyle, BackgroundStyle::Color);
    EXPECT_EQ(project.BackgroundDisplay, BackgroundDisplay::Stretch);
    EXPECT_EQ(project.DefaultDelay, 10);
    EXPECT_EQ(project.MediaFlags, 0);
    EXPECT_EQ(project.SWFLoadingPosition, 3);
    EXPECT_THAT(project.Comments, ElementsAre("Add any string here"));
    // Not reset: they belong to the file and the build settings, not the content.
    EXPECT_EQ(project.FileName, "/x/keep.tvx");
    EXPECT_EQ(project.FlashSound, "keep.wav");
}

TEST(ProjectModel, NewFrameDefaultsAndOutOfRangeAccess)
{
    const auto frame = TTVXFile::NewImage();
    EXPECT_EQ(frame->GIF.Delay, 10);
    EXPECT_EQ(frame->GIF.Reserved1, -1);
    EXPECT_EQ(frame->GIF.Reserved2, -1);
    EXPECT_EQ(frame->HasGIFInfo, 0);
    EXPECT_EQ(frame->Dirty, 1);

    TTVXFile project;
    EXPECT_EQ(project.Images(0), nullptr);
    EXPECT_EQ(project.CurrentImage(), nullptr);
    AddFrames(project, 2);
    EXPECT_EQ(project.Images(-1), nullptr);
    EXPECT_EQ(project.Images(2), nullptr);
    EXPECT_NE(project.Images(1), nullptr);
}

// Attaching, detaching and case-insensitive sharing of pool entries.
TEST(ProjectModel, SoundPoolCountsReferences)
{
    test::ScratchDir dir;
    TTVXFile project;
    AddFrames(project, 3);
    const std::string song = (dir / "Song.wav").string();
    for (int i = 0; i < 3; ++i) {
        project.Select(i);
        project.AddSound(i == 1 ? (dir / "SONG.WAV").string() : song, PlayMode::Once);
    }
    ASSERT_EQ(project.MediaPool().size(), 1u);
    EXPECT_EQ(project.MediaPool()[0]->FileName, song);
    EXPECT_EQ(project.MediaPool()[0]->UseCount, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(project.Images(i)->Sounds[0]->MediaIndex, 0);
    EXPECT_TRUE(project.Modified);
    EXPECT_TRUE(project.HasMedia());

    project.Select(0);
    project.RemoveSound(0);
    ASSERT_EQ(project.MediaPool().size(), 1u);
    EXPECT_EQ(project.MediaPool()[0]->UseCount, 2);
    project.Select(1);
    project.RemoveSound(0);
    project.Select(2);
    project.RemoveSound(5); // out of range: nothing
    EXPECT_EQ(project.MediaPool()[0]->UseCount, 1);
    project.RemoveSound(0);
    EXPECT_TRUE(project.MediaPool().empty());
    EXPECT_FALSE(project.HasMedia());
}

TEST(ProjectModel, RemovingAPoolEntryShiftsTheLaterOnesDown)
{
    TTVXFile project;
    AddFrames(project, 3);
    const char* names[] = {"/m/a.wav", "/m/b.mid", "/m/c.mp3"};
    for (int i = 0; i < 3; ++i) {
        project.Select(i);
        project.AddSound(names[i], PlayMode::Once);
    }
    project.Select(2);
    project.AddSound(names[1], PlayMode::Continuous);
    project.Select(0);
    project.RemoveSound(0);
    ASSERT_EQ(project.MediaPool().size(), 2u);
    EXPECT_EQ(project.MediaPool()[0]->FileName, "/m/b.mid");
    EXPECT_EQ(project.MediaPool()[0]->UseCount, 2);
    EXPECT_EQ(project.Images(1)->Sounds[0]->MediaIndex, 0);
    EXPECT_EQ(project.Images(2)->Sounds[0]->MediaIndex, 1);
    EXPECT_EQ(project.Images(2)->Sounds[1]->MediaIndex, 0);
    EXPECT_EQ(project.MediaFlags, MediaMidi | MediaMp3);
}

TEST(ProjectModel, OperationsOnNoCurrentFrameDoNothing)
{
    TTVXFile project;
    int imageChanged = 0;
    project.OnImageChanged = [&](int) { ++imageChanged; };
    project.AddSound("a.wav", PlayMode::Once);
    project.AddEffect(0);
    project.RemoveSound(0);
    project.RemoveEffect(0);
    EXPECT_TRUE(project.MediaPool().empty());
    EXPECT_EQ(project.MediaFlags, 0);
    EXPECT_EQ(imageChanged, 0);
}

struct FlagCase {
    const char* name;
    std::vector<std::string> sounds; // one per frame
    bool effect;
    int removeFrame; // sound of this frame removed afterwards, -1 none
    std::uint8_t expected;
};

// Test listings show the case's name rather than its bytes.
void PrintTo(const FlagCase& c, std::ostream* out)
{
    *out << c.name;
}

class MediaFlagsTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(MediaFlagsTest, FollowTheSoundsStillAttached)
{
    const auto& c = GetParam();
    TTVXFile project;
    AddFrames(project, static_cast<int>(c.sounds.size()) + 1);
    for (std::size_t i = 0; i < c.sounds.size(); ++i) {
        project.Select(static_cast<int>(i));
        project.AddSound(c.sounds[i], PlayMode::Once);
    }
    if (c.effect) {
        project.Select(static_cast<int>(c.sounds.size()));
        project.AddEffect(8);
        project.RemoveEffect(0);
    }
    if (c.removeFrame >= 0) {
        project.Select(c.removeFrame);
        project.RemoveSound(0);
    }
    project.RebuildMediaPool();
    EXPECT_EQ(project.MediaFlags, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MediaFlagsTest,
    ::testing::Values(FlagCase{"midi", {"a.mid"}, false, -1, 0x01}, FlagCase{"wav", {"a.WAV"}, false, -1, 0x02},
                      FlagCase{"modules", {"a.mod", "b.itz", "c.s3m", "d.xm", "e.mpp"}, false, -1, 0x08},
                      FlagCase{"unknown", {"a.ogg", "b.it"}, false, -1, 0x00},
                      FlagCase{"mixed", {"a.mp3", "b.mid", "c.wav"}, false, -1, 0x07},
                      FlagCase{"lastMp3Removed", {"a.mp3", "b.wav"}, false, 0, 0x02},
                      FlagCase{"lastMp3RemovedWithEffects", {"a.mp3", "b.wav"}, true, 0, 0x12},
                      FlagCase{"effectsRemovedKeepTheirBit", {}, true, -1, 0x10}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ProjectModel, RebuildPutsUnknownReferencesIntoThePoolAndDropsUnusedEntries)
{
    test::ScratchDir dir;
    TTVXFile project;
    AddFrames(project, 2);
    // An unused temporary entry goes, with its file.
    const std::string stale = WriteFile(core::TemporaryFolderSetting() + "stale-pool-entry.wav");
    auto entry = std::make_unique<TTVXMediaStream>();
    entry->FileName = stale;
    entry->IsTemporary = 1;
    project.MediaPool().push_back(std::move(entry));
    auto sound = std::make_unique<TTVXMedia>();
    sound->FileName = "/music/b.mid";
    project.Images(1)->Sounds.push_back(std::move(sound));

    project.RebuildMediaPool();
    ASSERT_EQ(project.MediaPool().size(), 1u);
    EXPECT_EQ(project.MediaPool()[0]->FileName, "/music/b.mid");
    EXPECT_EQ(project.MediaPool()[0]->UseCount, 1);
    EXPECT_EQ(project.Images(1)->Sounds[0]->MediaIndex, 0);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_EQ(project.MediaFlags, MediaMidi);
}

TEST(ProjectModel, EffectsAreBuiltFromTheirDefinitionRow)
{
    struct Case {
        std::uint16_t id;
        const char* name;
        std::vector<std::uint8_t> stream;
        std::array<std::int32_t, 5> values;
    };
    const std::vector<Case> cases = {
        {0, "Fade In", {1, 32, 0, 0, 0}, {32, 0, 0, 0, 0}},
        {3, "Pause Animation", {1, 10, 0, 0, 0}, {10, 0, 0, 0, 0}},
        {4, "Appear", {1, 32, 0, 0, 0, 1, 5, 0, 0, 0, 4, 1, 5, 0, 0, 0, 0}, {32, 5, 1, 0, 0}},
        {7, "Zoom Out", {1, 10, 0, 0, 0, 4, 1, 5, 0, 0, 0, 0}, {10, 1, 0, 0, 0}},
        {8, "Clear Screen", {}, {0, 0, 0, 0, 0}},
        {10, "Split Vertical", {1, 32, 0, 0, 0, 4, 1}, {32, 1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTVXFile project;
        AddFrames(project, 2);
        project.Select(1);
        project.AddEffect(c.id);
        const auto& effects = project.Images(1)->Effects;
        ASSERT_EQ(effects.size(), 1u);
        EXPECT_EQ(effects[0]->Name, c.name);
        EXPECT_EQ(effects[0]->Kind, 16);
        EXPECT_EQ(effects[0]->EffectId, c.id);
        EXPECT_EQ(effects[0]->FrameIndex, 1);
        EXPECT_THAT(effects[0]->Parameters, ElementsAreArray(c.stream));
        EXPECT_EQ(effects[0]->Values, c.values);
        EXPECT_EQ(project.MediaFlags, MediaEffects);
    }
}

TEST(ProjectModel, UnknownEffectIdAddsNothingButReportsTheChange)
{
    for (const std::uint16_t id : {std::uint16_t(1), std::uint16_t(11), std::uint16_t(0xFFFF)}) {
        TTVXFile project;
        AddFrames(project, 1);
        std::vector<std::string> events;
        project.OnImageChanged = [&](int index) { events.push_back("changed " + std::to_string(index)); };
        project.OnSelect = [&](TTVXFile&, int index) { events.push_back("select " + std::to_string(index)); };
        project.AddEffect(id);
        EXPECT_TRUE(project.Images(0)->Effects.empty());
        EXPECT_EQ(project.MediaFlags, 0);
        EXPECT_THAT(events, ElementsAre("changed 0", "select 0"));
    }
}

TEST(ProjectModel, CloneCopiesPictureAndSettingsButNoSoundsOrEffects)
{
    TTVXFile project;
    AddFrames(project, 1);
    TTVXImage& frame = *project.Images(0);
    frame.Bitmap.setPixel(1, 1, 0xFFABCDEFu);
    frame.Data = {1, 2, 3};
    frame.Text = "a.bmp";
    frame.Left = -5;
    frame.Top = 7;
    frame.HasGIFInfo = 1;
    frame.GIF.Transparent = 1;
    frame.GIF.ReservedAfterTransparent = 9;
    frame.GIF.Disposal = 2;
    frame.GIF.Delay = 33;
    frame.GIF.TransparentColor = 0x123456;
    frame.GIF.Reserved2 = 77;
    project.AddSound("a.wav", PlayMode::Once);
    project.AddEffect(0);

    const auto copy = TTVXFile::CloneImage(frame);
    EXPECT_EQ(copy->Bitmap, frame.Bitmap);
    EXPECT_EQ(copy->Data, frame.Data);
    EXPECT_EQ(copy->Text, "a.bmp");
    EXPECT_EQ(copy->Left, -5);
    EXPECT_EQ(copy->Top, 7);
    core::ByteWriter original;
    core::ByteWriter cloned;
    WriteGIFSettings(original, frame.GIF);
    WriteGIFSettings(cloned, copy->GIF);
    EXPECT_EQ(original.data(), cloned.data());
    EXPECT_EQ(original.size(), GIFSettingsSize);
    EXPECT_TRUE(copy->Sounds.empty());
    EXPECT_TRUE(copy->Effects.empty());
}

TEST(ProjectModel, TempFileNameOfAnUnsavedProject)
{
    TTVXFile project;
    const std::string folder = core::TemporaryFolderSetting();
    const std::string first = project.TempFileName("GIF");
    ASSERT_EQ(first.rfind(folder, 0), 0u);
    const std::string rest = first.substr(folder.size());
    const auto number = test::NumberBetween(rest, "tolvex_@_", "@.GIF");
    ASSERT_TRUE(number) << rest;
    EXPECT_LT(*number, 512);

    project.FileName = "/home/me/Party.tvx";
    project.TempFiles = {"x", "y"};
    const std::string third = project.TempFileName("../b/mp3").substr(folder.size());
    EXPECT_TRUE(test::NumberBetween(third, "tolvex_Party@_", "B.bmp3")) << third;
}

TEST(ProjectModel, ClearDeletesOnlyItsOwnTemporaryFiles)
{
    test::ScratchDir dir;
    const std::string folder = core::TemporaryFolderSetting();
    const std::string pooled = WriteFile(folder + "pooled-sound.wav");
    const std::string listed = WriteFile(folder + "listed.tmp");
    const std::string library = WriteFile(folder + "library.so");
    const std::string userFile = WriteFile(dir / "user.wav");

    TTVXFile project;
    AddFrames(project, 1);
    for (const auto& name : {pooled, userFile}) {
        auto entry = std::make_unique<TTVXMediaStream>();
        entry->FileName = name;
        entry->IsTemporary = 1; // even a flagged user file outside the folder must survive
        project.MediaPool().push_back(std::move(entry));
    }
    project.TempFiles.push_back(listed);
    project.PlayerLibrariesExtracted[0] = true;
    project.PlayerLibraryFiles[0] = library;
    project.Clear();

    EXPECT_FALSE(std::filesystem::exists(pooled));
    EXPECT_FALSE(std::filesystem::exists(listed));
    EXPECT_FALSE(std::filesystem::exists(library));
    EXPECT_TRUE(std::filesystem::exists(userFile));
    EXPECT_TRUE(project.TempFiles.empty());
    EXPECT_FALSE(project.PlayerLibrariesExtracted[0]);
}

class RecordingCanvas : public TCanvas {
public:
    void SetBitmapSize(int width, int height) override
    {
        calls.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
    }
    void DropFrameLayer() override { calls.push_back("drop"); }
    void CreateFrameLayer(const image::Bitmap& picture, const FloatRect& location) override
    {
        if (failNext)
            throw core::TolvexException("no layer");
        calls.push_back("layer");
        shown = picture;
        rect = location;
    }
    void SelectFrameLayer(std::function<void(double, double)> onDragged) override
    {
        calls.push_back("select");
        drag = std::move(onDragged);
    }

    std::vector<std::string> calls;
    image::Bitmap shown;
    FloatRect rect;
    std::function<void(double, double)> drag;
    bool failNext = false;
};

TEST(ProjectModel, SelectShowsTheFrameAsADraggableLayer)
{
    RecordingCanvas canvas;
    TTVXFile project(&canvas);
    project.SetWidth(10);
    AddFrames(project, 2);
    TTVXImage& second = *project.Images(1);
    second.Left = -2;
    second.Top = 3;
    second.Bitmap.setPixel(0, 0, 0xFF0000FFu); // pure blue, TColor 0xFF0000
    second.GIF.Transparent = 1;
    second.GIF.TransparentColor = 0xFF0000;
    project.RefreshTransparency(1);
    std::vector<int> selected;
    project.OnSelect = [&](TTVXFile&, int index) { selected.push_back(index); };
    std::vector<int> moved;
    project.OnMove = [&](int oldLeft, int oldTop, int newLeft, int newTop) {
        moved = {oldLeft, oldTop, newLeft, newTop};
    };
    canvas.calls.clear();

    project.Select(1);
    EXPECT_EQ(project.ItemIndex(), 1);
    EXPECT_THAT(canvas.calls, ElementsAre("drop", "layer", "select"));
    EXPECT_EQ(canvas.shown.pixel(0, 0), 0u);
    EXPECT_EQ(canvas.shown.pixel(1, 0), 0xFF102030u);
    EXPECT_DOUBLE_EQ(canvas.rect.left, -2);
    EXPECT_DOUBLE_EQ(canvas.rect.bottom, 6);

    canvas.drag(4.5, -0.5); // halves go to the even integer
    EXPECT_THAT(moved, ElementsAre(-2, 3, 4, 0));
    EXPECT_EQ(second.Left, 4);
    EXPECT_EQ(second.Top, 0);

    // Selecting the current frame again changes nothing on the canvas, but is still reported.
    canvas.calls.clear();
    project.Select(1);
    EXPECT_TRUE(canvas.calls.empty());

    canvas.failNext = true;
    project.Select(0);
    EXPECT_THAT(canvas.calls, ElementsAre("drop", "drop"));
    EXPECT_THAT(selected, ElementsAre(1, 1, 0));
}

TEST(ProjectModel, ImageChangedMarksTheFrameDirty)
{
    TTVXFile project;
    AddFrames(project, 1);
    TTVXImage& frame = *project.Images(0);
    frame.Dirty = 0;
    project.Modified = false;
    project.ImageChanged();
    EXPECT_EQ(frame.Dirty, 1);
    EXPECT_TRUE(project.Modified);
}

TEST(EffectParameters, DecodeWalksTheWholeStream)
{
    EXPECT_THAT(DecodeParameters(std::vector<std::uint8_t>{1, 0xFF, 0xFF, 0xFF, 0xFF, 4, 1, 3, 7, 5, 2, 0, 0, 0}),
                ElementsAre(::testing::Field(&EffectParameter::value, -1), ::testing::Field(&EffectParameter::value, 1),
                            ::testing::Field(&EffectParameter::value, 7),
                            ::testing::Field(&EffectParameter::value, 2)));
    const std::vector<std::vector<std::uint8_t>> malformed = {
        {1, 0, 0},       // i32 cut short
        {4},             // u8 missing
        {0, 1},          // tag 0 is no tag
        {6, 0, 0, 0, 0}, // nor is 6
    };
    for (const auto& stream : malformed)
        EXPECT_THROW(DecodeParameters(stream), core::FormatError);
}

TEST(EffectParameters, RowsByNameAndGivenValues)
{
    ASSERT_EQ(PlugInCodes().size(), 10u);
    EXPECT_EQ(FindPlugInCodeByName("split horizontal")->Id, 9);
    EXPECT_EQ(FindPlugInCodeByName("ZoomIn")->Id, 6);
    EXPECT_EQ(FindPlugInCodeByName("Zoom"), nullptr);
    const TPlugInCode& appear = *FindPlugInCode(4);
    const auto labels = ParameterLabels(appear);
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(labels[3].caption, "From");
    EXPECT_THAT(labels[3].choices, ElementsAre("Top", "Right", "Bottom", "Left"));

    const std::vector<std::int32_t> two = {7, 9};
    const auto parameters = RowParameters(appear, two);
    EXPECT_EQ(EncodeParameters(parameters),
              (std::vector<std::uint8_t>{1, 7, 0, 0, 0, 1, 9, 0, 0, 0, 4, 1, 5, 0, 0, 0, 0}));
    const std::vector<std::int32_t> tooMany = {1, 2, 3, 4, 5};
    EXPECT_THROW(RowParameters(appear, tooMany), core::TolvexException);
    const std::vector<std::int32_t> badFlag = {1, 2, 256};
    EXPECT_THROW(RowParameters(appear, badFlag), core::TolvexException);
}

} // namespace
} // namespace tvx::project
