#pragma once

#include "gui/browser/browser_logic.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QDockWidget;
class QFileSystemModel;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTableView;
class QTimer;
class QTreeView;

namespace tvx::gui {

class FileGridModel;
class PlayerView;
class TfmCopyFile;

// The main window: a picture-folder browser with a live preview, from which every other window of
// the program is started on the selected file. Each action has one function (act...Execute); windows
// that belong to other parts of the program are reached through Commands() (window_commands.h).
class TfmTolvex20 : public QMainWindow {
    Q_OBJECT
public:
    explicit TfmTolvex20(QWidget* parent = nullptr);
    ~TfmTolvex20() override;

    // A viewing start: the window opens on the picture's folder with the picture selected.
    void setStartFile(const QString& path);
    const QString& startFile() const { return m_startFile; }
    // A project named on the command line, opened once the window is up.
    void setStartProject(const QString& path) { m_startProject = path; }
    // Whether the welcome dialog is offered when the window is first shown ("ShowStartup").
    void setOfferStartup(bool offer) { m_offerStartup = offer; }
    // Shows the window as it was left: maximised when "State" was 2.
    void showAsSaved();

    // Navigation.
    void goToFolder(const QString& folder);
    void fillList();
    QString currentFolder() const { return m_folder; }
    int selectedRow() const;
    void selectRow(int row);
    // Selects the file of that name in the current folder; false when it is not listed.
    bool selectFile(const QString& name);
    // The selected entry's full path, empty when there is none.
    QString selectedPath() const;
    void openEntry(int row);
    const FolderHistory& history() const { return m_history; }

    void setPreviewMode(PreviewMode mode);
    PreviewMode previewMode() const { return m_previewMode; }
    void previewSelected();
    void closePreview();
    // True while a GIF preview is still being read.
    bool previewReading() const;

    QStringList favorites() const;
    void goToFavorite(int index);

    // Project files open in the editor; until it exists, in the viewer.
    void openProject(const QString& path);

    // What opens web pages and the help file; tests replace it so that no browser starts.
    static std::function<bool(const QUrl&)>& UrlOpener();
    static inline const char* const WebsiteAddress = "https://www.tolvex.example/";

    using FileCommand = std::function<bool(QWidget* parent, const QString& file)>;

    // The actions, one function each.
    void actNewExecute();
    void actLoadProjectExecute();
    void actEditFileExecute();
    void actViewExecute();
    void actOpenFileExecute();
    void actDeleteExecute();
    void actCopyFileExecute();
    void actPropertiesExecute();
    void actSendExecute();
    void actGIFOptimizeExecute();
    void actGIFSpliterExecute();
    void actWin32Execute();
    void actSCRExecute();
    void actSWFExecute();
    void actVideoExecute();
    void actBackExecute();
    void actForwardExecute();
    void actAddFavoriteExecute();
    void actGoFavoriteExecute();
    void actDeleteFavoriteExecute();
    void actRefreshExecute();
    void actPreferencesExecute();
    void actHelpExecute();
    void actWebsiteExecute();
    void actAboutExecute();
    void actExitExecute();

    // Controls, named as the window has always named them.
    QAction *actNew, *actLoadProject, *actEditFile, *actView, *actOpenFile, *actDelete, *actCopyFile, *actProperties,
        *actSend, *actSendToFriend, *actGIFOptimize, *actGIFSpliter, *actWin32, *actSCR, *actSWF, *actVideo, *actBack,
        *actForward, *actAddFavorite, *actGoFavorite, *actDeleteFavorite, *actRefresh, *actPreferences, *actHelp,
        *actWebsite, *actAbout, *actExit;
    QAction *actShowDirectory, *actShowFavorite, *actShowFileList;
    QAction *actPreviewAuto, *actPreviewFull, *actPreviewHalf, *actPreviewOff;
    QDockWidget* PNDirectory = nullptr;
    QDockWidget* PNFavorite = nullptr;
    QDockWidget* PNPreview = nullptr;
    QWidget* PNFileList = nullptr;
    QLabel* lblFolder = nullptr;
    QTreeView* TreeDirectory = nullptr;
    QListWidget* LBFavorite = nullptr;
    QTableView* FileGrid = nullptr;
    PlayerView* PreviewImage = nullptr;
    QLabel* StatusFiles = nullptr;
    QLabel* StatusIcon = nullptr;
    QLabel* StatusName = nullptr;
    QMenu* PopupMenu = nullptr;
    QTimer* Timer1 = nullptr;

    FileGridModel* model() const { return m_model; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createPanels();
    void readSettings();
    void applyPanelSizes();
    void writeSettings();
    void firstShow();
    void updateStatus();
    void updateFavoriteAction();
    void updateColumnWidths();
    void enableFileActions(const FileActionState& state);
    void timer1Timer();
    void onSelectionChanged();
    void onTreeChanged();
    void viewFile(int row);
    void addFavorite(const QString& folder);
    // Runs a command that lives elsewhere, or says which window it waits for; refills the list when
    // the command says so.
    bool runCommand(const std::function<bool()>& command, const char* window);
    // The same on the selected file, when its action is enabled.
    bool runFileCommand(QAction* action, const FileCommand& command, const char* window);

    FileGridModel* m_model = nullptr;
    QFileSystemModel* m_folders = nullptr;
    QTimer* m_revealTimer = nullptr;
    QElapsedTimer m_revealClock;
    std::unique_ptr<TfmCopyFile> m_copyDialog;
    FolderHistory m_history;
    QString m_folder;
    QString m_previousFolder;
    QString m_startFile;
    QString m_startProject;
    PreviewMode m_previewMode = PreviewMode::Auto;
    int m_previewRow = -1;
    bool m_offerStartup = true;
    bool m_shownOnce = false;
    bool m_treeGuard = false;
    bool m_viewing = false;
    bool m_fallingBack = false;
    bool m_startMaximized = false;
    int m_dirHeight = 123;
    int m_previewHeight = 106;
    int m_leftWidth = 150;
};

} // namespace tvx::gui
