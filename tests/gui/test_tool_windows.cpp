// The tool windows driven as a person would: frame splitter, preferences, installer settings and build,
// the mail dialog and the browser preview. With TVX_SCREENSHOT_DIR set (under Xvfb, on the xcb
// platform) each window is photographed with ImageMagick's import while it is up.

#include "gui_fixtures.h"
#include "gui_test_support.h"

#include "core/interaction.h"
#include "core/settings.h"
#include "gui/common/qt_interaction.h"
#include "gui/tools/browser_preview.h"
#include "gui/tools/tfm_create_installer.h"
#include "gui/tools/tfm_preferences.h"
#include "gui/tools/tfm_send_mail.h"
#include "gui/tools/tfm_sequence.h"
#include "project/tvx_file.h"
#include "support/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using tvx::test::ModalDriver;

QString messageText(QWidget* modal)
{
    auto* box = qobject_cast<QMessageBox*>(modal);
    return box ? box->text() : QString();
}

void clickDefault(QWidget* modal)
{
    if (auto* box = qobject_cast<QMessageBox*>(modal))
        (box->defaultButton() ? box->defaultButton() : box->buttons().first())->click();
}

class ToolWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvx::test::TestApplication();
        tvx::test::ResetSettingsStore();
        tvx::core::InitializeSettings();
        tvx::core::SetInteraction(&m_interaction);
    }
    void TearDown() override { tvx::core::SetInteraction(nullptr); }

    tvx::gui::QtInteraction m_interaction;
    tvx::test::ScratchDir dir;
};

TEST_F(ToolWindows, SplitterWritesTheFramesIntoTheRememberedFolder)
{
    tvx::test::GifSpec spec;
    spec.frames = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    tvx::test::WriteGif(dir / "Anim.gif", spec);
    fs::create_directory(dir / "Out");
    tvx::core::WriteSetting("SequenceDir", (dir / "Out").string());
    QString folderShown;
    QString memo;
    QString report;
    ModalDriver driver([&](QWidget* modal) {
        if (auto* dialog = qobject_cast<tvx::gui::TfmSequence*>(modal)) {
            folderShown = dialog->edDir->text();
            memo = dialog->Memo->toPlainText();
            EXPECT_TRUE(dialog->edDir->isReadOnly());
            dialog->cbtrailing->setChecked(true);
            tvx::test::Photograph("splitter");
            tvx::test::ClickLater(dialog->btnOK);
            return;
        }
        report = messageText(modal);
        clickDefault(modal);
    });
    tvx::gui::TfmSequence dialog;
    EXPECT_TRUE(dialog.run(QString::fromStdString((dir / "Anim.gif").string())));
    EXPECT_EQ(folderShown.toStdString(), (dir / "Out").string());
    EXPECT_TRUE(memo.startsWith("This tool will help you to split your GIF frame into single BMP files."));
    for (const char* name : {"Anim0000.BMP", "Anim0001.BMP", "Anim0002.BMP"})
        EXPECT_TRUE(fs::exists(dir / "Out" / name)) << name;
    EXPECT_TRUE(report.startsWith("File saved on\n")) << report.toStdString();
    EXPECT_EQ(driver.seen(), 2);
}

