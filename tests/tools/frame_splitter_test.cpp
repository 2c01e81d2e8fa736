// The frame splitter: names, each frame's own picture, the dialog's folder and messages, and the command.

#include "core/file_io.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "image/bmp_codec.h"
#include "player/ttolvex.h"
#include "test_support.h"
#include "tools/frame_splitter.h"
#include "tools/frame_splitter_dialog_logic.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tvx::tools {
namespace {

namespace fs = std::filesystem;
using image::Argb;

constexpr Argb Red = 0xFFFF0000u, Green = 0xFF00FF00u, Blue = 0xFF0000FFu;

image::Bitmap solid(int w, int h, Argb colour)
{
    return image::Bitmap(w, h, colour);
}

// Three frames on a 10 x 8 screen: a full red one, a 4 x 3 green one at (5, 4) and a full blue one.
void writeAnim(const fs::path& file)
{
    player::TTolvex writer;
    writer.ScreenWidth = 10;
    writer.ScreenHeight = 8;
    writer.AddFrame(0, 0, solid(10, 8, Red), image::gif::Disposal::Keep, 10);
    writer.AddFrame(5, 4, solid(4, 3, Green), image::gif::Disposal::Keep, 10);
    writer.AddFrame(0, 0, solid(10, 8, Blue), image::gif::Disposal::Keep, 10);
    writer.SaveToFile(file);
}

TEST(FrameSplitter, FileNamesInBothModes)
{
    struct Case {
        std::size_t index;
        TrailingZeros zeros;
        const char* name;
    };
    for (const Case& c : {Case{0, TrailingZeros::On, "Anim0000.BMP"}, Case{12, TrailingZeros::On, "Anim0012.BMP"},
                          Case{9999, TrailingZeros::On, "Anim9999.BMP"},
                          // wider, rather than repeating "2345" and overwriting that frame's file
                          Case{12345, TrailingZeros::On, "Anim12345.BMP"}, Case{0, TrailingZeros::Off, "Anim0.BMP"},
                          Case{12, TrailingZeros::Off, "Anim12.BMP"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitFrameFileName("Anim", c.index, c.zeros), c.name);
    }
    EXPECT_EQ(SplitBaseName("Out", "/pictures/Anim.gif"), fs::path("Out/Anim"));
}

TEST(FrameSplitter, WritesEachFramesOwnPictureAtItsOwnSize)
{
    test::ScratchDir dir;
    writeAnim(dir / "Anim.gif");
    fs::create_directory(dir / "Out");
    for (const auto zeros : {TrailingZeros::On, TrailingZeros::Off}) {
        const SplitResult result = SplitGifFrames(dir / "Anim.gif", dir / "Out", zeros);
        ASSERT_EQ(result.error, "");
        const std::vector<std::string> names =
            zeros == TrailingZeros::On ? std::vector<std::string>{"Anim0000.BMP", "Anim0001.BMP", "Anim0002.BMP"}
                                       : std::vector<std::string>{"Anim0.BMP", "Anim1.BMP", "Anim2.BMP"};
        ASSERT_EQ(result.written.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(result.written[i], dir / "Out" / names[i]);
    }
    struct Expected {
        const char* name;
        int width, height;
        Argb colour;
    };
    for (const Expected& e : {Expected{"Anim0000.BMP", 10, 8, Red}, Expected{"Anim0001.BMP", 4, 3, Green},
                              Expected{"Anim0002.BMP", 10, 8, Blue}}) {
        SCOPED_TRACE(e.name);
        const image::Bitmap bmp = image::ReadBmpFile(dir / "Out" / e.name);
        EXPECT_EQ(bmp.width(), e.width);
        EXPECT_EQ(bmp.height(), e.height);
        // Not composed: the small frame holds no red from the frame under it.
        for (int y = 0; y < bmp.height(); ++y)
            for (int x = 0; x < bmp.width(); ++x)
                ASSERT_EQ(bmp.pixel(x, y), e.colour) << x << "," << y;
    }
    EXPECT_EQ(SplitReport(SplitGifFrames(dir / "Anim.gif", dir / "Out", TrailingZeros::Off)),
              "File saved on\n" + (dir / "Out/Anim0.BMP").string() + "\n" + (dir / "Out/Anim1.BMP").string() + "\n" +
                  (dir / "Out/Anim2.BMP").string());
}

// A GIF of hundreds of frames: the message stays short enough for its OK button to be on the screen.
TEST(FrameSplitter, TheReportOfALongSplitCountsWhatItDoesNotList)
{
    SplitResult many;
    for (int n = 0; n < 200; ++n)
        many.written.push_back(fs::path("/out") / ("Anim" + std::to_string(n) + ".BMP"));
    const std::string report = SplitReport(many);
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), static_cast<long>(SplitReportLines) + 1);
    EXPECT_TRUE(report.starts_with("File saved on\n/out/Anim0.BMP\n")) << report;
    EXPECT_NE(report.find("/out/Anim19.BMP\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("/out/Anim20.BMP"), std::string::npos) << report;
    EXPECT_TRUE(report.ends_with("\n... and 180 more in /out")) << report;

    many.written.resize(SplitReportLines);
    EXPECT_EQ(SplitReport(many).find("more"), std::string::npos) << "a list that fits is listed whole";
}

TEST(FrameSplitter, StopsAtTheFirstErrorAndKeepsWhatItWrote)
{
    test::ScratchDir dir;
    writeAnim(dir / "Anim.gif");
    fs::create_directory(dir / "Anim1.BMP"); // the second frame's name is taken by a folder
    const SplitResult result = SplitGifFrames(dir / "Anim.gif", dir.path(), TrailingZeros::Off);
    EXPECT_NE(result.error, "");
    ASSERT_EQ(result.written.size(), 1u);
    EXPECT_TRUE(fs::exists(dir / "Anim0.BMP"));
    EXPECT_FALSE(fs::exists(dir / "Anim2.BMP"));

    core::WriteFileAtomically(dir / "bad.gif", std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'g', 'i', 'f'});
    const SplitResult bad = SplitGifFrames(dir / "bad.gif", dir.path(), TrailingZeros::Off);
    EXPECT_NE(bad.error, "");
    EXPECT_TRUE(bad.written.empty());
}

struct FrameSplitterDialog : ::testing::Test {
    void SetUp() override
    {
        test::ResetSettingsStore();
        core::SetInteraction(&terminal);
        terminal.setQuiet(true);
    }
    void TearDown() override { core::SetInteraction(nullptr); }
    core::TerminalInteraction terminal;
};

TEST_F(FrameSplitterDialog, FolderComesFromTheSettingAndAMissingOneIsAskedFor)
{
    test::ScratchDir dir;
    writeAnim(dir / "Anim.gif");
    fs::create_directory(dir / "Out");
    std::vector<std::string> asked;
    FrameSplitterDialogLogic logic([&](const std::string& start) {
        asked.push_back(start);
        return (dir / "Out").string();
    });
    core::WriteSetting("SequenceDir", (dir / "gone").string());
    logic.Show((dir / "Anim.gif").string());
    EXPECT_EQ(logic.Folder(), (dir / "gone").string());
    ASSERT_TRUE(logic.Ok(TrailingZeros::On));
    ASSERT_EQ(asked, std::vector<std::string>{(dir / "gone").string()});
    EXPECT_TRUE(fs::exists(dir / "Out/Anim0002.BMP"));
    EXPECT_EQ(core::ReadSetting("SequenceDir", ""), (dir / "Out").string());
    ASSERT_FALSE(terminal.transcript().empty());
    EXPECT_NE(terminal.transcript().back().find("File saved on"), std::string::npos);

    // An existing folder is used as it is; a broken GIF says "Error occured" and keeps the setting.
    terminal.clearTranscript();
    core::WriteFileAtomically(dir / "bad.gif", std::vector<std::uint8_t>{'G', 'I', 'F'});
    logic.Show((dir / "bad.gif").string());
    EXPECT_FALSE(logic.Ok(TrailingZeros::On));
    EXPECT_EQ(asked.size(), 1u);
    ASSERT_FALSE(terminal.transcript().empty());
    EXPECT_NE(terminal.transcript().back().find("Error occured"), std::string::npos);
    EXPECT_EQ(core::ReadSetting("SequenceDir", ""), (dir / "Out").string());
}

int runCli(const std::string& arguments)
{
    const std::string command =
        (test::BinaryDir() / "src/app/tolvex-cli").string() + " " + arguments + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FrameSplitterCli, SplitsIntoTheNamedFolder)
{
    if (!fs::exists(test::BinaryDir() / "src/app/tolvex-cli"))
        GTEST_SKIP() << "tolvex-cli not built";
    test::ScratchDir dir;
    writeAnim(dir / "Anim.gif");
    fs::create_directory(dir / "out");
    const std::string gif = (dir / "Anim.gif").string();
    ASSERT_EQ(runCli("split " + gif + " -o " + (dir / "out").string() + " --zero"), 0);
    EXPECT_TRUE(fs::exists(dir / "out/Anim0000.BMP"));
    EXPECT_TRUE(fs::exists(dir / "out/Anim0002.BMP"));
    ASSERT_EQ(runCli("split " + gif + " " + (dir / "out").string()), 0);
    EXPECT_TRUE(fs::exists(dir / "out/Anim2.BMP"));
    EXPECT_EQ(runCli("split " + gif + " -o " + (dir / "missing").string()), 1);
    EXPECT_EQ(runCli("split " + (dir / "none.gif").string() + " -o " + (dir / "out").string()), 1);
    EXPECT_EQ(runCli("split"), 2);
}

} // namespace
} // namespace tvx::tools
