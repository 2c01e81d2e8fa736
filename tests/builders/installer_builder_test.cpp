// The installer builder against stand-in setup compilers: the script's lines for a projector and a screen
// saver, what reaches the compiler, the copy of its Setup.exe, and the work folder left clean.

#include "builders/installer/installer_builder.h"
#include "core/file_io.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tvx::builders {
namespace {

namespace fs = std::filesystem;

void writeScript(const fs::path& file, const std::string& text)
{
    test::WriteTextFile(file, text);
    fs::permissions(file, fs::perms::owner_all);
}

std::string lines(const std::vector<std::string>& script)
{
    std::string text;
    for (const auto& line : script)
        text += line + "\r\n";
    return text;
}

ProgramRun runAndWait(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        std::vector<std::string> copies = arguments;
        std::vector<char*> argv;
        std::string name = program;
        argv.push_back(name.data());
        for (auto& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return {false, -1, "cannot start " + program};
    return {true, WIFEXITED(status) ? WEXITSTATUS(status) : -1, ""};
}

struct InstallerTest : ::testing::Test {
    void SetUp() override
    {
        test::ResetSettingsStore();
        terminal.setQuiet(true);
        core::SetInteraction(&terminal);
        core::SetString("TemporaryFolder", (dir / "temp").string() + "/");
        fs::create_directories(dir / "temp");
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        // No setup compiler of the machine's may stand in for ours.
        ::setenv("PATH", (dir / "bin").c_str(), 1);
        fs::create_directories(dir / "bin");
        // The stand-in compiler: takes the script's path, runs in the work folder, and writes
        // Output/Setup.exe beside the script holding its folder and the script it read.
        writeScript(dir / "iscc", "#!/bin/sh\nPATH=/usr/bin:/bin\n"
                                  "[ $# -eq 1 ] || exit 3\n"
                                  "mkdir -p \"$(dirname \"$1\")/Output\"\n"
                                  "{ echo \"pwd=$(pwd)\"; cat \"$1\"; } > \"$(dirname \"$1\")/Output/Setup.exe\"\n");
        core::SetString("InstallerCompiler", (dir / "iscc").string());
        builder.Fields.PublisherName = "Pub";
        builder.Fields.Website = "http://w.test";
        builder.Fields.ProgramGroup = "Grp";
    }
    void TearDown() override
    {
        ::setenv("PATH", oldPath.c_str(), 1);
        core::SetInteraction(nullptr);
    }

    InstallerBuildRequest request(InstallerMode mode, const std::string& title, const std::string& output)
    {
        InstallerBuildRequest r;
        r.mode = mode;
        r.windowTitle = title;
        r.outputPath = (dir / output).string();
        r.buildFile = [this](const std::string& file) {
            built.push_back(file);
            core::WriteFileAtomically(file, std::vector<std::uint8_t>{'E', 'L', 'F'});
            return true;
        };
        return r;
    }

    bool build(const InstallerBuildRequest& r)
    {
        return BuildInstaller(builder, r,
                              [this](const std::string& p, const std::vector<std::string>& a, const std::string& f) {
                                  ++runs;
                                  return runAndWait(p, a, f);
                              });
    }

    std::string lastSaid() const { return terminal.transcript().empty() ? "" : terminal.transcript().back(); }

    test::ScratchDir dir;
    std::string oldPath;
    core::TerminalInteraction terminal;
    TInstallerBuilder builder;
    std::vector<std::string> built;
    int runs = 0;
};

TEST_F(InstallerTest, ProjectorScriptReachesTheCompilerAndItsSetupIsCopied)
{
    ASSERT_TRUE(build(request(InstallerMode::Projector, "Show", "MyShow.exe")));
    ASSERT_EQ(built.size(), 1u);
    const std::string work = fs::path(built[0]).parent_path().string();
    EXPECT_EQ(fs::path(work).parent_path(), dir / "temp");
    EXPECT_EQ(fs::path(built[0]).filename(), "MyShow.exe");
    const std::vector<std::string> expected = {
        "[Setup]",
        "AppName=MyShow.exe",
        "AppVerName=MyShow.exe",
        "AppPublisher=Pub",
        "AppPublisherURL=http://w.test",
        "AppSupportURL=http://w.test",
        "AppUpdatesURL=http://w.test",
        "DefaultDirName={pf}\\Grp",
        "DefaultGroupName=Grp",
        "DisableProgramGroupPage=no",
        "AlwaysCreateUninstallIcon=yes",
        "",
        "[Files]",
        "Source: \"" + built[0] + "\"; DestDir: \"{app}\"; CopyMode: alwaysoverwrite",
        "",
        "[Icons]",
        "Name: \"{group}\\MyShow.exe\"; Filename: \"{app}\\MyShow.exe\"",
        "",
        "[Run]",
        "Filename: \"{app}\\MyShow.exe\"; WorkingDir: \"{app}\"; Description: \"Run program\"; Flags: nowait "
        "postinstall skipifsilent",
    };
    EXPECT_EQ(builder.Script, expected);
    EXPECT_EQ(test::ReadTextFile(dir / "MyShow.exe"), "pwd=" + work + "\n" + lines(expected));
    EXPECT_EQ(lastSaid(), "An Installer for your project has been created on " + (dir / "MyShow.exe").string());
    EXPECT_TRUE(builder.RunTarget.empty());
    // Script, built program, Output and the folder itself are gone.
    EXPECT_FALSE(fs::exists(work));
}

TEST_F(InstallerTest, ScreenSaverRunsItsInstallAndABuildKeepsNoFilesOfTheLast)
{
    ASSERT_TRUE(build(request(InstallerMode::ScreenSaver, "Stars", "a.exe")));
    EXPECT_EQ(builder.Fields.AppName, "Stars");
    EXPECT_EQ(fs::path(built[0]).filename(), "Stars.scr");
    EXPECT_EQ(builder.Script.back(), "Filename: \"{app}\\Stars.scr\"; Parameters: \"-install\"; WorkingDir: "
                                     "\"{app}\"; Description: \"Install as default screen saver\"; Flags: nowait "
                                     "postinstall skipifsilent");
    EXPECT_NE(std::find(builder.Script.begin(), builder.Script.end(),
                        "Name: \"{group}\\Stars\"; Filename: \"{app}\\Stars.scr\""),
              builder.Script.end());

    ASSERT_TRUE(build(request(InstallerMode::ScreenSaver, "Moon", "b.exe")));
    ASSERT_EQ(builder.Files.size(), 1u);
    EXPECT_EQ(fs::path(builder.Files[0]).filename(), "Moon.scr");
    EXPECT_EQ(builder.Fields.AppName, "Stars"); // a name given stays
    EXPECT_EQ(std::count_if(builder.Script.begin(), builder.Script.end(),
                            [](const std::string& l) { return l.rfind("Source: ", 0) == 0; }),
              1);
}

TEST_F(InstallerTest, LicenseLineOnlyForAFileThatExists)
{
    const auto hasLicense = [this] {
        return std::any_of(builder.Script.begin(), builder.Script.end(),
                           [](const std::string& l) { return l.rfind("LicenseFile=", 0) == 0; });
    };
    ASSERT_TRUE(build(request(InstallerMode::Projector, "", "a.exe")));
    EXPECT_FALSE(hasLicense());
    EXPECT_EQ(terminal.transcript().size(), 1u); // only the success

    writeScript(dir / "license.rtf", "{\\rtf1 terms}");
    builder.Fields.LicenseFile = (dir / "license.rtf").string();
    ASSERT_TRUE(build(request(InstallerMode::Projector, "", "a.exe")));
    EXPECT_NE(std::find(builder.Script.begin(), builder.Script.end(), "LicenseFile=" + builder.Fields.LicenseFile),
              builder.Script.end());

    terminal.clearTranscript();
    builder.Fields.LicenseFile = (dir / "gone.rtf").string();
    ASSERT_TRUE(build(request(InstallerMode::Projector, "", "a.exe")));
    EXPECT_FALSE(hasLicense());
    ASSERT_EQ(terminal.transcript().size(), 2u);
    EXPECT_NE(terminal.transcript()[0].find((dir / "gone.rtf").string() + " doesn't exist"), std::string::npos);
}

TEST_F(InstallerTest, ValuesCannotAddLinesOrLeaveTheirQuotes)
{
    builder.Fields.AppName = "Evil\r\n[Run]\nFilename: \"x\"";
    builder.Fields.ProgramGroup = "G\nDefaultDirName=C:\\x";
    ASSERT_TRUE(build(request(InstallerMode::ScreenSaver, "My \"Show\"\n/../up", "a.exe")));
    EXPECT_EQ(builder.Script.size(), 20u);
    EXPECT_EQ(builder.Script[1], "AppName=Evil[Run]Filename: \"x\"");
    EXPECT_EQ(builder.Script[8], "DefaultGroupName=GDefaultDirName=C:\\x");
    // The title is one file name inside the work folder, and its quotes are doubled where it is quoted.
    EXPECT_EQ(fs::path(built[0]).parent_path().parent_path(), dir / "temp");
    EXPECT_EQ(fs::path(built[0]).filename(), "My \"Show\"_.._up.scr");
    EXPECT_EQ(builder.Script.back().rfind("Filename: \"{app}\\My \"\"Show\"\"_.._up.scr\"; Parameters: ", 0), 0u);
}

TEST_F(InstallerTest, FailuresAreSaidAndLeaveNoInstaller)
{
    // No compiler: the script is still written, and kept with what it installs.
    core::SetString("InstallerCompiler", "");
    EXPECT_FALSE(build(request(InstallerMode::Projector, "", "a.exe")));
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(fs::exists(dir / "a.exe"));
    const std::string said = lastSaid();
    EXPECT_NE(said.find("No installer compiler is set"), std::string::npos) << said;
    const fs::path script = fs::path(built.back()).parent_path() / "Setup.iss";
    EXPECT_NE(said.find(script.string()), std::string::npos);
    EXPECT_EQ(test::ReadTextFile(script), lines(builder.Script));
    EXPECT_TRUE(fs::exists(built.back()));

    // A compiler that fails says so; the work folder goes.
    writeScript(dir / "failing", "#!/bin/sh\nexit 2\n");
    core::SetString("InstallerCompiler", (dir / "failing").string());
    EXPECT_FALSE(build(request(InstallerMode::Projector, "", "b.exe")));
    EXPECT_FALSE(fs::exists(dir / "b.exe"));
    EXPECT_NE(lastSaid().find("exit code 2"), std::string::npos) << lastSaid();
    EXPECT_FALSE(fs::exists(fs::path(built.back()).parent_path()));

    // A compiler that is not there, and a build of the program that failed: nothing is run.
    core::SetString("InstallerCompiler", (dir / "nowhere").string());
    EXPECT_FALSE(build(request(InstallerMode::Projector, "", "c.exe")));
    EXPECT_NE(lastSaid().find("cannot be found"), std::string::npos);
    core::SetString("InstallerCompiler", (dir / "iscc").string());
    auto failing = request(InstallerMode::Projector, "", "d.exe");
    failing.buildFile = [](const std::string&) { return false; };
    const int before = runs;
    const auto folders = [this] { return std::distance(fs::directory_iterator(dir / "temp"), {}); };
    const auto kept = folders(); // the one without a compiler
    EXPECT_FALSE(build(failing));
    EXPECT_EQ(runs, before);
    EXPECT_EQ(folders(), kept);
}

TEST_F(InstallerTest, AWindowsCompilerRunsThroughWineAndSeesItsOwnPaths)
{
    writeScript(dir / "ISCC.exe", "MZ not really");
    core::SetString("InstallerCompiler", (dir / "ISCC.exe").string());
    // The stand-in wine: the compiler, then the script as Z:\...; writes Output\Setup.exe beside it.
    writeScript(dir / "bin/wine",
                "#!/bin/sh\nPATH=/usr/bin:/bin\n"
                "[ \"$1\" = \"" +
                    (dir / "ISCC.exe").string() +
                    "\" ] || exit 4\n"
                    "script=$(printf '%s' \"$2\" | sed -e 's/^Z://' -e 's#\\\\#/#g')\n"
                    "mkdir -p \"$(dirname \"$script\")/Output\"\n"
                    "{ printf '%s\\n' \"$2\"; cat \"$script\"; } > \"$(dirname \"$script\")/Output/Setup.exe\"\n");
    ASSERT_TRUE(build(request(InstallerMode::Projector, "", "w.exe")));
    std::string windows = "Z:" + built[0];
    std::replace(windows.begin(), windows.end(), '/', '\\');
    const std::string text = test::ReadTextFile(dir / "w.exe");
    // The script's own path came as the compiler's system names it, in the work folder.
    EXPECT_EQ(text.rfind(windows.substr(0, windows.rfind('\\')) + "\\Setup.iss\n", 0), 0u) << text;
    EXPECT_NE(text.find("Source: \"" + windows + "\"; DestDir"), std::string::npos) << text;
}

TEST_F(InstallerTest, FieldsComeFromTheSettingsAndGoBack)
{
    TInstallerBuilder fresh;
    fresh.LoadSettings();
    EXPECT_EQ(fresh.Fields.ProgramGroup, "My Screen Saver");
    EXPECT_EQ(fresh.Fields.InstallerName, (core::ExecutableFolder() / "Installer").string());
    EXPECT_FALSE(fresh.OkEnabled());
    fresh.Fields = {"App", "P", "http://p.test", "Games", "/l.rtf", "/out/Setup"};
    EXPECT_TRUE(fresh.OkEnabled());
    fresh.SaveSettings();
    EXPECT_EQ(core::ReadSetting("DefaultAppName", ""), "App");
    TInstallerBuilder again;
    again.LoadSettings();
    EXPECT_EQ(again.Fields.PublisherName, "P");
    EXPECT_EQ(again.Fields.Website, "http://p.test");
    EXPECT_EQ(again.Fields.ProgramGroup, "Games");
    EXPECT_EQ(again.Fields.LicenseFile, "/l.rtf");
    EXPECT_EQ(again.Fields.InstallerName, "/out/Setup");
    EXPECT_EQ(again.Fields.AppName, ""); // remembered, not offered again
}

} // namespace
} // namespace tvx::builders
