#pragma once

#include "tools/gif_optimize_dialog_logic.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace tvx::gui {

// "Optimize Form": an existing GIF made smaller, the old and new sizes shown, the result previewed in the
// viewer or saved over the file. Made once per run.
class TfmGIFOptimize : public QDialog {
    Q_OBJECT
public:
    explicit TfmGIFOptimize(QWidget* parent = nullptr);

    // The open operation and the modal loop; true when "&Save" wrote the file.
    bool run(const QString& gifPath);
    // The open operation alone; false (said) when the file cannot be read.
    bool open(const QString& gifPath);
    // "&Save" and "Preview": one run of the optimiser off the user-interface thread, with its progress.
    void optimize(tools::GifOptimizeDialogLogic::Action action);
    const tools::GifOptimizeDialogLogic& logic() const { return m_logic; }
    bool saved() const { return m_saved; }

    // Where "Preview" shows the smaller GIF (the viewer; the program connects it). Unset, nothing is shown.
    static std::function<void(QWidget* parent, const std::vector<std::uint8_t>& gif)>& Previewer();

    QPlainTextEdit* Memo = nullptr;
    QCheckBox* CBTwoPass = nullptr;
    QCheckBox* CBColorMap = nullptr;
    QCheckBox* CBCrop = nullptr;
    QCheckBox* CBCleanup = nullptr;
    QCheckBox* CBMerge = nullptr;
    QComboBox* CBDither = nullptr;
    QComboBox* CBReduction = nullptr;
    QSpinBox* edLossy = nullptr;
    QLabel* PNResult = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnPreview = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void done(int result) override;

private:
    void readChoices();

    tools::GifOptimizeDialogLogic m_logic;
    bool m_saved = false;
};

// The main window's "GIF Optimizer" on a GIF: the dialog, made once per run. True: the listing may have
// changed.
bool RunGifOptimizer(QWidget* parent, const QString& gifPath);

} // namespace tvx::gui
