// The "Export to Flash" window as a person meets it: controls that follow the choices, and the export
// the main window starts from it, read back from the file.
#include "gui_test_support.h"

#include "builders/swf/build_swf.h"
#include "builders/swf/swf_file.h"
#include "core/file_io.h"
#include "gui/common/player_view.h"
#include "gui/tools/tfm_swf_build.h"
#include "image/bmp_codec.h"
#include "player/virtual_clock.h"
#include "project/tvx_file.h"
#include "support/test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using tvx::gui::TfmSWFBuild;

TEST(SWFBuildWindow, ControlsFollowTheChoicesAndOkExports)
{
    tvx::test::StartWindowTest();
    tvx::test::ScratchDir dir;
    tvx::image::Bitmap picture(24, 16, 0xFF336699u);
    tvx::core::WriteFileAtomically(dir / "in.bmp", tvx::image::WriteBmp(picture));
    TfmSWFBuild& window = TfmSWFBuild::Instance();
    const auto out = dir / "movie";
    tvx::test::ModalDriver driver([&](QWidget* modal) {
        ASSERT_EQ(modal, &window);
        EXPECT_EQ(window.windowTitle(), "Export to Flash");
        EXPECT_EQ(window.edSWFName->text().toStdString(), (dir / "in.swf").string());
        EXPECT_EQ(window.CBFrameFormat->count(), 3);
        EXPECT_FALSE(window.edLoading->isEnabled());
        EXPECT_FALSE(window.edQuality->isEnabled());
        window.findChild<QRadioButton*>("RGLoading1")->click();
        EXPECT_TRUE(window.edLoading->isEnabled());
        EXPECT_TRUE(window.CBDisplayStyle->isEnabled());
        window.findChild<QRadioButton*>("RGLoading2")->click();
        EXPECT_FALSE(window.CBDisplayStyle->isEnabled());
        window.CBFrameFormat->setCurrentIndex(2);
        EXPECT_TRUE(window.edQuality->isEnabled());
        window.edQuality->setText("0");
        emit window.edQuality->editingFinished();
        EXPECT_EQ(window.edQuality->text(), "70");
        window.CheckBoxProtected->setChecked(true);
        window.edSWFName->setText(QString::fromStdString(out.string()));
        window.btnOK->click();
    });
    ASSERT_TRUE(tvx::gui::ExportFlashForFile(nullptr, QString::fromStdString((dir / "in.bmp").string())));
    EXPECT_EQ(driver.seen(), 1);
    const auto movie = tvx::core::ReadWholeFile(dir / "movie.SWF");
    const auto data = tvx::builders::ReadSWFMovie(movie);
    EXPECT_EQ(data.Header.FrameRect, (tvx::builders::TSWFRect{0, 0, 480, 320}));
    ASSERT_FALSE(data.Tags.empty());
    EXPECT_EQ(data.Tags.front().Code, tvx::builders::swftag::Protect);
    bool jpeg = false;
    for (const auto& tag : data.Tags)
        jpeg = jpeg || tag.Code == tvx::builders::swftag::DefineBitsJPEG2;
    EXPECT_TRUE(jpeg);
}

// The window is kept for the run: an editor that opened it and then closed for good does not take it
// along, and it opens again over the next caller with the loading choice made before.
TEST(SWFBuildWindow, OutlivesTheWindowThatOpenedIt)
{
    tvx::test::StartWindowTest();
    tvx::project::TTVXFile project;
    project.SetWidth(8);
    project.SetHeight(6);
    auto frame = tvx::project::TTVXFile::NewImage();
    frame->Bitmap = tvx::image::Bitmap(8, 6, 0xFF112233u);
    project.AppendImage(std::move(frame));

    QPointer<TfmSWFBuild> window = &TfmSWFBuild::Instance();
    auto* editor = new QWidget;
    {
        tvx::test::ModalDriver driver([&](QWidget* modal) {
            ASSERT_EQ(modal, window.data());
            window->findChild<QRadioButton*>("RGLoading0")->click();
            window->reject();
        });
        EXPECT_TRUE(tvx::gui::ExportFlashForProject(editor, project, "/tmp/a.tvx", nullptr).empty());
        EXPECT_EQ(driver.seen(), 1);
    }
    delete editor;
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(&TfmSWFBuild::Instance(), window.data());
    tvx::test::ModalDriver driver([&](QWidget* modal) {
        ASSERT_EQ(modal, window.data());
        EXPECT_TRUE(window->findChild<QRadioButton*>("RGLoading0")->isChecked());
        window->reject();
    });
    EXPECT_TRUE(tvx::gui::ExportFlashForProject(nullptr, project, "/tmp/a.tvx", nullptr).empty());
    EXPECT_EQ(driver.seen(), 1);
}

// A movie plays in the one player widget at its own rate, frame after frame.
TEST(SWFBuildWindow, MoviesPlayInThePlayerView)
{
    tvx::test::StartWindowTest();
    tvx::project::TTVXFile project;
    project.SetWidth(8);
    project.SetHeight(6);
    project.SWFLoadingMode = 2;
    for (const tvx::image::Argb colour : {0xFFFF0000u, 0xFF0000FFu}) {
        auto frame = tvx::project::TTVXFile::NewImage();
        frame->Bitmap = tvx::image::Bitmap(8, 6, colour);
        frame->HasGIFInfo = 1;
        frame->GIF.Delay = 5; // one movie frame each
        project.AppendImage(std::move(frame));
    }
    std::vector<std::uint8_t> movie;
    ASSERT_TRUE(tvx::builders::BuildSWFOrThrow(project, movie, {}));

    tvx::gui::PlayerView view;
    tvx::player::VirtualClock* clock = nullptr;
    view.setTimerFactory([&clock] {
        auto made = std::make_unique<tvx::player::VirtualClock>();
        clock = made.get();
        return made;
    });
    view.newMoviePlayer().LoadFromBytes(movie);
    view.play();
    EXPECT_EQ(view.pictureSize(), QSize(8, 6)) << "the stage stands before the first frame is drawn";
    std::vector<QRgb> shown;
    for (int i = 0; i < 4 && clock && clock->NextDue(); ++i) {
        clock->RunNextTick();
        shown.push_back(view.currentPicture().pixel(4, 3));
    }
    EXPECT_EQ(shown, (std::vector<QRgb>{0xFFFF0000u, 0xFF0000FFu, 0xFFFF0000u, 0xFF0000FFu}));
    EXPECT_TRUE(view.playing());
    view.stop();
    EXPECT_FALSE(view.playing());
}

} // namespace
