#include "gui_fixtures.h"
#include "gui_test_support.h"

#include "core/interaction.h"
#include "core/settings.h"
#include "gui/browser/tfm_gif_properties.h"
#include "gui/browser/tfm_tolvex20.h"
#include "gui/browser/tviewer.h"
#include "gui/common/player_view.h"
#include "gui/common/window_commands.h"
#include "player/load_into_player.h"
#include "project/tvx_file.h"
#include "support/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using tvx::gui::TViewer;

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override { tvx::test::StartWindowTest(); }

    static tvx::test::MusicalSpec musical(int frames, int loop)
    {
        tvx::test::MusicalSpec spec;
        spec.gif.width = 16;
        spec.gif.height = 16;
        spec.gif.frames.assign(static_cast<std::size_t>(frames), 0xFF0000FFu);
        spec.gif.delay = 1;
        spec.gif.loop = loop;
        return spec;
    }

    tvx::test::ScratchDir m_dir;
};

TEST_F(ViewerTest, SmallGifGetsAHundredPixelWideWindowWithThePictureCentred)
{
    const auto file = m_dir / "small.gif";
    tvx::test::WriteGif(file,
                        {.width = 48, .height = 48, .frames = {0xFFFF0000u, 0xFF00FF00u}, .delay = 10, .loop = 0});
    TViewer viewer;
    viewer.setFileName(QString::fromStdString(file.string()));
    ASSERT_TRUE(viewer.prepare());
    EXPECT_EQ(viewer.windowTitle(), "Tolvex Viewer - small.gif");
    EXPECT_EQ(viewer.width(), 100);
    EXPECT_EQ(viewer.statusText->text(), "48x48 [2 frames]");
    EXPECT_FALSE(viewer.actSaveAs->isVisible());
    viewer.show();
    ASSERT_TRUE(tvx::test::ProcessEventsUntil([&] { return viewer.Image32->hasPicture(); }));
    EXPECT_EQ(viewer.Image32->size(), QSize(100, 48));
    EXPECT_EQ(viewer.Image32->pictureRect(), QRect(26, 0, 48, 48));
    EXPECT_TRUE(viewer.Image32->playing());
    viewer.reject();
    EXPECT_EQ(viewer.Image32->player(), nullptr);
}

TEST_F(ViewerTest, FullScreenGifOpensWithoutMenuAndStatusBarAndTogglesBack)
{
    const auto file = m_dir / "full.gif";
    auto spec = musical(2, 0);
    spec.fullScreen = true;
    tvx::test::WriteMusicalGif(file, spec);
    TViewer viewer;
    viewer.setFileName(QString::fromStdString(file.string()));
    ASSERT_TRUE(viewer.prepare());
    viewer.show();
    EXPECT_TRUE(viewer.isFullScreen());
    EXPECT_TRUE(viewer.menuBar->isHidden());
    EXPECT_TRUE(viewer.statusBar->isHidden());
    EXPECT_EQ(viewer.actFullScreen->text(), "Windowed");
    viewer.toggleFullScreen();
    EXPECT_FALSE(viewer.isFullScreen());
    EXPECT_FALSE(viewer.menuBar->isHidden());
    EXPECT_EQ(viewer.actFullScreen->text(), "&Full Screen");
    viewer.reject();
}

TEST_F(ViewerTest, CloseOnEndWithOneLoopClosesAfterOnePass)
{
    const auto file = m_dir / "once.gif";
    auto spec = musical(3, 1);
    spec.closeOnEnd = true;
    tvx::test::WriteMusicalGif(file, spec);
    TViewer viewer;
    QSignalSpy closed(&viewer, &QDialog::finished);
    viewer.setFileName(QString::fromStdString(file.string()));
    ASSERT_TRUE(viewer.prepare());
    viewer.show();
    ASSERT_TRUE(tvx::test::ProcessEventsUntil([&] { return closed.count() == 1; }));
    EXPECT_EQ(viewer.Image32->player(), nullptr);
    EXPECT_EQ(viewer.resultCode(), 0);
}

