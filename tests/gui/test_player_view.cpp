#include "gui_fixtures.h"
#include "gui_test_support.h"

#include "gui/common/picture_placement.h"
#include "gui/common/player_view.h"
#include "player/virtual_clock.h"
#include "support/test_support.h"

#include <QApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using tvx::gui::PicturePlace;
using tvx::gui::PlacePicture;
using tvx::gui::PlayerView;
using tvx::gui::ViewScaling;

TEST(PicturePlacement, SizesAndCentresByEachRule)
{
    struct Case {
        const char* name;
        int width, height, areaWidth, areaHeight;
        ViewScaling scaling;
        PicturePlace expected;
    };
    const Case cases[] = {
        // The largest 0.95 power below 141 x 80 is 0.95^26: 105 x 79.
        {"auto shrinks", 400, 300, 145, 84, ViewScaling::Auto, {20, 2, 105, 79}},
        {"half does not fit, goes to 1,1", 400, 300, 145, 84, ViewScaling::Half, {1, 1, 200, 150}},
        {"half fits and is centred", 400, 300, 300, 200, ViewScaling::Half, {50, 25, 200, 150}},
        {"full at 1,1", 400, 300, 145, 84, ViewScaling::Full, {1, 1, 400, 300}},
        {"small keeps its size", 32, 32, 88, 88, ViewScaling::Auto, {28, 28, 32, 32}},
        {"half leaves a small one alone", 32, 32, 88, 88, ViewScaling::Half, {28, 28, 32, 32}},
        // Within the 2-pixel margin it is not scaled: 87 > 86.
        {"one over the margin", 87, 10, 88, 88, ViewScaling::Auto, {2, 39, 83, 10}},
        {"jpeg into the properties frame", 640, 480, 88, 88, ViewScaling::Auto, {3, 13, 82, 62}},
        {"stretch up", 48, 48, 100, 48, ViewScaling::Stretch, {26, 0, 48, 48}},
        {"stretch to a screen", 320, 240, 1280, 1024, ViewScaling::Stretch, {0, 32, 1280, 960}},
        {"stretch down", 1280, 720, 640, 480, ViewScaling::Stretch, {0, 60, 640, 360}},
        {"nothing to place", 0, 10, 100, 100, ViewScaling::Auto, {0, 0, 0, 0}},
        {"no area to stretch into", 10, 10, 0, 0, ViewScaling::Stretch, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlacePicture(c.width, c.height, c.areaWidth, c.areaHeight, c.scaling), c.expected) << c.name;
}

class PlayerViewTest : public ::testing::Test {
protected:
    void SetUp() override { tvx::test::TestApplication(); }

    static tvx::player::VirtualClock& clockOf(PlayerView& view)
    {
        auto* clock = dynamic_cast<tvx::player::VirtualClock*>(view.playback()->Timer());
        EXPECT_NE(clock, nullptr);
        return *clock;
    }

    tvx::test::ScratchDir m_dir;
};

TEST_F(PlayerViewTest, PlaysEveryFrameOnTheClockAndSaysWhenTheLastPassEnds)
{
    const auto file = m_dir / "two.gif";
    tvx::test::WriteGif(file,
                        {.width = 20, .height = 10, .frames = {0xFFFF0000u, 0xFF0000FFu}, .delay = 10, .loop = 1});
    PlayerView view;
    view.resize(40, 30);
    view.setTimerFactory([] { return std::make_unique<tvx::player::VirtualClock>(); });
    QSignalSpy finished(&view, &PlayerView::finished);
    auto& player = view.newPlayer();
    player.LoadFromFile(file);
    view.play();
    ASSERT_TRUE(view.playing());
    auto& clock = clockOf(view);
    ASSERT_TRUE(clock.RunNextTick());
    EXPECT_EQ(view.currentPicture().pixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(view.pictureSize(), QSize(20, 10));
    EXPECT_EQ(view.pictureRect(), QRect(10, 10, 20, 10));
    ASSERT_TRUE(clock.RunNextTick());
    EXPECT_EQ(view.currentPicture().pixel(5, 5), 0xFF0000FFu);
    EXPECT_EQ(view.shownCount(), 2u);
    // The end of the pass is told after the tick, from the event loop.
    EXPECT_EQ(finished.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(view.playing());

    // Playing again starts from the first frame; closing keeps the last picture as a still.
    view.play();
    ASSERT_TRUE(clockOf(view).RunNextTick());
    EXPECT_EQ(view.currentPicture().pixel(5, 5), 0xFFFF0000u);
    view.closePlayer();
    EXPECT_EQ(view.player(), nullptr);
    EXPECT_EQ(view.currentPicture().pixel(5, 5), 0xFFFF0000u);
}

TEST_F(PlayerViewTest, RealTimeTicksComeThroughTheEventLoop)
{
    const auto file = m_dir / "quick.gif";
    tvx::test::WriteGif(file, {.width = 8, .height = 8, .frames = {0xFFFF0000u, 0xFF00FF00u}, .delay = 1, .loop = 1});
    PlayerView view;
    QSignalSpy finished(&view, &PlayerView::finished);
    view.newPlayer().LoadFromFile(file);
    view.play();
    ASSERT_TRUE(tvx::test::ProcessEventsUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(view.shownCount(), 2u);
    EXPECT_EQ(view.currentPicture().pixel(1, 1), 0xFF00FF00u);
}

TEST_F(PlayerViewTest, FirstFrameShowsCheckerboardThroughTransparentPixels)
{
    const auto file = m_dir / "clear.gif";
    tvx::test::WriteGif(file, {.width = 40, .height = 40, .frames = {0x00000000u}});
    PlayerView view;
    view.resize(60, 60);
    view.setBackdrop(Qt::black);
    auto& player = view.newPlayer();
    player.OpenProgressive(file);
    ASSERT_TRUE(view.showCurrentFrame());
    EXPECT_EQ(view.pictureRect(), QRect(10, 10, 40, 40));
    const QImage shot = view.grab().toImage();
    // Inside the picture: the two squares of the checkerboard; outside: the backdrop.
    EXPECT_EQ(shot.pixel(11, 11) & 0xFFFFFFu, 0xCCCCCCu);
    EXPECT_EQ(shot.pixel(19, 11) & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(shot.pixel(5, 5) & 0xFFFFFFu, 0u);

    // An opaque picture covers it.
    tvx::image::Bitmap red(40, 40, 0xFFFF0000u);
    view.showPicture(red);
    EXPECT_EQ(view.player(), nullptr);
    EXPECT_EQ(view.grab().toImage().pixel(11, 11) & 0xFFFFFFu, 0xFF0000u);
}

TEST_F(PlayerViewTest, StretchFillsTheWidgetAndNothingIsShownWithoutAFrame)
{
    PlayerView view;
    view.resize(200, 100);
    view.setScaling(ViewScaling::Stretch);
    view.showPicture(tvx::image::Bitmap(10, 10, 0xFF00FF00u));
    EXPECT_EQ(view.pictureRect(), QRect(50, 0, 100, 100));
    EXPECT_EQ(view.grab().toImage().pixel(100, 50) & 0xFFFFFFu, 0x00FF00u);

    // A file with no frame: the player is there, nothing is shown and nothing plays.
    const auto file = m_dir / "empty.gif";
    tvx::test::WriteText(file, std::string("GIF89a\x0a\x00\x0a\x00\x00\x00\x00;", 14));
    auto& player = view.newPlayer();
    player.OpenProgressive(file);
    EXPECT_FALSE(view.showCurrentFrame());
    EXPECT_FALSE(view.hasPicture());
    view.play();
    EXPECT_FALSE(view.playing());
}

} // namespace
