#include "gui/browser/tviewer.h"

#include "builders/swf_header_facts.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/file_types.h"
#include "core/interaction.h"
#include "gui/browser/browser_logic.h"
#include "gui/browser/tfm_gif_properties.h"
#include "gui/common/player_view.h"
#include "image/picture_helpers.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

#include <exception>

namespace tvx::gui {

namespace {

constexpr int MinimumWidth = 40;
constexpr int MinimumHeight = 80;
constexpr int MinimumClientWidth = 100;

} // namespace

int VirtualKeyCode(int qtKey)
{
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 'A' + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return '0' + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Pause:
        return 19;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    default:
        return 0;
    }
}

TViewer::TViewer(QWidget* parent) : QDialog(parent)
{
    setObjectName("Viewer");
    setModal(true);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    menuBar = new QMenuBar(this);
    QMenu* file = menuBar->addMenu("&File");
    actFullScreen = file->addAction("&Full Screen", this, &TViewer::toggleFullScreen);
    actFullScreen->setObjectName("actFullScreen");
    mnuSaveAs = new QMenu("Save Animation As", this);
    actGreetingCard =
        mnuSaveAs->addAction("Animated Greeting Card", this, [this] { finishWithCode(ResultGreetingCard); });
    actGreetingCard->setObjectName("actGreetingCard");
    actScreenSaver = mnuSaveAs->addAction("Screen Saver", this, [this] { finishWithCode(ResultScreenSaver); });
    actScreenSaver->setObjectName("actScreenSaver");
    actFlash = mnuSaveAs->addAction("Macromedia Flash (SWF)", this, [this] { finishWithCode(ResultFlash); });
    actFlash->setObjectName("actFlash");
    actSaveAs = file->addMenu(mnuSaveAs);
    actProperties = file->addAction("Properties", this, &TViewer::showProperties);
    actProperties->setObjectName("actProperties");
    file->addSeparator();
    actClose = file->addAction("&Close", this, &QDialog::reject);
    actClose->setObjectName("actClose");
    actClose->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    actRestart = new QAction("Restart", this);
    actRestart->setObjectName("actRestart");
    connect(actRestart, &QAction::triggered, this, &TViewer::restart);
    layout->setMenuBar(menuBar);

    popupMenu = new QMenu(this);
    popupMenu->addAction(actFullScreen);
    popupMenu->addMenu(mnuSaveAs);
    // The menu bar's Properties stays for a movie; the right-click menu leaves it out, as it leaves out
    // Restart, so the context menu has an action of its own.
    actPopupProperties = popupMenu->addAction("Properties", this, &TViewer::showProperties);
    actPopupProperties->setObjectName("actPopupProperties");
    connect(actProperties, &QAction::changed, actPopupProperties,
            [this] { actPopupProperties->setEnabled(actProperties->isEnabled()); });
    popupMenu->addAction(actRestart);
    popupMenu->addSeparator();
    popupMenu->addAction(actClose);

    Image32 = new PlayerView(this);
    Image32->setObjectName("Image32");
    Image32->setBackdrop(Qt::black);
    Image32->setScaling(ViewScaling::Stretch);
    Image32->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(Image32, 1);
    connect(Image32, &PlayerView::finished, this, [this] {
        if (Image32->player() && Image32->player()->CloseOnEnd)
            reject();
    });

    statusBar = new QStatusBar(this);
    statusBar->setSizeGripEnabled(false);
    statusText = new QLabel(statusBar);
    statusBar->addWidget(statusText, 1);
    layout->addWidget(statusBar);

    setSaveAsVisible(false);
    setMinimumSize(MinimumWidth, MinimumHeight);
}

TViewer::~TViewer()
{
    if (m_watching)
        qApp->removeEventFilter(this);
}

void TViewer::setSaveAsVisible(bool visible)
{
    actSaveAs->setVisible(visible);
    mnuSaveAs->menuAction()->setVisible(visible);
}

