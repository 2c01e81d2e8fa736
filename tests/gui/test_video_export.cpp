// "Export to Video" driven as a person would: a GIF exported to a lossless video and to a web page, the
// format following the name, and Cancel during an export writing nothing. With TVX_SCREENSHOT_DIR set
// (under Xvfb) the window is photographed while it is up.

#include "gui_fixtures.h"
#include "gui_test_support.h"

#include "core/interaction.h"
#include "core/settings.h"
#include "gui/common/qt_interaction.h"
#include "gui/tools/tfm_video_export.h"
#include "support/test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using tvx::test::ModalDriver;

void photograph(const char* name)
{
    const char* folder = std::getenv("TVX_SCREENSHOT_DIR");
    if (!folder || QGuiApplication::platformName() == "offscreen")
        return;
    QTest::qWait(300);
    QProcess::execute("import", {"-window", "root", QString(folder) + "/" + name + ".png"});
}

class VideoExportWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvx::test::TestApplication();
        tvx::test::ResetSettingsStore();
        tvx::core::InitializeSettings();
        tvx::core::SetInteraction(&m_interaction);
        tvx::test::GifSpec spec;
        spec.frames = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
        tvx::test::WriteGif(dir / "Card.gif", spec);
    }
    void TearDown() override { tvx::core::SetInteraction(nullptr); }

    QString gif() const { return QString::fromStdString((dir / "Card.gif").string()); }

    tvx::gui::QtInteraction m_interaction;
    tvx::test::ScratchDir dir;
};

TEST_F(VideoExportWindow, ExportsTheVideoNamedAndThenThePage)
{
    QString proposed;
    QString afterFormat;
    QString report;
    int exports = 0;
    ModalDriver driver([&](QWidget* modal) {
        if (auto* window = qobject_cast<tvx::gui::TfmVideoExport*>(modal)) {
            if (exports == 0) {
                proposed = window->edOutput->text();
                // The lossless form: the name follows the format.
                window->cbFormat->setCurrentIndex(2);
                emit window->cbFormat->activated(2);
                afterFormat = window->edOutput->text();
                photograph("video-export");
            } else {
                window->rbWebPage->setChecked(true);
                window->edOutput->setText(QString::fromStdString((dir / "site").string()));
            }
            ++exports;
            // The export runs inside the click (its closing message included), then the window closes.
            QTimer::singleShot(0, window, [window] {
                window->btnExport->click();
                window->btnCancel->click();
            });
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            report = box->text();
            box->buttons().first()->click();
        }
    });
    EXPECT_TRUE(tvx::gui::ExportVideoForFile(nullptr, gif()));
    EXPECT_EQ(proposed.toStdString(), (dir / "Card.mp4").string());
    EXPECT_EQ(afterFormat.toStdString(), (dir / "Card.mkv").string());
    EXPECT_TRUE(fs::file_size(dir / "Card.mkv") > 0);
    EXPECT_EQ(report.toStdString(), "File " + (dir / "Card.mkv").string() + " saved");
    // The next export starts in the folder of the last.
    EXPECT_EQ(tvx::core::GetString("VideoDir", ""), dir.path().string());

    EXPECT_TRUE(tvx::gui::ExportVideoForFile(nullptr, gif()));
    for (const char* name : {"index.html", "Card.mp4", "Card.gif"})
        EXPECT_TRUE(fs::exists(dir / "site" / name)) << name;
}

TEST_F(VideoExportWindow, CancelDuringTheExportWritesNothing)
{
    QString status;
    ModalDriver driver([&](QWidget* modal) {
        if (auto* window = qobject_cast<tvx::gui::TfmVideoExport*>(modal)) {
            window->edSeconds->setValue(600); // long enough to be stopped on its way
            window->edPasses->setValue(1000);
            // Cancel is pressed while the export runs: the progress hands the window its events.
            QTimer::singleShot(0, window->btnExport, &QPushButton::click);
            QTimer::singleShot(50, window->btnCancel, &QPushButton::click);
            QTimer::singleShot(100, window, [window, &status] {
                status = window->lblStatus->text();
                window->btnCancel->click();
            });
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            box->buttons().first()->click();
    });
    EXPECT_FALSE(tvx::gui::ExportVideoForFile(nullptr, gif()));
    EXPECT_EQ(status.toStdString(), "Cancelled: nothing was written.");
    EXPECT_FALSE(fs::exists(dir / "Card.mp4"));
}

} // namespace
