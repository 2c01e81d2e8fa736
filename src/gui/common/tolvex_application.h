#pragma once

#include <QApplication>

namespace tvx::gui {

// The application object of the programs with windows. It is the general exception handler: an error
// that escapes a command (a slot, an event handler) is shown in the error dialog and the program goes
// on, instead of unwinding through Qt, which cannot carry exceptions.
// No Q_OBJECT: it adds no signals or slots, only the override.
class TolvexApplication : public QApplication {
public:
    TolvexApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace tvx::gui