bool TViewer::prepare()
{
    m_resultCode = 0;
    m_content = Content::None;
    setWindowState(Qt::WindowNoState);
    showBars(true);
    actFullScreen->setText("&Full Screen");
    actPopupProperties->setVisible(true);
    actRestart->setVisible(true);
    actProperties->setEnabled(!m_projectMode && !m_fileName.isEmpty());

    const std::string path = m_fileName.toStdString();
    if (path.empty())
        setWindowTitle("Tolvex Viewer");
    else if (core::AsciiUpper(path).find('@') != std::string::npos)
        setWindowTitle("Preview Flash"); // the editor's temporary SWF previews
    else if (core::FileTypeCode(path) == core::SwfFileCode)
        setWindowTitle(QString::fromStdString("Tolvex Flash Viewer - " + FileNameOf(path)));
    else
        setWindowTitle(QString::fromStdString("Tolvex Viewer - " + FileNameOf(path)));

    QSize picture;
    try {
        if (m_projectMode || path.empty()) {
            player::TTolvex* player = Image32->player();
            if (!player)
                throw core::TolvexException("Nothing to show");
            picture = QSize(player->ScreenWidth, player->ScreenHeight);
            m_content = Content::Animation;
        } else {
            switch (core::FileTypeCode(path)) {
            case core::GifFileCode: {
                auto& player = Image32->newPlayer(PlayerSound::Audible);
                player.LoadFromFile(path);
                picture = QSize(player.ScreenWidth, player.ScreenHeight);
                m_content = Content::Animation;
                break;
            }
            case core::BmpFileCode:
            case core::JpgFileCode: {
                const image::Bitmap still =
                    image::DecodeBmpOrJpeg(core::ReadWholeFile(path), static_cast<int>(core::FileTypeCode(path)));
                Image32->showPicture(still);
                picture = QSize(still.width(), still.height());
                m_content = Content::Still;
                break;
            }
            case core::SwfFileCode: {
                // Our own SWF player, with its sounds.
                auto& movie = Image32->newMoviePlayer(PlayerSound::Audible);
                movie.LoadFromFile(path);
                picture = QSize(movie.Width(), movie.Height());
                m_content = Content::Movie;
                actPopupProperties->setVisible(false);
                actRestart->setVisible(false);
                break;
            }
            default:
                throw core::TolvexException("File is not supported");
            }
        }
    } catch (const std::exception& error) {
        Image32->clear();
        core::ShowError(error, "Error loading file");
        return false;
    }

    QString status = QString("%1x%2").arg(picture.width()).arg(picture.height());
    const int chrome = menuBar->sizeHint().height() + statusBar->sizeHint().height();
    QSize client(std::max(picture.width(), MinimumClientWidth), picture.height() + chrome);
    // A picture larger than the screen gets a window that fits it, and is shown scaled down.
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        client = client.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
    resize(client);
    m_windowedSize = client;
    centreOnScreen();

    if (m_content == Content::Animation) {
        player::TTolvex& player = *Image32->player();
        if (player.FullScreen) {
            showBars(false);
            setWindowState(Qt::WindowFullScreen);
            actFullScreen->setText("Windowed");
        }
        status += QString(" [%1 frames]").arg(player.Frames.size());
        statusText->setText(status);
        Image32->play();
    } else if (m_content == Content::Movie) {
        statusText->setText(status);
        Image32->play();
    } else {
        statusText->setText(status);
    }
    return true;
}

int TViewer::showViewer()
{
    if (!prepare())
        return m_resultCode;
    qApp->installEventFilter(this);
    m_watching = true;
    Image32->setFocus();
    exec();
    return m_resultCode;
}

void TViewer::done(int result)
{
    if (m_watching) {
        qApp->removeEventFilter(this);
        m_watching = false;
    }
    try {
        Image32->closePlayer();
    } catch (...) {
        // Errors while closing are of no use to anyone.
    }
    m_fileName.clear();
    m_projectMode = false;
    m_content = Content::None;
    QDialog::done(result);
}

void TViewer::finishWithCode(int code)
{
    m_resultCode = code;
    reject();
}

void TViewer::showBars(bool visible)
{
    menuBar->setVisible(visible);
    statusBar->setVisible(visible);
}

void TViewer::centreOnScreen()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void TViewer::toggleFullScreen()
{
    if (!isFullScreen()) {
        m_windowedSize = size();
        showBars(false);
        setWindowState(windowState() | Qt::WindowFullScreen);
        actFullScreen->setText("Windowed");
    } else {
        setWindowState(windowState() & ~Qt::WindowFullScreen);
        showBars(true);
        resize(m_windowedSize);
        centreOnScreen();
        actFullScreen->setText("&Full Screen");
    }
}

void TViewer::restart()
{
    if (m_content != Content::Animation || !Image32->player())
        return;
    if (m_projectMode || m_fileName.isEmpty()) {
        Image32->restart();
        return;
    }
    try {
        Image32->stop();
        Image32->player()->LoadFromFile(m_fileName.toStdString());
        Image32->play();
    } catch (const std::exception& error) {
        core::ShowError(error, "Error loading file");
    }
}

void TViewer::showProperties()
{
    if (m_fileName.isEmpty() || m_projectMode)
        return;
    try {
        TfmGIFProperties properties(this);
        properties.setFileName(m_fileName);
        properties.enter();
    } catch (const std::exception& error) {
        core::ShowError(error, "Error loading file");
    }
}

bool TViewer::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only what happens in this window: a dialog opened from it keeps its own keys.
    if (!widget || widget->window() != this)
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (const int code = VirtualKeyCode(key->key()))
            m_resultCode = code;
        switch (key->key()) {
        case Qt::Key_Escape:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Delete:
            reject();
            return true;
        default:
            break;
        }
    } else if (event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        popupMenu->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tvx::gui
