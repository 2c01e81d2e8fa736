#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tvx::gui {

// "Add Folder": every picture of one folder, of the kinds ticked, for the Add Picture dialog. Made once
// per run.
class TfmAddFolder : public QDialog {
    Q_OBJECT
public:
    explicit TfmAddFolder(QWidget* parent = nullptr);
    static TfmAddFolder& Instance();

    // The folder and the boxes from the settings, the dialog shown; on "&OK" the chosen folder's pictures
    // (sorted by path) with the choices stored, else nothing.
    QStringList run();
    // Activation's loading, and OK's import, without the modal loop.
    void load();
    QStringList importFolder();
    void browseClick();

    // The folder browser; tests put their own. Returns the folder chosen, or the current one when the
    // browser is cancelled.
    static std::function<QString(QWidget* parent, const QString& current)>& FolderChooser();

    QLineEdit* edDir = nullptr;
    QToolButton* btnBrowse = nullptr;
    QCheckBox* CBJPG = nullptr;
    QCheckBox* CBBMP = nullptr;
    QCheckBox* CBGIF = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};

} // namespace tvx::gui
