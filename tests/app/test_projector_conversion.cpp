// Projectors and screen savers built by the programs as a script or a file manager would ask for them
// (tolvex -EXE ..., tolvex-cli build --exe), judged by a script that follows the file's byte tables.
#include "app_fixtures.h"
#include "program_runner.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using tvx::test::ProgramRun;
using tvx::test::RunProgram;

class ProjectorConversion : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(m_editor) || !fs::exists(m_stub))
            GTEST_SKIP() << "tolvex and its stubs are not built (no GUI in this build)";
        fs::copy_file(tvx::test::SourceDir() / "tests" / "player" / "fixtures" / "animation.gif", m_dir / "a.gif");
        tvx::test::WriteBytes(m_dir / "A.BMP", tvx::test::SolidBmp(200, 30, 30));
        tvx::test::WriteBytes(m_dir / "f1.bmp", tvx::test::SolidBmp(0, 200, 0));
        tvx::test::WriteBytes(m_dir / "f2.bmp", tvx::test::SolidBmp(0, 0, 200));
        tvx::test::WriteBytes(m_dir / "tone.wav", tvx::test::ToneWav());
    }

    // No display, as in a script run over ssh: every message goes to the terminal.
    std::map<std::string, std::string> headless() const
    {
        std::map<std::string, std::string> environment{
            {"HOME", m_dir.path().string()},
            {"XDG_CONFIG_HOME", (m_dir / "config").string()},
            {"TMPDIR", m_dir.path().string()},
            {"SDL_AUDIODRIVER", "dummy"},
        };
        if (const char* path = std::getenv("PATH"))
            environment["PATH"] = path;
        return environment;
    }

    ProgramRun Run(const fs::path& program, const std::vector<std::string>& arguments) const
    {
        return RunProgram(program, arguments, headless(), 60s);
    }

    // The layout script's JSON for a built file, or "" when the file does not follow the layout.
    std::string Layout(const fs::path& built, const fs::path& stub) const
    {
        const ProgramRun run = Run("/usr/bin/python3", {m_script.string(), built.string(), stub.string()});
        EXPECT_EQ(run.exitCode, 0) << built << ": " << run.output;
        return run.exitCode == 0 ? run.output : std::string();
    }

    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    tvx::test::ScratchDir m_dir;
    const fs::path m_editor = tvx::test::BinaryDir() / "tolvex";
    const fs::path m_cli = tvx::test::BinaryDir() / "src" / "app" / "tolvex-cli";
    const fs::path m_stub = tvx::test::BinaryDir() / "Plug-ins" / "Tolvex.VXL";
    const fs::path m_scrStub = tvx::test::BinaryDir() / "Plug-ins" / "TolvexSCR.VXL";
    const fs::path m_script = tvx::test::SourceDir() / "tests" / "app" / "check_projector_layout.py";
};

