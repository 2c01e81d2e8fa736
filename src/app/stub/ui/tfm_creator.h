#pragma once

// The projector's window: the animation (or the movie) a built file carries, with its menu, its about
// window and its window options; the screen saver is the same window on the whole screen or inside a
// window it was given.

#include "builders/projector/load_from_executable.h"
#include "builders/projector/projector_window_logic.h"
#include "player/media_interface.h"
#include "player/tick_timer.h"
#include "project/tvx_file.h"

#include <QDialog>
#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class QAction;
class QLabel;
class QPushButton;

namespace tvx::builders {
class TSWFPlayer;
class TSWFPlayback;
} // namespace tvx::builders

namespace tvx::gui {
class PlayerView;
}

namespace tvx::app {

// The about window: the author and home page the file carries.
class TGIFProperties : public QDialog {
    Q_OBJECT
public:
    explicit TGIFProperties(QWidget* parent = nullptr);

    void setAuthor(const QString& author, const QString& homePage);
    QLabel* AuthorName = nullptr;
    QLabel* HomePage = nullptr;
    QPushButton* VisitButton = nullptr;

protected:
    void changeEvent(QEvent* event) override;

private:
    void visitAuthorWeb();
};

enum class StubRole { Projector, ScreenSaver };

struct StubOptions {
    StubRole Role = StubRole::Projector;
    builders::ScreenSaverRun Run = builders::ScreenSaverRun::FullScreen;
    // The window to draw into (InWindow, Preview).
    std::uint64_t WindowId = 0;
};

class TfmCreator : public QMainWindow {
    Q_OBJECT
public:
    // ownFile: the bytes of the running program's file.
    TfmCreator(std::span<const std::uint8_t> ownFile, const StubOptions& options, QWidget* parent = nullptr);
    ~TfmCreator() override;
    TfmCreator(const TfmCreator&) = delete;
    TfmCreator& operator=(const TfmCreator&) = delete;

    // Shows the window as its data asks: at its size, full screen, or inside the given window.
    void showAsPlanned();

    void Restart();
    void ShowAbout();

    gui::PlayerView* view() const { return m_view; }
    const project::TTVXFile& project() const { return m_project; }
    const builders::ExecutableContent& content() const { return m_content; }
    const builders::ProjectorWindowPlan& plan() const { return m_plan; }
    QAction* restartAction() const { return m_restart; }
    TGIFProperties* aboutWindow() const { return m_about; }
    // How often the animation was started from its first frame.
    int startCount() const { return m_startCount; }
    // The movie of a Flash projector, and the timer its playback uses (a test's virtual clock).
    builders::TSWFPlayer* movie() const { return m_movie.get(); }
    builders::TSWFPlayback* moviePlayback() const { return m_moviePlayback.get(); }
    void setMovieTimerFactory(std::function<std::unique_ptr<player::TickTimer>()> factory);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenu();
    void applyPlan();
    void startPlaying();
    void loadMovie();
    void startMovie();
    void cleanUp();
    bool endsOnInput() const;
    void endOnInput();

    StubOptions m_options;
    project::TTVXFile m_project;
    builders::ExecutableContent m_content;
    builders::ProjectorWindowPlan m_plan;
    gui::PlayerView* m_view = nullptr;
    TGIFProperties* m_about = nullptr;
    QAction* m_restart = nullptr;
    std::unique_ptr<player::TolvexMediaPlayer> m_flashSound;
    std::unique_ptr<builders::TSWFPlayer> m_movie;
    std::unique_ptr<builders::TSWFPlayback> m_moviePlayback;
    std::function<std::unique_ptr<player::TickTimer>()> m_movieTimerFactory;
    bool m_started = false;
    bool m_wasInactive = false;
    bool m_cleanedUp = false;
    int m_startCount = 0;
    bool m_pointerSeen = false;
    QPoint m_firstPointer;
};

} // namespace tvx::app
