// One line per window: the browser's and the viewer's commands that open windows of other parts of the
// program. A command left empty tells the user which window it waits for.
#include "app/editor/window_wiring.h"

#include "gui/common/window_commands.h"

namespace tvx::app {

void WireWindows()
{
    [[maybe_unused]] gui::WindowCommands& commands = gui::Commands();
    // commands.newProject      = the new-animation wizard and the editor
    // commands.editProject     = the editor on a project file
    // commands.editPicture     = the editor on a picture
    // commands.buildExecutable = the executable builder (projector, screen saver)
    // commands.exportFlash     = the SWF export
    // commands.optimizeGif     = the GIF size optimizer
    // commands.splitGif        = the frame splitter
    // commands.sendFile        = the send dialog
    // commands.preferences     = the preferences dialog
}

} // namespace tvx::app
