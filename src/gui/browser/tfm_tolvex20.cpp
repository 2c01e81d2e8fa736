#include "gui/browser/tfm_tolvex20.h"

#include "builders/swf_header_facts.h"
#include "core/errors.h"
#include "core/file_types.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "core/version.h"
#include "gui/browser/file_grid_model.h"
#include "gui/browser/tfm_copy_file.h"
#include "gui/browser/tfm_gif_properties.h"
#include "gui/browser/tfm_startup.h"
#include "gui/browser/tviewer.h"
#include "gui/common/player_view.h"
#include "gui/common/theme_icons.h"
#include "gui/common/window_commands.h"
#include "image/picture_helpers.h"
#include "player/load_into_player.h"
#include "project/tvx_file.h"
#include "sound/my_media_player.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <exception>
#include <filesystem>

namespace tvx::gui {

namespace {

constexpr int DesignWidth = 780;
constexpr int DesignHeight = 560;
// "Timer1" finishes reading a previewed GIF, two frames per tick.
constexpr int Timer1Interval = 2;
constexpr const char* ProjectFilter = "Tolvex PRO Project files (*.tvx *.TVX)";

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string ss(const QString& text)
{
    return text.toStdString();
}

// Folders as this window keeps them: absolute, clean, no trailing separator except the root's.
QString cleanFolder(const QString& folder)
{
    return QDir::cleanPath(QDir(folder).absolutePath());
}

void sayNotYet(const char* window)
{
    core::ShowMessage(std::string("The ") + window + " comes with a later version of Tolvex.");
}

QAction* makeAction(QObject* owner, const char* name, const QString& caption, void (TfmTolvex20::*execute)(),
                    TfmTolvex20* window)
{
    auto* action = new QAction(caption, owner);
    action->setObjectName(name);
    QObject::connect(action, &QAction::triggered, window, execute);
    return action;
}

} // namespace

std::function<bool(const QUrl&)>& TfmTolvex20::UrlOpener()
{
    static std::function<bool(const QUrl&)> opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

TfmTolvex20::TfmTolvex20(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("fmTolvex20");
    const core::ProgramVersion version = core::VersionText();
    setWindowTitle(qs("Tolvex PRO " + version.text));
    setAcceptDrops(true);
    setDockOptions(QMainWindow::AnimatedDocks);
    m_model = new FileGridModel(this);
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(Timer1Interval);
    connect(Timer1, &QTimer::timeout, this, &TfmTolvex20::timer1Timer);
    m_copyDialog = std::make_unique<TfmCopyFile>(this);
    createActions();
    createPanels();
    createMenus();
    readSettings();
}

TfmTolvex20::~TfmTolvex20()
{
    Timer1->stop();
}

// ---------------------------------------------------------------------------------------------------
// Building the window

void TfmTolvex20::createActions()
{
    actNew = makeAction(this, "actNew", "&New Project", &TfmTolvex20::actNewExecute, this);
    actLoadProject = makeAction(this, "actLoadProject", "Load Project", &TfmTolvex20::actLoadProjectExecute, this);
    actEditFile = makeAction(this, "actEditFile", "Edit Picture", &TfmTolvex20::actEditFileExecute, this);
    actEditFile->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    actView = makeAction(this, "actView", "View", &TfmTolvex20::actViewExecute, this);
    actOpenFile = makeAction(this, "actOpenFile", "Open File", &TfmTolvex20::actOpenFileExecute, this);
    actDelete = makeAction(this, "actDelete", "Delete File", &TfmTolvex20::actDeleteExecute, this);
    // Ctrl+D anywhere in the window; the Delete key only in the file list (the grid's own key), so that
    // it never deletes a file while another list has the focus.
    actDelete->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    actCopyFile = makeAction(this, "actCopyFile", "Copy File", &TfmTolvex20::actCopyFileExecute, this);
    actCopyFile->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    actProperties = makeAction(this, "actProperties", "Properties", &TfmTolvex20::actPropertiesExecute, this);
    actSend = makeAction(this, "actSend", "Send", &TfmTolvex20::actSendExecute, this);
    actSendToFriend =
        makeAction(this, "actSendToFriend", "Send file to friend's email", &TfmTolvex20::actSendExecute, this);
    actGIFOptimize =
        makeAction(this, "actGIFOptimize", "GIF size optimizer", &TfmTolvex20::actGIFOptimizeExecute, this);
    actGIFSpliter = makeAction(this, "actGIFSpliter", "GIF Frame(s) spliter", &TfmTolvex20::actGIFSpliterExecute, this);
    actWin32 =
        makeAction(this, "actWin32", "Convert to Win32 Application (Projector)", &TfmTolvex20::actWin32Execute, this);
    actSCR = makeAction(this, "actSCR", "Convert to Screen Saver", &TfmTolvex20::actSCRExecute, this);
    actSWF = makeAction(this, "actSWF", "Convert to Macromedia Flash (SWF)", &TfmTolvex20::actSWFExecute, this);
    actVideo = makeAction(this, "actVideo", "Export to &Video...", &TfmTolvex20::actVideoExecute, this);
    actVideo->setToolTip("The animation as a video with its sound, or a web page that plays it with sound");
    actBack = makeAction(this, "actBack", "Back", &TfmTolvex20::actBackExecute, this);
    actForward = makeAction(this, "actForward", "Forward", &TfmTolvex20::actForwardExecute, this);
    actAddFavorite = makeAction(this, "actAddFavorite", "Favorite", &TfmTolvex20::actAddFavoriteExecute, this);
    actGoFavorite = makeAction(this, "actGoFavorite", "&Go", &TfmTolvex20::actGoFavoriteExecute, this);
    actDeleteFavorite = makeAction(this, "actDeleteFavorite", "&Del", &TfmTolvex20::actDeleteFavoriteExecute, this);
    actRefresh = makeAction(this, "actRefresh", "&Refresh", &TfmTolvex20::actRefreshExecute, this);
    actRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    actPreferences = makeAction(this, "actPreferences", "&Preferences", &TfmTolvex20::actPreferencesExecute, this);
    actHelp = makeAction(this, "actHelp", "&Help Content", &TfmTolvex20::actHelpExecute, this);
    actHelp->setShortcut(QKeySequence::HelpContents);
    actWebsite = makeAction(this, "actWebsite", "Visit Tolvex PRO Website", &TfmTolvex20::actWebsiteExecute, this);
    actAbout = makeAction(this, "actAbout", "&About", &TfmTolvex20::actAboutExecute, this);
    actExit = makeAction(this, "actExit", "E&xit", &TfmTolvex20::actExitExecute, this);
    addActions({actEditFile, actDelete, actCopyFile, actRefresh, actHelp});

    actBack->setIcon(ThemeIcon("go-previous", QStringLiteral("\u25C0"), QColor(80, 130, 200)));
    actForward->setIcon(ThemeIcon("go-next", QStringLiteral("\u25B6"), QColor(80, 130, 200)));
    actNew->setIcon(ThemeIcon("document-new", "+", QColor(90, 170, 100)));
    actNew->setIconText("New");
    actLoadProject->setIcon(ThemeIcon("document-open", QStringLiteral("\u25B2"), QColor(230, 180, 70)));
    actLoadProject->setIconText("Load");
    actEditFile->setIcon(ThemeIcon("document-edit", QStringLiteral("\u270E"), QColor(160, 110, 200)));
    actEditFile->setIconText("Edit");
    actView->setIcon(ThemeIcon("view-preview", QStringLiteral("\u25A3"), QColor(70, 160, 170)));
    actDelete->setIcon(ThemeIcon("edit-delete", QStringLiteral("\u2715"), QColor(210, 80, 70)));
    actDelete->setIconText("Delete");
    actAddFavorite->setIcon(ThemeIcon("bookmark-new", QStringLiteral("\u2605"), QColor(235, 190, 60)));
    actSend->setIcon(ThemeIcon("mail-send", QStringLiteral("\u2709"), QColor(90, 140, 200)));
    actRefresh->setIcon(ThemeIcon("view-refresh", QStringLiteral("\u21BB"), QColor(120, 150, 120)));
    actProperties->setIcon(ThemeIcon("document-properties", "i", QColor(110, 130, 160)));
    actHelp->setIcon(ThemeIcon("help-contents", "?", QColor(90, 140, 200)));
    actCopyFile->setIcon(ThemeIcon("edit-copy", QStringLiteral("\u2750"), QColor(120, 140, 170)));
    // Glyphs of the fallback icons are ones that the common desktop fonts have.
    actExit->setIcon(ThemeIcon("application-exit", QStringLiteral("\u21E5"), QColor(150, 150, 150)));

    actView->setToolTip("View the selected file");
    actEditFile->setToolTip("Edit the selected picture in the animation editor");
    actDelete->setToolTip("Delete the selected file");
    actBack->setToolTip("Back to the folder shown before");
    actForward->setToolTip("Forward to the next folder");
    actSend->setToolTip("Send the selected file by e-mail");
    actNew->setToolTip("Make a new animation with the wizard");
    actLoadProject->setToolTip("Open a Tolvex PRO project file");

    actShowDirectory = new QAction("Directory", this);
    actShowFavorite = new QAction("Favorite Folder", this);
    actShowFileList = new QAction("File list", this);
    for (QAction* toggle : {actShowDirectory, actShowFavorite, actShowFileList}) {
        toggle->setCheckable(true);
        toggle->setChecked(true);
    }
    actShowDirectory->setObjectName("actShowDirectory");
    actShowFavorite->setObjectName("actShowFavorite");
    actShowFileList->setObjectName("actShowFileList");

    auto* previewGroup = new QActionGroup(this);
    actPreviewAuto = previewGroup->addAction("Auto Size");
    actPreviewFull = previewGroup->addAction("Full Size");
    actPreviewHalf = previewGroup->addAction("Half Size");
    actPreviewOff = previewGroup->addAction("Off (No preview)");
    const std::pair<QAction*, PreviewMode> modes[] = {{actPreviewAuto, PreviewMode::Auto},
                                                      {actPreviewFull, PreviewMode::Full},
                                                      {actPreviewHalf, PreviewMode::Half},
                                                      {actPreviewOff, PreviewMode::Off}};
    for (const auto& [action, mode] : modes) {
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, mode = mode] { setPreviewMode(mode); });
    }
    actPreviewAuto->setChecked(true);

