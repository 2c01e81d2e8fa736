#pragma once

#include "project/editor/editor_session.h"
#include "project/editor/property_binding.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDockWidget;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;

namespace tvx::sound {
class TMyMediaPlayer;
}
namespace tvx::builders {
class TSWFEncodedCache;
}

namespace tvx::gui {

class CanvasView;
class ColourSwatch;
class FrameStrip;
class TfmAddFrame;

// The animation editor: one window that edits one project at a time. The General tab and the frame box
// show the project's and the selected frame's properties and write them back; the "Animator" tab holds
// the zoom list, the canvas with the selected frame as a draggable layer, and the sound and effect lists;
// the frame strip below shows every frame. Every command changes the project through the editor session
// (project/editor/), one transaction each; the window refreshes from what the project reports.
//
// The main window makes a new editor for each use and shows it modally:
//   TfmEditForm editor(parent);
//   editor.setEditorCreated(true);
//   editor.EditProject(path);   // or EditPicture(path), NewProject(true)
//   editor.showEditor();
class TfmEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmEditForm(QWidget* parent = nullptr);
    ~TfmEditForm() override;
    TfmEditForm(const TfmEditForm&) = delete;
    TfmEditForm& operator=(const TfmEditForm&) = delete;

    // --- Entering the editor ---
    // A new project, with the wizard when asked for and connected. False when the wizard was cancelled or
    // ended with "Edit animation"; true otherwise (an export, or no wizard).
    bool NewProject(bool wizard);
    // The picture or animation as a new project's frames; false when it could not be opened (said).
    bool EditPicture(const QString& fileName);
    // The project file; false when it could not be loaded (said by the loader).
    bool EditProject(const QString& fileName);
    // Shows the window modally; returns when it is closed.
    int showEditor();
    void setEditorCreated(bool created) { m_session.SetEditorCreated(created); }
    // Set from creation until an SWF export is written: the main window refreshes its list when cleared.
    bool outputPending() const { return m_outputPending; }
    void clearOutputPending() { m_outputPending = false; }
    const QString& openedOnPath() const { return m_openedOnPath; }

    // --- What dialogs work with ---
    project::editor::EditorSession& session() { return m_session; }
    project::TTVXFile* project() const { return m_session.Project(); }
    // A project with at least one frame is open.
    bool hasFrames() const { return m_session.HasFrames(); }
    // The write-back of the property controls (SetImage); sender is the control that asks for it, or null.
    void SetImage(QObject* sender = nullptr);
    // The controls from the project (GetImage).
    void GetImage();
    // Enabling of every command and control from whether a project with frames is open.
    void SetState();
    // The strip rebuilt (selecting the first frame), the state and controls refreshed.
    void RefreshImage();
    // The sound and effect lists of the selected frame.
    void RefreshMediaGrid();
    // Stops and frees the sound player.
    void CloseAllMedia();
    void setSoundPlayer(std::unique_ptr<sound::TMyMediaPlayer> player);
    // The pending-edit flag: a control changed since the last write-back.
    void ProjectChanged() { m_pendingEdit = true; }
    bool pendingEdit() const { return m_pendingEdit; }
    // Saves to the project's file name, asking for one when it has none; false when not saved.
    bool SaveProject();
    // The blocks of earlier SWF exports of this window's projects, for the next export to reuse.
    builders::TSWFEncodedCache& swfCache() { return *m_swfCache; }
    // Runs a command of a dialog with its errors shown: an exception becomes the error dialog with the
    // context line, and the window refreshes its controls afterwards in either case.
    void runCommand(const std::string& context, const std::function<void()>& command);