TEST_F(ToolWindows, PreferencesStoreTheirSettingsAndIntegrateAfterTheQuestion)
{
    tvx::tools::XdgDataPaths paths;
    paths.dataHome = dir / "data";
    paths.dataDirs = {dir / "system"};
    tvx::core::WriteSetting("SenderName", "Me <me@x.test>");
    QString question;
    tvx::gui::TfmPreferences dialog(tvx::tools::DesktopIntegration("/usr/bin/tolvex", paths), nullptr);
    {
        ModalDriver driver([&](QWidget* modal) {
            if (auto* d = qobject_cast<tvx::gui::TfmPreferences*>(modal)) {
                EXPECT_EQ(d->edSMTPPort->text().toStdString(), "25");
                EXPECT_EQ(d->edSenderName->text().toStdString(), "Me <me@x.test>");
                EXPECT_FALSE(d->CBIntegrate->isChecked());
                EXPECT_FALSE(d->btnColorOptimize->isEnabled()); // no optimiser dialog connected
                d->tdir->setText(QString::fromStdString((dir / "work").string()));
                d->edSMTPHost->setText("mail.x.test");
                d->CBIntegrate->setChecked(true);
                tvx::test::Photograph("preferences");
                tvx::test::ClickLater(d->btnOK);
                return;
            }
            question = messageText(modal);
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                box->button(QMessageBox::Yes)->click();
        });
        EXPECT_TRUE(dialog.run());
    }
    EXPECT_EQ(question.toStdString(), tvx::tools::PreferencesDialogLogic::IntegrateQuestion);
    EXPECT_EQ(tvx::core::ReadSetting("TemporaryFolder", ""), (dir / "work").string() + "/");
    EXPECT_EQ(dialog.tdir->text().toStdString(), (dir / "work").string() + "/");
    EXPECT_EQ(tvx::core::ReadSetting("SMTPHost", ""), "mail.x.test");
    EXPECT_EQ(tvx::core::GetInteger("Integrate", 0), 1);
    EXPECT_TRUE(fs::exists(dir / "data/mime/packages/tolvex.xml"));
    EXPECT_EQ(tvx::core::GetInteger("Inited", 0), 1);

    // Cancel changes nothing but "Inited"; the optimiser's dialog opens once it is connected.
    tvx::core::SetInteger("Inited", 0);
    int optimiser = 0;
    tvx::gui::SetColorOptimizerDialog([&](QWidget*) { ++optimiser; });
    ModalDriver second([&](QWidget* modal) {
        if (auto* d = qobject_cast<tvx::gui::TfmPreferences*>(modal)) {
            EXPECT_TRUE(d->CBIntegrate->isChecked());
            EXPECT_TRUE(d->btnColorOptimize->isEnabled());
            d->btnColorOptimize->click();
            tvx::test::ClickLater(d->btnCancel);
        }
    });
    EXPECT_FALSE(dialog.run());
    EXPECT_EQ(optimiser, 1);
    EXPECT_EQ(tvx::core::GetInteger("Inited", 0), 1);
    tvx::gui::SetColorOptimizerDialog({});
}

TEST_F(ToolWindows, InstallerSettingsNeedANameAndTheBuildCopiesTheSetup)
{
    tvx::core::WriteSetting("DefaultPublisher", "Studio");
    tvx::core::SetString("TemporaryFolder", dir.path().string() + "/");
    // The stand-in setup compiler: Output/Setup.exe beside the script is a copy of the script.
    tvx::test::WriteText(dir / "iscc", "#!/bin/sh\nmkdir -p \"$(dirname \"$1\")/Output\"\n"
                                       "cp \"$1\" \"$(dirname \"$1\")/Output/Setup.exe\"\n");
    fs::permissions(dir / "iscc", fs::perms::owner_all);
    QString said;
    ModalDriver driver([&](QWidget* modal) {
        if (auto* d = qobject_cast<tvx::gui::TfmCreateInstaller*>(modal)) {
            EXPECT_EQ(d->edPublisherName->text(), "Studio");
            EXPECT_EQ(d->edProgramGroup->text(), "My Screen Saver");
            EXPECT_FALSE(d->btnOK->isEnabled());
            QTest::keyClicks(d->edAppName, "Stars");
            EXPECT_TRUE(d->btnOK->isEnabled());
            d->edCompiler->setText(QString::fromStdString((dir / "iscc").string()));
            tvx::test::Photograph("installer");
            tvx::test::ClickLater(d->btnOK);
            return;
        }
        said = messageText(modal);
        clickDefault(modal);
    });
    EXPECT_TRUE(tvx::gui::ShowInstallerSettings(nullptr));
    EXPECT_EQ(tvx::core::ReadSetting("InstallerCompiler", ""), (dir / "iscc").string());

    tvx::builders::InstallerBuildRequest request;
    request.mode = tvx::builders::InstallerMode::ScreenSaver;
    request.windowTitle = "Night Sky";
    request.outputPath = (dir / "Setup Stars.exe").string();
    request.buildFile = [](const std::string& file) {
        tvx::test::WriteText(file, "stub");
        return true;
    };
    EXPECT_TRUE(tvx::gui::BuildInstallerPackage(nullptr, request));
    EXPECT_EQ(said.toStdString(), "An Installer for your project has been created on " + request.outputPath);
    const std::string script = tvx::test::ReadTextFile(request.outputPath);
    EXPECT_NE(script.find("AppName=Stars\r\n"), std::string::npos) << script;
    EXPECT_NE(script.find("Filename: \"{app}\\Night Sky.scr\"; Parameters: \"-install\""), std::string::npos);

    delete &tvx::gui::InstallerDialog(); // as at the end of the run: the values go to the settings
    EXPECT_EQ(tvx::core::ReadSetting("DefaultAppName", ""), "Stars");
    EXPECT_EQ(tvx::core::ReadSetting("DefaultPublisher", ""), "Studio");
}

