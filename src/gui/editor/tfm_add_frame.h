#pragma once

#include "project/editor/add_picture_list.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QGroupBox;

namespace tvx::gui {

class ColourSwatch;

// The Add Picture dialog: the pictures to add, each with the delay it was added with, in the order the
// user arranges them, and how they are placed. One dialog for the whole run, shared by the editor (which
// empties its list each time) and the new-animation wizard (which keeps it).
class TfmAddFrame : public QDialog {
    Q_OBJECT
public:
    explicit TfmAddFrame(QWidget* parent = nullptr);

    // The run's dialog, made on first use.
    static TfmAddFrame& Instance();

    // Before showing: "Insert After" and "Delay", and the list emptied unless keepList.
    void prepare(const QString& insertAfter, const QString& delay, bool keepList = false);
    // The "Position" and "Space" groups (the wizard places pictures itself).
    void setPlacementEnabled(bool enabled);
    // The answer, read after OK.
    project::editor::AddFramesRequest request() const;
    const project::editor::AddPictureList& list() const { return m_list; }
    QString delayText() const;

    // Buttons.
    void addFileClick();
    void addFolderClick();
    void addFiles(const QStringList& files);
    void moveUpClick();
    void moveDownClick();
    void removeClick();
    void clearClick();
    void sortClick();

    QListWidget* lbFiles = nullptr;
    QLabel* imgPreview = nullptr;
    QSpinBox* edDelay = nullptr;
    QSpinBox* edAfter = nullptr;
    QGroupBox* RGPosition = nullptr;
    QRadioButton* rbPosition[4] = {nullptr, nullptr, nullptr, nullptr};
    QGroupBox* RGSpace = nullptr;
    QRadioButton* rbSpace[2] = {nullptr, nullptr};
    ColourSwatch* SHFillColor = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnAddFile = nullptr;
    QPushButton* btnAddFolder = nullptr;
    QPushButton* btnMoveUp = nullptr;
    QPushButton* btnMoveDown = nullptr;
    QPushButton* btnRemove = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnSort = nullptr;

private:
    void refill();
    void selectionChanged();
    void showPreview();

    project::editor::AddPictureList m_list;
};

} // namespace tvx::gui
