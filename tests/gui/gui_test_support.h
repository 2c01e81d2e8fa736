#pragma once

#include <functional>
#include <memory>
#include <string>

class QAbstractButton;
class QApplication;
class QWidget;

namespace tvx::test {

// The one application object of the window tests (offscreen platform), made on first use.
QApplication& TestApplication();

// A window test's start: the application, a first-start settings store without the welcome dialog,
// the terminal answering Yes quietly with an empty transcript, and no window commands connected.
void StartWindowTest();
// Whether the terminal's transcript holds a line containing text.
bool Said(const std::string& text);

// Serves the event loop until done() is true or timeoutMs passed; returns done().
bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMs = 10000);

// With TVX_SCREENSHOT_DIR set (under Xvfb, on the xcb platform) the screen is photographed with
// ImageMagick's import into <folder>/<name>.png; on the offscreen platform nothing happens.
void Photograph(const char* name);

// Clicks after the driver's action has returned: a click that opens a modal window of its own would
// otherwise run that window's loop inside the action, where the driver cannot reach it.
void ClickLater(QAbstractButton* button);

// Acts on the next modal window once it is up (a dialog's exec() does not return to the test), and
// counts the modal windows it met. A modal window still open after the timeout is rejected so a failing
// test cannot hang.
class ModalDriver {
public:
    explicit ModalDriver(std::function<void(QWidget*)> action, int timeoutMs = 5000);
    ~ModalDriver();
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    int seen() const { return *m_seen; }

private:
    struct State;
    std::unique_ptr<State> m_state;
    std::unique_ptr<int> m_seen;
};

} // namespace tvx::test
