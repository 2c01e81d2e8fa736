// The built programs, run the way a script or a file manager would run them.
#include "program_runner.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

using namespace std::chrono_literals;
using tvx::test::RunProgram;

const std::filesystem::path& editorProgram()
{
    static const std::filesystem::path path = tvx::test::BinaryDir() / "tolvex";
    return path;
}

class EditorProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(editorProgram()))
            GTEST_SKIP() << "tolvex is not built (no GUI in this build)";
    }

    // No display of any kind and no platform chosen, as in a script run over ssh.
    std::map<std::string, std::string> headless() const
    {
        std::map<std::string, std::string> environment{
            {"HOME", m_home.path().string()},
            {"XDG_CONFIG_HOME", (m_home / "config").string()},
            {"TMPDIR", m_home.path().string()},
            {"SDL_AUDIODRIVER", "dummy"},
        };
        if (const char* path = std::getenv("PATH"))
            environment["PATH"] = path;
        return environment;
    }

    std::filesystem::path settingsFile() const { return m_home / "config" / "tolvex" / "Tolvex PRO.ini"; }

    tvx::test::ScratchDir m_home;
};

const std::string usage = "Parameter\n  TOLVEX  -[EXE][SCR][SWF]  -nodialog \"Bitmap Name\"  \"Output name\"\n";

TEST_F(EditorProgram, UnknownFirstOptionPrintsUsageAndEndsWithoutWaiting)
{
    for (const auto& arguments : {std::vector<std::string>{"-X", "a.gif"}, {"-help"}, {"-"}}) {
        const auto run = RunProgram(editorProgram(), arguments, headless(), 10s);
        ASSERT_TRUE(run.finished) << arguments.front();
        EXPECT_EQ(run.exitCode, 0) << arguments.front();
        EXPECT_EQ(run.output, usage) << arguments.front();
    }
}

TEST_F(EditorProgram, UnclassifiedNameEndsQuietlyAfterStartUp)
{
    const auto run = RunProgram(editorProgram(), {"readme.txt"}, headless(), 10s);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "");
    // The settings were initialised before the command line was looked at.
    EXPECT_TRUE(std::filesystem::exists(settingsFile()));
}

TEST_F(EditorProgram, WindowStartWithoutDisplaySaysSoAndFails)
{
    for (const auto& arguments : {std::vector<std::string>{}, {"work.tvx"}, {"picture.gif"}}) {
        const auto run = RunProgram(editorProgram(), arguments, headless(), 10s);
        ASSERT_TRUE(run.finished) << "hung waiting for a window";
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.output.find("no display"), std::string::npos) << run.output;
    }
}

TEST_F(EditorProgram, UnreachableDisplayFallsBackToTheTerminal)
{
    auto environment = headless();
    environment["DISPLAY"] = ":4711"; // nothing listens there
    const auto usageRun = RunProgram(editorProgram(), {"-X"}, environment, 10s);
    ASSERT_TRUE(usageRun.finished) << "crashed or hung instead of using the terminal";
    EXPECT_EQ(usageRun.exitCode, 0);
    EXPECT_NE(usageRun.output.find(usage), std::string::npos) << usageRun.output;
    const auto windowRun = RunProgram(editorProgram(), {}, environment, 10s);
    ASSERT_TRUE(windowRun.finished);
    EXPECT_EQ(windowRun.exitCode, 2);
    EXPECT_NE(windowRun.output.find("cannot be reached"), std::string::npos) << windowRun.output;
}

TEST_F(EditorProgram, OffscreenWindowRunsUntilClosed)
{
    // Asked for explicitly, the main window runs on the offscreen platform: it is still running when
    // the time is up, while a name the editor does not classify ends at once on the same platform.
    auto environment = headless();
    environment["QT_QPA_PLATFORM"] = "offscreen";
    for (const char* start : {"work.tvx", "picture.gif"}) {
        const auto window = RunProgram(editorProgram(), {start}, environment, 1500ms);
        EXPECT_FALSE(window.finished) << start << ": " << window.output;
    }
    const auto quiet = RunProgram(editorProgram(), {"readme.txt"}, environment, 10s);
    EXPECT_TRUE(quiet.finished);
    EXPECT_EQ(quiet.exitCode, 0);
}

} // namespace