    // Alt+1..9: the favourites; Alt+F1, Alt+F2: the folder tree.
    for (int n = 1; n <= 9; ++n) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | (Qt::Key_0 + n)), this);
        connect(shortcut, &QShortcut::activated, this, [this, n] { goToFavorite(n - 1); });
    }
    for (const auto key : {Qt::Key_F1, Qt::Key_F2}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | key), this);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (TreeDirectory)
                TreeDirectory->setFocus();
        });
    }
}

void TfmTolvex20::createPanels()
{
    // The file list, on the right.
    PNFileList = new QWidget(this);
    PNFileList->setObjectName("PNFileList");
    auto* listLayout = new QVBoxLayout(PNFileList);
    listLayout->setContentsMargins(2, 2, 2, 2);
    listLayout->setSpacing(2);
    lblFolder = new QLabel(PNFileList);
    lblFolder->setObjectName("lblFolder");
    lblFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = lblFolder->font();
    bold.setBold(true);
    lblFolder->setFont(bold);
    listLayout->addWidget(lblFolder);
    FileGrid = new QTableView(PNFileList);
    FileGrid->setObjectName("FileGrid");
    FileGrid->setModel(m_model);
    FileGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FileGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FileGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FileGrid->setShowGrid(false);
    FileGrid->setWordWrap(false);
    FileGrid->setTabKeyNavigation(false);
    FileGrid->verticalHeader()->hide();
    // Fixed row heights keep a grid of thousands of rows as quick as one of ten.
    FileGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FileGrid->verticalHeader()->setDefaultSectionSize(FileGrid->fontMetrics().height() + 6);
    FileGrid->horizontalHeader()->setHighlightSections(false);
    FileGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FileGrid->setIconSize(QSize(16, 16));
    FileGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    FileGrid->installEventFilter(this);
    listLayout->addWidget(FileGrid, 1);
    setCentralWidget(PNFileList);
    connect(FileGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TfmTolvex20::onSelectionChanged);
    connect(FileGrid, &QTableView::doubleClicked, this, [this] { actOpenFileExecute(); });
    connect(FileGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->popup(FileGrid->viewport()->mapToGlobal(at)); });
    connect(actShowFileList, &QAction::toggled, PNFileList, &QWidget::setVisible);

    // The folder tree.
    PNDirectory = new QDockWidget("Directory", this);
    PNDirectory->setObjectName("PNDirectory");
    m_folders = new QFileSystemModel(this);
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_folders->setRootPath("/");
    TreeDirectory = new QTreeView(PNDirectory);
    TreeDirectory->setObjectName("TreeDirectory");
    TreeDirectory->setModel(m_folders);
    for (int column = 1; column < m_folders->columnCount(); ++column)
        TreeDirectory->hideColumn(column);
    TreeDirectory->setHeaderHidden(true);
    TreeDirectory->setAnimated(false);
    PNDirectory->setWidget(TreeDirectory);
    addDockWidget(Qt::LeftDockWidgetArea, PNDirectory);
    connect(TreeDirectory->selectionModel(), &QItemSelectionModel::currentChanged, this, &TfmTolvex20::onTreeChanged);
    // The tree fills and sorts itself in the background, moving the folder shown out of view: for a
    // moment after each visit, it is brought back into view once the tree has settled.
    m_revealTimer = new QTimer(this);
    m_revealTimer->setSingleShot(true);
    m_revealTimer->setInterval(60);
    connect(m_revealTimer, &QTimer::timeout, this,
            [this] { TreeDirectory->scrollTo(TreeDirectory->currentIndex(), QAbstractItemView::PositionAtCenter); });
    const auto reveal = [this] {
        if (m_revealClock.isValid() && m_revealClock.elapsed() < 3000)
            m_revealTimer->start();
    };
    connect(m_folders, &QFileSystemModel::directoryLoaded, this, reveal);
    connect(m_folders, &QFileSystemModel::layoutChanged, this, reveal);
    connect(m_folders, &QFileSystemModel::rowsInserted, this, reveal);

    // The favourites.
    PNFavorite = new QDockWidget("Favorite Folder Alt+(1..9)", this);
    PNFavorite->setObjectName("PNFavorite");
    auto* favorites = new QWidget(PNFavorite);
    auto* favoriteLayout = new QVBoxLayout(favorites);
    favoriteLayout->setContentsMargins(2, 2, 2, 2);
    LBFavorite = new QListWidget(favorites);
    LBFavorite->setObjectName("LBFavorite");
    QPalette striped = LBFavorite->palette();
    striped.setColor(QPalette::Base, FileGridModel::StripeColour);
    LBFavorite->setPalette(striped);
    favoriteLayout->addWidget(LBFavorite, 1);
    auto* favoriteButtons = new QHBoxLayout;
    for (QAction* action : {actAddFavorite, actGoFavorite, actDeleteFavorite}) {
        auto* button = new QPushButton(action == actAddFavorite ? "&Add" : action->text(), favorites);
        button->setObjectName(action == actAddFavorite  ? "btnAddFavorite"
                              : action == actGoFavorite ? "btnGoFavorite"
                                                        : "btnDeleteFavorite");
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
        button->setEnabled(action->isEnabled());
        favoriteButtons->addWidget(button);
    }
    favoriteLayout->addLayout(favoriteButtons);
    PNFavorite->setWidget(favorites);
    addDockWidget(Qt::LeftDockWidgetArea, PNFavorite);
    connect(LBFavorite, &QListWidget::itemActivated, this, [this] { actGoFavoriteExecute(); });

    // The preview.
    PNPreview = new QDockWidget("Preview", this);
    PNPreview->setObjectName("PNPreview");
    PreviewImage = new PlayerView(PNPreview);
    PreviewImage->setObjectName("PreviewImage");
    PreviewImage->setMinimumSize(40, 40);
    // A preview that cannot play closes without a word, as one that cannot be read does.
    PreviewImage->setQuietFailures(true);
    connect(PreviewImage, &PlayerView::failed, this, [this] {
        const int row = m_previewRow;
        closePreview();
        m_previewRow = row;
        updateStatus();
    });
    PNPreview->setWidget(PreviewImage);
    addDockWidget(Qt::LeftDockWidgetArea, PNPreview);

    // A panel's menu item follows the panel; closing the preview turns the preview off.
    const std::pair<QDockWidget*, QAction*> toggles[] = {{PNDirectory, actShowDirectory},
                                                         {PNFavorite, actShowFavorite}};
    for (const auto& [dock, action] : toggles) {
        connect(action, &QAction::toggled, dock, &QDockWidget::setVisible);
        connect(dock->toggleViewAction(), &QAction::toggled, action, &QAction::setChecked);
    }
    connect(PNPreview->toggleViewAction(), &QAction::toggled, this, [this](bool visible) {
        if (!visible && isVisible())
            setPreviewMode(PreviewMode::Off);
    });

    // Status bar: the file count and size, and the selected entry with its icon.
    StatusFiles = new QLabel(this);
    StatusFiles->setObjectName("StatusFiles");
    StatusFiles->setMinimumWidth(120);
    auto* entry = new QWidget(this);
    auto* entryLayout = new QHBoxLayout(entry);
    entryLayout->setContentsMargins(0, 0, 0, 0);
    StatusIcon = new QLabel(entry);
    StatusName = new QLabel(entry);
    StatusName->setObjectName("StatusName");
    entryLayout->addWidget(StatusIcon);
    entryLayout->addWidget(StatusName, 1);
    entry->setMinimumWidth(100);
    statusBar()->addWidget(StatusFiles);
    statusBar()->addWidget(entry, 1);
}