    // --- Actions ---
    QAction* actNewProject = nullptr;
    QAction* actLoadProject = nullptr;
    QAction* actCloseProject = nullptr;
    QAction* actSaveProject = nullptr;
    QAction* actSaveAsProject = nullptr;
    QAction* actExit = nullptr;
    QAction* actPreviewAnimation = nullptr;
    QAction* actBrowserPreview = nullptr;
    QAction* actSWFPreview = nullptr;
    QAction* actBuildGIF = nullptr;
    QAction* actWin32 = nullptr;
    QAction* actSCR = nullptr;
    QAction* actSWF = nullptr;
    QAction* actExportVideo = nullptr;
    QAction* actHelp = nullptr;
    QAction* actColorReduction = nullptr;
    QAction* actUndo = nullptr;
    QAction* actAddFrame = nullptr;
    QAction* actAddText = nullptr;
    QAction* actAddSound = nullptr;
    QAction* actMoveLeft = nullptr;
    QAction* actMoveRight = nullptr;
    QAction* actCopy = nullptr;
    QAction* actCut = nullptr;
    QAction* actPaste = nullptr;
    QAction* actDelete = nullptr;
    QAction* actSaveFrameAs = nullptr;
    QAction* actGlobalSetting = nullptr;
    QAction* actResizeAnimation = nullptr;
    QAction* actRefresh = nullptr;
    QAction* actFrameProperties = nullptr;
    QAction* actSoundProperties = nullptr;
    QAction* actRemoveSound = nullptr;
    QAction* actPlaySound = nullptr;
    QAction* actAddFrameTransition = nullptr;
    QAction* actEditEffect = nullptr;
    QAction* actRemoveEffect = nullptr;
    QAction* actMoveUpEffect = nullptr;
    QAction* actMoveDownEffect = nullptr;
    // The View menu's panel toggles.
    QAction* actViewTools = nullptr;
    QAction* actViewCanvas = nullptr;
    QAction* actViewSoundEffect = nullptr;

    // --- Controls ---
    QMenuBar* menuBar = nullptr;
    QToolBar* toolBar = nullptr;
    QTabWidget* PageControl = nullptr;
    QWidget* tsGeneral = nullptr;
    QWidget* tsAnimator = nullptr;
    QMainWindow* animatorDocks = nullptr;
    QDockWidget* PNTools = nullptr;
    QDockWidget* PNCanvas = nullptr;
    QDockWidget* PNSoundEffect = nullptr;
    QComboBox* CBPreviewSize = nullptr;
    CanvasView* canvas = nullptr;
    QTreeWidget* SoundList = nullptr;
    QTreeWidget* EffectList = nullptr;
    FrameStrip* strip = nullptr;
    QMenu* popupMenu = nullptr;
    QStatusBar* statusBar = nullptr;
    QLabel* statusPanels[3] = {nullptr, nullptr, nullptr};

    // General tab
    QSpinBox* LoopEdit = nullptr;
    QCheckBox* CBUnlimitedLoop = nullptr;
    QLineEdit* edAuthor = nullptr;
    QLineEdit* edURL = nullptr;
    QPlainTextEdit* MemoComment = nullptr;
    QLabel* lblanimation = nullptr;
    QPushButton* btnResizeCanvas = nullptr;
    QGroupBox* CBBGStyle = nullptr;
    QRadioButton* rbFillColor = nullptr;
    QRadioButton* rbBitmapFiles = nullptr;
    ColourSwatch* Shape1 = nullptr;
    QLineEdit* edBGName = nullptr;
    QToolButton* SBBrowseBG = nullptr;
    QComboBox* CBDisplay = nullptr;
    QCheckBox* cbFullScreen = nullptr;
    QCheckBox* cbCloseWindow = nullptr;

    // Frame "Properties" box
    QGroupBox* gbFrameProperties = nullptr;
    QSpinBox* edFrameDelay = nullptr;
    QSpinBox* edFrameLeft = nullptr;
    QSpinBox* edFrameTop = nullptr;
    QComboBox* CBDisposal = nullptr;
    ColourSwatch* SHFrameTransparentColor = nullptr;
    QPushButton* btnSelectTransparent = nullptr;

