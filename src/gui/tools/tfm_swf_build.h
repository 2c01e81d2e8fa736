#pragma once

#include "builders/swf/swf_build_dialog_logic.h"

#include <QDialog>
#include <QString>

#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tvx::project {
class TTVXFile;
}

namespace tvx::gui {

// "Export to Flash": the SWF file name, protection, what shows while the movie loads, the frame format
// and the JPEG quality. Its rules are SWFBuildDialogLogic's; the window maps its controls to them.
class TfmSWFBuild : public QDialog {
    Q_OBJECT
public:
    explicit TfmSWFBuild(QWidget* parent = nullptr);
    ~TfmSWFBuild() override;

    // The one window of the process, made on first use and kept.
    static TfmSWFBuild& Instance();

    // Fills the controls for the project and shows the window modally; true when it closed with OK (the
    // choices are then in Logic()).
    bool PrepareAndShow(const project::TTVXFile& project, const std::string& proposedFileName);
    builders::SWFBuildDialogLogic& Logic() { return m_logic; }

    QLineEdit* edSWFName = nullptr;
    QPushButton* btnBrowseSWF = nullptr;
    QCheckBox* CheckBoxProtected = nullptr;
    QGroupBox* RGLoading = nullptr;
    QLineEdit* edLoading = nullptr;
    QPushButton* btnBrowseLoading = nullptr;
    QComboBox* CBDisplayStyle = nullptr;
    QComboBox* CBFrameFormat = nullptr;
    QLineEdit* edQuality = nullptr;
    QPushButton* btnOK = nullptr;

private:
    void fromControls();
    void updateEnabled();
    void browseSWF();
    void browseLoading();
    void ok();

    builders::SWFBuildDialogLogic m_logic;
    QButtonGroup* m_loading = nullptr;
    bool m_filling = false;
};

// The main window's "Convert to Macromedia Flash (SWF)": the picture opened as a project, the window
// with its name changed to ".swf", the export on OK. A failure says "Failed to create file" and why.
// True when a file was written.
bool ExportFlashForFile(QWidget* parent, const QString& file);
// The editor's "Macromedia Flash SWF" on its project, with the blocks of earlier exports kept in cache.
// The file written, or empty.
std::string ExportFlashForProject(QWidget* parent, project::TTVXFile& project, const std::string& proposedFileName,
                                  builders::TSWFEncodedCache* cache);

} // namespace tvx::gui