void TfmTolvex20::createMenus()
{
    QMenu* file = menuBar()->addMenu("&File");
    file->addActions({actNew, actLoadProject});
    file->addSeparator();
    file->addActions({actView, actEditFile, actProperties, actCopyFile, actDelete, actSend});
    file->addSeparator();
    file->addAction(actExit);

    QMenu* view = menuBar()->addMenu("&View");
    view->addActions({actShowDirectory, actShowFavorite, actShowFileList});
    QMenu* preview = view->addMenu("Preview");
    preview->addActions({actPreviewAuto, actPreviewFull, actPreviewHalf, actPreviewOff});
    view->addSeparator();
    view->addAction(actRefresh);

    QMenu* tools = menuBar()->addMenu("&Tools");
    tools->addActions({actGIFOptimize, actGIFSpliter});
    tools->addSeparator();
    tools->addActions({actWin32, actSCR, actSWF, actVideo});
    tools->addSeparator();
    tools->addAction(actPreferences);

    QMenu* help = menuBar()->addMenu("&Help");
    help->addActions({actHelp, actWebsite});
    help->addSeparator();
    help->addAction(actAbout);

    QToolBar* bar = addToolBar("Tools");
    bar->setObjectName("ToolBar");
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(22, 22));
    bar->addActions({actBack, actForward});
    bar->addSeparator();
    bar->addActions({actNew, actLoadProject, actEditFile, actView, actDelete});
    bar->addSeparator();
    bar->addActions({actAddFavorite, actSend});

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName("PopupMenu");
    PopupMenu->addActions({actView, actNew, actEditFile, actProperties});
    PopupMenu->addMenu(tools);
    PopupMenu->addAction(actSendToFriend);
    PopupMenu->addSeparator();
    PopupMenu->addAction(actRefresh);

    actBack->setEnabled(false);
    actForward->setEnabled(false);
    enableFileActions({});
}

