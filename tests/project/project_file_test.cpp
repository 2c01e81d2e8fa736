#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/budget.h"
#include "core/byte_io.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "core/temporary_file.h"
#include "image/bmp_codec.h"
#include "image/jpeg_codec.h"
#include "project/effect_table.h"
#include "project/project_file.h"
#include "project/tvx_file.h"
#include "support/test_support.h"
#include "zlib_zeros.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace tvx::project {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

std::vector<std::uint8_t> Bytes(const fs::path& file)
{
    return core::ReadWholeFile(file);
}

void Write(const fs::path& file, std::span<const std::uint8_t> data)
{
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

std::set<std::string> TemporaryFolderContents()
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(core::TemporaryFolderSetting())) {
        const auto name = entry.path().filename().string();
        if (name.front() != '.') // the temporary-file manager's own lock
            names.insert(name);
    }
    return names;
}

std::string Transcript()
{
    std::string text;
    for (const auto& line : core::DefaultTerminalInteraction().transcript())
        text += line + "\n";
    return text;
}

std::vector<std::uint8_t> ProjectFile(std::uint32_t magic, std::span<const std::uint8_t> payload)
{
    core::ByteWriter file;
    file.u32(magic);
    file.u32(static_cast<std::uint32_t>(payload.size()));
    file.bytes(payload);
    return file.take();
}

std::unique_ptr<TTVXImage> PictureFrame(int width, int height, std::uint32_t seed)
{
    auto frame = TTVXFile::NewImage();
    frame->Bitmap.setSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame->Bitmap.setPixel(
                x, y, 0xFF000000u | (seed * 2654435761u + static_cast<std::uint32_t>(x * 31 + y * 7)) % 0xFFFFFF);
    frame->Kind = BitmapFrameKind;
    frame->HasGIFInfo = 1;
    return frame;
}

