// The projector's window driven offscreen on files built in memory: the data a built file carries
// decides its caption, size, menu, border and full screen; it restarts, closes on the end, cleans up,
// and a screen saver ends on input.
#include "gui_test_support.h"

#include "app/stub/ui/tfm_creator.h"
#include "builders/projector/build_exe.h"
#include "builders/projector/icon_section.h"
#include "builders/projector/projector_data.h"
#include "builders/projector/stub_trailer.h"
#include "builders/swf/build_swf.h"
#include "builders/swf/tswf_player.h"
#include "core/file_io.h"
#include "core/interaction.h"
#include "core/temporary_file.h"
#include "gui/common/player_view.h"
#include "player/virtual_clock.h"
#include "support/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

// This program carries an icon image as the stubs do, so that its own file can stand for a stub.
[[gnu::section(".MAINICON"), gnu::used]] const tvx::builders::IconImage TestProgramIcon =
    tvx::builders::DefaultIconImage();

namespace {

namespace fs = std::filesystem;
using tvx::app::StubOptions;
using tvx::app::StubRole;
using tvx::app::TfmCreator;
using tvx::builders::ScreenSaverRun;
using Bytes = std::vector<std::uint8_t>;

std::set<std::string> TemporaryFolderContents()
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(tvx::core::TemporaryFolderSetting()))
        if (entry.path().filename().string().front() != '.')
            names.insert(entry.path().filename().string());
    return names;
}

class ProjectorWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvx::test::TestApplication();
        tvx::core::DefaultTerminalInteraction().clearTranscript();
        m_before = TemporaryFolderContents();
    }

    static Bytes Stub()
    {
        const std::string program = "a player program";
        Bytes stub(program.begin(), program.end());
        const Bytes trailer =
            tvx::builders::StubTrailerBytes(tvx::builders::ProjectorStubName, tvx::builders::StubKind::Projector);
        stub.insert(stub.end(), trailer.begin(), trailer.end());
        return stub;
    }

    // A projector file of two 20 x 10 frames (red, blue) of 100 ms with the project's settings.
    Bytes Built(const std::function<void(tvx::project::TTVXFile&)>& settings = {}) const
    {
        tvx::project::TTVXFile project;
        project.SetWidth(20);
        project.SetHeight(10);
        for (const tvx::image::Argb colour : {0xFFFF0000u, 0xFF0000FFu}) {
            auto frame = tvx::project::TTVXFile::NewImage();
            frame->Bitmap = tvx::image::Bitmap(20, 10, colour);
            frame->HasGIFInfo = 1;
            project.AppendImage(std::move(frame));
        }
        project.Loop = 1;
        project.WindowTitle = "Two Colours";
        project.WindowWidth = 200;
        project.WindowHeight = 100;
        if (settings)
            settings(project);
        const Bytes stub = Stub();
        const auto block = tvx::builders::WriteDataBlock(tvx::builders::MakeProjectorData(project, {}, m_dir.path()));
        return tvx::builders::AppendDataBlock(stub, tvx::builders::ReadStubTrailer(stub)->Start, block);
    }

    static void UseVirtualClock(TfmCreator& window)
    {
        window.view()->setTimerFactory([] { return std::make_unique<tvx::player::VirtualClock>(); });
    }

    static tvx::player::VirtualClock& Clock(TfmCreator& window)
    {
        return *dynamic_cast<tvx::player::VirtualClock*>(window.view()->playback()->Timer());
    }

    tvx::test::ScratchDir m_dir;
    std::set<std::string> m_before;
};

TEST_F(ProjectorWindow, DataDecidesCaptionSizeMenuAndBorder)
{
    {
        TfmCreator window(Built(), {});
        UseVirtualClock(window);
        window.showAsPlanned();
        EXPECT_EQ(window.windowTitle(), "Two Colours");
        EXPECT_EQ(QApplication::applicationDisplayName(), "Two Colours");
        EXPECT_EQ(window.view()->size(), QSize(200, 100)) << "the client area is the stored window size";
        EXPECT_TRUE(window.menuBar()->isVisible());
        EXPECT_FALSE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(window.view()->scaling(), tvx::gui::ViewScaling::Stretch);
        ASSERT_TRUE(Clock(window).RunNextTick());
        EXPECT_EQ(window.view()->currentPicture().pixel(5, 5), 0xFFFF0000u);
    }
    {
        TfmCreator window(Built([](auto& p) {
                              p.ShowMenu = false;
                              p.ShowBorder = false;
                              p.FitToScreen = false;
                          }),
                          {});
        window.showAsPlanned();
        EXPECT_FALSE(window.menuBar()->isVisible());
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(window.view()->scaling(), tvx::gui::ViewScaling::Full);
    }
    {
        TfmCreator window(Built([](auto& p) { p.FullScreen = true; }), {});
        window.showAsPlanned();
        EXPECT_TRUE(window.isFullScreen());
        EXPECT_FALSE(window.menuBar()->isVisible());
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    }
}

