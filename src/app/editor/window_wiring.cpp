// One line per window: the browser's and the viewer's commands that open windows of other parts of the
// program. A command left empty tells the user which window it waits for.
#include "app/editor/window_wiring.h"

#include "gui/browser/tviewer.h"
#include "gui/common/player_view.h"
#include "gui/common/window_commands.h"
#include "gui/editor/editor_dialogs.h"
#include "gui/editor/editor_media_commands.h"
#include "gui/editor/open_editor.h"
#include "gui/editor/tfm_edit_form.h"
#include "gui/tools/browser_preview.h"
#include "gui/tools/tfm_executable.h"
#include "gui/tools/tfm_gif_optimize.h"
#include "gui/tools/tfm_optimizer_config.h"
#include "gui/tools/tfm_preferences.h"
#include "gui/tools/tfm_send_mail.h"
#include "gui/tools/tfm_sequence.h"
#include "gui/tools/tfm_swf_build.h"
#include "gui/tools/tfm_video_export.h"
#include "player/load_into_player.h"
#include "project/tvx_file.h"

namespace tvx::app {

void WireWindows()
{
    gui::WindowCommands& commands = gui::Commands();
    commands.newProject = gui::RunNewProject;
    commands.editProject = gui::RunEditProject;
    commands.editPicture = gui::RunEditPicture;
    commands.buildExecutable = gui::BuildExecutableForFile;
    commands.exportFlash = gui::ExportFlashForFile;
    commands.optimizeGif = gui::RunGifOptimizer;
    gui::TfmGIFOptimize::Previewer() = [](QWidget* parent, const std::vector<std::uint8_t>& gif) {
        gui::TViewer viewer(parent);
        viewer.Image32->newPlayer(gui::PlayerSound::Audible).LoadFromBytes(gif);
        viewer.showViewer();
    };
    gui::SetColorOptimizerDialog(gui::RunOptimizerConfig);
    commands.splitGif = gui::RunFrameSplitter;
    commands.exportVideo = gui::ExportVideoForFile;
    // The sender is in the settings, where the dialog reads it; it writes nothing into the folder.
    commands.sendFile = [](QWidget* parent, const QString& file, const QString&) {
        gui::RunSendMail(parent, file);
        return false;
    };
    commands.preferences = [](QWidget* parent) { gui::RunPreferences(parent); };

    // The editor's windows that live elsewhere (gui::EditorDialogTable()).
    gui::EditorDialogs& editor = gui::EditorDialogTable();
    gui::ConnectEditorDialogs(editor);
    editor.previewProject = [](QWidget* parent, project::TTVXFile& project) {
        gui::TViewer viewer(parent);
        player::TTolvex& player = viewer.Image32->newPlayer(gui::PlayerSound::Audible);
        player::LoadIntoPlayer(project, player);
        viewer.setProjectMode(true);
        viewer.showViewer();
    };
    editor.showFile = [](QWidget* parent, const QString& file) {
        gui::TViewer viewer(parent);
        viewer.setFileName(file);
        viewer.showViewer();
    };
    editor.browserPreview = [](QWidget* parent, project::TTVXFile& project) {
        gui::RunBrowserPreview(parent, project);
    };
    editor.exportSwf = [](gui::TfmEditForm& form, const std::string& proposed) {
        return gui::ExportFlashForProject(&form, *form.project(), proposed, &form.swfCache());
    };
    editor.exportVideo = [](gui::TfmEditForm& form) { gui::ExportVideoForProject(&form, *form.project()); };
    editor.buildExecutable = [](gui::TfmEditForm& form, int mode) {
        gui::BuildExecutableForProject(&form, *form.project(), static_cast<builders::ExecutableBuildMode>(mode));
    };
}

} // namespace tvx::app