TEST_F(ViewerTest, KeysCloseWithTheirCodeAndTheBrowserViewsTheNextFile)
{
    fs::create_directories(m_dir / "Pictures");
    const auto folder = m_dir / "Pictures";
    tvx::test::WriteGif(folder / "a.gif", {});
    tvx::test::WriteBmp(folder / "b.bmp", 10, 10, 0xFF00FF00u);
    tvx::test::WriteJpeg(folder / "c.jpg", 10, 10, 0xFF0000FFu);
    tvx::core::SetString("LastDir", folder.string());

    // The viewer on its own: Page Down closes it with 34, a conversion command with its code.
    {
        TViewer viewer;
        viewer.setFileName(QString::fromStdString((folder / "b.bmp").string()));
        tvx::test::ModalDriver driver([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_PageDown); });
        EXPECT_EQ(viewer.showViewer(), 34);
    }
    {
        TViewer viewer;
        viewer.setSaveAsVisible(true);
        viewer.setFileName(QString::fromStdString((folder / "a.gif").string()));
        tvx::test::ModalDriver driver([](QWidget* modal) { qobject_cast<TViewer*>(modal)->actFlash->trigger(); });
        EXPECT_EQ(viewer.showViewer(), TViewer::ResultFlash);
    }

    tvx::gui::TfmTolvex20 window;
    window.show();
    ASSERT_TRUE(tvx::test::ProcessEventsUntil([&] { return !window.currentFolder().isEmpty(); }));
    window.selectFile("a.gif");
    std::vector<std::string> titles;
    tvx::test::ModalDriver driver([&](QWidget* modal) {
        titles.push_back(modal->windowTitle().toStdString());
        QTest::keyClick(modal, titles.size() < 3 ? Qt::Key_PageDown : Qt::Key_Escape);
    });
    window.actView->trigger();
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Tolvex Viewer - a.gif", "Tolvex Viewer - b.bmp", "Tolvex Viewer - c.jpg"}));
    EXPECT_EQ(window.selectedPath().toStdString(), (folder / "c.jpg").string());
    EXPECT_TRUE(window.PreviewImage->hasPicture());
}

TEST_F(ViewerTest, ProjectModeCaptionsAndRestart)
{
    // A project played as the editor's preview hands it over: no path of its own, no Properties.
    tvx::project::TTVXFile project;
    project.SetWidth(30);
    project.SetHeight(20);
    for (int i = 0; i < 2; ++i) {
        auto frame = tvx::project::TTVXFile::NewImage();
        frame->Bitmap = tvx::image::Bitmap(30, 20, 0xFFFFFF00u);
        project.AppendImage(std::move(frame));
    }
    TViewer viewer;
    tvx::player::LoadIntoPlayer(project, viewer.Image32->newPlayer());
    viewer.setProjectMode(true);
    ASSERT_TRUE(viewer.prepare());
    EXPECT_EQ(viewer.windowTitle(), "Tolvex Viewer");
    EXPECT_FALSE(viewer.actProperties->isEnabled());
    EXPECT_FALSE(viewer.actPopupProperties->isEnabled());
    EXPECT_EQ(viewer.statusText->text(), "30x20 [2 frames]");
    viewer.restart();
    EXPECT_TRUE(viewer.Image32->playing());
    viewer.reject();

    // Captions by file: movies, the editor's temporary previews.
    const auto movie = m_dir / "movie.swf";
    tvx::test::WriteSwf(movie, 320, 200);
    TViewer swf;
    swf.setFileName(QString::fromStdString(movie.string()));
    ASSERT_TRUE(swf.prepare());
    EXPECT_EQ(swf.windowTitle(), "Tolvex Flash Viewer - movie.swf");
    EXPECT_EQ(swf.statusText->text(), "320x200");
    // The right-click menu of a movie has neither Restart nor Properties; the File menu keeps Properties.
    EXPECT_FALSE(swf.actRestart->isVisible());
    EXPECT_FALSE(swf.actPopupProperties->isVisible());
    EXPECT_TRUE(swf.actProperties->isVisible());
    EXPECT_TRUE(swf.actProperties->isEnabled());
    swf.reject();
    const auto preview = m_dir / "@preview.swf";
    tvx::test::WriteSwf(preview, 10, 10);
    swf.setFileName(QString::fromStdString(preview.string()));
    ASSERT_TRUE(swf.prepare());
    EXPECT_EQ(swf.windowTitle(), "Preview Flash");
    swf.reject();

    // A file that does not read is reported and not shown.
    const auto broken = m_dir / "broken.jpg";
    tvx::test::WriteText(broken, "no jpeg");
    TViewer failing;
    failing.setFileName(QString::fromStdString(broken.string()));
    EXPECT_FALSE(failing.prepare());
    EXPECT_TRUE(tvx::test::Said("Error loading file"));
}

