// The executable builder's window: the rules of its controls as a person meets them, and the builds
// the main window starts from it, judged by reading back what was built.
#include "gui_fixtures.h"
#include "gui_test_support.h"

#include "builders/projector/load_from_executable.h"
#include "builders/projector/stub_trailer.h"
#include "core/file_io.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "gui/tools/tfm_executable.h"
#include "gui/tools/tfm_flash_setting.h"
#include "support/test_support.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using tvx::builders::ExecutableBuildMode;
using tvx::gui::TfmExecutable;

class ExecutableWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvx::test::StartWindowTest();
        writeStub("Tolvex.VXL", tvx::builders::StubKind::Projector);
        writeStub("TolvexSCR.VXL", tvx::builders::StubKind::ScreenSaver);
        TfmExecutable& dialog = TfmExecutable::Instance();
        dialog.stubFolder = m_dir.path();
        dialog.chooseOutput = [this](QWidget*, const tvx::builders::OutputFileQuestion& question) {
            m_question = question;
            return QString::fromStdString(m_output);
        };
    }

    void writeStub(const std::string& name, tvx::builders::StubKind kind) const
    {
        const auto trailer = tvx::builders::StubTrailerBytes(kind == tvx::builders::StubKind::Projector
                                                                 ? tvx::builders::ProjectorStubName
                                                                 : tvx::builders::ScreenSaverStubName,
                                                             kind);
        std::ofstream out(m_dir / name, std::ios::binary);
        out << "a player";
        out.write(reinterpret_cast<const char*>(trailer.data()), static_cast<std::streamsize>(trailer.size()));
    }

    tvx::test::ScratchDir m_dir;
    std::string m_output;
    tvx::builders::OutputFileQuestion m_question;
};

TEST_F(ExecutableWindow, ControlsFollowTheModeAndTheRatio)
{
    TfmExecutable& dialog = TfmExecutable::Instance();
    bool checked = false;
    tvx::test::ModalDriver driver([&](QWidget* modal) {
        ASSERT_EQ(modal, &dialog);
        EXPECT_EQ(dialog.windowTitle(), "Tolvex PRO Executable Builder");
        ASSERT_EQ(dialog.CBVxl->count(), 1);
        EXPECT_EQ(dialog.CBVxl->item(0)->text(), "Tolvex Screen Saver 1.2");
        // A screen saver: no menu, border or size of its own while it fits the screen; named by its caption.
        EXPECT_FALSE(dialog.DonotShowMenu->isEnabled() || dialog.Donotshowborder->isEnabled());
        EXPECT_FALSE(dialog.xwindow->isEnabled());
        EXPECT_TRUE(dialog.CBInstall->isEnabled());
        EXPECT_FALSE(dialog.btnOK->isEnabled());
        QTest::keyClicks(dialog.WindowCaption, "Waves");
        EXPECT_TRUE(dialog.btnOK->isEnabled());
        dialog.CBScale->click();
        ASSERT_TRUE(dialog.xwindow->isEnabled());
        dialog.xwindow->setValue(320);
        EXPECT_EQ(dialog.ywindow->value(), 240) << "640 x 480 with the ratio kept";
        dialog.CBInstall->click();
        EXPECT_FALSE(dialog.CBCreateInstaller->isEnabled());
        EXPECT_FALSE(dialog.btnFlashSetting->isVisible());
        checked = true;
        dialog.btnCancel->click();
    });
    EXPECT_FALSE(dialog.PrepareAndShow(ExecutableBuildMode::ScreenSaver, 640, 480, false));
    EXPECT_TRUE(checked);
    EXPECT_EQ(driver.seen(), 1);

    // Without a stub of the kind nothing is shown, and the person is told.
    fs::remove(m_dir / "Tolvex.VXL");
    EXPECT_FALSE(dialog.PrepareAndShow(ExecutableBuildMode::Projector, 640, 480, false));
    EXPECT_TRUE(tvx::test::Said("There is no projector player"));
}

