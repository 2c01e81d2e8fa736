#include "gui/common/player_view.h"

#include "gui/common/bitmap_image.h"
#include "gui/common/ui_thread.h"
#include "player/sound_cues.h"
#include "player/threaded_timer.h"
#include "player_sound/media_wiring.h"

#include <QFont>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

#include <exception>

namespace tvx::gui {

namespace {

constexpr int CheckerCell = 8;

QPixmap checkerTile()
{
    QPixmap tile(2 * CheckerCell, 2 * CheckerCell);
    tile.fill(QColor(255, 255, 255));
    QPainter painter(&tile);
    const QColor grey(204, 204, 204);
    painter.fillRect(0, 0, CheckerCell, CheckerCell, grey);
    painter.fillRect(CheckerCell, CheckerCell, CheckerCell, CheckerCell, grey);
    return tile;
}

// Whether every pixel is opaque: then the picture is copied to the screen as it is, without the
// checkerboard and the blending that would cost a playing animation a blend of every pixel per tick.
bool isOpaque(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return true;
    const auto* pixels = reinterpret_cast<const quint32*>(image.constBits());
    const qsizetype count = qsizetype(image.width()) * image.height();
    quint32 missing = 0;
    // One pass without branches, so the loop vectorises; a 1280 x 720 picture takes a fraction of a ms.
    for (qsizetype i = 0; i < count; ++i)
        missing |= ~pixels[i];
    return (missing & 0xFF000000u) == 0;
}

// The same pixels seen as opaque, so that drawing them is a copy.
QImage asOpaque(const QImage& image)
{
    return QImage(image.constBits(), image.width(), image.height(), image.bytesPerLine(), QImage::Format_RGB32);
}

std::unique_ptr<player::TickTimer> realTimeTimer()
{
    return std::make_unique<player::TTolvexThreadedTimer>(UiDispatcher());
}

} // namespace

std::shared_ptr<player::MediaProvider> DeviceMedia()
{
    // Made once and never destroyed: sounds may still be closing while the program's statics go away.
    static const auto* wiring = new std::shared_ptr<player_sound::MediaWiring>(
        std::make_shared<player_sound::MediaWiring>(sound::MixerMode::Device));
    return *wiring;
}

PlayerView::PlayerView(QWidget* parent) : QWidget(parent), m_checker(checkerTile())
{
    setObjectName("PlayerView");
    setAttribute(Qt::WA_OpaquePaintEvent);
}

PlayerView::~PlayerView()
{
    freePlayback();
}

void PlayerView::setScaling(ViewScaling scaling)
{
    m_scaling = scaling;
    update();
}

void PlayerView::setBackdrop(const QColor& colour)
{
    m_backdrop = colour;
    update();
}

void PlayerView::setOutline(bool outline)
{
    m_outline = outline;
    update();
}

void PlayerView::showPicture(const image::Bitmap& picture)
{
    showPicture(WrapBitmap(picture).copy());
}

void PlayerView::showPicture(const QImage& picture)
{
    freePlayback();
    m_player.reset();
    m_movie.reset();
    m_showTarget = false;
    m_still = picture.format() == QImage::Format_ARGB32 || picture.format() == QImage::Format_RGB32
                  ? picture
                  : picture.convertToFormat(QImage::Format_ARGB32);
    update();
}

bool PlayerView::showCurrentFrame()
{
    m_showTarget = false;
    m_still = QImage();
    update();
    if (!m_player || m_player->FrameIndex < 0 || std::size_t(m_player->FrameIndex) >= m_player->Frames.size())
        return false;
    try {
        player::TTolvexFrame& frame = *m_player->Frames[std::size_t(m_player->FrameIndex)];
        const image::Bitmap& bitmap = m_player->FrameBitmap(frame);
        int width = m_player->ScreenWidth;
        int height = m_player->ScreenHeight;
        if (width <= 0 || height <= 0 || std::uint64_t(width) * std::uint64_t(height) > image::MaxPixels) {
            width = bitmap.width();
            height = bitmap.height();
        }
        QImage screen(width, height, QImage::Format_ARGB32);
        if (screen.isNull())
            return false;
        screen.fill(Qt::transparent);
        {
            QPainter painter(&screen);
            painter.drawImage(frame.Left, frame.Top, WrapBitmap(bitmap));
        }
        m_still = screen;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void PlayerView::clear()
{
    freePlayback();
    m_player.reset();
    m_movie.reset();
    m_showTarget = false;
    m_still = QImage();
    update();
}

player::TTolvex& PlayerView::newPlayer(PlayerSound sound)
{
    clear();
    m_sound = sound;
    m_player = std::make_unique<player::TTolvex>();
    if (sound == PlayerSound::Audible) {
        m_player->MediaSource = DeviceMedia();
        m_player->SoundAvailable = m_player->MediaSource->SoundAvailable();
    } else {
        // Sounds are read but get no object, so nothing can be heard.
        m_player->SoundAvailable = false;
    }
    return *m_player;
}

builders::TSWFPlayer& PlayerView::newMoviePlayer(PlayerSound sound)
{
    clear();
    m_sound = sound;
    m_movie = std::make_unique<builders::TSWFPlayer>();
    if (sound == PlayerSound::Audible) {
        m_movie->MediaSource = DeviceMedia();
        m_movie->SoundAvailable = m_movie->MediaSource->SoundAvailable();
    } else {
        m_movie->SoundAvailable = false;
    }
    return *m_movie;
}

void PlayerView::setTimerFactory(player::TolvexPlayback::TimerFactory factory)
{
    m_timerFactory = std::move(factory);
    if (m_playback)
        m_playback->SetTimerFactory(m_timerFactory ? m_timerFactory : realTimeTimer);
    if (m_moviePlayback)
        m_moviePlayback->SetTimerFactory(m_timerFactory ? m_timerFactory : realTimeTimer);
}

void PlayerView::play()
{
    if (m_movie) {
        // A movie plays from its first frame at its own rate; its frames are drawn from the first tick.
        if (!m_moviePlayback) {
            m_moviePlayback = std::make_unique<builders::TSWFPlayback>(*m_movie);
            m_moviePlayback->SetTimerFactory(m_timerFactory ? m_timerFactory : realTimeTimer);
            m_moviePlayback->OnTargetChanged = [this] { onTargetChanged(); };
            m_moviePlayback->OnFinish = [this] {
                QMetaObject::invokeMethod(this, &PlayerView::finished, Qt::QueuedConnection);
            };
        }
        m_moviePlayback->OnTickError = quietFailure<std::string>();
        m_moviePlayback->Stop();
        m_movie->Rewind();
        // Until the first tick, the stage in its background colour.
        if (!m_showTarget && m_still.isNull() && m_movie->Loaded()) {
            m_still = QImage(m_movie->Width(), m_movie->Height(), QImage::Format_RGB32);
            m_still.fill(QColor::fromRgb(m_movie->BackgroundColor()));
            update();
        }
        m_moviePlayback->Play();
        return;
    }
    if (!m_player)
        return;
    // The picture on screen stays until the first tick draws: Play clears the Target.
    if (m_showTarget) {
        m_still = currentPicture();
        m_showTarget = false;
    }
    if (m_playback) {
        m_playback->StopTimer();
    } else {
        m_playback = std::make_unique<player::TolvexPlayback>(*m_player);
        m_playback->SetTimerFactory(m_timerFactory ? m_timerFactory : realTimeTimer);
        if (m_sound == PlayerSound::Audible)
            player::ConnectSounds(*m_playback, *m_player);
        m_playback->OnTargetChanged = [this] { onTargetChanged(); };
        // Whoever listens may close the window, and with it this playback: never from inside its tick.
        m_playback->OnFinish = [this](player::TickTimer&) {
            QMetaObject::invokeMethod(this, &PlayerView::finished, Qt::QueuedConnection);
        };
    }
    m_playback->OnPlayError = quietFailure<std::exception>();
    m_playback->OnTickError = quietFailure<std::string>();
    m_playback->Play();
}

void PlayerView::restart()
{
    if (m_movie) {
        play();
        return;
    }
    if (!m_player)
        return;
    if (m_playback)
        player::ResetSounds(*m_playback, *m_player);
    play();
}

void PlayerView::stop()
{
    if (m_playback)
        m_playback->Stop();
    if (m_moviePlayback)
        m_moviePlayback->Stop();
    if (m_movie)
        m_movie->StopSounds();
}

bool PlayerView::playing() const
{
    if (m_moviePlayback && m_moviePlayback->Timer() && m_moviePlayback->Timer()->Running())
        return true;
    return m_playback && m_playback->Timer() && m_playback->Timer()->Running();
}

void PlayerView::closePlayer()
{
    if (m_showTarget)
        m_still = currentPicture();
    m_showTarget = false;
    freePlayback();
    m_player.reset();
    m_movie.reset();
    update();
}

void PlayerView::freePlayback()
{
    if (m_moviePlayback) {
        m_moviePlayback->Stop();
        m_moviePlayback.reset();
    }
    if (m_movie)
        m_movie->StopSounds();
    if (!m_playback)
        return;
    m_playback->Stop();
    m_playback.reset();
}

void PlayerView::onTargetChanged()
{
    m_showTarget = true;
    ++m_shownCount;
    update();
    emit pictureChanged();
}

QImage PlayerView::shownImage() const
{
    if (m_showTarget && m_movie && !m_movie->Canvas().empty())
        return WrapBitmap(m_movie->Canvas());
    if (m_showTarget && m_player && !m_player->Target.empty())
        return WrapBitmap(std::as_const(m_player->Target));
    return m_still;
}

QSize PlayerView::pictureSize() const
{
    return shownImage().size();
}

QRect PlayerView::pictureRect() const
{
    const QSize size = pictureSize();
    const PicturePlace place = PlacePicture(size.width(), size.height(), width(), height(), m_scaling);
    return QRect(place.left, place.top, place.width, place.height);
}

QImage PlayerView::currentPicture() const
{
    return shownImage().copy();
}

QSize PlayerView::sizeHint() const
{
    const QSize size = pictureSize();
    return size.isEmpty() ? QSize(100, 100) : size;
}

void PlayerView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), m_backdrop.isValid() ? QBrush(m_backdrop) : palette().window());
    const QImage image = shownImage();
    if (image.isNull())
        return;
    const QRect place = pictureRect();
    if (place.isEmpty())
        return;
    if (m_outline) {
        // A raised edge: light on the top and left, dark on the bottom and right.
        const QRect edge = place.adjusted(-1, -1, 0, 0);
        painter.setPen(palette().light().color());
        painter.drawLine(edge.topLeft(), edge.topRight());
        painter.drawLine(edge.topLeft(), edge.bottomLeft());
        painter.setPen(palette().dark().color());
        painter.drawLine(edge.bottomLeft() + QPoint(0, 1), edge.bottomRight() + QPoint(1, 1));
        painter.drawLine(edge.topRight() + QPoint(1, 0), edge.bottomRight() + QPoint(1, 1));
    }
    const bool opaque = isOpaque(image);
    if (!opaque) {
        painter.setBrushOrigin(place.topLeft());
        painter.fillRect(place, QBrush(m_checker));
    }
    if (place.size() != image.size())
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(place, opaque ? asOpaque(image) : image);
}

