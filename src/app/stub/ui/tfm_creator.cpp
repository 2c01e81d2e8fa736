#include "app/stub/ui/tfm_creator.h"

#include "builders/projector/icon_section.h"
#include "builders/projector/projector_data.h"
#include "builders/projector/stub_trailer.h"
#include "builders/swf/tswf_player.h"
#include "core/interaction.h"
#include "gui/common/bitmap_image.h"
#include "gui/common/player_view.h"
#include "player/load_into_player.h"
#include "player/sound_cues.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace tvx::app {

namespace {

// Where the stub's own bytes end in its file: the data's offset, or the trailer's.
std::size_t stubEnd(std::span<const std::uint8_t> file)
{
    if (const auto block = builders::FindCompressedBlock(file))
        return block->Start;
    if (const auto trailer = builders::ReadStubTrailer(file))
        return trailer->Start;
    return file.size();
}

// Moves the window into the one it was given (an X window id), filling it. Qt's own foreign-window
// parent hangs on a window of another program, so the window is reparented on the X connection itself.
bool embedInto(QWidget& window, std::uint64_t id)
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr)
        return false;
    xcb_connection_t* connection = x11->connection();
    const auto target = static_cast<xcb_window_t>(id);
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, target), nullptr);
    if (geometry == nullptr)
        return false;
    window.setGeometry(0, 0, geometry->width, geometry->height);
    std::free(geometry);
    xcb_reparent_window(connection, static_cast<xcb_window_t>(window.winId()), target, 0, 0);
    xcb_flush(connection);
    return true;
}

QIcon ownIcon(std::span<const std::uint8_t> file)
{
    const auto icon = builders::FindIconImage(file, stubEnd(file));
    if (!icon)
        return {};
    const image::Bitmap bitmap = builders::DecodeIconImage(file.subspan(icon->Offset, icon->Size));
    return QIcon(QPixmap::fromImage(gui::WrapBitmap(bitmap).copy()));
}

} // namespace

TGIFProperties::TGIFProperties(QWidget* parent) : QDialog(parent)
{
    setObjectName("GIFProperties");
    setWindowTitle("About");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    QFont bold = font();
    bold.setBold(true);
    auto* authorTitle = new QLabel("Author", this);
    authorTitle->setFont(bold);
    auto* homeTitle = new QLabel("Homepage", this);
    homeTitle->setFont(bold);
    AuthorName = new QLabel(this);
    AuthorName->setObjectName("AuthorName");
    AuthorName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    HomePage = new QLabel(this);
    HomePage->setObjectName("HomePage");
    HomePage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(authorTitle, 0, 0);
    grid->addWidget(AuthorName, 0, 1);
    grid->addWidget(homeTitle, 1, 0);
    grid->addWidget(HomePage, 1, 1);
    VisitButton = new QPushButton(QIcon::fromTheme("applications-internet"), "&Visit", this);
    VisitButton->setObjectName("VisitButton");
    VisitButton->setToolTip("Visit Author Web");
    grid->addWidget(VisitButton, 1, 2);
    layout->addLayout(grid);
    auto* text = new QLabel(QString("This file is created using Tolvex PRO, an Animated Musical GIF\nCreator. ") +
                                builders::MakerHomePage,
                            this);
    layout->addWidget(text);
    auto* close = new QPushButton("&Close", this);
    close->setDefault(true);
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(VisitButton, &QPushButton::clicked, this, &TGIFProperties::visitAuthorWeb);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TGIFProperties::setAuthor(const QString& author, const QString& homePage)
{
    // Trimmed here as well as on activation: without a window manager the window may show (and be
    // read) before it is ever made active.
    AuthorName->setText(author.trimmed());
    HomePage->setText(homePage.trimmed());
}

void TGIFProperties::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        AuthorName->setText(AuthorName->text().trimmed());
        HomePage->setText(HomePage->text().trimmed());
    }
    QDialog::changeEvent(event);
}

