#pragma once

#include "builders/video/video_export_dialog_logic.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace tvx::project {
class TTVXFile;
}

namespace tvx::gui {

// "Export to Video": the animation played into a video with its sound, or into a web page that plays it
// with sound, with progress and Cancel.
class TfmVideoExport : public QDialog {
    Q_OBJECT
public:
    explicit TfmVideoExport(QWidget* parent = nullptr);

    // The musical GIF a web page shows first; none for a movie.
    using GifSource = std::function<std::vector<std::uint8_t>()>;

    // Shows the window for the playback of source (a file name, or a project's, empty when never saved),
    // which it plays once at most; true when something was written.
    bool run(const QString& source, builders::OfflinePlayback& playback, GifSource gif);

    QRadioButton* rbVideo = nullptr;
    QRadioButton* rbWebPage = nullptr;
    QComboBox* cbFormat = nullptr;
    QLineEdit* edOutput = nullptr;
    QToolButton* btnOutput = nullptr;
    QSpinBox* edPasses = nullptr;
    QSpinBox* edSeconds = nullptr;
    QSpinBox* edWidth = nullptr;
    QSpinBox* edHeight = nullptr;
    QSpinBox* edQuality = nullptr;
    QProgressBar* pbProgress = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnCancel = nullptr;

    // True while an export runs.
    bool exporting() const { return m_exporting; }

private:
    void exportNow();
    void browse();
    void fromLogic();
    void reject() override;

    builders::VideoExportDialogLogic m_logic;
    builders::OfflinePlayback* m_playback = nullptr;
    GifSource m_gif;
    bool m_exporting = false;
    bool m_cancel = false;
    bool m_written = false;
};

// The main window's "Export to Video" on a GIF, musical GIF, project or SWF file. True when a file was
// written (the caller refreshes its listing).
bool ExportVideoForFile(QWidget* parent, const QString& file);
// The editor's "Export to Video" on the project it edits (which stays the editor's and must not change
// while the window is open: the window is modal).
bool ExportVideoForProject(QWidget* parent, project::TTVXFile& project);

} // namespace tvx::gui
