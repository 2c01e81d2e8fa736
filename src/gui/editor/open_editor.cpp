#include "gui/editor/open_editor.h"

#include "gui/editor/editor_dialogs.h"
#include "gui/editor/tfm_edit_form.h"

namespace tvx::gui {

bool RunNewProject(QWidget* parent)
{
    TfmEditForm editor(parent);
    editor.setEditorCreated(true);
    const bool wizard = static_cast<bool>(EditorDialogTable().wizard);
    const bool exported = editor.NewProject(true);
    if (wizard && (exported || !editor.hasFrames()))
        return true;
    editor.showEditor();
    return true;
}

bool RunEditProject(QWidget* parent, const QString& project)
{
    TfmEditForm editor(parent);
    editor.setEditorCreated(true);
    if (!editor.EditProject(project))
        return false;
    editor.showEditor();
    return true;
}

bool RunEditPicture(QWidget* parent, const QString& picture)
{
    TfmEditForm editor(parent);
    editor.setEditorCreated(true);
    if (!editor.EditPicture(picture))
        return false;
    editor.showEditor();
    return !editor.outputPending();
}

} // namespace tvx::gui
