#include "gui_test_support.h"

#include "gui/common/tolvex_application.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

namespace tvx::test {

QApplication& TestApplication()
{
    static int argc = 1;
    static char name[] = "tvx_test_gui";
    static char* argv[] = {name, nullptr};
    // The programs' own application object, so its error handling is what the tests see.
    static tvx::gui::TolvexApplication application(argc, argv);
    return application;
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
