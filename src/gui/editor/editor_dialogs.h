#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class QWidget;

namespace tvx::project {
class TTVXFile;
}

namespace tvx::gui {

class TfmEditForm;

// The editor's windows that live beside it but come separately: the sound list, the effects, the
// new-animation wizard, text frames, folder import, the global setting and the build windows, and the
// viewer of the browser, which the editor may not include. Each is connected with one line (the program
// does it in src/app/editor/window_wiring.cpp); an action whose entry is empty says which window it waits
// for. An entry receives the editor window, whose public operations (project, session, SetImage,
// RefreshImage, RefreshMediaGrid, CloseAllMedia, the lists and actions) are what a dialog works with.
struct EditorDialogs {
    // The sound list (the "Sound and Effect" panel's upper list).
    std::function<void(TfmEditForm&)> addSound;
    std::function<void(TfmEditForm&)> soundProperties;
    std::function<void(TfmEditForm&)> removeSound;
    std::function<void(TfmEditForm&)> playSound;
    // The effect list (its lower list) and the effect dialog.
    std::function<void(TfmEditForm&)> addEffect;
    std::function<void(TfmEditForm&)> editEffect;
    std::function<void(TfmEditForm&)> removeEffect;
    std::function<void(TfmEditForm&)> moveUpEffect;
    std::function<void(TfmEditForm&)> moveDownEffect;
    // "Add Text Frame on Animation" and "Global Setting".
    std::function<void(TfmEditForm&)> addText;
    std::function<void(TfmEditForm&)> globalSetting;
    // The new-animation wizard: runs on the window's new empty project and returns NewProject's result
    // (true when it ended with an export).
    std::function<bool(TfmEditForm&)> wizard;
    // The Add Picture dialog's "&Add Folder": the chosen folder's pictures, sorted; empty when cancelled.
    std::function<QStringList(QWidget* parent)> addFolder;
    // The builds: "Animated Musical GIF", the projector and screen saver (mode 1, 2), and "Macromedia Flash
    // SWF", which proposes a file name and returns the file written (empty when none was); the editor then
    // shows the movie.
    std::function<void(TfmEditForm&)> buildGif;
    std::function<void(TfmEditForm&, int mode)> buildExecutable;
    std::function<std::string(TfmEditForm&, const std::string& proposedFileName)> exportSwf;
    // "Export to Video": the project as a video file with its sounds.
    std::function<void(TfmEditForm&)> exportVideo;
    // "&Browser Preview": the project as a musical GIF in a page opened in the web browser.
    std::function<void(QWidget* parent, project::TTVXFile& project)> browserPreview;
    // The viewer: the project playing in preview mode (modal), and a written file (the Flash preview).
    std::function<void(QWidget* parent, project::TTVXFile& project)> previewProject;
    std::function<void(QWidget* parent, const QString& file)> showFile;
};

// The process's table; empty until the program connects its entries.
EditorDialogs& EditorDialogTable();

} // namespace tvx::gui
