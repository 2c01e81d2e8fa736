#include "gui/editor/editor_dialogs.h"

namespace tvx::gui {

EditorDialogs& EditorDialogTable()
{
    static EditorDialogs table;
    return table;
}

} // namespace tvx::gui
