#pragma once

#include <QString>

class QWidget;

namespace tvx::gui {

// The main window's three ways into the animation editor. Each makes a fresh editor, shows it modally
// and destroys it; each returns whether the main window's file list should be refilled.
// "New Project": the wizard when connected; the editor is shown unless the wizard was cancelled or
// ended with an export. Until the wizard is connected the editor opens on an empty project.
bool RunNewProject(QWidget* parent);
// "Load Project".
bool RunEditProject(QWidget* parent, const QString& project);
// "Edit Picture": the list is refilled only when an SWF export was written meanwhile.
bool RunEditPicture(QWidget* parent, const QString& picture);

} // namespace tvx::gui
