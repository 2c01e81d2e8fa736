#pragma once

#include "project/editor/global_setting.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;

namespace tvx::gui {

// "Global Setting": a new delay, no transparency, trimming to the canvas and a new position, for every
// frame at once. Made once per run; the delay and the position stay as last used.
class TfmGlobalSetting : public QDialog {
    Q_OBJECT
public:
    explicit TfmGlobalSetting(QWidget* parent = nullptr);
    static TfmGlobalSetting& Instance();

    // The boxes cleared (as each activation does) and the dialog shown; true on "&OK".
    bool run();
    void clearBoxes();
    project::editor::GlobalSettingRequest request() const;

    QCheckBox* CBSetDelay = nullptr;
    QSpinBox* edNewDelay = nullptr;
    QCheckBox* CBNotrans = nullptr;
    QCheckBox* CBTrim = nullptr;
    QCheckBox* CBSetPosition = nullptr;
    QComboBox* CBPosition = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};

} // namespace tvx::gui
