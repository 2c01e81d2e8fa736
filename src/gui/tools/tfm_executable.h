#pragma once

// "Tolvex PRO Executable Builder": the projector's or screen saver's options (stub, caption, window
// size and options, icon, installation) and the builds the main window and the editor start from it.

#include "builders/projector/executable_dialog_logic.h"
#include "builders/projector/icon_section.h"
#include "gui/common/window_commands.h"
#include "image/bitmap.h"
#include "project/tvx_file.h"

#include <QDialog>

#include <filesystem>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace tvx::gui {

class TfmFlashSetting;

class TfmExecutable : public QDialog {
    Q_OBJECT
public:
    explicit TfmExecutable(QWidget* parent = nullptr);
    ~TfmExecutable() override;

    // The dialog of this run of the program, made on first use and kept, so that its last values (the
    // icon and the Flash settings among them) are offered again.
    static TfmExecutable& Instance();

    // Fills the stub list for the mode and shows the dialog modally, only when a stub of its kind is
    // there (else says so and returns false). True after OK with a file and a stub chosen.
    bool PrepareAndShow(builders::ExecutableBuildMode mode, int width, int height, bool flashSource,
                        bool locked = false);

    builders::ExecutableDialogLogic& logic() { return m_logic; }
    const image::Bitmap& Icon() const { return m_icon; }
    void SetIcon(const image::Bitmap& picture);
    const builders::FlashSettings& Flash() const { return m_flash; }
    // The chosen stub's file.
    std::string StubPath() const;

    // Copies the dialog's window options into the project (and, for a movie, its Flash settings).
    void ApplyTo(project::TTVXFile& project, bool flashSource) const;
    builders::IconTransparency Transparency() const;

    // Where the stubs are looked for: Plug-ins beside the program unless a test says otherwise.
    std::filesystem::path stubFolder;
    // Where the output file and the icon picture come from; file pickers unless a test sets them.
    std::function<QString(QWidget* parent, const builders::OutputFileQuestion& question)> chooseOutput;
    std::function<QString(QWidget* parent)> chooseIconPicture;

    QListWidget* CBVxl = nullptr;
    QLineEdit* WindowCaption = nullptr;
    QSpinBox* xwindow = nullptr;
    QSpinBox* ywindow = nullptr;
    QCheckBox* CBKeepRatio = nullptr;
    QCheckBox* DonotShowMenu = nullptr;
    QCheckBox* Donotshowborder = nullptr;
    QCheckBox* CBScale = nullptr;
    QCheckBox* CBTransparent = nullptr;
    QCheckBox* CBInstall = nullptr;
    QCheckBox* CBCreateInstaller = nullptr;
    QPushButton* btnSetting = nullptr;
    QPushButton* btnLoad = nullptr;
    QPushButton* btnFlashSetting = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QLabel* IconView = nullptr;

private:
    void refresh();
    void ok();
    void loadIcon();
    void flashSetting();

    builders::ExecutableDialogLogic m_logic;
    image::Bitmap m_icon;
    builders::FlashSettings m_flash;
    TfmFlashSetting* m_flashDialog = nullptr;
    bool m_refreshing = false;
};

// The main window's "Convert to Executable" / "Convert to Screen Saver" on a GIF, BMP, JPEG or SWF file.
// True when something was written (the file list may need refilling).
bool BuildExecutableForFile(QWidget* parent, const QString& file, ExecutableMode mode);
// The editor's build of its open project.
bool BuildExecutableForProject(QWidget* parent, project::TTVXFile& project, builders::ExecutableBuildMode mode);

} // namespace tvx::gui
