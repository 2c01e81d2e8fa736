#pragma once

#include "tools/frame_splitter_dialog_logic.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace tvx::gui {

// "Frame Sequence Save": every frame of a GIF as a bitmap file in a folder.
class TfmSequence : public QDialog {
    Q_OBJECT
public:
    explicit TfmSequence(QWidget* parent = nullptr);

    // Shows the dialog for the GIF; true when "&OK" ran the split (files may have been written even when
    // it failed part-way).
    bool run(const QString& gifPath);

    QLineEdit* edDir = nullptr;
    QToolButton* btnDir = nullptr;
    QCheckBox* cbtrailing = nullptr;
    QPlainTextEdit* Memo = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void ok();

    tools::FrameSplitterDialogLogic m_logic;
};

// The main window's "GIF Frame(s) spliter" on a GIF: the dialog (made once per run) and the split. True
// when the split ran, so the caller refreshes its listing.
bool RunFrameSplitter(QWidget* parent, const QString& gifPath);

} // namespace tvx::gui