void TGIFProperties::visitAuthorWeb()
{
    const std::string url = HomePage->text().trimmed().toStdString();
    if (builders::MayOpenHomePage(url))
        QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

TfmCreator::TfmCreator(std::span<const std::uint8_t> ownFile, const StubOptions& options, QWidget* parent)
    : QMainWindow(parent), m_options(options)
{
    setObjectName("Creator");
    setWindowTitle(builders::ProjectorDefaultCaption);
    const QIcon icon = ownIcon(ownFile);
    if (!icon.isNull())
        setWindowIcon(icon);
    m_view = new gui::PlayerView(this);
    m_view->setBackdrop(Qt::black);
    setCentralWidget(m_view);
    m_about = new TGIFProperties(this);
    buildMenu();

    m_content = builders::LoadFromExecutable(m_project, ownFile);
    if (m_content.Kind == builders::ExecutableContentKind::Flash)
        loadMovie();
    m_plan = builders::PlanProjectorWindow(m_project, m_content.Kind, m_movie ? m_movie->Width() : 0,
                                           m_movie ? m_movie->Height() : 0, options.Role == StubRole::ScreenSaver);
    applyPlan();
    if (m_content.Kind == builders::ExecutableContentKind::Flash && !m_movie)
        m_view->showPicture(gui::PlaceholderPicture(QSize(m_plan.ClientWidth, m_plan.ClientHeight), "SWF"));
    if (endsOnInput())
        endOnInput();
}

void TfmCreator::endOnInput()
{
    setCursor(Qt::BlankCursor);
    m_view->setMouseTracking(true);
    setMouseTracking(true);
    qApp->installEventFilter(this);
}

TfmCreator::~TfmCreator()
{
    if (qApp)
        qApp->removeEventFilter(this);
    cleanUp();
}

void TfmCreator::buildMenu()
{
    QMenu* file = menuBar()->addMenu("&File");
    m_restart = file->addAction(QIcon::fromTheme("view-refresh"), "&Restart", this, &TfmCreator::Restart);
    m_restart->setShortcut(QKeySequence::Refresh);
    m_restart->setToolTip("Play the animation again from its first frame");
    file->addSeparator();
    QAction* exit = file->addAction(QIcon::fromTheme("application-exit"), "E&xit", this, &QWidget::close);
    exit->setShortcut(QKeySequence::Quit);
    QAction* about = menuBar()->addAction("&About", this, &TfmCreator::ShowAbout);
    about->setShortcut(QKeySequence::HelpContents);
}

void TfmCreator::applyPlan()
{
    const QString caption = QString::fromStdString(m_plan.Caption);
    setWindowTitle(caption);
    QApplication::setApplicationDisplayName(caption);
    m_view->setScaling(m_plan.Fit == builders::PictureFit::Scaled ? gui::ViewScaling::Stretch : gui::ViewScaling::Full);
    menuBar()->setVisible(m_plan.Menu);
    m_restart->setEnabled(m_plan.RestartEnabled);
    // A movie's window is a fixed frame, and without a border it has none at all.
    if (!m_plan.Border)
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    else if (m_plan.FixedFrame)
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                       Qt::WindowCloseButtonHint);
    if (m_plan.ClientWidth > 0 && m_plan.ClientHeight > 0) {
        const int menu = m_plan.Menu ? menuBar()->sizeHint().height() : 0;
        const QSize size(m_plan.ClientWidth, m_plan.ClientHeight + menu);
        if (m_plan.FixedFrame)
            setFixedSize(size);
        else
            resize(size);
    } else {
        resize(builders::ProjectorDefaultWidth, builders::ProjectorDefaultHeight);
    }
    if (m_content.Kind == builders::ExecutableContentKind::Damaged) {
        // After the window is up, so the message has a window to stand over.
        QTimer::singleShot(0, this,
                           [message = m_content.Message] { core::ShowMessage(message, core::MessageKind::Error); });
    }
    if (m_plan.CloseOnEnd)
        connect(m_view, &gui::PlayerView::finished, this, &QWidget::close);
}

void TfmCreator::showAsPlanned()
{
    const bool embedded =
        m_options.Run == builders::ScreenSaverRun::InWindow || m_options.Run == builders::ScreenSaverRun::Preview;
    if (m_options.Role == StubRole::ScreenSaver && embedded && m_options.WindowId != 0) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        menuBar()->hide();
        if (embedInto(*this, m_options.WindowId)) {
            show();
            return;
        }
        // Not on X, or the window is gone: a screen of our own, ended as one.
        m_plan.FullScreen = true;
        m_options.Run = builders::ScreenSaverRun::FullScreen;
        endOnInput();
    }
    if (m_plan.FullScreen) {
        // Without a window manager nobody acts on the full-screen state: the window takes the screen itself.
        if (screen() != nullptr)
            setGeometry(screen()->geometry());
        showFullScreen();
    } else {
        show();
    }
    // Centred on the screen, as the window was designed.
    if (!m_plan.FullScreen && screen() != nullptr) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen()->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TfmCreator::startPlaying()
{
    if (m_content.Kind != builders::ExecutableContentKind::Project)
        return;
    const bool silent = m_options.Run == builders::ScreenSaverRun::Preview;
    player::TTolvex& player = m_view->newPlayer(silent ? gui::PlayerSound::Silent : gui::PlayerSound::Audible);
    player::LoadIntoPlayer(m_project, player);
    ++m_startCount;
    m_view->play();
}

