#include "gui/editor/editor_choosers.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>

namespace tvx::gui {

namespace {

EditorChoosers desktopChoosers()
{
    EditorChoosers choosers;
    choosers.openFile = [](QWidget* parent, const QString& caption, const QString& folder, const QString& filter) {
        return QFileDialog::getOpenFileName(parent, caption, folder, filter);
    };
    choosers.openFiles = [](QWidget* parent, const QString& caption, const QString& folder, const QString& filter) {
        return QFileDialog::getOpenFileNames(parent, caption, folder, filter);
    };
    choosers.saveFile = [](QWidget* parent, const QString& caption, const QString& proposed, const QString& filter,
                           const QString& suffix) {
        QFileDialog dialog(parent, caption, proposed, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(suffix);
        if (QFileInfo(proposed).isDir())
            dialog.setDirectory(proposed);
        else if (!proposed.isEmpty())
            dialog.selectFile(proposed);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    };
    choosers.colour = [](QWidget* parent, const QColor& initial) { return QColorDialog::getColor(initial, parent); };
    return choosers;
}

} // namespace

EditorChoosers& Choosers()
{
    static EditorChoosers choosers = desktopChoosers();
    return choosers;
}

void ResetChoosers()
{
    Choosers() = desktopChoosers();
}

} // namespace tvx::gui