// ---------------------------------------------------------------------------------------------------
// Settings

void TfmTolvex20::readSettings()
{
    try {
        LBFavorite->clear();
        for (const std::string& folder : SplitFavorites(core::GetString("FavoriteDir", "")))
            LBFavorite->addItem(qs(folder));
        const int width = core::GetInteger("ClientWidth", DesignWidth);
        const int height = core::GetInteger("ClientHeight", DesignHeight);
        resize(std::max(width, 200), std::max(height, 150));
        m_startMaximized = core::GetInteger("State", 0) == 2;
        const std::int32_t visible = core::GetInteger("Visible", 0xFFFF);
        actShowDirectory->setChecked(visible & VisibleDirectory);
        actShowFavorite->setChecked(visible & VisibleFavorites);
        actShowFileList->setChecked(visible & VisibleFileList);
        PNDirectory->setVisible(visible & VisibleDirectory);
        PNFavorite->setVisible(visible & VisibleFavorites);
        PNFileList->setVisible(visible & VisibleFileList);
        PNPreview->setVisible(visible & VisiblePreview);
        PreviewMode mode = PreviewModeFromSetting(core::GetInteger("Preview", 0));
        if (!(visible & VisiblePreview))
            mode = PreviewMode::Off;
        m_dirHeight = core::GetInteger("PNDirectoryHeight", 123);
        m_previewHeight = core::GetInteger("PNPreviewHeight", 106);
        m_leftWidth = core::GetInteger("PNLeftWidth", 150);
        setPreviewMode(mode);
        updateFavoriteAction();
    } catch (const std::exception& error) {
        core::ShowError(error, "Error loading the window's settings");
    }
}

void TfmTolvex20::applyPanelSizes()
{
    resizeDocks({PNDirectory}, {std::max(m_leftWidth, 40)}, Qt::Horizontal);
    const int available = std::max(0, PNDirectory->height() + PNFavorite->height() + PNPreview->height());
    const int favorite = std::max(60, available - m_dirHeight - m_previewHeight);
    resizeDocks({PNDirectory, PNFavorite, PNPreview},
                {std::max(m_dirHeight, 30), favorite, std::max(m_previewHeight, 30)}, Qt::Vertical);
}

void TfmTolvex20::writeSettings()
{
    try {
        core::SetString("FavoriteDir", JoinFavorites([this] {
                            std::vector<std::string> folders;
                            for (const QString& folder : favorites())
                                folders.push_back(ss(folder));
                            return folders;
                        }()));
        const bool maximized = isMaximized();
        const QSize client = maximized ? normalGeometry().size() : size();
        if (client.isValid()) {
            core::SetInteger("ClientWidth", client.width());
            core::SetInteger("ClientHeight", client.height());
        }
        core::SetInteger("State", maximized ? 2 : 1);
        std::int32_t visible = 0;
        if (!PNDirectory->isHidden())
            visible |= VisibleDirectory;
        if (!PNFavorite->isHidden())
            visible |= VisibleFavorites;
        if (!PNPreview->isHidden())
            visible |= VisiblePreview;
        if (!PNFileList->isHidden())
            visible |= VisibleFileList;
        core::SetInteger("Visible", visible);
        core::SetInteger("Preview", static_cast<std::int32_t>(m_previewMode));
        core::SetInteger("PNDirectoryHeight", PNDirectory->isHidden() ? m_dirHeight : PNDirectory->height());
        core::SetInteger("PNPreviewHeight", PNPreview->isHidden() ? m_previewHeight : PNPreview->height());
        core::SetInteger("PNLeftWidth", PNDirectory->isHidden() ? m_leftWidth : PNDirectory->width());
        core::SetString("LastDir", ss(m_folder));
    } catch (const std::exception& error) {
        core::ShowError(error, "Error saving the window's settings");
    }
}

// ---------------------------------------------------------------------------------------------------
// Window life

void TfmTolvex20::setStartFile(const QString& path)
{
    m_startFile = path;
}

void TfmTolvex20::showAsSaved()
{
    if (m_startMaximized)
        showMaximized();
    else
        show();
}

