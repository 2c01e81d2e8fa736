// The preferences dialog's rules: the settings it shows and stores, the integration switched on once
// after its question and off again, its failure, and the settings reset.

#include "core/interaction.h"
#include "core/settings.h"
#include "core/temporary_file.h"
#include "test_support.h"
#include "tools/preferences_dialog_logic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace tvx::tools {
namespace {

namespace fs = std::filesystem;

struct PreferencesTest : ::testing::Test {
    void SetUp() override
    {
        test::ResetSettingsStore();
        core::InitializeSettings();
        terminal.setQuiet(true);
        core::SetInteraction(&terminal);
        paths.dataHome = dir / "home";
        paths.dataDirs = {dir / "system"};
        fs::create_directories(dir / "system/mime");
        test::WriteTextFile(dir / "system/mime/globs2", "50:image/gif:*.gif\n50:application/x-shockwave-flash:*.swf\n");
    }
    void TearDown() override { core::SetInteraction(nullptr); }

    int asked(const std::string& question) const
    {
        return static_cast<int>(std::count(terminal.transcript().begin(), terminal.transcript().end(), question));
    }
    bool exists(const char* file) const { return fs::exists(paths.dataHome / file); }

    test::ScratchDir dir;
    core::TerminalInteraction terminal;
    XdgDataPaths paths;
};

TEST_F(PreferencesTest, ShowsAndStoresTheSettings)
{
    PreferencesDialogLogic logic(DesktopIntegration("/usr/bin/tolvex", paths));
    PreferencesValues values = logic.Load();
    EXPECT_EQ(values.smtpPort, "25");
    EXPECT_FALSE(values.gifAsBitmap);
    EXPECT_FALSE(values.shellIntegration);

    values.workingDirectory = (dir / "work").string(); // no trailing separator
    values.smtpHost = "mail.x.test";
    values.smtpPort = "2525";
    values.senderName = "Me <me@x.test>";
    values.gifAsBitmap = true;
    logic.Ok(values);
    EXPECT_EQ(values.workingDirectory, (dir / "work").string() + "/");
    EXPECT_EQ(core::ReadSetting("TemporaryFolder", ""), (dir / "work").string() + "/");
    EXPECT_EQ(core::TemporaryFolderSetting(), (dir / "work").string() + "/"); // at once
    EXPECT_TRUE(fs::is_directory(dir / "work"));
    EXPECT_EQ(core::GetInteger("GIFAsBitmap", 0), 1);
    const PreferencesValues again = logic.Load();
    EXPECT_EQ(again.smtpHost, "mail.x.test");
    EXPECT_EQ(again.smtpPort, "2525");
    EXPECT_EQ(again.senderName, "Me <me@x.test>");
    EXPECT_TRUE(again.gifAsBitmap);

    // An empty field keeps the folder there was.
    values.workingDirectory.clear();
    logic.Ok(values);
    EXPECT_EQ(values.workingDirectory, (dir / "work").string() + "/");
    EXPECT_EQ(core::ReadSetting("TemporaryFolder", ""), (dir / "work").string() + "/");

    EXPECT_EQ(core::GetInteger("Inited", 0), 0);
    logic.Close();
    EXPECT_EQ(core::GetInteger("Inited", 0), 1);
}

TEST_F(PreferencesTest, IntegrationIsAskedForOnceAndSwitchedOffKeepingTheProjectType)
{
    PreferencesDialogLogic logic(DesktopIntegration("/usr/bin/tolvex", paths));
    PreferencesValues values = logic.Load();
    values.shellIntegration = true;

    terminal.setDefaultAnswer(core::Answer::No);
    logic.Ok(values);
    EXPECT_EQ(asked(PreferencesDialogLogic::IntegrateQuestion), 1);
    EXPECT_EQ(core::GetInteger("Integrate", 0), 0); // the box stays checked; the next OK asks again
    EXPECT_FALSE(exists("mime/packages/tolvex.xml"));

    terminal.setDefaultAnswer(core::Answer::Yes);
    logic.Ok(values);
    EXPECT_EQ(asked(PreferencesDialogLogic::IntegrateQuestion), 2);
    EXPECT_EQ(core::GetInteger("Integrate", 0), 1);
    EXPECT_TRUE(logic.DesktopChanged());
    EXPECT_TRUE(exists("file-manager/actions/org.tolvex.Tolvex.TolvexEXE.desktop"));
    EXPECT_TRUE(logic.Load().shellIntegration);

    // Checked while on: no question, nothing written.
    fs::remove(paths.dataHome / "mime/packages/tolvex.xml");
    logic.Ok(values);
    EXPECT_EQ(asked(PreferencesDialogLogic::IntegrateQuestion), 2);
    EXPECT_FALSE(logic.DesktopChanged());
    EXPECT_FALSE(exists("mime/packages/tolvex.xml"));

    values.shellIntegration = false;
    logic.Ok(values);
    EXPECT_EQ(core::GetInteger("Integrate", 1), 0);
    EXPECT_TRUE(logic.DesktopChanged());
    EXPECT_FALSE(exists("file-manager/actions/org.tolvex.Tolvex.TolvexEXE.desktop"));
    EXPECT_FALSE(exists("kio/servicemenus/org.tolvex.Tolvex.swf.desktop"));
    EXPECT_TRUE(exists("applications/org.tolvex.Tolvex.desktop"));
}

TEST_F(PreferencesTest, AFailedIntegrationIsSaidAfterTheOtherSettingsAreStored)
{
    test::WriteTextFile(dir / "home", "a file where the data folder should be");
    PreferencesDialogLogic logic(DesktopIntegration("/usr/bin/tolvex", paths));
    PreferencesValues values = logic.Load();
    values.smtpHost = "kept.x.test";
    values.shellIntegration = true;
    logic.Ok(values);
    ASSERT_FALSE(terminal.transcript().empty());
    EXPECT_EQ(terminal.transcript().back().rfind("Error: Error integrating Tolvex", 0), 0u)
        << terminal.transcript().back();
    EXPECT_EQ(core::ReadSetting("SMTPHost", ""), "kept.x.test");
    // Not counted as on, so the next OK, with the fault gone, asks and integrates.
    EXPECT_EQ(core::GetInteger("Integrate", 0), 0);
    fs::remove(dir / "home");
    terminal.setDefaultAnswer(core::Answer::Yes);
    logic.Ok(values);
    EXPECT_EQ(core::GetInteger("Integrate", 0), 1);
    EXPECT_TRUE(exists("mime/packages/tolvex.xml"));
}

TEST_F(PreferencesTest, ResetIsAskedAndCarriedOutAtExit)
{
    PreferencesDialogLogic logic(DesktopIntegration("/usr/bin/tolvex", paths));
    terminal.setDefaultAnswer(core::Answer::No);
    logic.Reset();
    EXPECT_EQ(asked(PreferencesDialogLogic::ResetQuestion), 1);
    EXPECT_FALSE(core::SettingsResetRequested());
    terminal.setDefaultAnswer(core::Answer::Yes);
    logic.Reset();
    EXPECT_TRUE(core::SettingsResetRequested());
    EXPECT_EQ(terminal.transcript().back(), PreferencesDialogLogic::ResetDone);
    core::WriteSetting("SMTPHost", "gone.x.test");
    core::PerformSettingsResetIfRequested();
    EXPECT_FALSE(core::HasSetting("SMTPHost"));
    EXPECT_TRUE(core::HasSetting("ProgDir"));
}

} // namespace
} // namespace tvx::tools