TEST_F(ProjectorWindow, WindowIconIsTheStubsIconImage)
{
    Bytes stub = tvx::core::ReadWholeFile("/proc/self/exe");
    const Bytes trailer =
        tvx::builders::StubTrailerBytes(tvx::builders::ProjectorStubName, tvx::builders::StubKind::Projector);
    stub.insert(stub.end(), trailer.begin(), trailer.end());
    tvx::project::TTVXFile project;
    tvx::builders::BuildEXEOptions options;
    const auto block = tvx::builders::WriteDataBlock(tvx::builders::MakeProjectorData(project, {}, m_dir.path()));
    Bytes built = tvx::builders::AppendDataBlock(stub, stub.size() - trailer.size(), block);
    ASSERT_TRUE(tvx::builders::PatchIcon(built, stub.size() - trailer.size(), tvx::image::Bitmap(4, 4, 0xFF00FF00u),
                                         tvx::builders::IconTransparency::None));
    TfmCreator window(built, {});
    const QImage icon = window.windowIcon().pixmap(32, 32).toImage();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixel(16, 16), 0xFF00FF00u) << "the repainted icon, read through the section headers";
}

TEST_F(ProjectorWindow, ClosesAfterTheLastPassAndCleansUp)
{
    auto window = std::make_unique<TfmCreator>(
        Built([this](auto& p) {
            p.CloseOnEnd = true;
            p.Loop = 2;
            tvx::core::WriteFileAtomically(m_dir / "s.wav", std::vector<std::uint8_t>{'R', 'I', 'F', 'F'});
            p.Select(0);
            p.AddSound((m_dir / "s.wav").string(), tvx::project::PlayMode::Once);
        }),
        StubOptions{});
    UseVirtualClock(*window);
    window->showAsPlanned();
    EXPECT_EQ(window->project().MediaPool().size(), 1u);
    EXPECT_NE(TemporaryFolderContents(), m_before) << "the sound was taken out of the data";
    // Two passes of two frames: still open after the first.
    auto& clock = Clock(*window);
    for (int tick = 0; tick < 2; ++tick)
        ASSERT_TRUE(clock.RunNextTick());
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    while (clock.RunNextTick()) {
    }
    ASSERT_TRUE(tvx::test::ProcessEventsUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(window->project().Count(), 0);
    EXPECT_EQ(TemporaryFolderContents(), m_before) << "the extracted files went with the window";
}

TEST_F(ProjectorWindow, RestartAboutAndEscape)
{
    TfmCreator window(Built([](auto& p) {
                          p.Author = "  Ann  ";
                          p.URL = " http://ann.example ";
                      }),
                      {});
    UseVirtualClock(window);
    window.showAsPlanned();
    EXPECT_EQ(window.startCount(), 1);
    ASSERT_TRUE(Clock(window).RunNextTick());
    ASSERT_TRUE(Clock(window).RunNextTick());
    EXPECT_EQ(window.view()->currentPicture().pixel(5, 5), 0xFF0000FFu);
    window.restartAction()->trigger();
    ASSERT_TRUE(Clock(window).RunNextTick());
    EXPECT_EQ(window.view()->currentPicture().pixel(5, 5), 0xFFFF0000u) << "Restart plays from the first frame";

    // The about window shows the texts trimmed before it is ever active (no window manager may make it so).
    tvx::app::TGIFProperties unshown;
    unshown.setAuthor("  Ann  ", " http://ann.example ");
    EXPECT_EQ(unshown.AuthorName->text(), "Ann");
    EXPECT_EQ(unshown.HomePage->text(), "http://ann.example");

    window.activateWindow();
    ASSERT_TRUE(tvx::test::ProcessEventsUntil([&] { return window.isActiveWindow(); }, 2000));
    ASSERT_EQ(window.startCount(), 2) << "becoming active the first time is no restart";
    QString author;
    QString homePage;
    tvx::test::ModalDriver driver([&](QWidget* modal) {
        auto* about = qobject_cast<tvx::app::TGIFProperties*>(modal);
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(about->windowTitle(), "About");
        EXPECT_EQ(about->VisitButton->toolTip(), "Visit Author Web");
        author = about->AuthorName->text();
        homePage = about->HomePage->text();
        QTest::keyClick(about, Qt::Key_Escape);
    });
    window.ShowAbout();
    EXPECT_EQ(driver.seen(), 1);
    // Coming back from the about window plays from the first frame again.
    EXPECT_TRUE(tvx::test::ProcessEventsUntil([&] { return window.startCount() == 3; }, 2000))
        << window.startCount() << (window.isActiveWindow() ? " active" : " not active");
    EXPECT_EQ(author, "Ann");
    EXPECT_EQ(homePage, "http://ann.example");

    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(ProjectorWindow, DamagedDataOpensAnEmptyWindowWithOneMessage)
{
    Bytes file = Built();
    file[file.size() - 20] ^= 0x5A;
    TfmCreator window(file, {});
    window.showAsPlanned();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.content().Kind, tvx::builders::ExecutableContentKind::Damaged);
    EXPECT_FALSE(window.view()->hasPicture());
    EXPECT_EQ(window.windowTitle(), "Tolvex Executable");
    const auto& said = tvx::core::DefaultTerminalInteraction().transcript();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("This file's animation cannot be read"), std::string::npos) << said[0];

    // The stub alone: an empty window and nothing to say.
    tvx::core::DefaultTerminalInteraction().clearTranscript();
    TfmCreator bare(Stub(), {});
    bare.showAsPlanned();
    QCoreApplication::processEvents();
    EXPECT_EQ(bare.content().Kind, tvx::builders::ExecutableContentKind::None);
    EXPECT_TRUE(tvx::core::DefaultTerminalInteraction().transcript().empty());
    EXPECT_EQ(bare.size(), QSize(330, 311));
}

