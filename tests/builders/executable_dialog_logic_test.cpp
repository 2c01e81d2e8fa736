#include "builders/projector/executable_dialog_logic.h"

#include "core/settings.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tvx::builders {
namespace {

namespace fs = std::filesystem;

class ExecutableDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ResetSettingsStore();
        stub("Tolvex.VXL", StubKind::Projector);
        stub("TolvexSCR.VXL", StubKind::ScreenSaver);
    }

    void stub(const std::string& name, StubKind kind) const
    {
        const auto trailer =
            StubTrailerBytes(kind == StubKind::Projector ? ProjectorStubName : ScreenSaverStubName, kind);
        std::ofstream out(m_plugins / name, std::ios::binary);
        out << "program";
        out.write(reinterpret_cast<const char*>(trailer.data()), static_cast<std::streamsize>(trailer.size()));
    }

    test::ScratchDir m_plugins;
    ExecutableDialogLogic m_logic;
};

TEST_F(ExecutableDialog, ModesEnableTheirControls)
{
    ASSERT_TRUE(m_logic.Prepare(ExecutableBuildMode::Projector, m_plugins.path(), 640, 480, false));
    ASSERT_EQ(m_logic.Stubs().size(), 1u);
    EXPECT_EQ(m_logic.Stubs()[0].DisplayName, ProjectorStubName);
    ExecutableDialogControls projector;
    EXPECT_EQ(m_logic.Controls(), projector) << "menu, border, caption and size on; install off; OK without a caption";
    EXPECT_FALSE(m_logic.Install());

    core::WriteSetting("WindowCaption", "");
    ASSERT_TRUE(m_logic.Prepare(ExecutableBuildMode::ScreenSaver, m_plugins.path(), 640, 480, false));
    EXPECT_EQ(m_logic.Stubs()[0].DisplayName, ScreenSaverStubName);
    auto c = m_logic.Controls();
    EXPECT_FALSE(c.Menu || c.Border || c.Width || c.Height);
    EXPECT_TRUE(c.Caption && c.Install);
    EXPECT_FALSE(c.Ok) << "a screen saver needs the caption that names it";
    m_logic.SetCaption("Waves");
    EXPECT_TRUE(m_logic.Controls().Ok);
    // Not fitted to the screen, a screen saver's size counts.
    m_logic.SetScale(false);
    EXPECT_TRUE(m_logic.Controls().Width && m_logic.Controls().Height);

    // Installing and making an installer exclude each other.
    m_logic.SetInstall(true);
    EXPECT_FALSE(m_logic.Controls().CreateInstaller);
    m_logic.SetCreateInstaller(true);
    EXPECT_FALSE(m_logic.CreateInstaller());
    m_logic.SetInstall(false);
    m_logic.SetCreateInstaller(true);
    EXPECT_TRUE(m_logic.Controls().InstallerSettings);
    EXPECT_FALSE(m_logic.Controls().Install);

    // Locked, nothing can be changed.
    ASSERT_TRUE(m_logic.Prepare(ExecutableBuildMode::Projector, m_plugins.path(), 10, 10, false, true));
    c = m_logic.Controls();
    EXPECT_FALSE(c.Menu || c.Border || c.Caption || c.Width || c.Height || c.Scale || c.IconLoad || c.Transparent ||
                 c.CreateInstaller);

    // A movie: the Flash Setting button. "Fit to screen" keeps the value it was last given, for a
    // movie too.
    m_logic.SetScale(false);
    ASSERT_TRUE(m_logic.Prepare(ExecutableBuildMode::Projector, m_plugins.path(), 551, 401, true));
    EXPECT_TRUE(m_logic.Controls().FlashSettingVisible);
    EXPECT_TRUE(m_logic.Controls().Scale);
    EXPECT_FALSE(m_logic.Scale());
    m_logic.SetScale(true);
    ASSERT_TRUE(m_logic.Prepare(ExecutableBuildMode::ScreenSaver, m_plugins.path(), 551, 401, true));
    EXPECT_TRUE(m_logic.Controls().Scale && m_logic.Scale());

    // No stub of the mode's kind: nothing to show.
    fs::remove(m_plugins / "TolvexSCR.VXL");
    EXPECT_FALSE(m_logic.Prepare(ExecutableBuildMode::ScreenSaver, m_plugins.path(), 640, 480, false));
}

