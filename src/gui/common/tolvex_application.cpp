#include "gui/common/tolvex_application.h"

#include "core/interaction.h"

#include <exception>

namespace tvx::gui {

TolvexApplication::TolvexApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TolvexApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        core::ShowError(error, "");
    } catch (...) {
        core::ShowErrorText("Unknown error", "");
    }
    return false;
}

} // namespace tvx::gui
