#pragma once

#include "builders/swf/tswf_player.h"
#include "gui/common/picture_placement.h"
#include "image/bitmap.h"
#include "player/tolvex_playback.h"
#include "player/ttolvex.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

namespace tvx::gui {

// Whether a player's sounds are heard: previews stay silent, the viewer and projectors play them.
enum class PlayerSound { Silent, Audible };

// The one widget that shows pictures and playing animations in every window: the browser's preview, the
// viewer, the picture properties, the editor's previews, the effect dialog and the projector. It owns
// the player it shows (made by newPlayer, filled by the caller) and drives it on the user-interface
// thread through the Qt dispatcher; transparent pixels show a checkerboard.
//
//   auto& player = view->newPlayer(PlayerSound::Audible);
//   player.LoadFromFile(path);   // or OpenProgressive, LoadIntoPlayer, LoadFromStream
//   view->play();                // view->stop(), view->closePlayer()
class PlayerView : public QWidget {
    Q_OBJECT
public:
    explicit PlayerView(QWidget* parent = nullptr);
    ~PlayerView() override;
    PlayerView(const PlayerView&) = delete;
    PlayerView& operator=(const PlayerView&) = delete;

    void setScaling(ViewScaling scaling);
    ViewScaling scaling() const { return m_scaling; }
    // What the area around the picture is painted with (the window's colour unless set).
    void setBackdrop(const QColor& colour);
    // A raised 1-pixel frame around the picture.
    void setOutline(bool outline);

    // A still picture (copied); the player, if any, is closed.
    void showPicture(const image::Bitmap& picture);
    void showPicture(const QImage& picture);
    // The player's current frame (the first, after OpenProgressive) at its place on a screen-size
    // transparent picture; false, showing nothing, when there is no such frame.
    bool showCurrentFrame();
    // Nothing shown; the player is closed.
    void clear();

    // A new empty player for the caller to fill; the previous one is stopped and freed first.
    player::TTolvex& newPlayer(PlayerSound sound = PlayerSound::Silent);
    player::TTolvex* player() const { return m_player.get(); }
    // A new empty SWF movie player (our own) for the caller to load; play() and the rest then drive it.
    builders::TSWFPlayer& newMoviePlayer(PlayerSound sound = PlayerSound::Silent);
    builders::TSWFPlayer* moviePlayer() const { return m_movie.get(); }
    // Plays the player from its first frame (a playback already running starts over). Its pictures are
    // shown from the first tick on; until then the last picture stays.
    void play();
    // Plays again from the first frame with every sound rewound and its cues armed as on a first pass
    // (for a player filled once, as from a project: its sounds are kept).
    void restart();
    // Stops the timer and frees the sounds; the last picture stays.
    void stop();
    bool playing() const;
    // Stops and frees the player; the last picture stays as a still.
    void closePlayer();
    player::TolvexPlayback* playback() const { return m_playback.get(); }

    // The timer of later plays (tests and renders use a virtual clock); the default ticks in real time
    // through the user-interface dispatcher.
    void setTimerFactory(player::TolvexPlayback::TimerFactory factory);
    // A playback that cannot start or go on is shown to the person by default; a quiet view (the
    // browser's preview) says nothing and sends failed() instead.
    void setQuietFailures(bool quiet) { m_quietFailures = quiet; }

    // The size of what is shown (a player's screen, a still's size), empty when nothing is.
    QSize pictureSize() const;
    // Where it is drawn in the widget.
    QRect pictureRect() const;
    bool hasPicture() const { return !pictureSize().isEmpty(); }
    // The picture now shown at its own size, a copy.
    QImage currentPicture() const;
    // How many pictures playback has shown (ticks that drew); for measuring and tests.
    quint64 shownCount() const { return m_shownCount; }

    QSize sizeHint() const override;

signals:
    // The last pass of the animation ended (sent after the tick, never from inside it).
    void finished();
    // A tick drew a new picture.
    void pictureChanged();
    // A quiet view's playback could not start or stopped on an error (sent after the call that failed).
    void failed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // A playback's failure handler: none (the playback shows the failure itself) unless the view is quiet.
    template <typename Failure> std::function<void(const Failure&)> quietFailure()
    {
        if (!m_quietFailures)
            return {};
        return [this](const Failure&) { QMetaObject::invokeMethod(this, &PlayerView::failed, Qt::QueuedConnection); };
    }
    void onTargetChanged();
    void freePlayback();
    QImage shownImage() const;

    ViewScaling m_scaling = ViewScaling::Auto;
    QColor m_backdrop;
    bool m_outline = false;
    QImage m_still;
    std::unique_ptr<player::TTolvex> m_player;
    std::unique_ptr<player::TolvexPlayback> m_playback;
    std::unique_ptr<builders::TSWFPlayer> m_movie;
    std::unique_ptr<builders::TSWFPlayback> m_moviePlayback;
    PlayerSound m_sound = PlayerSound::Silent;
    player::TolvexPlayback::TimerFactory m_timerFactory;
    // Set by the first tick that drew: from then on the player's Target is what is shown.
    bool m_showTarget = false;
    quint64 m_shownCount = 0;
    bool m_quietFailures = false;
    QPixmap m_checker;
};

// The sound objects of audible players: the audio device through the mixer, shared by every window.
std::shared_ptr<player::MediaProvider> DeviceMedia();

// A still picture of the given size that stands for content the view cannot play:
// the title large and centred on a light panel, the detail in a line below it.
QImage PlaceholderPicture(QSize size, const QString& title, const QString& detail = {});

} // namespace tvx::gui