void TfmTolvex20::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    applyPanelSizes();
    // After the window is on the screen, so the dialogs it may show have something to sit on.
    QTimer::singleShot(0, this, &TfmTolvex20::firstShow);
}

void TfmTolvex20::firstShow()
{
    // The folder comes first, so that the first start's dialogs sit over a window that shows it.
    std::string lastDir;
    try {
        lastDir = core::GetString("LastDir", "");
        core::SetString("LastDir", "");
    } catch (const std::exception& error) {
        core::ShowError(error, "Error loading string LastDir");
    }
    if (!m_startFile.isEmpty()) {
        const QFileInfo picture(m_startFile);
        goToFolder(picture.absolutePath());
        selectFile(picture.fileName());
    } else {
        goToFolder(lastDir.empty() ? QDir::currentPath() : qs(lastDir));
    }
    FileGrid->setFocus();

    try {
        if (core::GetInteger("Inited", 0) == 0 && Commands().preferences)
            Commands().preferences(this);
    } catch (const std::exception& error) {
        core::ShowError(error, "");
    }
    if (!sound::SoundAvailable())
        core::ShowWarning(9);

    if (!m_startProject.isEmpty()) {
        openProject(m_startProject);
        return;
    }
    // A picture named on the command line is what the user wants to see, not the welcome dialog.
    if (m_offerStartup && m_startFile.isEmpty() && RunStartupDialog(this) == TfmStartup::Choice::Wizard)
        actNewExecute();
}

void TfmTolvex20::closeEvent(QCloseEvent* event)
{
    Timer1->stop();
    writeSettings();
    closePreview();
    QMainWindow::closeEvent(event);
}

// ---------------------------------------------------------------------------------------------------
// Navigation

void TfmTolvex20::goToFolder(const QString& folder)
{
    try {
        QString path = cleanFolder(folder);
        if (!QFileInfo(path).isDir())
            throw core::TolvexException("The folder " + ss(path) + " does not exist");
        m_history.Enter(ss(path));
        actBack->setEnabled(m_history.CanGoBack());
        actForward->setEnabled(m_history.CanGoForward());
        m_treeGuard = true;
        const QModelIndex node = m_folders->index(path);
        for (QModelIndex up = node.parent(); up.isValid(); up = up.parent())
            TreeDirectory->expand(up);
        TreeDirectory->setCurrentIndex(node);
        TreeDirectory->scrollTo(node, QAbstractItemView::PositionAtCenter);
        m_revealClock.start();
        m_treeGuard = false;
        m_folder = path;
        lblFolder->setText(path);
        fillList();
        updateFavoriteAction();
    } catch (const std::exception& error) {
        m_treeGuard = false;
        core::ShowMessage(error.what(), core::MessageKind::Error);
        // Once only: the current directory may be what failed.
        if (!m_fallingBack) {
            m_fallingBack = true;
            goToFolder(QDir::currentPath());
            m_fallingBack = false;
        }
    }
}

void TfmTolvex20::fillList()
{
    closePreview();
    try {
        m_model->Load(ss(m_folder));
    } catch (const std::exception&) {
        m_model->Clear();
        core::ShowMessage("Error reading " + ss(m_folder), core::MessageKind::Error);
        if (!m_fallingBack) {
            m_fallingBack = true;
            goToFolder(QDir::currentPath());
            m_fallingBack = false;
        }
        return;
    }
    updateColumnWidths();
    int select = 0;
    const auto& items = m_model->List().Items();
    for (int row = 0; row < static_cast<int>(items.size()); ++row) {
        const auto& item = items[static_cast<std::size_t>(row)];
        if (!item.IsFolder || item.Name == "..")
            continue;
        if (cleanFolder(qs(ChildFolder(ss(m_folder), item.Name))) == m_previousFolder) {
            select = row;
            break;
        }
    }
    m_previousFolder = m_folder;
    if (m_model->rowCount() > 0)
        selectRow(select);
    else
        previewSelected();
    updateStatus();
}

int TfmTolvex20::selectedRow() const
{
    const QModelIndex current = FileGrid->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TfmTolvex20::selectRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    if (FileGrid->currentIndex().row() == row) {
        // Already current (a refill keeps the row): preview it unless that is what is shown.
        if (m_previewRow != row)
            onSelectionChanged();
        return;
    }
    const QModelIndex index = m_model->index(row, 0);
    FileGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FileGrid->scrollTo(index);
}

bool TfmTolvex20::selectFile(const QString& name)
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const core::TFileListItem* item = m_model->Item(row);
        if (item && !item->IsFolder && qs(item->Name) == name) {
            selectRow(row);
            return true;
        }
    }
    return false;
}

QString TfmTolvex20::selectedPath() const
{
    const core::TFileListItem* item = m_model->Item(selectedRow());
    if (!item)
        return {};
    return qs(ChildFolder(ss(m_folder), item->Name));
}

void TfmTolvex20::openEntry(int row)
{
    const core::TFileListItem* item = m_model->Item(row);
    if (!item)
        return;
    if (!item->IsFolder) {
        viewFile(row);
        return;
    }
    const std::string target = item->Name == ".." ? ParentFolder(ss(m_folder)) : ChildFolder(ss(m_folder), item->Name);
    if (!QFileInfo(qs(target)).isDir())
        return;
    goToFolder(qs(target));
}

void TfmTolvex20::onSelectionChanged()
{
    if (m_viewing)
        return;
    previewSelected();
}

void TfmTolvex20::onTreeChanged()
{
    if (m_treeGuard)
        return;
    const QString path = m_folders->filePath(TreeDirectory->currentIndex());
    if (!path.isEmpty() && cleanFolder(path) != m_folder)
        goToFolder(path);
}