TEST_F(ProjectorConversion, EditorCommandLineBuildsWhatItIsAskedFor)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        std::vector<std::string> said; // in this order
        const char* built;             // a file that must follow the layout, or nullptr
        bool screenSaver;
        const char* notSaid;
    };
    const Case cases[] = {
        {"projector with the picture's name in its case",
         {"-exe", Path("a.gif")},
         0,
         {"File created on " + Path("a.exe")},
         "a.exe",
         false,
         "Error"},
        {"quiet screen saver, named",
         {"-SCR", "-nodialog", Path("A.BMP"), Path("out.scr")},
         0,
         {},
         "out.scr",
         true,
         "File created"},
        {"upper-case picture, upper-case projector",
         {"-EXE", "-NODIALOG", Path("A.BMP")},
         0,
         {},
         "A.EXE",
         false,
         "File created"},
        // With both -EXE and -SCR only the projector is built, before the movie.
        {"projector, then the movie",
         {"-EXE", "-SCR", "-SWF", Path("a.gif")},
         0,
         {"File created on " + Path("a.exe"), "File created on " + Path("a.swf")},
         "a.exe",
         false,
         "screen saver"},
        {"nothing to convert", {"-EXE"}, 1, {"Parameter"}, nullptr, false, "File created"},
        {"never over its own picture",
         {"-EXE", Path("a.gif"), Path("a.gif")},
         1,
         {"is the picture being converted"},
         nullptr,
         false,
         "File created"},
        {"a picture that is not there",
         {"-EXE", Path("gone.gif")},
         1,
         {"gone.gif", "Failed to create file"},
         nullptr,
         false,
         "File created"},
    };
    for (const Case& c : cases) {
        fs::remove(m_dir / "a.exe");
        const ProgramRun run = Run(m_editor, c.arguments);
        ASSERT_TRUE(run.finished) << c.name;
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.output;
        std::size_t from = 0;
        for (const std::string& text : c.said) {
            from = run.output.find(text, from);
            EXPECT_NE(from, std::string::npos) << c.name << ": " << text << " in " << run.output;
        }
        EXPECT_EQ(run.output.find(c.notSaid), std::string::npos) << c.name << ": " << run.output;
        if (c.built == nullptr)
            continue;
        ASSERT_TRUE(fs::exists(m_dir / c.built)) << c.name;
        EXPECT_EQ(fs::status(m_dir / c.built).permissions() & fs::perms::all, fs::perms(0755)) << c.name;
        const std::string layout = Layout(m_dir / c.built, c.screenSaver ? m_scrStub : m_stub);
        EXPECT_NE(layout.find(c.screenSaver ? "\"Tolvex Screen Saver 1.2\", \"kind\": 1"
                                            : "\"Tolvex Executable 1.2\", \"kind\": 0"),
                  std::string::npos)
            << c.name << ": " << layout;
        // Full window options (border, menu, fit) and the caption of a picture's projector.
        EXPECT_NE(layout.find("\"Tolvex PRO\"]"), std::string::npos) << c.name << ": " << layout;
        EXPECT_NE(layout.find("\"options\": 4636"), std::string::npos) << c.name << ": " << layout;
        EXPECT_NE(layout.find("\"records\": []"), std::string::npos) << c.name << ": " << layout;
    }
    EXPECT_FALSE(fs::exists(m_dir / "A.exe")) << "the derived name takes the case of the extension it replaces";
    const ProgramRun movie = Run("/usr/bin/python3", {"-c",
                                                      "import sys; d = open(sys.argv[1], 'rb').read(); "
                                                      "print(d[:3].decode(), d[3], len(d))",
                                                      Path("a.swf")});
    EXPECT_EQ(movie.output.substr(0, 3), "FWS") << movie.output;
}

TEST_F(ProjectorConversion, MusicalGifKeepsItsSoundEffectAndBackground)
{
    const ProgramRun made = Run(m_cli, {"new", "-o", Path("m.tvx"), "--loop", "2", Path("f1.bmp"), Path("f2.bmp"),
                                        "--sound", Path("tone.wav"), "--play-mode", "restart", "--effect", "FadeIn",
                                        "--background-image", Path("A.BMP")});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const ProgramRun gif = Run(m_cli, {"build", Path("m.tvx"), "--gif", Path("m.gif")});
    ASSERT_EQ(gif.exitCode, 0) << gif.output;

    for (const bool editor : {true, false}) {
        const ProgramRun run = editor ? Run(m_editor, {"-EXE", "-NODIALOG", Path("m.gif")})
                                      : Run(m_cli, {"build", Path("m.gif"), "--exe", Path("m.exe")});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::string layout = Layout(m_dir / "m.exe", m_stub);
        // The second frame plays pool sound 0 in mode 2 and runs effect 0 (Fade In); the WAV is stored whole.
        EXPECT_NE(layout.find("\"sounds\": [[0, 2]], \"effects\": [0]"), std::string::npos) << layout;
        EXPECT_NE(layout.find("\"sounds\": [{\"extension\": \"WAV\", \"size\": 8864}]"), std::string::npos) << layout;
        EXPECT_NE(layout.find("\"backgroundKind\": 51"), std::string::npos) << layout;
        EXPECT_EQ(layout.find("\"backgroundSize\": 0,"), std::string::npos) << layout;
        EXPECT_NE(layout.find("\"loop\": 2"), std::string::npos) << layout;
    }
}

