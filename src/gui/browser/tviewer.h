#pragma once

#include <QDialog>
#include <QSize>
#include <QString>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;

namespace tvx::gui {

class PlayerView;

// The modal viewer: one picture or animation at its own size. A musical GIF plays with its sounds
// and effects; BMP and JPEG are shown still; an SWF shows its frame size. The caller reads resultCode()
// after it closes: the virtual-key code of the last key pressed, or one of the conversion codes.
//
// Without a file name (or in project mode) the caller fills the player first:
//   auto& player = viewer.Image32->newPlayer(PlayerSound::Audible);
//   LoadIntoPlayer(project, player);   // the project outlives the viewer's run
//   viewer.setProjectMode(true);
//   viewer.showViewer();
class TViewer : public QDialog {
    Q_OBJECT
public:
    static constexpr int ResultGreetingCard = 1001;
    static constexpr int ResultScreenSaver = 1002;
    static constexpr int ResultFlash = 1003;

    explicit TViewer(QWidget* parent = nullptr);
    ~TViewer() override;

    void setFileName(const QString& fileName) { m_fileName = fileName; }
    const QString& fileName() const { return m_fileName; }
    void setProjectMode(bool projectMode) { m_projectMode = projectMode; }
    bool projectMode() const { return m_projectMode; }
    // "Save Animation As" is hidden unless the caller shows it (the browser does).
    void setSaveAsVisible(bool visible);
    // 1 "High" (the default) or 2 "Low", for SWF movies.
    void setFlashQuality(int quality) { m_flashQuality = quality; }
    int flashQuality() const { return m_flashQuality; }

    // Prepares the window for the file, the project or the filled player and shows it modally. A file
    // that cannot be read shows "Error loading file" and the window is not shown. Returns resultCode().
    int showViewer();
    // The preparation alone, without the modal loop; false when loading failed (already reported).
    bool prepare();
    int resultCode() const { return m_resultCode; }

    // Commands.
    void toggleFullScreen();
    void restart();
    void showProperties();

    void done(int result) override;

    PlayerView* Image32 = nullptr;
    QMenuBar* menuBar = nullptr;
    QStatusBar* statusBar = nullptr;
    QLabel* statusText = nullptr;
    QAction* actFullScreen = nullptr;
    QMenu* mnuSaveAs = nullptr;
    QAction* actSaveAs = nullptr;
    QAction* actGreetingCard = nullptr;
    QAction* actScreenSaver = nullptr;
    QAction* actFlash = nullptr;
    QAction* actProperties = nullptr;
    // Properties and Restart of the right-click menu (neither is offered there for a movie).
    QAction* actPopupProperties = nullptr;
    QAction* actRestart = nullptr;
    QAction* actClose = nullptr;
    QMenu* popupMenu = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Content { None, Animation, Still, Movie };

    void finishWithCode(int code);
    void centreOnScreen();
    void showBars(bool visible);

    QString m_fileName;
    bool m_projectMode = false;
    int m_flashQuality = 1;
    int m_resultCode = 0;
    Content m_content = Content::None;
    QSize m_windowedSize;
    bool m_watching = false;
};

// The Windows virtual-key code of a Qt key, as the viewer reports it (Page Down is 34); 0 for keys
// without one.
int VirtualKeyCode(int qtKey);

} // namespace tvx::gui