void TfmTolvex20::updateColumnWidths()
{
    // The widths the window was designed with, unless the font needs more for "1,234,567" and
    // "1280x720x256".
    const QFontMetrics metrics = FileGrid->fontMetrics();
    const ColumnWidths widths =
        GridColumnWidths(FileGrid->viewport()->width(), std::max(60, metrics.horizontalAdvance("1,234,567") + 12),
                         std::max(70, metrics.horizontalAdvance("1280x720x256") + 12));
    QHeaderView* header = FileGrid->horizontalHeader();
    header->resizeSection(FileGridModel::NameColumn, std::max(widths.name, 60));
    header->resizeSection(FileGridModel::SizeColumn, widths.size);
    header->resizeSection(FileGridModel::AuthorColumn, std::max(widths.author, 40));
    header->resizeSection(FileGridModel::DimensionColumn, widths.dimension);
}

void TfmTolvex20::updateStatus()
{
    StatusFiles->setText(qs(FileCountText(m_model->FileCount(), m_model->TotalSize())));
    const int row = selectedRow();
    const core::TFileListItem* item = m_model->Item(row);
    if (!item) {
        StatusName->clear();
        StatusIcon->clear();
        return;
    }
    StatusName->setText(qs(EntryStatusName(*item)));
    StatusIcon->setPixmap(FileGridModel::Icon(IconOf(*item, !m_model->Author(row).empty())).pixmap(16, 16));
}

void TfmTolvex20::updateFavoriteAction()
{
    actAddFavorite->setEnabled(!m_folder.isEmpty() && !favorites().contains(m_folder));
    actAddFavorite->setToolTip(qs(AddFavoriteHint(ss(m_folder))));
    actGoFavorite->setEnabled(LBFavorite->count() > 0);
    actDeleteFavorite->setEnabled(LBFavorite->count() > 0);
}

QStringList TfmTolvex20::favorites() const
{
    QStringList list;
    for (int i = 0; i < LBFavorite->count(); ++i)
        list << LBFavorite->item(i)->text();
    return list;
}

void TfmTolvex20::goToFavorite(int index)
{
    if (index < 0 || index >= LBFavorite->count())
        return;
    LBFavorite->setCurrentRow(index);
    goToFolder(LBFavorite->item(index)->text());
}

void TfmTolvex20::addFavorite(const QString& folder)
{
    if (folder.isEmpty() || favorites().contains(folder))
        return;
    LBFavorite->addItem(folder);
    updateFavoriteAction();
}

// ---------------------------------------------------------------------------------------------------
// Preview

void TfmTolvex20::setPreviewMode(PreviewMode mode)
{
    m_previewMode = mode;
    const std::pair<QAction*, PreviewMode> items[] = {{actPreviewAuto, PreviewMode::Auto},
                                                      {actPreviewFull, PreviewMode::Full},
                                                      {actPreviewHalf, PreviewMode::Half},
                                                      {actPreviewOff, PreviewMode::Off}};
    for (const auto& [action, itemMode] : items)
        action->setChecked(itemMode == mode);
    switch (mode) {
    case PreviewMode::Auto:
        PreviewImage->setScaling(ViewScaling::Auto);
        break;
    case PreviewMode::Full:
        PreviewImage->setScaling(ViewScaling::Full);
        break;
    case PreviewMode::Half:
        PreviewImage->setScaling(ViewScaling::Half);
        break;
    case PreviewMode::Off:
        break;
    }
    // Choosing a size brings the panel back.
    if (mode != PreviewMode::Off && PNPreview->isHidden())
        PNPreview->show();
    if (m_shownOnce)
        previewSelected();
}

void TfmTolvex20::closePreview()
{
    Timer1->stop();
    PreviewImage->clear();
    PreviewImage->setToolTip({});
    m_previewRow = -1;
}

bool TfmTolvex20::previewReading() const
{
    return Timer1->isActive();
}

void TfmTolvex20::enableFileActions(const FileActionState& state)
{
    for (QAction* action :
         {actView, actProperties, actSend, actSendToFriend, actDelete, actCopyFile, actWin32, actSCR, actSWF, actVideo})
        action->setEnabled(state.fileActions);
    actEditFile->setEnabled(state.editPicture);
    actGIFOptimize->setEnabled(state.gifTools);
    actGIFSpliter->setEnabled(state.gifTools);
    actOpenFile->setEnabled(state.fileActions || m_model->Item(selectedRow()) != nullptr);
}

void TfmTolvex20::previewSelected()
{
    closePreview();
    const int row = selectedRow();
    const core::TFileListItem* item = m_model->Item(row);
    enableFileActions(FileActionsFor(item));
    m_previewRow = row;
    if (!item || item->IsFolder || m_previewMode == PreviewMode::Off) {
        updateStatus();
        return;
    }
    const std::string path = ChildFolder(ss(m_folder), item->Name);
    try {
        switch (item->Kind) {
        case core::GifFileCode: {
            auto& player = PreviewImage->newPlayer(PlayerSound::Silent);
            player.OpenProgressive(path);
            if (PreviewImage->showCurrentFrame()) {
                m_model->SetDimension(
                    row, DimensionCell(player.ScreenWidth, player.ScreenHeight, player.GlobalPalette.count()));
                Timer1->start();
            } else {
                PreviewImage->clear();
            }
            break;
        }
        case core::BmpFileCode:
        case core::JpgFileCode: {
            const image::Bitmap picture = image::LoadPicture(path);
            if (!picture.empty()) {
                m_model->SetDimension(row, DimensionCell(picture.width(), picture.height()));
                PreviewImage->showPicture(picture);
            }
            break;
        }
        case core::SwfFileCode: {
            // Movies play in the preview through our own SWF player, silent as the GIF previews are.
            auto& movie = PreviewImage->newMoviePlayer(PlayerSound::Silent);
            movie.LoadFromFile(path);
            m_model->SetDimension(row, DimensionCell(movie.Width(), movie.Height()));
            PreviewImage->setToolTip(qs(SwfFactsText(movie.Header().Version, movie.FrameRate(), movie.FrameCount())));
            PreviewImage->play();
            break;
        }
        default:
            break;
        }
    } catch (const std::exception&) {
        // A picture that cannot be previewed is simply not previewed.
        closePreview();
        m_previewRow = row;
    }
    updateStatus();
}

