#pragma once

#include "tools/build_gif_dialog_logic.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace tvx::project {
class TTVXFile;
}

namespace tvx::gui {

// "Export to GIF": the musical GIF built from the project, its size and download time, optimisation levels
// and colour counts to try, and whether the musical extension goes in. Made once per run.
class TfmBuildGIF : public QDialog {
    Q_OBJECT
public:
    explicit TfmBuildGIF(QWidget* parent = nullptr);
    static TfmBuildGIF& Instance();

    // Prepare-and-show: "Include Tolvex Extension" offered and ticked exactly when the project has sounds
    // or effects; the unoptimised build made once (with the builder's progress). True when closed with
    // "&OK"; the caller saves ResultGIF when it is not empty.
    bool run(project::TTVXFile& project);
    // The preparation without the modal loop.
    void prepare(project::TTVXFile& project);
    const std::vector<std::uint8_t>& resultGIF() const { return m_logic.ResultGIF(); }
    const tools::BuildGifDialogLogic& logic() const { return m_logic; }

    void previewOptimizeClick();
    void okClick();

    QLabel* lblOrgSize = nullptr;
    QLabel* lblDownloadtime1 = nullptr;
    QLabel* lblCompressedSize = nullptr;
    QLabel* lblDownloadtime2 = nullptr;
    QComboBox* CBModemSpeed = nullptr;
    QComboBox* CBColors = nullptr;
    QComboBox* CBOptimize = nullptr;
    QPushButton* btnOptimize = nullptr;
    QCheckBox* CBYes = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void showLabels();

    tools::BuildGifDialogLogic m_logic;
    bool m_filling = false;
};

} // namespace tvx::gui