void TfmCreator::setMovieTimerFactory(std::function<std::unique_ptr<player::TickTimer>()> factory)
{
    m_movieTimerFactory = std::move(factory);
}

void TfmCreator::loadMovie()
{
    const bool silent = m_options.Run == builders::ScreenSaverRun::Preview;
    try {
        m_movie = std::make_unique<builders::TSWFPlayer>();
        if (!silent) {
            m_movie->MediaSource = gui::DeviceMedia();
            m_movie->SoundAvailable = m_movie->MediaSource->SoundAvailable();
        }
        m_movie->LoadFromFile(m_content.FlashMovie);
    } catch (const std::exception& error) {
        // The window carries on without the movie; once up, it says why.
        m_movie.reset();
        QTimer::singleShot(0, this, [message = std::string(error.what())] {
            core::ShowMessage("The movie cannot be shown: " + message, core::MessageKind::Error);
        });
    }
}

void TfmCreator::startMovie()
{
    if (m_movie) {
        m_moviePlayback = std::make_unique<builders::TSWFPlayback>(*m_movie);
        if (m_movieTimerFactory)
            m_moviePlayback->SetTimerFactory(m_movieTimerFactory);
        m_moviePlayback->OnTargetChanged = [this] { m_view->showPicture(m_movie->Canvas()); };
        m_moviePlayback->Play();
        if (!m_movie->Unsupported().empty())
            QTimer::singleShot(
                0, this, [] { core::ShowMessage(builders::TSWFPlayer::UnsupportedText, core::MessageKind::Warning); });
    }
    if (m_project.FlashSound.empty() || m_options.Run == builders::ScreenSaverRun::Preview)
        return;
    try {
        m_flashSound = gui::DeviceMedia()->CreatePlayer();
        m_flashSound->SetFileName(m_project.FlashSound);
        m_flashSound->SetLoop(m_project.FlashSoundMode == 1);
        m_flashSound->Open();
        m_flashSound->Play();
    } catch (const std::exception&) {
        // The movie goes on without its sound.
        m_flashSound.reset();
    }
}

void TfmCreator::Restart()
{
    if (m_content.Kind != builders::ExecutableContentKind::Project || m_view->player() == nullptr)
        return;
    if (m_view->playback() != nullptr)
        player::ResetSounds(*m_view->playback(), *m_view->player());
    ++m_startCount;
    m_view->play();
}

void TfmCreator::ShowAbout()
{
    m_about->setAuthor(QString::fromStdString(m_project.Author), QString::fromStdString(m_project.URL));
    const int starts = m_startCount;
    m_about->exec();
    // Back from the about window the animation starts over. Where no window manager hands the window
    // its activation back, that is done here, and only once where one does.
    m_wasInactive = false;
    if (m_startCount == starts && m_started)
        startPlaying();
}

void TfmCreator::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Started once the window is up, whether or not a window manager ever makes it active.
    if (!m_started) {
        m_started = true;
        if (m_content.Kind == builders::ExecutableContentKind::Flash)
            startMovie();
        else
            startPlaying();
    }
}

void TfmCreator::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    if (!isActiveWindow()) {
        m_wasInactive = true;
    } else if (m_wasInactive && m_started) {
        // Coming back (from the about window, from another program) plays from the first frame again.
        m_wasInactive = false;
        startPlaying();
    }
}

void TfmCreator::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool TfmCreator::endsOnInput() const
{
    return m_options.Role == StubRole::ScreenSaver && m_options.Run == builders::ScreenSaverRun::FullScreen;
}

bool TfmCreator::eventFilter(QObject* watched, QEvent* event)
{
    if (endsOnInput() && isVisible()) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
            close();
            return true;
        case QEvent::MouseMove: {
            const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            if (!m_pointerSeen) {
                m_pointerSeen = true;
                m_firstPointer = at;
            } else if (builders::PointerMoveEndsScreenSaver(m_firstPointer.x(), m_firstPointer.y(), at.x(), at.y())) {
                close();
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfmCreator::closeEvent(QCloseEvent* event)
{
    cleanUp();
    QMainWindow::closeEvent(event);
}

void TfmCreator::cleanUp()
{
    if (m_cleanedUp)
        return;
    m_cleanedUp = true;
    if (m_moviePlayback)
        m_moviePlayback->Stop();
    if (m_movie)
        m_movie->StopSounds();
    m_moviePlayback.reset();
    m_movie.reset();
    if (m_flashSound) {
        try {
            m_flashSound->Stop();
            m_flashSound->Close();
        } catch (const std::exception&) {
            // Closing goes on.
        }
        m_flashSound.reset();
    }
    m_view->closePlayer();
    // The extracted sounds, movie and background sound go with the project.
    m_project.Clear();
    m_project.FlashSound.clear();
}

} // namespace tvx::app