void TfmTolvex20::timer1Timer()
{
    player::TTolvex* player = PreviewImage->player();
    if (!player) {
        Timer1->stop();
        return;
    }
    try {
        player->ReadNextFrame();
        if (!player->Loaded)
            player->ReadNextFrame();
        if (player->Loaded) {
            Timer1->stop();
            if (player->HasExtensionData())
                m_model->SetAuthor(m_previewRow, AuthorCell(player->Author));
            // The preview plays silently and without effects: reading one frame at a time reads neither.
            PreviewImage->stop();
            PreviewImage->play();
        }
        updateStatus();
    } catch (const std::exception&) {
        closePreview();
    }
}

// ---------------------------------------------------------------------------------------------------
// Keys, drops

bool TfmTolvex20::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FileGrid && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            actOpenFileExecute();
            return true;
        case Qt::Key_Backspace: {
            const core::TFileListItem* first = m_model->Item(0);
            if (first && first->IsFolder && first->Name == "..")
                openEntry(0);
            return true;
        }
        case Qt::Key_Delete:
            if (key->modifiers() == Qt::NoModifier) {
                if (actDelete->isEnabled())
                    actDeleteExecute();
                return true;
            }
            break;
        default:
            break;
        }
    }
    if (watched == FileGrid && event->type() == QEvent::Resize)
        updateColumnWidths();
    return QMainWindow::eventFilter(watched, event);
}

void TfmTolvex20::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls() && !event->mimeData()->urls().isEmpty() &&
        event->mimeData()->urls().front().isLocalFile())
        event->acceptProposedAction();
}

void TfmTolvex20::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.front().isLocalFile())
        return;
    const QFileInfo dropped(urls.front().toLocalFile());
    event->acceptProposedAction();
    if (dropped.isDir()) {
        goToFolder(dropped.absoluteFilePath());
        return;
    }
    goToFolder(dropped.absolutePath());
    selectFile(dropped.fileName());
}

// ---------------------------------------------------------------------------------------------------
// Actions

bool TfmTolvex20::runCommand(const std::function<bool()>& command, const char* window)
{
    if (!command) {
        sayNotYet(window);
        return false;
    }
    closePreview();
    bool refill = false;
    try {
        refill = command();
    } catch (const std::exception& error) {
        core::ShowError(error, "");
    }
    if (refill)
        actRefreshExecute();
    else
        previewSelected();
    return true;
}

void TfmTolvex20::actNewExecute()
{
    std::function<bool()> wizard;
    // The list is refilled on return whatever the wizard did: it may have exported into the folder.
    if (const auto& command = Commands().newProject)
        wizard = [this, &command] {
            command(this);
            return true;
        };
    runCommand(wizard, "new animation wizard");
}

void TfmTolvex20::actLoadProjectExecute()
{
    QString folder;
    try {
        folder = qs(core::GetString("ProjectDir", ""));
    } catch (const std::exception&) {
    }
    const QString file = QFileDialog::getOpenFileName(this, "Load Project", folder, ProjectFilter);
    if (file.isEmpty())
        return;
    openProject(file);
    actRefreshExecute();
}

void TfmTolvex20::openProject(const QString& path)
{
    if (const auto& edit = Commands().editProject) {
        runCommand([&] { return edit(this, path); }, "animation editor");
        return;
    }
    // Until the editor exists, a project is played in the viewer.
    closePreview();
    try {
        project::TTVXFile project;
        if (!project.LoadFromFile(ss(path)))
            return;
        TViewer viewer(this);
        player::TTolvex& player = viewer.Image32->newPlayer(PlayerSound::Audible);
        player::LoadIntoPlayer(project, player);
        viewer.setFileName(path);
        viewer.setProjectMode(true);
        viewer.showViewer();
    } catch (const std::exception& error) {
        core::ShowError(error, "Error loading file");
    }
    previewSelected();
}

void TfmTolvex20::actEditFileExecute()
{
    // The list waits while the editor is open.
    FileGrid->setEnabled(false);
    runFileCommand(actEditFile, Commands().editPicture, "animation editor");
    FileGrid->setEnabled(true);
}

void TfmTolvex20::actViewExecute()
{
    viewFile(selectedRow());
}

void TfmTolvex20::viewFile(int row)
{
    m_viewing = true;
    try {
        for (;;) {
            const core::TFileListItem* item = m_model->Item(row);
            if (!item || item->IsFolder || FileActionsFor(item).fileActions == false)
                break;
            closePreview();
            TViewer viewer(this);
            viewer.setFileName(qs(ChildFolder(ss(m_folder), item->Name)));
            viewer.setSaveAsVisible(true);
            const int code = viewer.showViewer();
            const int step = code == VirtualKeyCode(Qt::Key_PageUp)     ? -1
                             : code == VirtualKeyCode(Qt::Key_PageDown) ? 1
                                                                        : 0;
            if (step != 0) {
                const int next = row + step;
                if (next < 0 || next >= m_model->rowCount())
                    break;
                selectRow(next);
                row = next;
                continue;
            }
            m_viewing = false;
            if (code == VirtualKeyCode(Qt::Key_Delete))
                actDeleteExecute();
            else if (code == TViewer::ResultGreetingCard)
                actWin32Execute();
            else if (code == TViewer::ResultScreenSaver)
                actSCRExecute();
            else if (code == TViewer::ResultFlash)
                actSWFExecute();
            break;
        }
    } catch (...) {
        // Whatever the viewer met, the browser goes on.
    }
    m_viewing = false;
    if (!previewReading() && !PreviewImage->hasPicture())
        previewSelected();
}

void TfmTolvex20::actOpenFileExecute()
{
    openEntry(selectedRow());
}

