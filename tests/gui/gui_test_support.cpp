#include "gui_test_support.h"

#include "core/interaction.h"
#include "core/settings.h"
#include "gui/common/tolvex_application.h"
#include "gui/common/window_commands.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdlib>

namespace tvx::test {

QApplication& TestApplication()
{
    static int argc = 1;
    static char name[] = "tvx_test_gui";
    static char* argv[] = {name, nullptr};
    // The programs' own application object, so its error handling is what the tests see. Never
    // destroyed: at exit Qt's own statics made after it (the file system model's, the icon loader's)
    // are gone before it, and its clean-up would touch them.
    static auto* application = new tvx::gui::TolvexApplication(argc, argv);
    return *application;
}

void StartWindowTest()
{
    TestApplication();
    ResetSettingsStore();
    core::InitializeSettings();
    core::SetInteger("ShowStartup", 0);
    auto& terminal = core::DefaultTerminalInteraction();
    terminal.setQuiet(true);
    terminal.setDefaultAnswer(core::Answer::Yes);
    terminal.clearTranscript();
    gui::Commands() = {};
}

bool Said(const std::string& text)
{
    for (const std::string& line : core::DefaultTerminalInteraction().transcript())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

void Photograph(const char* name)
{
    const char* folder = std::getenv("TVX_SCREENSHOT_DIR");
    if (!folder || QGuiApplication::platformName() == "offscreen")
        return;
    QTest::qWait(300); // let the window manager-less server draw it
    QProcess::execute("import", {"-window", "root", QString(folder) + "/" + name + ".png"});
}

void ClickLater(QAbstractButton* button)
{
    QTimer::singleShot(0, button, &QAbstractButton::click);
}

struct ModalDriver::State {
    QTimer timer;
    QElapsedTimer clock;
    QWidget* handled = nullptr;
};

ModalDriver::ModalDriver(std::function<void(QWidget*)> action, int timeoutMs)
    : m_state(std::make_unique<State>()), m_seen(std::make_unique<int>(0))
{
    TestApplication();
    m_state->clock.start();
    State* state = m_state.get();
    int* seen = m_seen.get();
    QObject::connect(&state->timer, &QTimer::timeout, [state, seen, action, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            state->handled = nullptr; // a dialog shown again counts again
            return;
        }
        if (modal != state->handled) {
            state->handled = modal;
            ++*seen;
            // A window made in the same place as one that just closed is a new one.
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                QObject::connect(dialog, &QDialog::finished, &state->timer, [state] { state->handled = nullptr; });
            QObject::connect(modal, &QObject::destroyed, &state->timer, [state] { state->handled = nullptr; });
            action(modal);
            return;
        }
        if (state->clock.elapsed() > timeoutMs) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        }
    });
    state->timer.start(10);
}

ModalDriver::~ModalDriver() = default;

} // namespace tvx::test