// Runs work in a child process whose address space may grow by at most allowance bytes beyond what it
// has now: a reader that held what a file claims would fail there. True when work returned true.
bool WithinMemory(std::uint64_t allowance, const std::function<bool()>& work)
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    const std::uint64_t now = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit limit{now + allowance, now + allowance};
        ::setrlimit(RLIMIT_AS, &limit);
        bool ok = false;
        try {
            ok = work();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            ok = false;
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The body's first frame record with its data replaced.
std::vector<std::uint8_t> WithFirstFrameData(std::span<const std::uint8_t> body, std::span<const std::uint8_t> data)
{
    constexpr std::size_t FirstDataSize = 7; // three u16 and the kind byte
    core::ByteReader reader(body);
    reader.seek(FirstDataSize);
    const auto size = reader.u32();
    core::ByteWriter rebuilt;
    rebuilt.bytes(body.first(FirstDataSize));
    rebuilt.u32(static_cast<std::uint32_t>(data.size()));
    rebuilt.bytes(data);
    rebuilt.bytes(body.subspan(FirstDataSize + 4 + size));
    return rebuilt.take();
}

// A project with everything the body carries: frames at odd positions with GIF settings, a sound on
// three frames, two sounds of the same extension, effects, comments, background and window options.
class ProjectFileTest : public ::testing::Test {
protected:
    void SetUp() override { core::DefaultTerminalInteraction().clearTranscript(); }

    void Fill(TTVXFile& project)
    {
        const auto write = [&](const std::string& name, const std::string& content) {
            const auto path = dir / name;
            std::ofstream(path, std::ios::binary) << content;
            return path.string();
        };
        const std::string song = write("song.wav", "RIFF-song");
        const std::string other = write("other.wav", "RIFF-other");
        const std::string tune = write("tune.xm", "Extended Module: tune");
        project.SetWidth(30);
        project.SetHeight(20);
        for (int i = 0; i < 4; ++i) {
            auto frame = PictureFrame(5 + i, 3, static_cast<std::uint32_t>(i));
            frame->Text = "frame" + std::to_string(i) + ".bmp";
            frame->Left = -7 * i;
            frame->Top = i == 2 ? -1 : 3;
            frame->GIF.Delay = static_cast<std::int16_t>(10 + i);
            frame->GIF.Disposal = static_cast<std::uint8_t>(i % 4);
            frame->GIF.Transparent = i == 1;
            frame->GIF.TransparentColor = 0x00ABCDEF;
            frame->GIF.Reserved1 = 1000 + i;
            project.AppendImage(std::move(frame));
        }
        for (int i = 0; i < 3; ++i) {
            project.Select(i);
            project.AddSound(song, PlayModeFromByte(static_cast<std::uint8_t>(i + 1)));
        }
        project.Select(3);
        project.AddSound(other, PlayMode::Continuous);
        project.AddSound(tune, PlayMode::Once);
        project.AddEffect(4);
        project.AddEffect(9);
        project.Select(1);
        project.AddEffect(8);
        project.Author = "Zoë";
        project.URL = "http://example.org/";
        project.Comments = {"first", "", "third"};
        project.DefaultDelay = 7;
        project.Loop = 5;
        project.FullScreen = true;
        project.ShowMenu = false;
        project.SetBackgroundImage((dir / "back.bmp").string());
        project.BackgroundData = image::WriteBmp(image::Bitmap(2, 2, 0xFF00FF00u));
        project.BackgroundKind = 51;
        project.BackgroundDisplay = BackgroundDisplay::Tile;
        project.BackgroundColor = 0x00102030;
        project.WindowWidth = 640;
        project.WindowHeight = 480;
        project.WindowTitle = "Party";
    }

    // The body of a project made by Fill.
    std::vector<std::uint8_t> FilledBody()
    {
        TTVXFile source;
        Fill(source);
        source.RebuildMediaPool();
        core::ByteWriter writer;
        if (!source.SaveToStream(writer))
            ADD_FAILURE() << Transcript();
        return writer.take();
    }

    test::ScratchDir dir;
};

TEST_F(ProjectFileTest, SaveLoadSaveIsByteIdenticalAndKeepsEveryField)
{
    const auto before = TemporaryFolderContents();
    TTVXFile original;
    Fill(original);
    ASSERT_TRUE(original.SaveToFile((dir / "a.tvx").string())) << Transcript();
    EXPECT_FALSE(original.Modified);

    TTVXFile loaded;
    ASSERT_TRUE(loaded.LoadFromFile((dir / "a.tvx").string())) << Transcript();
    EXPECT_EQ(loaded.FileName, (dir / "a.tvx").string());
    EXPECT_EQ(loaded.ItemIndex(), 0);
    ASSERT_EQ(loaded.Count(), 4);
    EXPECT_EQ(loaded.Width(), 30);
    EXPECT_EQ(loaded.Height(), 20);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const TTVXImage& a = *original.Images(i);
        const TTVXImage& b = *loaded.Images(i);
        EXPECT_EQ(b.Bitmap.width(), a.Bitmap.width());
        EXPECT_EQ(b.Bitmap.pixel(2, 1), a.Bitmap.pixel(2, 1));
        EXPECT_EQ(b.Text, a.Text);
        EXPECT_EQ(b.Left, a.Left);
        EXPECT_EQ(b.Top, a.Top);
        EXPECT_EQ(b.HasGIFInfo, 1);
        EXPECT_EQ(b.GIF.Delay, a.GIF.Delay);
        EXPECT_EQ(b.GIF.Disposal, a.GIF.Disposal);
        EXPECT_EQ(b.GIF.Transparent, a.GIF.Transparent);
        EXPECT_EQ(b.Bitmap.transparent, a.GIF.Transparent != 0);
        EXPECT_EQ(b.GIF.TransparentColor, a.GIF.TransparentColor);
        EXPECT_EQ(b.GIF.Reserved1, a.GIF.Reserved1);
        EXPECT_EQ(b.Index, i);
        ASSERT_EQ(b.Sounds.size(), a.Sounds.size());
        for (std::size_t s = 0; s < b.Sounds.size(); ++s) {
            EXPECT_EQ(b.Sounds[s]->PlayMode, a.Sounds[s]->PlayMode);
            EXPECT_EQ(b.Sounds[s]->MediaIndex, a.Sounds[s]->MediaIndex);
            EXPECT_EQ(b.Sounds[s]->IsTemporary, 1);
        }
        ASSERT_EQ(b.Effects.size(), a.Effects.size());
        for (std::size_t e = 0; e < b.Effects.size(); ++e) {
            EXPECT_EQ(b.Effects[e]->EffectId, a.Effects[e]->EffectId);
            EXPECT_EQ(b.Effects[e]->Parameters, a.Effects[e]->Parameters);
        }
    }
    // One stored copy per pool entry; the three references to it share one temporary file.
    ASSERT_EQ(loaded.MediaPool().size(), 3u);
    EXPECT_EQ(loaded.MediaPool()[0]->UseCount, 3);
    const std::string shared = loaded.Images(0)->Sounds[0]->FileName;
    EXPECT_EQ(loaded.Images(2)->Sounds[0]->FileName, shared);
    EXPECT_NE(loaded.MediaPool()[1]->FileName, shared);
    EXPECT_EQ(Bytes(shared), Bytes(dir / "song.wav"));
    EXPECT_EQ(Bytes(loaded.MediaPool()[1]->FileName), Bytes(dir / "other.wav"));
    EXPECT_EQ(fs::path(loaded.MediaPool()[2]->FileName).extension(), ".xm");
    EXPECT_EQ(loaded.MediaFlags, MediaEffects | MediaWav | MediaModule);

    EXPECT_EQ(loaded.Author, "Zoë");
    EXPECT_EQ(loaded.URL, "http://example.org/");
    EXPECT_THAT(loaded.Comments, ElementsAre("first", "", "third"));
    EXPECT_EQ(loaded.DefaultDelay, 7);
    EXPECT_EQ(loaded.Loop, 5);
    EXPECT_TRUE(loaded.FullScreen);
    EXPECT_FALSE(loaded.CloseOnEnd);
    EXPECT_TRUE(loaded.ShowBorder);
    EXPECT_FALSE(loaded.ShowMenu);
    EXPECT_TRUE(loaded.FitToScreen);
    EXPECT_EQ(loaded.BackgroundStyle, BackgroundStyle::Picture);
    EXPECT_EQ(loaded.BackgroundDisplay, BackgroundDisplay::Tile);
    EXPECT_EQ(loaded.BackgroundColor, 0x00102030u);
    EXPECT_EQ(loaded.BackgroundImage, (dir / "back.bmp").string());
    EXPECT_EQ(loaded.BackgroundKind, 51);
    EXPECT_EQ(loaded.BackgroundData, original.BackgroundData);
    EXPECT_EQ(loaded.WindowWidth, 640);
    EXPECT_EQ(loaded.WindowHeight, 480);
    EXPECT_EQ(loaded.WindowTitle, "Party");

    ASSERT_TRUE(loaded.SaveToFile((dir / "b.tvx").string()));
    EXPECT_EQ(Bytes(dir / "a.tvx"), Bytes(dir / "b.tvx"));

    // Removing a loaded sound from one frame keeps the temporary file the other frames still play.
    loaded.Select(0);
    loaded.RemoveSound(0);
    EXPECT_TRUE(fs::exists(shared));
    loaded.Clear();
    EXPECT_FALSE(fs::exists(shared));
    EXPECT_EQ(TemporaryFolderContents(), before);
}