TEST_F(ToolWindows, SendAsksForTheSenderFirst)
{
    QStringList seen;
    ModalDriver driver([&](QWidget* modal) {
        if (auto* d = qobject_cast<tvx::gui::TfmPreferences*>(modal)) {
            seen << "preferences";
            tvx::test::ClickLater(d->btnCancel);
            return;
        }
        seen << messageText(modal);
        clickDefault(modal);
    });
    EXPECT_FALSE(tvx::gui::RunSendMail(nullptr, "/pictures/Anim.gif"));
    EXPECT_EQ(seen, (QStringList{"Please enter your current e-mail address", "preferences"}));
}

TEST_F(ToolWindows, SendShowsEachStatusAndClosesWhenFinished)
{
    tvx::core::WriteSetting("SenderName", "Me <me@x.test>");
    tvx::core::WriteSetting("SendTo", "old@x.test");
    tvx::gui::TfmSendMail dialog;
    tvx::builders::MailMessage sent;
    QStringList statuses;
    bool refuse = false;
    dialog.setSender([&](const tvx::builders::MailMessage& m, const std::function<void(const std::string&)>& status,
                         const std::atomic<bool>*) {
        sent = m;
        for (const char* s : {tvx::builders::StatusConnecting, tvx::builders::StatusSending})
            status(s);
        if (refuse)
            return tvx::builders::MailOutcome{false, "550 5.1.1 No such user here"};
        status(tvx::builders::StatusDisconnecting);
        return tvx::builders::MailOutcome{true, tvx::builders::StatusFinished};
    });
    {
        ModalDriver driver([&](QWidget* modal) {
            auto* d = qobject_cast<tvx::gui::TfmSendMail*>(modal);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->SenderEmail->text().toStdString(), "Me <me@x.test>");
            EXPECT_EQ(d->ToAddr->text().toStdString(), "old@x.test");
            EXPECT_EQ(d->lblFilename->text().toStdString(), "Anim.gif");
            EXPECT_EQ(d->StatusLabel->text().toStdString(), "Not connected");
            EXPECT_EQ(d->SubjectLine->text().toStdString(), "Please enjoy this Animated Musical GIF");
            EXPECT_TRUE(d->MessageBody->toPlainText().isEmpty());
            d->ToAddr->setText("a@x.test; b@x.test");
            d->MessageBody->setPlainText("Hello\nthere");
            tvx::test::Photograph("send-mail");
            d->Send->click();
            EXPECT_FALSE(d->Send->isEnabled());
            EXPECT_FALSE(d->CancelButton->isEnabled());
        });
        EXPECT_TRUE(dialog.run("/pictures/Anim.gif"));
    }
    EXPECT_EQ(dialog.StatusLabel->text().toStdString(), "Finished");
    EXPECT_EQ(sent.toAddr, "a@x.test; b@x.test");
    EXPECT_EQ(sent.body, (std::vector<std::string>{"Hello", "there"}));
    EXPECT_EQ(sent.attachment, "/pictures/Anim.gif");
    EXPECT_EQ(tvx::core::ReadSetting("SendTo", ""), "a@x.test; b@x.test");

    // A refusal stays on screen with both buttons off, until the close box.
    refuse = true;
    ModalDriver refused([&](QWidget* modal) {
        auto* d = qobject_cast<tvx::gui::TfmSendMail*>(modal);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->ToAddr->text().toStdString(), "a@x.test; b@x.test"); // the last send's recipients
        d->Send->click();
        EXPECT_TRUE(
            tvx::test::ProcessEventsUntil([d] { return d->StatusLabel->text() == "550 5.1.1 No such user here"; }));
        EXPECT_FALSE(d->Send->isEnabled());
        EXPECT_FALSE(d->CancelButton->isEnabled());
        tvx::test::Photograph("send-mail-refused");
        d->close();
    });
    EXPECT_FALSE(dialog.run("/pictures/Anim.gif"));
}

class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { urls << url; }

public:
    QList<QUrl> urls;
};

TEST_F(ToolWindows, BrowserPreviewOpensThePageBesideTheGif)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    tvx::project::TTVXFile project;
    tvx::test::WriteBmp(dir / "pic.bmp", 40, 30, 0xFFFF0000u);
    ASSERT_TRUE(project.OpenPicture((dir / "pic.bmp").string()));
    EXPECT_TRUE(tvx::gui::RunBrowserPreview(nullptr, project));
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(catcher.urls.size(), 1);
    const std::string page = catcher.urls[0].toLocalFile().toStdString();
    ASSERT_EQ(project.TempFiles.size(), 2u);
    EXPECT_EQ(page, project.TempFiles[1]);
    EXPECT_NE(tvx::test::ReadTextFile(page).find("WIDTH=40 HEIGHT=30"), std::string::npos);
    EXPECT_EQ(tvx::test::ReadTextFile(project.TempFiles[0]).rfind("GIF89a", 0), 0u);
}

} // namespace

#include "test_tool_windows.moc"
