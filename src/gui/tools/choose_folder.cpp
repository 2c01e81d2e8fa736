#include "gui/tools/choose_folder.h"

#include <QFileDialog>

namespace tvx::gui {

QString ChooseFolder(QWidget* owner, const QString& defaultFolder)
{
    const QString chosen = QFileDialog::getExistingDirectory(owner, "Select A Folder:", defaultFolder);
    return chosen.isEmpty() ? defaultFolder : chosen;
}

} // namespace tvx::gui