TEST_F(ProjectFileTest, PicturesBecomeFramesAndJpegBytesTravelUnchanged)
{
    image::Bitmap picture(6, 4, 0xFF3366CCu);
    const auto jpeg = image::EncodeJpeg(picture, 80);
    Write(dir / "p.jpg", jpeg);
    image::Bitmap palette(3, 2, 0xFF0000FFu);
    Write(dir / "p.bmp", image::WriteBmp(palette));
    Write(dir / "p.png", jpeg);

    TTVXFile project;
    project.DefaultDelay = 42;
    ASSERT_TRUE(project.OpenPicture((dir / "p.jpg").string()));
    EXPECT_EQ(project.Width(), 6);
    EXPECT_EQ(project.Height(), 4);
    EXPECT_EQ(project.Loop, 1);
    EXPECT_EQ(project.BackgroundColor, 0xFFFFFFu);
    EXPECT_TRUE(project.Comments.empty());
    EXPECT_EQ(project.ItemIndex(), 0);
    ASSERT_TRUE(project.AddFromFile((dir / "p.bmp").string()));
    EXPECT_FALSE(project.AddFromFile((dir / "p.png").string()));
    EXPECT_THAT(Transcript(), HasSubstr("File is not supported"));
    ASSERT_EQ(project.Count(), 2);
    const TTVXImage& first = *project.Images(0);
    EXPECT_EQ(first.Kind, JpegFrameKind);
    EXPECT_EQ(first.JPEG, jpeg);
    EXPECT_EQ(first.Text, (dir / "p.jpg").string());
    EXPECT_EQ(first.GIF.Delay, 10); // DefaultDelay went back to 10 with the Clear of OpenPicture
    const TTVXImage& second = *project.Images(1);
    EXPECT_EQ(second.Kind, BitmapFrameKind);
    EXPECT_EQ(second.Index, 1);
    EXPECT_EQ(second.HasGIFInfo, 1);
    EXPECT_EQ(second.Bitmap.pixel(2, 1), 0xFF0000FFu);

    ASSERT_TRUE(project.SaveToFile((dir / "j.tvx").string()));
    TTVXFile loaded;
    ASSERT_TRUE(loaded.LoadFromFile((dir / "j.tvx").string()));
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.Images(0)->JPEG, jpeg);
    EXPECT_EQ(loaded.Images(0)->Bitmap, first.Bitmap);
    EXPECT_EQ(loaded.Images(1)->Bitmap.pixel(2, 1), 0xFF0000FFu);
    // A changed JPEG frame shows its JPEG again.
    ASSERT_TRUE(loaded.SaveToFile((dir / "j2.tvx").string()));
    EXPECT_EQ(Bytes(dir / "j.tvx"), Bytes(dir / "j2.tvx"));
    loaded.Images(0)->Bitmap = image::Bitmap(1, 1);
    loaded.ImageChanged();
    EXPECT_EQ(loaded.Images(0)->Bitmap.width(), 6);
}