TEST_F(ExecutableWindow, ConvertsAPictureWithTheChosenOptions)
{
    const fs::path picture = m_dir / "red.bmp";
    tvx::test::WriteBmp(picture, 40, 30, 0xFFFF0000u);
    m_output = (m_dir / "red").string();
    TfmExecutable& dialog = TfmExecutable::Instance();
    tvx::test::ModalDriver driver([&](QWidget*) {
        EXPECT_EQ(dialog.xwindow->value(), 40) << "the picture's size is proposed";
        EXPECT_EQ(dialog.ywindow->value(), 30);
        dialog.WindowCaption->setText("Red");
        dialog.DonotShowMenu->setChecked(true);
        dialog.btnOK->click();
    });
    ASSERT_TRUE(tvx::gui::BuildExecutableForFile(nullptr, QString::fromStdString(picture.string()),
                                                 tvx::gui::ExecutableMode::Projector));
    EXPECT_EQ(m_question.Filter, "Executable file (*.EXE)|*.EXE");
    const fs::path built = m_dir / "red.exe";
    ASSERT_TRUE(fs::exists(built));
    EXPECT_TRUE(tvx::test::Said("File created succesfully on " + built.string()));
    EXPECT_EQ(tvx::core::ReadSetting("EXEDir", ""), m_dir.path().string());

    tvx::project::TTVXFile project;
    ASSERT_EQ(tvx::builders::LoadFromExecutable(project, built).Kind, tvx::builders::ExecutableContentKind::Project);
    EXPECT_EQ(project.WindowTitle, "Red");
    EXPECT_EQ(project.WindowWidth, 40);
    EXPECT_FALSE(project.ShowMenu);
    EXPECT_TRUE(project.ShowBorder);
    ASSERT_EQ(project.Count(), 1);
    EXPECT_EQ(project.Images(0)->Bitmap.pixel(3, 3), 0xFFFF0000u);

    // Built again over it, named in full or without the extension the build adds: asked first; No
    // leaves the file and the dialog open until Cancel.
    tvx::core::DefaultTerminalInteraction().setDefaultAnswer(tvx::core::Answer::No);
    const auto before = tvx::core::ReadWholeFile(built);
    for (const fs::path& named : {built, m_dir / "red"}) {
        m_output = named.string();
        tvx::core::DefaultTerminalInteraction().clearTranscript();
        int oks = 0;
        tvx::test::ModalDriver again([&](QWidget*) {
            dialog.btnOK->click();
            ++oks;
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_TRUE(tvx::test::Said("Overwrite existing file ?")) << named;
            dialog.btnCancel->click();
        });
        EXPECT_FALSE(tvx::gui::BuildExecutableForFile(nullptr, QString::fromStdString(picture.string()),
                                                      tvx::gui::ExecutableMode::Projector));
        EXPECT_EQ(oks, 1);
        EXPECT_EQ(tvx::core::ReadWholeFile(built), before) << named;
    }
}

TEST_F(ExecutableWindow, OutlivesTheWindowThatOpenedIt)
{
    // The editor's window goes when it closes; the builder's dialog, with the values it keeps, must not.
    const QPointer<TfmExecutable> dialog(&TfmExecutable::Instance());
    tvx::project::TTVXFile project;
    project.SetWidth(40);
    project.SetHeight(30);
    for (int round = 0; round < 2; ++round) {
        auto editor = std::make_unique<QWidget>();
        tvx::test::ModalDriver driver([&](QWidget* modal) {
            EXPECT_EQ(modal->parentWidget(), editor.get()) << "shown over the window that opened it";
            static_cast<TfmExecutable*>(modal)->btnCancel->click();
        });
        EXPECT_FALSE(tvx::gui::BuildExecutableForProject(editor.get(), project, ExecutableBuildMode::Projector));
        EXPECT_EQ(driver.seen(), 1);
        editor.reset();
        ASSERT_FALSE(dialog.isNull()) << "round " << round;
    }
}

TEST_F(ExecutableWindow, MovieGetsItsFrameSizeAndFlashSettings)
{
    const fs::path movie = m_dir / "clip.swf";
    tvx::test::WriteSwf(movie, 320, 200);
    tvx::test::WriteBmp(m_dir / "x.bmp", 4, 4, 0xFF000000u);
    tvx::core::WriteSetting("DefAuthor", "Ann");
    m_output = (m_dir / "clip.exe").string();
    TfmExecutable& dialog = TfmExecutable::Instance();
    bool flashConfirmed = false;
    tvx::test::ModalDriver driver([&](QWidget* modal) {
        if (modal == &dialog && !flashConfirmed) {
            EXPECT_EQ(dialog.xwindow->value(), 321) << "the frame and one more";
            EXPECT_EQ(dialog.ywindow->value(), 201);
            EXPECT_TRUE(dialog.btnFlashSetting->isVisible());
            EXPECT_TRUE(dialog.CBScale->isEnabled());
            // Its window is modal too: clicked from the loop, so that the driver meets it.
            QTimer::singleShot(0, dialog.btnFlashSetting, &QPushButton::click);
            return;
        }
        if (modal == &dialog) {
            dialog.btnOK->click();
            return;
        }
        auto* flash = qobject_cast<tvx::gui::TfmFlashSetting*>(modal);
        ASSERT_NE(flash, nullptr);
        EXPECT_EQ(flash->windowTitle(), "Flash Setting");
        EXPECT_EQ(flash->edAuthorName->text(), "Ann");
        EXPECT_TRUE(flash->ContinousPlay->isChecked());
        flash->edWebsite->setText("http://ann.example");
        flash->edbgname->setText(QString::fromStdString((m_dir / "x.bmp").string()));
        flash->PlayOnce->setChecked(true);
        flashConfirmed = true;
        flash->accept();
    });
    // The background sound named is no sound: the build says so and writes nothing.
    EXPECT_FALSE(tvx::gui::BuildExecutableForFile(nullptr, QString::fromStdString(movie.string()),
                                                  tvx::gui::ExecutableMode::Projector));
    EXPECT_EQ(driver.seen(), 3) << "the builder, its Flash Setting, the builder again";
    EXPECT_TRUE(tvx::test::Said("is not a MIDI, WAV, MP3 or module file"));
    EXPECT_EQ(tvx::core::ReadSetting("DefHTTP", ""), "http://ann.example");
    EXPECT_EQ(dialog.Flash().PlaySetting, 0);
}

} // namespace
