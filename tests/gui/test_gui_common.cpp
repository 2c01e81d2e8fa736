#include "gui_test_support.h"

#include "core/errors.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "gui/browser/tfm_startup.h"
#include "gui/common/bitmap_image.h"
#include "gui/common/run_and_wait.h"
#include "gui/common/ui_thread.h"
#include "support/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

using tvx::image::Bitmap;

TEST(BitmapImage, SharesPixelsInArgbLayout)
{
    Bitmap bitmap(3, 2, 0xFF102030u);
    bitmap.setPixel(2, 1, 0x80FF0000u); // half-transparent red
    QImage image = tvx::gui::WrapBitmap(bitmap);
    ASSERT_EQ(image.format(), QImage::Format_ARGB32);
    EXPECT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.constBits(), reinterpret_cast<const uchar*>(bitmap.bits()));
    EXPECT_EQ(image.pixel(0, 0), 0xFF102030u);
    EXPECT_EQ(image.pixel(2, 1), 0x80FF0000u);
    EXPECT_EQ(qAlpha(image.pixel(2, 1)), 0x80);

    // Painting into the image paints into the bitmap: no copy was made.
    {
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRect(1, 0, 1, 1), QColor(0, 0, 255));
    }
    EXPECT_EQ(bitmap.pixel(1, 0), 0xFF0000FFu);
    EXPECT_EQ(image.bits(), reinterpret_cast<uchar*>(bitmap.bits()));
}

TEST(BitmapImage, ReadOnlyViewCopiesBeforeWritingAndEmptyIsNull)
{
    const Bitmap bitmap(2, 2, 0xFFFFFFFFu);
    QImage image = tvx::gui::WrapBitmap(bitmap);
    EXPECT_EQ(image.constBits(), reinterpret_cast<const uchar*>(bitmap.bits()));
    image.setPixel(0, 0, 0xFF000000u);
    EXPECT_EQ(bitmap.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_TRUE(tvx::gui::WrapBitmap(Bitmap()).isNull());
}

TEST(QtDispatcher, RunsWorkOnTheEventLoopThreadAndCarriesErrorsBack)
{
    QApplication& app = tvx::test::TestApplication();
    tvx::gui::QtDispatcher dispatcher;
    std::atomic<bool> ranOnUi{false};
    std::atomic<bool> errorCaught{false};
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        dispatcher.runOnUiThread([&] { ranOnUi = QThread::currentThread() == app.thread(); });
        try {
            dispatcher.runOnUiThread([] { throw std::runtime_error("tick failed"); });
        } catch (const std::runtime_error& error) {
            errorCaught = std::string(error.what()) == "tick failed";
        }
        finished = true;
    });
    EXPECT_TRUE(tvx::test::ProcessEventsUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnUi);
    EXPECT_TRUE(errorCaught);
}

