// Thumbnails of projects and (musical) GIFs: the first frame as it shows, scaled to fit, nothing read
// beyond it, nothing written, and hostile files refused before memory is spent on them.

#include "core/budget.h"
#include "core/byte_io.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/settings.h"
#include "core/temporary_file.h"
#include "player/ttolvex.h"
#include "project/tvx_file.h"
#include "test_support.h"
#include "tools/gif_builder.h"
#include "tools/thumbnailer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace tvx::tools {
namespace {

namespace fs = std::filesystem;
using image::Argb;

constexpr Argb Red = 0xFFFF0000u, Blue = 0xFF0000FFu, Green = 0xFF00FF00u;

// A short mono 8-bit WAV: RIFF header, "fmt " chunk, "data" chunk.
void writeWav(const fs::path& file)
{
    core::ByteWriter w;
    const std::uint32_t samples = 800;
    w.text("RIFF");
    w.u32(36 + samples);
    w.text("WAVEfmt ");
    w.u32(16);
    w.u16(1);    // PCM
    w.u16(1);    // mono
    w.u32(8000); // samples per second
    w.u32(8000); // bytes per second
    w.u16(1);    // block align
    w.u16(8);    // bits per sample
    w.text("data");
    w.u32(samples);
    for (std::uint32_t i = 0; i < samples; ++i)
        w.u8(static_cast<std::uint8_t>(128 + (i % 16) * 4));
    core::WriteFileAtomically(file, w.take());
}

struct ThumbnailTest : ::testing::Test {
    void SetUp() override
    {
        test::ResetSettingsStore();
        core::SetString("TemporaryFolder", (dir / "temp").string() + "/");
        fs::create_directories(dir / "temp");
        writeWav(dir / "beep.wav");
    }
    bool temporaryFolderEmpty() const { return fs::is_empty(dir / "temp"); }

    // Two frames with a sound on the first: a red 100 x 100 square at (50, 0) on a 200 x 100 canvas,
    // then a blue one.
    void fillProject(project::TTVXFile& project)
    {
        project.SetWidth(200);
        project.SetHeight(100);
        for (const Argb colour : {Red, Blue}) {
            auto frame = project::TTVXFile::NewImage();
            frame->Bitmap = image::Bitmap(100, 100, colour);
            frame->Left = 50;
            project.AppendImage(std::move(frame));
        }
        project.SetItemIndex(0);
        project.AddSound((dir / "beep.wav").string(), project::PlayMode::Once);
    }

    test::ScratchDir dir;
};

void expectRedSquareThumbnail(const image::Bitmap& thumbnail)
{
    ASSERT_EQ(thumbnail.width(), 64);
    ASSERT_EQ(thumbnail.height(), 32);
    EXPECT_EQ(thumbnail.pixel(32, 16), Red);     // the square, in the middle
    EXPECT_EQ(thumbnail.pixel(2, 16) >> 24, 0u); // the canvas beside it, clear
}

TEST_F(ThumbnailTest, MusicalGifShowsItsFirstFrameOnItsScreenAndUnpacksNoSound)
{
    std::vector<std::uint8_t> gif;
    {
        project::TTVXFile project;
        fillProject(project);
        BuildGIFOrThrow(project, gif, true, GifOptimizeLevel::High, 8);
    }
    core::WriteFileAtomically(dir / "anim.gif", gif);
    const std::string deleteList = core::ReadSetting("DeleteList", "");
    expectRedSquareThumbnail(MakeThumbnail(dir / "anim.gif", 64));
    EXPECT_TRUE(temporaryFolderEmpty());
    EXPECT_EQ(core::ReadSetting("DeleteList", ""), deleteList);
}

TEST_F(ThumbnailTest, ProjectShowsItsFirstFrameAtItsPlaceAndUnpacksNoSound)
{
    {
        project::TTVXFile project;
        fillProject(project);
        ASSERT_TRUE(project.SaveToFile((dir / "anim.tvx").string()));
    }
    ASSERT_TRUE(temporaryFolderEmpty());
    expectRedSquareThumbnail(MakeThumbnail(dir / "anim.tvx", 64));
    EXPECT_TRUE(temporaryFolderEmpty());

    // A picture smaller than the size keeps its own.
    const image::Bitmap whole = MakeThumbnail(dir / "anim.tvx", 256);
    EXPECT_EQ(whole.width(), 200);
    EXPECT_EQ(whole.height(), 100);
    EXPECT_EQ(whole.pixel(100, 50), Red);
}

TEST_F(ThumbnailTest, HostileFilesAreRefusedBeforeTheirClaimsAreMet)
{
    // A valid 1 x 1 frame on a 65535 x 65535 screen: 4 billion pixels claimed by 40 bytes.
    core::ByteWriter w;
    w.text("GIF89a");
    w.u16(65535);
    w.u16(65535);
    for (const std::uint8_t b :
         {0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B})
        w.u8(b);
    core::WriteFileAtomically(dir / "huge.gif", w.take());
    core::ResetBudgetPeak();
    EXPECT_THROW(MakeThumbnail(dir / "huge.gif", 128), core::TolvexException);
    EXPECT_LT(core::CurrentBudgetCounters().peak, std::uint64_t(1) << 20);

    test::WriteTextFile(dir / "notes.tvx", "just some text");
    EXPECT_THROW(MakeThumbnail(dir / "notes.tvx", 128), core::FormatError);
    // A FIFO would block a reader for ever; it is refused at once.
    ASSERT_EQ(::mkfifo((dir / "pipe.gif").c_str(), 0600), 0);
    EXPECT_THROW(MakeThumbnail(dir / "pipe.gif", 128), core::TolvexException);
    EXPECT_THROW(MakeThumbnail(dir / "missing.gif", 128), core::TolvexException);
}

TEST_F(ThumbnailTest, CommandWritesAPngOfTheAskedSize)
{
    const fs::path cli = test::BinaryDir() / "src/app/tolvex-cli";
    if (!fs::exists(cli))
        GTEST_SKIP() << "tolvex-cli not built";
    {
        project::TTVXFile project;
        fillProject(project);
        ASSERT_TRUE(project.SaveToFile((dir / "my anim.tvx").string()));
    }
    const auto run = [&](const std::string& arguments) {
        const int status = std::system((cli.string() + " " + arguments + " >/dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const std::string in = "'" + (dir / "my anim.tvx").string() + "'";
    const std::string out = (dir / "thumb.png").string();
    ASSERT_EQ(run("thumbnail " + in + " " + out + " --size 64"), 0);
    // ImageMagick reads what was written.
    const std::string size = (dir / "size.txt").string();
    ASSERT_EQ(std::system(("identify -format %wx%h " + out + " > " + size + " 2>/dev/null").c_str()), 0);
    EXPECT_EQ(test::ReadTextFile(size), "64x32");
    EXPECT_EQ(run("thumbnail " + in + " " + out + " --size 0"), 2);
    EXPECT_EQ(run("thumbnail " + in), 2);
    EXPECT_EQ(run("thumbnail " + (dir / "missing.tvx").string() + " " + out), 1);
}

} // namespace
} // namespace tvx::tools