void TfmTolvex20::actDeleteExecute()
{
    const int row = selectedRow();
    const core::TFileListItem* item = m_model->Item(row);
    if (!item || item->IsFolder)
        return;
    const QString path = selectedPath();
    if (core::Ask(DeleteQuestion(ss(path))) != core::Answer::Yes)
        return;
    closePreview();
    std::error_code failed;
    if (!std::filesystem::remove(ss(path), failed) || failed) {
        core::ShowMessage("Cannot delete " + ss(path) + (failed ? ": " + failed.message() : std::string()),
                          core::MessageKind::Error);
        previewSelected();
        return;
    }
    m_model->RemoveFile(row);
    const int next = std::min(row, m_model->rowCount() - 1);
    if (next >= 0) {
        FileGrid->selectionModel()->setCurrentIndex(m_model->index(next, 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        previewSelected();
    }
    updateStatus();
}

void TfmTolvex20::actCopyFileExecute()
{
    const QString path = selectedPath();
    if (path.isEmpty() || !actCopyFile->isEnabled())
        return;
    const QStringList targets = m_copyDialog->run(path, favorites());
    LBFavorite->clear();
    LBFavorite->addItems(targets);
    updateFavoriteAction();
}

void TfmTolvex20::actPropertiesExecute()
{
    const QString path = selectedPath();
    if (path.isEmpty() || !actProperties->isEnabled())
        return;
    try {
        TfmGIFProperties properties(this);
        properties.setFileName(path);
        properties.enter();
    } catch (const std::exception& error) {
        core::ShowError(error, "Error loading file");
    }
}

void TfmTolvex20::actSendExecute()
{
    if (selectedPath().isEmpty() || !actSend->isEnabled())
        return;
    std::string sender = core::GetString("SenderName", "");
    if (sender.empty()) {
        core::ShowMessage("Please enter your current e-mail address");
        actPreferencesExecute();
        sender = core::GetString("SenderName", "");
        if (sender.empty())
            return;
    }
    FileCommand send;
    if (const auto& command = Commands().sendFile)
        send = [&](QWidget* parent, const QString& file) { return command(parent, file, qs(sender)); };
    runFileCommand(actSend, send, "send dialog");
}

bool TfmTolvex20::runFileCommand(QAction* action, const FileCommand& command, const char* window)
{
    const QString path = selectedPath();
    if (path.isEmpty() || !action->isEnabled())
        return false;
    return runCommand(command ? std::function<bool()>([&] { return command(this, path); }) : nullptr, window);
}

void TfmTolvex20::actGIFOptimizeExecute()
{
    runFileCommand(actGIFOptimize, Commands().optimizeGif, "GIF size optimizer");
}

void TfmTolvex20::actGIFSpliterExecute()
{
    runFileCommand(actGIFSpliter, Commands().splitGif, "GIF frame splitter");
}

namespace {
TfmTolvex20::FileCommand executableCommand(ExecutableMode mode)
{
    if (!Commands().buildExecutable)
        return nullptr;
    return [mode](QWidget* parent, const QString& file) { return Commands().buildExecutable(parent, file, mode); };
}
} // namespace

void TfmTolvex20::actWin32Execute()
{
    runFileCommand(actWin32, executableCommand(ExecutableMode::Projector), "executable builder");
}

void TfmTolvex20::actSCRExecute()
{
    runFileCommand(actSCR, executableCommand(ExecutableMode::ScreenSaver), "executable builder");
}

// Both exports say whether they wrote a file, and the list is refilled when they did.
void TfmTolvex20::actSWFExecute()
{
    runFileCommand(actSWF, Commands().exportFlash, "Flash export");
}

void TfmTolvex20::actVideoExecute()
{
    runFileCommand(actVideo, Commands().exportVideo, "video export");
}

void TfmTolvex20::actBackExecute()
{
    const std::string folder = m_history.Back();
    if (!folder.empty())
        goToFolder(qs(folder));
    actBack->setEnabled(m_history.CanGoBack());
    actForward->setEnabled(m_history.CanGoForward());
}

void TfmTolvex20::actForwardExecute()
{
    const std::string folder = m_history.Forward();
    if (!folder.empty())
        goToFolder(qs(folder));
    actBack->setEnabled(m_history.CanGoBack());
    actForward->setEnabled(m_history.CanGoForward());
}

void TfmTolvex20::actAddFavoriteExecute()
{
    addFavorite(m_folder);
}

void TfmTolvex20::actGoFavoriteExecute()
{
    goToFavorite(LBFavorite->currentRow());
}

void TfmTolvex20::actDeleteFavoriteExecute()
{
    delete LBFavorite->currentItem();
    updateFavoriteAction();
}

void TfmTolvex20::actRefreshExecute()
{
    const int row = selectedRow();
    // The folder one is in must not count as the one to reselect.
    m_previousFolder.clear();
    fillList();
    if (row >= 0)
        selectRow(std::min(row, m_model->rowCount() - 1));
}

void TfmTolvex20::actPreferencesExecute()
{
    if (const auto& command = Commands().preferences) {
        command(this);
        return;
    }
    sayNotYet("preferences dialog");
}

void TfmTolvex20::actHelpExecute()
{
    const std::filesystem::path help = core::ExecutableFolder() / "help" / "help.html";
    if (!std::filesystem::exists(help)) {
        core::ShowMessage("The help file " + help.string() + " is missing.", core::MessageKind::Error);
        return;
    }
    if (!UrlOpener()(QUrl::fromLocalFile(qs(help.string()))))
        core::ShowMessage("No program to show " + help.string() + " could be started.", core::MessageKind::Error);
}

void TfmTolvex20::actWebsiteExecute()
{
    UrlOpener()(QUrl(WebsiteAddress));
}

void TfmTolvex20::actAboutExecute()
{
    const core::ProgramVersion version = core::VersionText();
    QMessageBox::about(this, "About Tolvex PRO",
                       qs("<b>Tolvex PRO " + version.text + "</b> (build " + version.build +
                          ")<p>Turns pictures into musical animations: GIF animations with sounds and transition "
                          "effects that every viewer shows, and projectors, screen savers and Flash movies made "
                          "from them.</p><p>") +
                           WebsiteAddress + "</p>");
}

void TfmTolvex20::actExitExecute()
{
    close();
}

} // namespace tvx::gui