TEST_F(ExecutableDialog, KeepsTheAspectRatioAndAWindowOfSomeSize)
{
    ASSERT_TRUE(m_logic.Prepare(ExecutableBuildMode::Projector, m_plugins.path(), 640, 480, false));
    m_logic.SetWidth(320);
    EXPECT_EQ(m_logic.Height(), 240);
    m_logic.SetHeight(100);
    EXPECT_EQ(m_logic.Width(), 133); // 133.33
    // Halves go to the even side: 5 x 0.75 = 3.75 -> 4, 6 x 0.75 = 4.5 -> 4.
    m_logic.SetWidth(6);
    EXPECT_EQ(m_logic.Height(), 4);
    m_logic.SetWidth(0);
    EXPECT_FALSE(m_logic.Controls().Ok);
    m_logic.SetKeepRatio(false);
    m_logic.SetWidth(300);
    EXPECT_EQ(m_logic.Height(), 0);
    EXPECT_FALSE(m_logic.Controls().Ok);
    m_logic.SetHeight(20);
    EXPECT_EQ(m_logic.Width(), 300);
    EXPECT_TRUE(m_logic.Controls().Ok);
}

TEST_F(ExecutableDialog, OutputNamesAndTheSettingsTheyKeep)
{
    core::WriteSetting("EXEDir", "/home/ann/shows");
    ASSERT_TRUE(m_logic.Prepare(ExecutableBuildMode::Projector, m_plugins.path(), 640, 480, false));
    m_logic.SetCaption("My Show");
    OutputFileQuestion question = m_logic.OutputQuestion();
    EXPECT_EQ(question.Filter, "Executable file (*.EXE)|*.EXE");
    EXPECT_EQ(question.Folder, "/home/ann/shows");
    struct Case {
        ExecutableBuildMode mode;
        bool installer;
        const char* chosen;
        const char* output;
    };
    const Case cases[] = {
        {ExecutableBuildMode::Projector, false, "/out/show", "/out/show.exe"},
        {ExecutableBuildMode::Projector, false, "/out/SHOW", "/out/SHOW.EXE"},
        {ExecutableBuildMode::Projector, false, "/out/show.Exe", "/out/show.Exe"},
        {ExecutableBuildMode::Projector, false, "/out/show.gif", "/out/show.gif.exe"},
        {ExecutableBuildMode::ScreenSaver, false, "/out/my.show", "/out/my.scr"},
        {ExecutableBuildMode::ScreenSaver, false, "/out/waves.scr", "/out/waves.scr"},
        // With an installer a screen saver is handed out as a setup program.
        {ExecutableBuildMode::ScreenSaver, true, "/out/setup", "/out/setup.exe"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(m_logic.Prepare(c.mode, m_plugins.path(), 640, 480, false, true));
        m_logic.SetCaption("Waves/2");
        m_logic.SetCreateInstaller(c.installer);
        EXPECT_EQ(m_logic.AcceptOutput(c.chosen, 0), c.output) << c.chosen;
        EXPECT_EQ(m_logic.ChosenStub(), 0);
        EXPECT_FALSE(m_logic.Locked());
    }
    EXPECT_EQ(core::ReadSetting("WindowCaption", ""), "Waves/2");
    EXPECT_EQ(core::ReadSetting("EXEDir", ""), "/out");
    EXPECT_EQ(core::ReadSetting("SCRDir", ""), "/out");
    // A screen saver's proposed name is its caption, without the folder a slash would make.
    // The dialog keeps its boxes from one build to the next.
    ASSERT_TRUE(m_logic.Prepare(ExecutableBuildMode::ScreenSaver, m_plugins.path(), 640, 480, false));
    EXPECT_TRUE(m_logic.CreateInstaller());
    m_logic.SetCreateInstaller(false);
    question = m_logic.OutputQuestion();
    EXPECT_EQ(question.ProposedName, "Waves_2");
    EXPECT_EQ(question.Filter, "Screen Saver file (*.SCR)|*.SCR");
    EXPECT_EQ(question.FolderSetting, "SCRDir");
}

TEST(FlashSettingLogic, SettingsAndFilters)
{
    test::ResetSettingsStore();
    EXPECT_EQ(LoadFlashSettings(), FlashSettings{});
    SaveFlashSettings({"Ann", "http://ann.example", "/s/a.wav", 0});
    const FlashSettings loaded = LoadFlashSettings();
    EXPECT_EQ(loaded.Author, "Ann");
    EXPECT_EQ(loaded.Website, "http://ann.example");
    EXPECT_EQ(loaded.PlaySetting, 1) << "the play setting and the sound are not settings";
    EXPECT_EQ(FilterEntries(IconPictureFilter),
              (std::vector<std::string>{"All supported picture (*.BMP *.bmp *.JPG *.jpg *.GIF *.gif)",
                                        "Bitmap files (*.BMP *.bmp)", "JPEG files (*.JPG *.jpg)",
                                        "GIF files (*.GIF *.gif)"}));
    EXPECT_EQ(FilterEntries(FlashSoundFilter).size(), 10u);
}

} // namespace
} // namespace tvx::builders
