#pragma once

#include "builders/installer/installer_builder.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace tvx::gui {

// "Installer/Uninstaller Creator": the texts of the installer, remembered in the settings, and the
// setup compiler to use.
class TfmCreateInstaller : public QDialog {
    Q_OBJECT
public:
    // The edits come from the settings.
    explicit TfmCreateInstaller(QWidget* parent = nullptr);
    // The edits go back to the settings.
    ~TfmCreateInstaller() override;

    // Shows the dialog modally. OK and Cancel both close it, and the values are used as they stand.
    bool run();
    // The builder with the dialog's values.
    builders::TInstallerBuilder& builder();

    QLineEdit* edAppName = nullptr;
    QLineEdit* edPublisherName = nullptr;
    QLineEdit* edWebsite = nullptr;
    QLineEdit* edProgramGroup = nullptr;
    QLineEdit* edLicenseFile = nullptr;
    QToolButton* btnLicenseFile = nullptr;
    QLineEdit* edInstallerName = nullptr;
    QToolButton* btnInstallerName = nullptr;
    QLineEdit* edCompiler = nullptr;
    QToolButton* btnCompiler = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void toEdits();
    void fromEdits();

    builders::TInstallerBuilder m_builder;
};

// The one dialog of the run, made on first use and destroyed (storing its values) when the program
// ends.
TfmCreateInstaller& InstallerDialog(QWidget* parent = nullptr);

// The executable builder's installer settings button: the dialog.
bool ShowInstallerSettings(QWidget* parent);

// The installer path of the executable builder: builds the projector or screen saver through
// request.buildFile, writes the script, runs the setup compiler while the windows keep responding, and
// copies its Setup.exe to request.outputPath. True when the installer was made.
bool BuildInstallerPackage(QWidget* parent, const builders::InstallerBuildRequest& request);

} // namespace tvx::gui