QImage PlaceholderPicture(QSize size, const QString& title, const QString& detail)
{
    if (size.isEmpty())
        size = QSize(100, 100);
    // A movie can claim any frame size; the stand-in never needs more pixels than a large screen.
    size = size.boundedTo(QSize(4096, 4096));
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(QColor(236, 240, 246));
    QPainter painter(&picture);
    painter.setPen(QColor(150, 160, 175));
    painter.drawRect(picture.rect().adjusted(0, 0, -1, -1));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(std::max(10, std::min(size.width() / 4, size.height() / 3)));
    painter.setFont(font);
    painter.setPen(QColor(70, 90, 130));
    QRect titleArea = picture.rect();
    if (!detail.isEmpty())
        titleArea.setBottom(size.height() * 2 / 3);
    painter.drawText(titleArea, detail.isEmpty() ? Qt::AlignCenter : Qt::AlignHCenter | Qt::AlignBottom, title);
    if (!detail.isEmpty()) {
        font.setBold(false);
        font.setPixelSize(std::max(9, std::min(size.width() / 24, size.height() / 10)));
        painter.setFont(font);
        painter.drawText(picture.rect().adjusted(4, size.height() * 2 / 3 + 4, -4, -4), Qt::AlignHCenter | Qt::AlignTop,
                         detail);
    }
    return picture;
}

} // namespace tvx::gui
