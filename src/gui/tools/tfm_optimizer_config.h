#pragma once

#include "tools/optimizer_config_logic.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace tvx::gui {

// "Color Optimation Configuration": how pictures are reduced to a palette where the program makes
// 256-colour pictures (the SWF writer's frames). The preferences' "Color Optimize" opens it.
class TfmOptimizerConfig : public QDialog {
    Q_OBJECT
public:
    explicit TfmOptimizerConfig(QWidget* parent = nullptr);

    // The controls from the settings (as each activation does) and the modal loop; "&OK" stores them.
    bool run();
    void load();
    tools::OptimizerConfigValues values() const;
    void okClick();

    QCheckBox* CBOptimized = nullptr;
    QComboBox* CBColorDepth = nullptr;
    QComboBox* CBReduction = nullptr;
    QComboBox* CBDither = nullptr;
    QCheckBox* CBOptimizePalette = nullptr;
    QCheckBox* CBCrop = nullptr;
    QCheckBox* CBMerge = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void showEnabling();
};

// The dialog, made once per run.
void RunOptimizerConfig(QWidget* parent);

} // namespace tvx::gui
