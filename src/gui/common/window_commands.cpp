#include "gui/common/window_commands.h"

namespace tvx::gui {

WindowCommands& Commands()
{
    static WindowCommands commands;
    return commands;
}

} // namespace tvx::gui