TEST(QtDispatcher, ShutdownLetsWaitingCallersGo)
{
    tvx::test::TestApplication();
    tvx::gui::QtDispatcher dispatcher;
    std::atomic<bool> ran{false};
    std::atomic<bool> returned{false};
    // The event loop is not running: the worker waits until shutdown lets it go, and the work is dropped.
    std::thread worker([&] {
        dispatcher.runOnUiThread([&] { ran = true; });
        returned = true;
    });
    QThread::msleep(50);
    EXPECT_FALSE(returned);
    dispatcher.shutdown();
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(returned);
    EXPECT_FALSE(ran);
    // After shutdown nothing waits at all.
    std::thread late([&] { dispatcher.runOnUiThread([&] { ran = true; }); });
    late.join();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST(QtDispatcher, PostedWorkRunsOnTheEventLoopOrIsDroppedUnrun)
{
    QApplication& app = tvx::test::TestApplication();
    tvx::gui::QtDispatcher dispatcher;
    std::atomic<bool> ranOnUi{false};
    std::thread worker([&] { dispatcher.post([&] { ranOnUi = QThread::currentThread() == app.thread(); }); });
    worker.join(); // posting waits for nothing
    EXPECT_TRUE(tvx::test::ProcessEventsUntil([&] { return ranOnUi.load(); }));

    // After shutdown the work is destroyed without running, which is how a waiter hears of it.
    dispatcher.shutdown();
    auto witness = std::make_shared<int>(0);
    std::weak_ptr<int> alive = witness;
    bool ran = false;
    dispatcher.post([&ran, witness] { ran = true; });
    witness.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(alive.expired());
}

TEST(RunAndWait, PassesArgumentsUntouchedAndReportsTheEnd)
{
    tvx::test::TestApplication();
    tvx::test::ScratchDir scratch;
    const auto marker = scratch / "made-by-a-shell";
    // test(1) compares its arguments; a shell would have run the touch instead.
    const QString tricky = QString::fromStdString("a b; touch " + marker.string() + " $(id)");
    bool loopAlive = false;
    QTimer::singleShot(0, [&] { loopAlive = true; });
    const auto same = tvx::gui::RunAndWait("test", {tricky, "=", tricky});
    EXPECT_TRUE(same.started);
    EXPECT_EQ(same.exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_TRUE(loopAlive) << "the caller's events were not served while waiting";

    const auto differ = tvx::gui::RunAndWait("test", {"a", "=", "b"});
    EXPECT_EQ(differ.exitCode, 1);

    auto& terminal = tvx::core::DefaultTerminalInteraction();
    terminal.clearTranscript();
    const auto missing = tvx::gui::RunAndWait((scratch / "no-such-program").string().c_str(), {});
    EXPECT_FALSE(missing.started);
    ASSERT_EQ(terminal.transcript().size(), 1u);
    EXPECT_NE(terminal.transcript()[0].find("no-such-program"), std::string::npos);
}

TEST(StartupDialog, OffersTheFirstActivityUntilToldNotTo)
{
    tvx::test::TestApplication();
    tvx::test::ResetSettingsStore();
    int shown = 0;
    {
        tvx::test::ModalDriver driver([](QWidget* modal) {
            auto* dialog = qobject_cast<tvx::gui::TfmStartup*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->CBNeverShow->setChecked(true);
            dialog->btnWizard->click();
        });
        EXPECT_EQ(tvx::gui::RunStartupDialog(nullptr), tvx::gui::TfmStartup::Choice::Wizard);
        EXPECT_EQ(tvx::core::GetInteger("ShowStartup", 1), 0);
        EXPECT_EQ(tvx::gui::RunStartupDialog(nullptr), tvx::gui::TfmStartup::Choice::None);
        shown = driver.seen();
    }
    EXPECT_EQ(shown, 1);

    tvx::test::ResetSettingsStore();
    tvx::test::ModalDriver browse([](QWidget* modal) {
        auto* dialog = qobject_cast<tvx::gui::TfmStartup*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->btnBrowse->click();
    });
    EXPECT_EQ(tvx::gui::RunStartupDialog(nullptr), tvx::gui::TfmStartup::Choice::Browse);
    EXPECT_EQ(tvx::core::GetInteger("ShowStartup", 1), 1);
}

TEST(TolvexApplication, ErrorEscapingACommandIsShownAndTheLoopGoesOn)
{
    tvx::test::TestApplication();
    auto& terminal = tvx::core::DefaultTerminalInteraction();
    terminal.clearTranscript();
    QObject receiver;
    bool after = false;
    QTimer::singleShot(0, &receiver, [] { throw tvx::core::TolvexException("Error saving string key Visible"); });
    QTimer::singleShot(0, &receiver, [&] { after = true; });
    EXPECT_TRUE(tvx::test::ProcessEventsUntil([&] { return after; }));
    ASSERT_EQ(terminal.transcript().size(), 1u);
    EXPECT_NE(terminal.transcript()[0].find("Error saving string key Visible"), std::string::npos);
}

} // namespace