TEST_F(ProjectorWindow, FlashProjectorPlaysItsMovieInAFixedFrame)
{
    // A movie of one green 48 x 32 frame, written by our own SWF export.
    tvx::project::TTVXFile source;
    source.SetWidth(48);
    source.SetHeight(32);
    auto frame = tvx::project::TTVXFile::NewImage();
    frame->Bitmap = tvx::image::Bitmap(48, 32, 0xFF00C000u);
    frame->HasGIFInfo = 1;
    source.AppendImage(std::move(frame));
    std::vector<std::uint8_t> swf;
    ASSERT_TRUE(tvx::builders::BuildSWFOrThrow(source, swf, {}));
    const fs::path movie = m_dir / "clip.swf";
    tvx::core::WriteFileAtomically(movie, swf);

    // No window size in the data: the movie's frame decides it.
    tvx::project::TTVXFile project;
    project.WindowTitle = "Movie";
    const Bytes stub = Stub();
    const auto block =
        tvx::builders::WriteDataBlock(tvx::builders::MakeProjectorData(project, movie.string(), m_dir.path()));
    TfmCreator window(tvx::builders::AppendDataBlock(stub, tvx::builders::ReadStubTrailer(stub)->Start, block), {});
    window.setMovieTimerFactory([] { return std::make_unique<tvx::player::VirtualClock>(); });
    window.showAsPlanned();
    EXPECT_EQ(window.content().Kind, tvx::builders::ExecutableContentKind::Flash);
    EXPECT_FALSE(window.restartAction()->isEnabled());
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window.view()->size(), QSize(48, 32));
    ASSERT_NE(window.moviePlayback(), nullptr);
    auto* clock = dynamic_cast<tvx::player::VirtualClock*>(window.moviePlayback()->Timer());
    ASSERT_NE(clock, nullptr);
    ASSERT_TRUE(clock->RunNextTick());
    EXPECT_EQ(window.view()->currentPicture().pixel(24, 16), 0xFF00C000u);
    window.close();
    EXPECT_EQ(window.movie(), nullptr);
    EXPECT_EQ(TemporaryFolderContents(), m_before) << "the movie's temporary file went with the window";

    // A movie that does not read: the window carries on with a stand-in and says why once. Its window
    // options still count: no border is no border, fixed frame or not.
    tvx::core::WriteFileAtomically(movie, std::vector<std::uint8_t>{'F', 'W', 'S', 4, 8, 0, 0, 0});
    project.WindowWidth = 160;
    project.WindowHeight = 120;
    project.ShowBorder = false;
    project.ShowMenu = false;
    const auto broken =
        tvx::builders::WriteDataBlock(tvx::builders::MakeProjectorData(project, movie.string(), m_dir.path()));
    TfmCreator stand(tvx::builders::AppendDataBlock(stub, tvx::builders::ReadStubTrailer(stub)->Start, broken), {});
    stand.showAsPlanned();
    QCoreApplication::processEvents();
    EXPECT_TRUE(stand.view()->hasPicture());
    EXPECT_EQ(stand.view()->size(), QSize(160, 120));
    EXPECT_TRUE(stand.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(stand.menuBar()->isVisible());
    EXPECT_TRUE(tvx::test::Said("The movie cannot be shown"));
}

TEST_F(ProjectorWindow, ScreenSaverFillsTheScreenAndEndsOnInput)
{
    StubOptions saver;
    saver.Role = StubRole::ScreenSaver;
    {
        TfmCreator window(Built(), saver);
        window.showAsPlanned();
        EXPECT_TRUE(window.isFullScreen());
        EXPECT_FALSE(window.menuBar()->isVisible());
        QTest::keyClick(window.view(), Qt::Key_A);
        EXPECT_FALSE(window.isVisible());
    }
    {
        TfmCreator window(Built(), saver);
        window.showAsPlanned();
        // The first pointer position is where it rests; a shake of a few pixels is no end.
        QTest::mouseMove(window.view(), QPoint(50, 50));
        QTest::mouseMove(window.view(), QPoint(52, 51));
        EXPECT_TRUE(window.isVisible());
        QTest::mouseMove(window.view(), QPoint(90, 50));
        EXPECT_FALSE(window.isVisible());
    }
    {
        TfmCreator window(Built(), saver);
        window.showAsPlanned();
        QTest::mouseClick(window.view(), Qt::LeftButton);
        EXPECT_FALSE(window.isVisible());
    }
}

} // namespace