TEST_F(ProjectorConversion, CliBuildsProjectorsOfProjectsPicturesAndMovies)
{
    const ProgramRun made = Run(
        m_cli, {"new", "-o", Path("p.tvx"), "--title", "My Show", "--window", "320x240", "--no-menu", Path("f1.bmp")});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    ASSERT_EQ(Run(m_cli, {"build", Path("p.tvx"), "--exe", Path("p.exe"), "--scr", Path("p.scr")}).exitCode, 0);
    const std::string project = Layout(m_dir / "p.exe", m_stub);
    // The project's own window: its caption and size, no menu (bit 3 of the options clear).
    EXPECT_NE(project.find("\"window\": [320, 240, \"My Show\"]"), std::string::npos) << project;
    EXPECT_NE(Layout(m_dir / "p.scr", m_scrStub).find("\"kind\": 1"), std::string::npos);
    EXPECT_EQ(fs::status(m_dir / "p.scr").permissions() & fs::perms::all, fs::perms(0755));

    // A movie goes in whole, with an empty body and a quiet Flash record.
    tvx::test::WriteBytes(m_dir / "clip.swf",
                          {'F', 'W', 'S', 4, 21, 0, 0, 0, 0x50, 0, 0x40, 0x00, 0x1F, 0x40, 0, 0x0C, 1, 0, 0, 0, 0});
    const ProgramRun movie = Run(m_cli, {"build", Path("clip.swf"), "--exe", Path("clip.exe")});
    ASSERT_EQ(movie.exitCode, 0) << movie.output;
    const std::string flash = Layout(m_dir / "clip.exe", m_stub);
    EXPECT_NE(flash.find("\"N\": 0, \"body\": null, \"records\": [{\"tag\": \"5\", \"movie\": 21"), std::string::npos)
        << flash;
    EXPECT_NE(flash.find("\"title\": \"Tolvex PRO Flash Viewer\", \"soundKind\": \"\""), std::string::npos) << flash;

    // Asked for a stub that is none, it says so and writes nothing.
    const ProgramRun bad = Run(m_cli, {"build", Path("p.tvx"), "--exe", Path("bad.exe"), "--stub", Path("f1.bmp")});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.output.find("is not a player stub"), std::string::npos) << bad.output;
    EXPECT_FALSE(fs::exists(m_dir / "bad.exe"));
    const ProgramRun gifOfMovie = Run(m_cli, {"build", Path("clip.swf"), "--gif", Path("x.gif")});
    EXPECT_NE(gifOfMovie.exitCode, 0);
}

// Files left in the temporary folders below folder (the managers' own dot files aside).
std::vector<std::string> LeftFiles(const fs::path& folder)
{
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
            left.push_back(entry.path().string());
    return left;
}

TEST_F(ProjectorConversion, BuiltProjectorPlaysToItsEndAndLeavesNothingBehind)
{
    const ProgramRun made = Run(m_cli, {"new", "-o", Path("c.tvx"), "--close-on-end", "--loop", "1", "--delay", "5",
                                        Path("f1.bmp"), Path("f2.bmp"), "--sound", Path("tone.wav")});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    ASSERT_EQ(Run(m_cli, {"build", Path("c.tvx"), "--exe", Path("c.exe")}).exitCode, 0);

    auto environment = headless();
    const fs::path temporary = m_dir / "run-tmp";
    fs::create_directory(temporary);
    environment["TMPDIR"] = temporary.string();
    // Without a display it says so at once.
    const ProgramRun blind = RunProgram(m_dir / "c.exe", {}, environment, 20s);
    ASSERT_TRUE(blind.finished);
    EXPECT_EQ(blind.exitCode, 2);
    EXPECT_NE(blind.output.find("needs a display"), std::string::npos) << blind.output;

    environment["QT_QPA_PLATFORM"] = "offscreen";
    const ProgramRun played = RunProgram(m_dir / "c.exe", {}, environment, 30s);
    ASSERT_TRUE(played.finished) << "a projector that closes at its end is still open: " << played.output;
    EXPECT_EQ(played.exitCode, 0) << played.output;
    EXPECT_EQ(LeftFiles(temporary), std::vector<std::string>{}) << "the extracted sound stayed behind";
    // The projector keeps its settings in a store of its own, never the editor's.
    EXPECT_TRUE(fs::exists(m_dir / "config" / "tolvex" / "Tolvex PRO Projector.ini"));
}

TEST_F(ProjectorConversion, ScreenSaverSaysHowToCallIt)
{
    const ProgramRun run = Run(m_scrStub, {"--fast"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("Not understood: --fast"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("-window-id ID"), std::string::npos) << run.output;
}

} // namespace
