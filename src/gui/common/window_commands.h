#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace tvx::gui {

// The executable builder's modes, as the convert actions pass them.
enum class ExecutableMode { Projector = 1, ScreenSaver = 2 };

// Windows that the browser and the viewer open but that live elsewhere (the editor, the tools, the
// builders' dialogs). The program connects each with one line (src/app/editor/window_wiring.cpp); a
// command left unconnected tells the user which window it waits for. Each returns whether the file list
// should be refilled afterwards, because it may have written files into the folder shown.
struct WindowCommands {
    // The new-animation wizard and the editor.
    std::function<bool(QWidget* parent)> newProject;
    std::function<bool(QWidget* parent, const QString& project)> editProject;
    std::function<bool(QWidget* parent, const QString& picture)> editPicture;
    // The executable builder on a GIF, BMP, JPEG or SWF file.
    std::function<bool(QWidget* parent, const QString& file, ExecutableMode mode)> buildExecutable;
    // The SWF export on a picture file.
    std::function<bool(QWidget* parent, const QString& file)> exportFlash;
    // "Export to Video" on a GIF, project or SWF file: a video with its sound, or a web page.
    std::function<bool(QWidget* parent, const QString& file)> exportVideo;
    std::function<bool(QWidget* parent, const QString& gif)> optimizeGif;
    std::function<bool(QWidget* parent, const QString& gif)> splitGif;
    // The send dialog with the user's address and the file.
    std::function<bool(QWidget* parent, const QString& file, const QString& sender)> sendFile;
    // The preferences dialog (modal).
    std::function<void(QWidget* parent)> preferences;
};

// The process's commands; empty until the program connects them.
WindowCommands& Commands();

} // namespace tvx::gui
