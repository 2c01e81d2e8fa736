#pragma once

#include "tools/preferences_dialog_logic.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tvx::gui {

// "Tolvex Application Preferences": working folder, mail settings, GIF import mode, the colour
// optimiser's configuration, the settings reset and the desktop integration.
class TfmPreferences : public QDialog {
    Q_OBJECT
public:
    // The integration writes below the user's data folder ($XDG_DATA_HOME) for the running program.
    explicit TfmPreferences(QWidget* parent = nullptr);
    TfmPreferences(tools::DesktopIntegration integration, QWidget* parent);

    // Fills the controls from the settings and shows the dialog modally; true when closed with "&OK".
    bool run();

    QLineEdit* tdir = nullptr;
    QToolButton* btntdir = nullptr;
    QLineEdit* edSMTPHost = nullptr;
    QLineEdit* edSMTPPort = nullptr;
    QLineEdit* edSenderName = nullptr;
    QLabel* lblExample = nullptr;
    QCheckBox* CBGIFAsBitmap = nullptr;
    QCheckBox* CBIntegrate = nullptr;
    QPushButton* btnColorOptimize = nullptr;
    QPushButton* btnReset = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void ok();

    tools::PreferencesDialogLogic m_logic;
};

// The main window's "&Preferences" (also on the first start and before mail without a sender): the
// dialog, made once per run. True when closed with "&OK".
bool RunPreferences(QWidget* parent);

// The colour optimiser's configuration dialog, which "Color Optimize" opens; the button is disabled
// until one is set.
void SetColorOptimizerDialog(std::function<void(QWidget* parent)> show);

} // namespace tvx::gui