TEST_F(ProjectFileTest, EmptyProjectBodyHoldsOnlyTheFixedFields)
{
    TTVXFile project;
    core::ByteWriter body;
    ASSERT_TRUE(project.SaveToStream(body));
    core::ByteWriter expected;
    expected.u16(0);
    expected.u16(0);
    expected.u16(0);
    expected.text(std::string_view("\0http://\0Add any string here\r\n\0", 31));
    expected.i16(10);
    expected.u16(0x1000 | 0x0200 | 0x04 | 0x08 | 0x10);
    expected.u32(0);
    expected.u8(0);  // background name
    expected.u8(0);  // background kind
    expected.u32(0); // background size
    expected.u16(0); // loop
    expected.u16(0); // sounds
    expected.u32(0); // window size
    expected.u8(0);  // title
    EXPECT_EQ(body.data(), expected.data());

    TTVXFile loaded;
    loaded.LoadFromStream(body.data(), 0x8805);
    EXPECT_EQ(loaded.Count(), 0);
    EXPECT_EQ(loaded.ItemIndex(), -1);
    EXPECT_EQ(loaded.ShowBorder, true);
}

TEST_F(ProjectFileTest, PlainColourBackgroundDropsThePicture)
{
    TTVXFile project;
    project.BackgroundImage = "x.bmp";
    project.BackgroundData = {1, 2, 3};
    project.SetBackgroundColor(0x00FF0000);
    core::ByteWriter body;
    ASSERT_TRUE(project.SaveToStream(body));
    EXPECT_TRUE(project.BackgroundData.empty());
    TTVXFile loaded;
    loaded.LoadFromStream(body.data(), 0x8805);
    EXPECT_EQ(loaded.BackgroundColor, 0x00FF0000u);
    EXPECT_EQ(loaded.BackgroundImage, "");
    EXPECT_EQ(loaded.MediaFlags & MediaProjectBackground, 0);
}

TEST_F(ProjectFileTest, BackgroundKindFollowsThePictureName)
{
    const struct {
        const char* name;
        std::uint8_t kind;
        std::uint8_t stored;
    } cases[] = {
        {"", 52, 52},           {"/p/back.gif", 52, 50},  {"/p/back.BMP", 50, 51},
        {"/p/back.jpg", 0, 52}, {"/p/back.jpeg", 52, 52}, // no code of its own: the kind given is kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTVXFile project;
        project.SetBackgroundImage(c.name);
        project.BackgroundKind = c.kind;
        project.BackgroundData = {1};
        core::ByteWriter body;
        ASSERT_TRUE(project.SaveToStream(body));
        TTVXFile loaded;
        loaded.LoadFromStream(body.data(), 0x8805);
        EXPECT_EQ(loaded.BackgroundKind, c.stored);
        EXPECT_EQ(loaded.MediaFlags, MediaProjectBackground);
    }
}

TEST_F(ProjectFileTest, FailedSaveKeepsTheOldFileAndTheUnsavedState)
{
    TTVXFile project;
    Fill(project);
    const auto target = dir / "keep.tvx";
    const std::vector<std::uint8_t> old = {1, 2, 3};
    Write(target, old);
    fs::remove(dir / "other.wav");
    project.Modified = true;
    EXPECT_FALSE(project.SaveToFile(target.string()));
    EXPECT_EQ(Bytes(target), old);
    EXPECT_TRUE(project.Modified);
    EXPECT_THAT(Transcript(), HasSubstr("File not found " + (dir / "other.wav").string()));
    EXPECT_THAT(Transcript(), HasSubstr("Error saving file"));
}

TEST_F(ProjectFileTest, OtherMagicLoadsNothingAndSaysNothing)
{
    const std::vector<std::uint8_t> file = {0x06, 0x88, 0, 0, 4, 0, 0, 0, 1, 2, 3, 4};
    Write(dir / "x.tvx", file);
    TTVXFile project;
    EXPECT_TRUE(project.LoadFromFile((dir / "x.tvx").string()));
    EXPECT_EQ(project.Count(), 0);
    EXPECT_TRUE(core::DefaultTerminalInteraction().transcript().empty()) << Transcript();
}