    // --- Commands (the actions' handlers) ---
    void actNewProjectExecute();
    void actLoadProjectExecute();
    void actCloseProjectExecute();
    void actSaveProjectExecute();
    void actSaveAsProjectExecute();
    void actPreviewAnimationExecute();
    void actBrowserPreviewExecute();
    void actSWFPreviewExecute();
    void actBuildGIFExecute();
    void actWin32Execute();
    void actSCRExecute();
    void actSWFExecute();
    void actExportVideoExecute();
    void actHelpExecute();
    void actColorReductionExecute();
    void actUndoExecute();
    void actAddFrameExecute();
    // The Add Picture dialog, captioned "Insert Picture" when insert is set (the Insert key).
    void addFrames(bool insert);
    void actMoveLeftExecute();
    void actMoveRightExecute();
    void actCopyExecute();
    void actPasteExecute();
    void actDeleteExecute();
    void actSaveFrameAsExecute();
    void actResizeAnimationExecute();
    void actRefreshExecute();
    void actFramePropertiesExecute();
    // Pictures dropped on the strip, after the frame with this number.
    void addDroppedFiles(const QStringList& files, int insertAfter);
    // A cell of the strip clicked (FrameClick).
    void frameClick(int index);

    // Where the help page is opened; tests put their own.
    static std::function<bool(const QString& path)>& HelpOpener();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void createActions();
    void createGeneralTab();
    void createAnimatorTab();
    void createFramePanel();
    void createMenus();
    void connectProject(project::TTVXFile& project);
    void newEmptyProject();
    bool saveAs();
    bool askToSaveBeforeClose();
    void laterWindow(const char* window);
    void runDialog(const std::function<void(TfmEditForm&)>& entry, const char* window);
    void setZoomIndex(int index);

    // Project events.
    void onSelect(int index);
    void onMove(int oldLeft, int oldTop, int newLeft, int newTop);
    void onImageChanged(int index);

    // The controls as values, and back.
    project::editor::GeneralValues generalValues() const;
    void showGeneral(const project::editor::GeneralValues& values);
    project::editor::FrameValues frameValues() const;
    void showFrame(const project::TTVXImage* frame);
    void showBackgroundStyle(bool bitmap);
    project::editor::WriteBackSender senderOf(QObject* sender) const;
    // Writes pending edits back before a command, with the focused frame control as the sender.
    void flushPendingEdits();
    // Writes every control back, pending or not (the previews and builds read the whole project).
    void writeBackAll();
    void buildExecutable(int mode);
    void afterDeletion(project::editor::DeleteOutcome outcome);
    void prepareCanvas();
    void updateSaveEnabled();
    void setStatus(int panel, const QString& text);
    QString settingFolder(const char* name) const;
    void storeFolder(const char* name, const QString& file);

    void CBUnlimitedLoopClick();
    void CBBGStyleClick();
    void Shape1MouseDown();
    void SBBrowseBGClick();

    project::editor::EditorSession m_session;
    std::unique_ptr<sound::TMyMediaPlayer> m_soundPlayer;
    std::unique_ptr<builders::TSWFEncodedCache> m_swfCache;
    QString m_openedOnPath;
    // The frame whose values the frame box shows.
    project::FrameId m_frameBoxFrame = project::FrameId::None;
    bool m_outputPending = true;
    bool m_pendingEdit = false;
    bool m_filling = false;
    bool m_closing = false;
};

// A colour swatch: solid in its colour, or with a diagonal cross of it; clicking it emits clicked().
class ColourSwatch : public QWidget {
    Q_OBJECT
public:
    explicit ColourSwatch(QWidget* parent = nullptr);
    void setColour(const QColor& colour);
    QColor colour() const { return m_colour; }
    void setCrossed(bool crossed);
    bool crossed() const { return m_crossed; }
    QSize sizeHint() const override { return {40, 20}; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor m_colour = Qt::black;
    bool m_crossed = false;
};

// TColor (0x00BBGGRR) and QColor, both ways.
QColor ToQColor(image::TColor colour);
image::TColor FromQColor(const QColor& colour);

} // namespace tvx::gui
