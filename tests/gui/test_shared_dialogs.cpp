#include "gui_test_support.h"

#include "core/interaction.h"
#include "core/settings.h"
#include "gui/common/qt_interaction.h"
#include "gui/common/shared_dialogs.h"
#include "support/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using tvx::gui::QtInteraction;
using tvx::gui::TfmWarning;
using tvx::test::ModalDriver;

class SharedDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvx::test::TestApplication();
        tvx::test::ResetSettingsStore();
        tvx::core::SetInteraction(&m_interaction);
    }
    void TearDown() override { tvx::core::SetInteraction(nullptr); }

    QtInteraction m_interaction;
};

TEST_F(SharedDialogs, WarningHonoursItsSettingAndTheCheckBox)
{
    enum class Click { Ok, Cancel };
    struct Case {
        const char* name;
        int stored; // "Err1" before; -1: missing
        bool tick;
        Click click;
        bool confirmed;  // what ShowWarning returns
        int shown;       // dialogs that appeared
        int storedAfter; // "Err1" after; -1: missing
    };
    const Case cases[] = {
        {"silenced", 1, false, Click::Cancel, true, 0, 1},
        {"ok", -1, false, Click::Ok, true, 1, -1},
        {"ok and tick", -1, true, Click::Ok, true, 1, 1},
        {"cancel ignores the tick", -1, true, Click::Cancel, false, 1, -1},
        {"zero shows", 0, false, Click::Cancel, false, 1, 0},
    };
    for (const Case& c : cases) {
        tvx::test::ResetSettingsStore();
        if (c.stored >= 0)
            tvx::core::SetInteger("Err1", c.stored);
        QString text;
        ModalDriver driver([&](QWidget* modal) {
            auto* dialog = qobject_cast<TfmWarning*>(modal);
            ASSERT_NE(dialog, nullptr) << c.name;
            text = dialog->Info->toPlainText();
            EXPECT_FALSE(dialog->CBDoNotShow->isChecked()) << c.name << ": the box starts clear each time";
            dialog->CBDoNotShow->setChecked(c.tick);
            (c.click == Click::Ok ? dialog->btnOK : dialog->btnCancel)->click();
        });
        EXPECT_EQ(tvx::core::ShowWarning(1), c.confirmed) << c.name;
        EXPECT_EQ(driver.seen(), c.shown) << c.name;
        if (c.shown) {
            EXPECT_EQ(text.toStdString(), tvx::core::WarningText(1)) << c.name;
        }
        const int after = tvx::core::HasSetting("Err1") ? tvx::core::GetInteger("Err1", -1) : -1;
        EXPECT_EQ(after, c.storedAfter) << c.name;
    }
}

TEST_F(SharedDialogs, WorkerThreadQuestionIsAskedOnTheEventLoopThread)
{
    QThread* asker = nullptr;
    ModalDriver driver([&](QWidget* modal) {
        asker = QThread::currentThread();
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::No)->click();
    });
    std::atomic<bool> done{false};
    tvx::core::Answer answer = tvx::core::Answer::Ok;
    std::thread worker([&] {
        answer = tvx::core::Ask("Overwrite?");
        done = true;
    });
    EXPECT_TRUE(tvx::test::ProcessEventsUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(answer, tvx::core::Answer::No);
    EXPECT_EQ(asker, QCoreApplication::instance()->thread());
}

TEST_F(SharedDialogs, ErrorDialogShowsBothLinesAndTheSupportAddress)
{
    tvx::core::SetString(tvx::gui::SupportAddressSetting, "help@studio.example");
    QString memo;
    QString info;
    ModalDriver driver([&](QWidget* modal) {
        auto* dialog = qobject_cast<tvx::gui::TfmError*>(modal);
        ASSERT_NE(dialog, nullptr);
        memo = dialog->Bugs->toPlainText();
        info = dialog->lblInfo->text();
        dialog->btnOK->click();
    });
    tvx::core::ShowErrorText("Disk full", "Error saving file");
    EXPECT_EQ(driver.seen(), 1);
    EXPECT_EQ(memo, "Disk full\nError saving file");
    EXPECT_TRUE(info.contains("help@studio.example")) << info.toStdString();
}

TEST_F(SharedDialogs, MessageBoxesAnswerWithTheButtonPressed)
{
    struct Case {
        tvx::core::Buttons buttons;
        QMessageBox::StandardButton press;
        tvx::core::Answer answer;
    };
    const Case cases[] = {
        {tvx::core::Buttons::YesNo, QMessageBox::No, tvx::core::Answer::No},
        {tvx::core::Buttons::YesNo, QMessageBox::Yes, tvx::core::Answer::Yes},
        {tvx::core::Buttons::YesNoCancel, QMessageBox::Cancel, tvx::core::Answer::Cancel},
        {tvx::core::Buttons::OkCancel, QMessageBox::Ok, tvx::core::Answer::Ok},
    };
    for (const Case& c : cases) {
        QString text;
        ModalDriver driver([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            text = box->text();
            box->button(c.press)->click();
        });
        EXPECT_EQ(tvx::core::Ask("Save changes?\rThe project was changed.", c.buttons), c.answer);
        // The program's lone carriage returns become line breaks Qt can show.
        EXPECT_EQ(text, "Save changes?\nThe project was changed.");
    }
}

TEST_F(SharedDialogs, ProgressCountsStepsWithinSixteenBits)
{
    tvx::core::ProgressStart(70000);
    auto* dialog = m_interaction.progressDialog();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->PB->maximum(), 65535);
    tvx::core::ProgressStep("Frame 1");
    tvx::core::ProgressStep("Frame 2");
    EXPECT_EQ(dialog->PB->value(), 2);
    EXPECT_EQ(dialog->lbProgress->text(), "Frame 2");
    tvx::core::ProgressClose();
    EXPECT_FALSE(dialog->isVisible());
    // Steps beyond the maximum stay at the end instead of wrapping the bar.
    tvx::core::ProgressStart(1);
    tvx::core::ProgressStep("a");
    tvx::core::ProgressStep("b");
    EXPECT_EQ(dialog->PB->value(), 1);
    EXPECT_EQ(dialog->lbProgress->text(), "b");
    tvx::core::ProgressClose();
}

} // namespace