TEST_F(ViewerTest, VirtualKeyCodes)
{
    const std::pair<int, int> codes[] = {{Qt::Key_PageUp, 33}, {Qt::Key_PageDown, 34}, {Qt::Key_Delete, 46},
                                         {Qt::Key_Escape, 27}, {Qt::Key_A, 65},        {Qt::Key_F5, 116},
                                         {Qt::Key_7, 55},      {Qt::Key_Down, 40},     {Qt::Key_unknown, 0}};
    for (const auto& [key, code] : codes)
        EXPECT_EQ(tvx::gui::VirtualKeyCode(key), code) << key;
}

TEST_F(ViewerTest, PropertiesOfAGifAJpegAndAMovie)
{
    struct Case {
        const char* file;
        const char* resolution;
        const char* format;
        QRect preview; // empty: no preview
    };
    tvx::test::WriteGif(m_dir / "icon.gif", {.width = 32, .height = 32, .frames = {0xFF102030u}});
    tvx::test::WriteJpeg(m_dir / "photo.jpg", 640, 480, 0xFF808080u);
    tvx::test::WriteSwf(m_dir / "movie.swf", 550, 400);
    const Case cases[] = {
        {"icon.gif", "32x32", "Compuserve GIF", QRect(28, 28, 32, 32)},
        // Below 84 x 84 with its proportions: 0.95^40 of 640 x 480.
        {"photo.jpg", "640x480", "JPEG Image", QRect(3, 13, 82, 62)},
        {"movie.swf", "550x400", "Macromedia Flash SWF", QRect()},
    };
    tvx::gui::TfmGIFProperties dialog;
    for (const Case& c : cases) {
        dialog.setFileName(QString::fromStdString((m_dir / c.file).string()));
        dialog.fill();
        EXPECT_EQ(dialog.lblResolution->text(), c.resolution) << c.file;
        EXPECT_EQ(dialog.lblFormat->text(), c.format) << c.file;
        EXPECT_EQ(dialog.lblLocation->text().toStdString(), m_dir.path().string() + "/") << c.file;
        EXPECT_EQ(dialog.PreviewImage->isHidden(), c.preview.isEmpty()) << c.file;
        if (!c.preview.isEmpty()) {
            EXPECT_EQ(dialog.PreviewImage->size(), QSize(88, 88));
            EXPECT_EQ(dialog.PreviewImage->pictureRect(), c.preview) << c.file;
            // Only the first frame's picture stays; the player that read it is gone.
            EXPECT_EQ(dialog.PreviewImage->player(), nullptr);
        }
    }
    // A picture that does not read as its kind: the reader's error reaches the caller.
    tvx::test::WriteText(m_dir / "bad.bmp", "BM?");
    dialog.setFileName(QString::fromStdString((m_dir / "bad.bmp").string()));
    EXPECT_ANY_THROW(dialog.fill());
}

} // namespace
