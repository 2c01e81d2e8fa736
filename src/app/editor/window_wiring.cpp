// One line per window: the browser's and the viewer's commands that open windows of other parts of the
// program. A command left empty tells the user which window it waits for.
#include "app/editor/window_wiring.h"

#include "gui/common/window_commands.h"
#include "gui/tools/tfm_executable.h"
#include "gui/tools/tfm_preferences.h"
#include "gui/tools/tfm_send_mail.h"
#include "gui/tools/tfm_sequence.h"
#include "gui/tools/tfm_swf_build.h"

namespace tvx::app {

void WireWindows()
{
    gui::WindowCommands& commands = gui::Commands();
    // commands.newProject      = the new-animation wizard and the editor
    // commands.editProject     = the editor on a project file
    // commands.editPicture     = the editor on a picture
    commands.buildExecutable = gui::BuildExecutableForFile;
    commands.exportFlash = gui::ExportFlashForFile;
    // commands.optimizeGif     = the GIF size optimizer
    commands.splitGif = gui::RunFrameSplitter;
    // The sender is in the settings, where the dialog reads it; it writes nothing into the folder.
    commands.sendFile = [](QWidget* parent, const QString& file, const QString&) {
        gui::RunSendMail(parent, file);
        return false;
    };
    commands.preferences = [](QWidget* parent) { gui::RunPreferences(parent); };
}

} // namespace tvx::app