// Files written by an independent writer straight from the byte layout.
class HandBuiltFixtures : public ProjectFileTest {
protected:
    void SetUp() override
    {
        ProjectFileTest::SetUp();
        const auto script = test::SourceDir() / "tests/project/fixtures/make_project_fixtures.py";
        const std::string command = "python3 '" + script.string() + "' '" + dir.path().string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
};

TEST_F(HandBuiltFixtures, CurrentVersion)
{
    TTVXFile project;
    ASSERT_TRUE(project.LoadFromFile((dir / "current.tvx").string())) << Transcript();
    EXPECT_EQ(project.Width(), 64);
    EXPECT_EQ(project.Height(), 48);
    ASSERT_EQ(project.Count(), 2);
    const TTVXImage& first = *project.Images(0);
    EXPECT_EQ(first.Kind, 51);
    ASSERT_EQ(first.Bitmap.width(), 2);
    EXPECT_EQ(first.Bitmap.pixel(0, 0), 0xFFFF0000u); // red, top-left
    EXPECT_EQ(first.Bitmap.pixel(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(first.Text, "one.bmp");
    EXPECT_EQ(first.Left, -3);
    EXPECT_EQ(first.Top, 4);
    EXPECT_EQ(first.GIF.Transparent, 1);
    EXPECT_EQ(first.GIF.Disposal, 2);
    EXPECT_EQ(first.GIF.Delay, 25);
    EXPECT_EQ(first.GIF.TransparentColor, 0x0000FF00u);
    EXPECT_EQ(first.GIF.Reserved1, 7);
    EXPECT_EQ(first.GIF.Reserved2, -1);
    ASSERT_EQ(first.Effects.size(), 1u);
    EXPECT_EQ(first.Effects[0]->EffectId, 4);
    const auto parameters = DecodeParameters(first.Effects[0]->Parameters);
    ASSERT_EQ(parameters.size(), 4u);
    EXPECT_EQ(parameters[1].value, 5);
    EXPECT_EQ(parameters[3].tag, 5);
    EXPECT_EQ(parameters[3].value, 2);
    const TTVXImage& second = *project.Images(1);
    EXPECT_EQ(second.Bitmap.width(), 3);
    EXPECT_EQ(second.Top, -20);
    EXPECT_EQ(second.GIF.Reserved2, 99);
    ASSERT_EQ(second.Sounds.size(), 2u);
    EXPECT_EQ(second.Sounds[1]->MediaIndex, 1);
    EXPECT_EQ(second.Sounds[1]->PlayMode, PlayModeFromByte(3));
    EXPECT_EQ(second.Effects[0]->EffectId, 8);
    EXPECT_TRUE(second.Effects[0]->Parameters.empty());

    ASSERT_EQ(project.MediaPool().size(), 2u);
    EXPECT_EQ(project.MediaPool()[0]->UseCount, 2);
    EXPECT_EQ(fs::path(project.MediaPool()[1]->FileName).extension(), ".MID");
    EXPECT_EQ(project.MediaFlags, MediaEffects | MediaWav | MediaMidi);
    EXPECT_EQ(project.Author, "Ann é");
    EXPECT_EQ(project.URL, "http://example.org/");
    EXPECT_THAT(project.Comments, ElementsAre("one", "two", "three"));
    EXPECT_EQ(project.DefaultDelay, 12);
    EXPECT_EQ(project.BackgroundStyle, BackgroundStyle::Picture);
    EXPECT_EQ(project.BackgroundDisplay, BackgroundDisplay::Centre);
    EXPECT_TRUE(project.FullScreen);
    EXPECT_FALSE(project.CloseOnEnd);
    EXPECT_TRUE(project.ShowBorder);
    EXPECT_FALSE(project.ShowMenu);
    EXPECT_TRUE(project.FitToScreen);
    EXPECT_EQ(project.BackgroundColor, 0x00112233u);
    EXPECT_EQ(project.BackgroundImage, "back.bmp");
    EXPECT_EQ(project.BackgroundKind, 51);
    EXPECT_EQ(project.BackgroundData.size(), 58u);
    EXPECT_EQ(project.Loop, 3);
    EXPECT_EQ(project.WindowWidth, 320);
    EXPECT_EQ(project.WindowHeight, 200);
    EXPECT_EQ(project.WindowTitle, "Hello");

    // What we write of it reads back the same, and is then stable.
    ASSERT_TRUE(project.SaveToFile((dir / "again.tvx").string()));
    TTVXFile again;
    ASSERT_TRUE(again.LoadFromFile((dir / "again.tvx").string()));
    ASSERT_TRUE(again.SaveToFile((dir / "again2.tvx").string()));
    EXPECT_EQ(Bytes(dir / "again.tvx"), Bytes(dir / "again2.tvx"));
}

TEST_F(HandBuiltFixtures, ArchivedVersionKeepsBitmapsPlain)
{
    TTVXFile project;
    ASSERT_TRUE(project.LoadFromFile((dir / "archived.tvx").string())) << Transcript();
    ASSERT_EQ(project.Count(), 1);
    const TTVXImage& frame = *project.Images(0);
    EXPECT_EQ(frame.Bitmap.width(), 20);
    EXPECT_EQ(frame.Bitmap.pixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(frame.Bitmap.pixel(19, 3), 0xFF000000u);
    EXPECT_TRUE(frame.Data.empty()); // the bitmap is the frame now; its BMP is made again when it is saved
    ASSERT_EQ(project.MediaPool().size(), 1u);
    EXPECT_EQ(fs::path(project.MediaPool()[0]->FileName).extension(), ".XM");
    EXPECT_EQ(project.MediaFlags, MediaModule);
    EXPECT_EQ(project.WindowTitle, "Hello");

    // The same body read as the current version would take the plain BMP for a zlib stream.
    const auto body = Bytes(dir / "archived.body");
    TTVXFile strict;
    EXPECT_THROW(strict.LoadFromStream(body, 0x8805), core::FormatError);
}

TEST_F(HandBuiltFixtures, OldestVersionWarnsAndTakesAuthorAndURL)
{
    TTVXFile project;
    EXPECT_TRUE(project.LoadFromFile((dir / "oldest.tvx").string())) << Transcript();
    EXPECT_THAT(Transcript(), HasSubstr("older Tolvex Project File format"));
    EXPECT_EQ(project.Author, "Bob");
    EXPECT_EQ(project.URL, "http://b.c");
}

TEST_F(HandBuiltFixtures, OldestVersionDeclinedStaysEmpty)
{
    class Declining : public core::TerminalInteraction {
    protected:
        core::WarningAnswer onWarning(int, const std::string&) override { return {false, false}; }
    } declining;
    core::SetInteraction(&declining);
    TTVXFile project;
    const bool loaded = project.LoadFromFile((dir / "oldest.tvx").string());
    core::SetInteraction(nullptr);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(project.Author, "");
    EXPECT_EQ(project.URL, "http://");
    EXPECT_EQ(project.Count(), 0);
}

TEST_F(HandBuiltFixtures, UnknownVersion)
{
    TTVXFile project;
    EXPECT_TRUE(project.LoadFromFile((dir / "unknown.tvx").string()));
    EXPECT_EQ(project.Count(), 0);
}

// Each damaged file fails with one error, loads no sound and leaves no temporary file.
TEST_F(ProjectFileTest, DamagedFilesFailCleanly)
{
    const std::vector<std::uint8_t> body = FilledBody();

    // Offsets into the body: the first frame's data size sits after the three u16 and the kind byte.
    constexpr std::size_t FirstDataSize = 7;
    const auto patched = [&](std::size_t offset, std::uint32_t value) {
        auto copy = body;
        for (int i = 0; i < 4; ++i)
            copy[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        return copy;
    };
    const auto withFrameCount = [&](std::uint16_t count) {
        auto copy = body;
        copy[4] = static_cast<std::uint8_t>(count);
        copy[5] = static_cast<std::uint8_t>(count >> 8);
        return copy;
    };
    // A 16 MB run of zeros where a small bitmap should be: the BMP header bound stops it.
    std::vector<std::uint8_t> bomb = image::WriteBmp(image::Bitmap(5, 3));
    bomb.resize(16u << 20, 0);
    const auto bombBody = WithFirstFrameData(body, Deflate(bomb));

    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
    };
    const auto current = [](std::span<const std::uint8_t> b) { return ProjectFile(0x8805, Deflate(b)); };
    std::vector<Case> cases = {
        {"empty file", {}},
        {"magic only", {0x05, 0x88, 0, 0}},
        {"payload shorter than announced",
         [&] {
             auto f = current(body);
             f.resize(f.size() - 10);
             return f;
         }()},
        {"payload size near 4 GiB",
         [&] {
             auto f = current(body);
             f[4] = f[5] = f[6] = f[7] = 0xFF;
             return f;
         }()},
        {"payload not zlib", ProjectFile(0x8805, body)},
        {"archive payload not an archive", ProjectFile(0x8804, body)},
        {"body cut in the frames", current(std::span(body).first(body.size() / 3))},
        {"body cut in the sounds", current(std::span(body).first(body.size() - 40))},
        {"body cut before the title", current(std::span(body).first(body.size() - 2))},
        {"frame count beyond the data", current(withFrameCount(60000))},
        {"frame data size near 4 GiB", current(patched(FirstDataSize, 0xFFFFFFF0u))},
        {"frame bitmap inflates past its header", current(bombBody)},
    };
    // Unknown frame kind.
    auto wrongKind = body;
    wrongKind[6] = 53;
    cases.push_back({"frame kind 53", current(wrongKind)});

    const auto before = TemporaryFolderContents();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::DefaultTerminalInteraction().clearTranscript();
        Write(dir / "bad.tvx", c.file);
        TTVXFile project;
        EXPECT_FALSE(project.LoadFromFile((dir / "bad.tvx").string()));
        EXPECT_THAT(Transcript(), HasSubstr("Error loading " + (dir / "bad.tvx").string()));
        EXPECT_TRUE(project.MediaPool().empty());
        EXPECT_EQ(TemporaryFolderContents(), before);
    }
}

// The body is inflated as its records are read, so what a file claims is never what it costs: a small
// file whose body goes on for 256 MiB after its records, and one whose first frame claims a picture of
// 16384 x 16384 in a gigabyte, each end within a small part of that (before, both took all of it).
TEST_F(ProjectFileTest, MemoryFollowsTheRecordsNotWhatTheStreamClaims)
{
    const std::vector<std::uint8_t> body = FilledBody();
    constexpr std::uint64_t GiB = std::uint64_t(1) << 30;
    constexpr std::uint64_t Allowance = std::uint64_t(96) << 20;

    const auto longBody = ProjectFile(0x8805, test::ZlibOfZeros(body, GiB / 4));
    EXPECT_LT(longBody.size(), 1u << 20);
    EXPECT_TRUE(WithinMemory(Allowance, [&] {
        TTVXFile project;
        project.LoadFromFileOrThrow(longBody);
        return project.Count() == 4 && project.WindowTitle == "Party";
    }));

    // One sound record of a gigabyte: it could not be held twice (the record and its decoder's copy), so
    // it is refused before it is inflated.
    core::ByteWriter sound;
    sound.u16(0); // the loop count of a body with no frames
    sound.u16(1);
    sound.text(std::string("WAV\0", 4));
    sound.u32(0x40000000u);
    const auto emptyBody = [&] {
        TTVXFile empty;
        core::ByteWriter w;
        empty.SaveToStream(w);
        auto bytes = w.take();
        bytes.resize(bytes.size() - (2 + 2 + 2 + 2 + 1)); // up to the loop count
        return bytes;
    }();
    std::vector<std::uint8_t> head = emptyBody;
    head.insert(head.end(), sound.data().begin(), sound.data().end());
    const auto bigSound = ProjectFile(0x8805, test::ZlibOfZeros(head, GiB, std::vector<std::uint8_t>{0, 0, 0, 0, 0}));
    EXPECT_TRUE(WithinMemory(Allowance, [&] {
        TTVXFile project;
        try {
            project.LoadFromFileOrThrow(bigSound);
        } catch (const core::ImageTooLarge&) {
            return project.MediaPool().empty();
        }
        return false;
    }));

    // A 32-bit BMP header for 16384 x 16384, then its gigabyte of pixels.
    core::ByteWriter bmp;
    bmp.text("BM");
    bmp.u32(54 + 0x40000000u);
    bmp.u32(0);
    bmp.u32(54);
    bmp.u32(40);
    bmp.i32(16384);
    bmp.i32(16384);
    bmp.u16(1);
    bmp.u16(32);
    bmp.u32(0);
    bmp.zeros(20);
    const auto hugeFrame = ProjectFile(0x8805, Deflate(WithFirstFrameData(body, test::ZlibOfZeros(bmp.data(), GiB))));
    EXPECT_TRUE(WithinMemory(Allowance, [&] {
        std::vector<core::BudgetCheck> refused;
        core::ResetBudgetPeak();
        core::SetBudgetObserver([&](const core::BudgetCheck& check) {
            if (check.refused)
                refused.push_back(check);
        });
        TTVXFile project;
        try {
            project.LoadFromFileOrThrow(hugeFrame);
        } catch (const core::ImageTooLarge&) {
            // Refused for the picture's pixels, before any were inflated.
            return refused.size() == 1 && refused[0].kind == core::BudgetCheck::Kind::Pixels &&
                   refused[0].amount == (std::uint64_t(1) << 28) && core::CurrentBudgetCounters().peak < (8u << 20);
        }
        return false;
    }));
}

// Each sound record becomes a temporary file; all of them are listed for deletion with one change of
// the settings (a change per record made N records cost N rewrites of a list N long).
TEST_F(ProjectFileTest, ManySoundRecordsLoadWithOneChangeOfTheDeleteList)
{
    TTVXFile source;
    source.SetWidth(2);
    source.SetHeight(2);
    source.AppendImage(PictureFrame(2, 2, 1));
    source.Select(0);
    for (int k = 0; k < 120; ++k) {
        const auto path = dir / ("s" + std::to_string(k) + ".wav");
        std::ofstream(path, std::ios::binary) << "RIFF" << k;
        source.AddSound(path.string(), PlayMode::Once);
    }
    ASSERT_TRUE(source.SaveToFile((dir / "many.tvx").string()));
    TTVXFile project;
    const auto writes = core::SettingsWriteCount();
    ASSERT_TRUE(project.LoadFromFile((dir / "many.tvx").string())) << Transcript();
    EXPECT_EQ(core::SettingsWriteCount() - writes, 1u);
    ASSERT_EQ(project.MediaPool().size(), 120u);
    EXPECT_EQ(Bytes(project.MediaPool()[77]->FileName), (std::vector<std::uint8_t>{'R', 'I', 'F', 'F', '7', '7'}));
    EXPECT_EQ(project.Images(0)->Sounds[77]->FileName, project.MediaPool()[77]->FileName);
}

// A body is compressed in pieces on every core and joined into one zlib stream that a plain inflater
// reads back; the pieces show as the full flushes between them, and the result does not depend on the
// machine (a project saved twice is the same bytes).
TEST(ProjectDeflate, PiecesJoinIntoOneStreamAnyZlibReads)
{
    std::vector<std::uint8_t> data(5u << 20);
    std::uint32_t state = 12345;
    for (auto& byte : data) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>((state >> 16) % 7); // compressible, with matches across pieces
    }
    const auto packed = Deflate(data);
    EXPECT_EQ(packed, Deflate(data));
    uLongf size = static_cast<uLongf>(data.size());
    std::vector<std::uint8_t> back(data.size());
    ASSERT_EQ(uncompress(back.data(), &size, packed.data(), static_cast<uLong>(packed.size())), Z_OK);
    back.resize(size);
    EXPECT_EQ(back, data);
    std::size_t flushes = 0;
    for (std::size_t i = 0; i + 4 <= packed.size(); ++i)
        flushes += packed[i] == 0 && packed[i + 1] == 0 && packed[i + 2] == 0xFF && packed[i + 3] == 0xFF;
    EXPECT_GE(flushes, 4u);
    EXPECT_LT(packed.size(), data.size() / 2);

    for (const std::size_t small : {0u, 1u, 100u}) {
        const std::vector<std::uint8_t> few(small, 'a');
        uLongf length = static_cast<uLongf>(small + 1);
        std::vector<std::uint8_t> again(small + 1);
        const auto bytes = Deflate(few);
        ASSERT_EQ(uncompress(again.data(), &length, bytes.data(), static_cast<uLong>(bytes.size())), Z_OK) << small;
        EXPECT_EQ(length, small);
    }
}

TEST_F(ProjectFileTest, EveryTruncationOfABodyIsAnError)
{
    TTVXFile source;
    Fill(source);
    source.RebuildMediaPool();
    core::ByteWriter writer;
    ASSERT_TRUE(source.SaveToStream(writer));
    const auto& body = writer.data();
    const auto before = TemporaryFolderContents();
    for (std::size_t length = 0; length < body.size(); ++length) {
        TTVXFile project;
        EXPECT_THROW(project.LoadFromStream(std::span(body).first(length), 0x8805), core::TolvexException) << length;
    }
    EXPECT_EQ(TemporaryFolderContents(), before);
}

TEST_F(ProjectFileTest, SoundRecordsAreSanitisedAndChecked)
{
    const auto bodyWithSound = [](const std::string& extension, std::uint16_t referenceIndex) {
        core::ByteWriter body;
        body.u16(1);
        body.u16(1);
        body.u16(1);
        const auto bmp = image::WriteBmp(image::Bitmap(1, 1, 0xFF000000u));
        body.u8(51);
        body.u32(static_cast<std::uint32_t>(bmp.size()));
        body.bytes(bmp);
        body.u8(0);  // text
        body.u32(0); // left
        body.u32(0); // top
        body.zeros(GIFSettingsSize);
        body.u16(1); // one reference
        body.u16(referenceIndex);
        body.u8(1);
        body.u16(0);                               // no effects
        body.zeros(3 + 2 + 2 + 4 + 1 + 1 + 4 + 2); // three empty zstrings .. loop
        body.u16(1);                               // one sound
        body.text(extension);
        body.u8(0);
        body.u32(3);
        body.text("abc");
        body.u32(0);
        body.u8(0);
        return body.take();
    };
    const std::pair<std::string, std::string> cases[] = {{"/../../etc/x", ".etc"},
                                                         {"w\x01"
                                                          "a\xffv5678",
                                                          ".wav"},
                                                         {"", ".DAT"},
                                                         {".XM", ".XM"}};
    for (const auto& [hostile, expected] : cases) {
        TTVXFile project;
        project.LoadFromStream(bodyWithSound(hostile, 0), 0x8804);
        ASSERT_EQ(project.MediaPool().size(), 1u);
        const fs::path file = project.MediaPool()[0]->FileName;
        EXPECT_TRUE(core::IsInsideTemporaryFolder(file.string())) << file;
        EXPECT_EQ(file.parent_path().string() + "/", core::TemporaryFolderSetting());
        EXPECT_EQ(file.extension().string(), expected) << hostile;
        EXPECT_EQ(Bytes(file), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
    }
    // A reference to a sound the file does not hold is left out with a warning; the rest loads.
    const auto before = TemporaryFolderContents();
    {
        TTVXFile project;
        core::DefaultTerminalInteraction().clearTranscript();
        project.LoadFromStream(bodyWithSound("WAV", 1), 0x8804);
        ASSERT_EQ(project.Count(), 1);
        EXPECT_TRUE(project.Images(0)->Sounds.empty());
        EXPECT_EQ(Transcript(), "Warning: Sound reference of frame 1 names no sound; it is left out\n");
    }
    EXPECT_EQ(TemporaryFolderContents(), before);
}

} // namespace
} // namespace tvx::project
