#include "gui/editor/tfm_edit_form.h"

#include "builders/swf/build_swf.h"
#include "core/errors.h"
#include "core/file_types.h"
#include "core/interaction.h"
#include "core/number_format.h"
#include "core/settings.h"
#include "gui/common/bitmap_image.h"
#include "gui/common/player_view.h"
#include "gui/common/theme_icons.h"
#include "gui/editor/canvas_view.h"
#include "gui/editor/editor_choosers.h"
#include "gui/editor/editor_dialogs.h"
#include "gui/editor/frame_strip.h"
#include "gui/editor/tfm_add_frame.h"
#include "gui/editor/tfm_frame_properties.h"
#include "gui/editor/tfm_import_bitmap.h"
#include "gui/editor/tfm_resize_canvas.h"
#include "player/load_into_player.h"
#include "project/effect_table.h"
#include "sound/my_media_player.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>

namespace tvx::gui {

namespace editor = project::editor;

namespace {

constexpr int DesignWidth = 610;
constexpr int DesignHeight = 505;
// "100%", the zoom list's fifth entry.
constexpr int DefaultZoomIndex = 4;
constexpr const char* EditorCaption = "Animation Editor";

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string ss(const QString& text)
{
    return text.toStdString();
}

std::vector<std::string> linesOf(const QString& text)
{
    std::vector<std::string> lines;
    for (const QString& line : text.split('\n'))
        lines.push_back(ss(line));
    // The memo's last line break does not start a line of its own.
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

QString textOf(const std::vector<std::string>& lines)
{
    QStringList list;
    for (const std::string& line : lines)
        list << qs(line);
    return list.join('\n');
}

// Blocks a control's notices while the window fills it, so that showing a value is not taken for an edit.
class Filling {
public:
    explicit Filling(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~Filling() { m_flag = m_old; }
    Filling(const Filling&) = delete;
    Filling& operator=(const Filling&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

template <class W, class F> void setQuietly(W* widget, F&& set)
{
    const bool blocked = widget->blockSignals(true);
    set(widget);
    widget->blockSignals(blocked);
}

// The mode icons of the sound list, for play modes 1 to 3.
QIcon playModeIcon(project::PlayMode mode)
{
    switch (mode) {
    case project::PlayMode::Once:
        return ThemeIcon("media-playback-start", QStringLiteral("1"), QColor(80, 160, 90));
    case project::PlayMode::RestartWithAnimation:
        return ThemeIcon("view-refresh", QStringLiteral("\u21BB"), QColor(90, 130, 200));
    case project::PlayMode::Continuous:
        return ThemeIcon("media-playlist-repeat", QStringLiteral("\u221E"), QColor(200, 120, 60));
    }
    return {};
}

} // namespace

QColor ToQColor(image::TColor colour)
{
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

image::TColor FromQColor(const QColor& colour)
{
    return static_cast<image::TColor>(colour.red()) | (static_cast<image::TColor>(colour.green()) << 8) |
           (static_cast<image::TColor>(colour.blue()) << 16);
}

// --- ColourSwatch ---

ColourSwatch::ColourSwatch(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(24, 18);
}

void ColourSwatch::setColour(const QColor& colour)
{
    m_colour = colour;
    update();
}

void ColourSwatch::setCrossed(bool crossed)
{
    m_crossed = crossed;
    update();
}

void ColourSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(area, m_crossed ? palette().color(QPalette::Base) : m_colour);
    if (m_crossed)
        painter.fillRect(area, QBrush(m_colour, Qt::DiagCrossPattern));
    painter.setPen(palette().color(QPalette::Shadow));
    painter.drawRect(area);
}

void ColourSwatch::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    emit clicked();
}

// --- TfmEditForm: building the window ---

std::function<bool(const QString&)>& TfmEditForm::HelpOpener()
{
    static std::function<bool(const QString&)> opener = [](const QString& path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    return opener;
}

TfmEditForm::TfmEditForm(QWidget* parent) : QDialog(parent), m_swfCache(std::make_unique<builders::TSWFEncodedCache>())
{
    setObjectName("fmEditForm");
    setWindowTitle(EditorCaption);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);
    resize(DesignWidth, DesignHeight);

    createActions();
    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    createGeneralTab();
    createAnimatorTab();
    createFramePanel();
    createMenus();

    strip = new FrameStrip(this);
    connect(strip, &FrameStrip::cellClicked, this, &TfmEditForm::frameClick);
    connect(strip, &FrameStrip::filesDropped, this, &TfmEditForm::addDroppedFiles);
    strip->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(strip, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Only the selected cell carries the canvas's menu.
        const QModelIndex index = strip->indexAt(at);
        if (index.isValid() && index.row() == strip->selectedCell())
            popupMenu->exec(strip->viewport()->mapToGlobal(at));
    });

    statusBar = new QStatusBar(this);
    statusBar->setObjectName("StatusBar");
    statusBar->setSizeGripEnabled(false);
    const int widths[3] = {200, 75, 50};
    for (int i = 0; i < 3; ++i) {
        statusPanels[i] = new QLabel(statusBar);
        statusPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
        statusPanels[i]->setMinimumWidth(widths[i]);
        statusPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        statusBar->addWidget(statusPanels[i], i == 0 ? 1 : 0);
    }

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(gbFrameProperties);
    bottom->addWidget(strip, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(4);
    layout->setMenuBar(menuBar);
    layout->addWidget(toolBar);
    layout->addWidget(PageControl, 1);
    layout->addLayout(bottom);
    layout->addWidget(statusBar);

    // initme: the Animator tab in front, empty author and address, 100 %.
    PageControl->setCurrentWidget(tsAnimator);
    edAuthor->clear();
    edURL->clear();
    setZoomIndex(DefaultZoomIndex);
    SetState();
}

TfmEditForm::~TfmEditForm()
{
    CloseAllMedia();
    // The strip and the canvas go before the project they show.
    strip->stripModel()->setProject(nullptr);
    m_session.CloseProject();
}

void TfmEditForm::createActions()
{
    struct Spec {
        QAction** action;
        const char* name;
        const char* caption;
        QKeySequence shortcut;
        const char* hint;
        const char* theme;
        const char* glyph;
        QColor colour;
        void (TfmEditForm::*execute)();
    };
    const QColor file(90, 140, 200), edit(120, 160, 80), build(200, 130, 60), view(150, 110, 190);
    const QColor media(200, 70, 130);
    const Spec specs[] = {
        {&actNewProject, "actNewProject", "New Project", QKeySequence(Qt::CTRL | Qt::Key_N), "Start a new project",
         "document-new", "+", file, &TfmEditForm::actNewProjectExecute},
        {&actLoadProject, "actLoadProject", "Load Project", QKeySequence(Qt::CTRL | Qt::Key_L), "Load Tolvex Project",
         "document-open", "\u25B2", file, &TfmEditForm::actLoadProjectExecute},
        {&actCloseProject,
         "actCloseProject",
         "Close Project",
         {},
         "Close the current project",
         "document-close",
         "\u00D7",
         file,
         &TfmEditForm::actCloseProjectExecute},
        {&actSaveProject, "actSaveProject", "Save Project", QKeySequence(Qt::CTRL | Qt::Key_S), "Save current project",
         "document-save", "\u25BC", file, &TfmEditForm::actSaveProjectExecute},
        {&actSaveAsProject,
         "actSaveAsProject",
         "Save Project As",
         {},
         "Save the project under another name",
         "document-save-as",
         "\u25BD",
         file,
         &TfmEditForm::actSaveAsProjectExecute},
        {&actExit, "actExit", "E&xit", {}, "Close the animation editor", "application-exit", "\u2715", file, nullptr},
        {&actPreviewAnimation, "actPreviewAnimation", "&Preview Animation", QKeySequence(Qt::CTRL | Qt::Key_P),
         "Play the animation with its sounds and effects", "media-playback-start", "\u25B6", view,
         &TfmEditForm::actPreviewAnimationExecute},
        {&actBrowserPreview, "actBrowserPreview", "&Browser Preview", QKeySequence(Qt::CTRL | Qt::Key_B),
         "Preview animation in default web browser", "internet-web-browser", "W", view,
         &TfmEditForm::actBrowserPreviewExecute},
        {&actSWFPreview, "actSWFPreview", "Macromedia &Flash SWF Preview", QKeySequence(Qt::CTRL | Qt::Key_F),
         "Preview the animation as a Flash movie", "video-x-generic", "F", view, &TfmEditForm::actSWFPreviewExecute},
        {&actBuildGIF,
         "actBuildGIF",
         "Animated Musical GIF",
         {},
         "Build the animation as a musical GIF",
         "image-x-generic",
         "G",
         build,
         &TfmEditForm::actBuildGIFExecute},
        {&actWin32,
         "actWin32",
         "Animated musical greeting card (Win32 app)",
         {},
         "Build the animation as a stand-alone player program",
         "application-x-executable",
         "E",
         build,
         &TfmEditForm::actWin32Execute},
        {&actSCR,
         "actSCR",
         "Screen Saver",
         {},
         "Build the animation as a screen saver",
         "preferences-desktop-screensaver",
         "S",
         build,
         &TfmEditForm::actSCRExecute},
        {&actSWF,
         "actSWF",
         "Macromedia Flash SWF",
         {},
         "Export the animation as a Flash movie",
         "video-x-generic",
         "F",
         build,
         &TfmEditForm::actSWFExecute},
        {&actExportVideo,
         "actExportVideo",
         "Export to Video",
         {},
         "Export the animation with its sounds as a video file",
         "video-x-generic",
         "V",
         build,
         &TfmEditForm::actExportVideoExecute},
        {&actHelp, "actHelp", "Help", QKeySequence::HelpContents, "Help on the animation editor", "help-contents", "?",
         file, &TfmEditForm::actHelpExecute},
        {&actColorReduction,
         "actColorReduction",
         "Color Reduction",
         {},
         "Reduce the colours of the selected frame",
         "color-management",
         "\u25D1",
         edit,
         &TfmEditForm::actColorReductionExecute},
        {&actUndo, "actUndo", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), "Undo the last frame edit", "edit-undo",
         "\u21B6", edit, &TfmEditForm::actUndoExecute},
        {&actAddFrame, "actAddFrame", "&Add/Insert Frame From File", QKeySequence(Qt::CTRL | Qt::Key_A),
         "Add pictures from files as frames", "list-add", "+", edit, &TfmEditForm::actAddFrameExecute},
        {&actAddText, "actAddText", "Add Text Frame on Animation", QKeySequence(Qt::CTRL | Qt::Key_T),
         "Add a frame that shows a line of text", "insert-text", "T", edit, nullptr},
        {&actAddSound,
         "actAddSound",
         "Add Sound On Current Frame",
         {},
         "Add Sound to selected frame",
         "audio-x-generic",
         "\u266A",
         media,
         nullptr},
        {&actMoveLeft,
         "actMoveLeft",
         "Move Left",
         {},
         "Move the selected frame one place left",
         "go-previous",
         "\u25C0",
         edit,
         &TfmEditForm::actMoveLeftExecute},
        {&actMoveRight,
         "actMoveRight",
         "Move Right",
         {},
         "Move the selected frame one place right",
         "go-next",
         "\u25B6",
         edit,
         &TfmEditForm::actMoveRightExecute},
        {&actCopy, "actCopy", "Copy", QKeySequence(Qt::CTRL | Qt::Key_C), "Copy the selected frame", "edit-copy", "C",
         edit, &TfmEditForm::actCopyExecute},
        {&actCut, "actCut", "Cut", QKeySequence(Qt::CTRL | Qt::Key_X), "Cut the selected frame", "edit-cut", "X", edit,
         &TfmEditForm::actCopyExecute},
        {&actPaste, "actPaste", "Paste", QKeySequence(Qt::CTRL | Qt::Key_V),
         "Paste the copied frame or a picture in place of the selected frame", "edit-paste", "V", edit,
         &TfmEditForm::actPasteExecute},
        {&actDelete, "actDelete", "Delete", QKeySequence(Qt::CTRL | Qt::Key_D), "Delete the selected frame",
         "edit-delete", "\u2212", edit, &TfmEditForm::actDeleteExecute},
        {&actSaveFrameAs,
         "actSaveFrameAs",
         "Save Frame As",
         {},
         "Save the selected frame as a bitmap file",
         "document-save-as",
         "B",
         edit,
         &TfmEditForm::actSaveFrameAsExecute},
        {&actGlobalSetting,
         "actGlobalSetting",
         "Global Setting",
         {},
         "Change every frame at once",
         "preferences-system",
         "\u2699",
         edit,
         nullptr},
        {&actResizeAnimation,
         "actResizeAnimation",
         "Resize Animation",
         {},
         "Resize the animation's canvas",
         "transform-scale",
         "\u2922",
         edit,
         &TfmEditForm::actResizeAnimationExecute},
        {&actRefresh,
         "actRefresh",
         "Refresh",
         {},
         "Draw every thumbnail again",
         "view-refresh",
         "\u21BB",
         view,
         &TfmEditForm::actRefreshExecute},
        {&actFrameProperties, "actFrameProperties", "Frame Properties", QKeySequence(Qt::CTRL | Qt::Key_O),
         "Choose the selected frame's transparent colour", "document-properties", "P", edit,
         &TfmEditForm::actFramePropertiesExecute},
        {&actSoundProperties,
         "actSoundProperties",
         "Sound Properties",
         {},
         "Change current selected sound play mode",
         "document-properties",
         "\u266B",
         media,
         nullptr},
        {&actRemoveSound,
         "actRemoveSound",
         "Remove Sound",
         {},
         "Remove selected sound from current frame",
         "list-remove",
         "\u2212",
         media,
         nullptr},
        {&actPlaySound,
         "actPlaySound",
         "Play Sound",
         {},
         "Play current selected sound",
         "media-playback-start",
         "\u25B6",
         media,
         nullptr},
        {&actAddFrameTransition,
         "actAddFrameTransition",
         "Add Effect",
         {},
         "Add frame transition effect",
         "list-add",
         "+",
         media,
         nullptr},
        {&actEditEffect,
         "actEditEffect",
         "Edit Effect Properties",
         {},
         "Edit current selected effect properties",
         "document-properties",
         "\u270E",
         media,
         nullptr},
        {&actRemoveEffect,
         "actRemoveEffect",
         "Remove Effect",
         {},
         "Remove current selected effect from list",
         "list-remove",
         "\u2212",
         media,
         nullptr},
        {&actMoveUpEffect,
         "actMoveUpEffect",
         "Move Up",
         {},
         "Move up current selected effect",
         "go-up",
         "\u25B2",
         media,
         nullptr},
        {&actMoveDownEffect,
         "actMoveDownEffect",
         "Move Down",
         {},
         "Move down current selected effect",
         "go-down",
         "\u25BC",
         media,
         nullptr},
    };
    for (const Spec& spec : specs) {
        auto* action = new QAction(spec.caption, this);
        action->setObjectName(spec.name);
        if (!spec.shortcut.isEmpty()) {
            action->setShortcut(spec.shortcut);
            action->setShortcutContext(Qt::WindowShortcut);
        }
        action->setToolTip(spec.hint);
        action->setStatusTip(spec.hint);
        action->setIcon(ThemeIcon(spec.theme, QString::fromUtf8(spec.glyph), spec.colour));
        if (spec.execute != nullptr)
            connect(action, &QAction::triggered, this, spec.execute);
        addAction(action);
        *spec.action = action;
    }
    connect(actExit, &QAction::triggered, this, &QWidget::close);
    // Cut is Copy's handler with tag 1.
    actCut->setProperty("tag", 1);

    const auto connectLater = [this](QAction* action, std::function<void(TfmEditForm&)> EditorDialogs::*entry,
                                     const char* window) {
        connect(action, &QAction::triggered, this, [this, entry, window] {
            flushPendingEdits();
            runDialog(EditorDialogTable().*entry, window);
        });
    };
    connectLater(actAddSound, &EditorDialogs::addSound, "sound list");
    connectLater(actSoundProperties, &EditorDialogs::soundProperties, "sound list");
    connectLater(actRemoveSound, &EditorDialogs::removeSound, "sound list");
    connectLater(actPlaySound, &EditorDialogs::playSound, "sound list");
    connectLater(actAddFrameTransition, &EditorDialogs::addEffect, "effect dialog");
    connectLater(actEditEffect, &EditorDialogs::editEffect, "effect dialog");
    connectLater(actRemoveEffect, &EditorDialogs::removeEffect, "effect list");
    connectLater(actMoveUpEffect, &EditorDialogs::moveUpEffect, "effect list");
    connectLater(actMoveDownEffect, &EditorDialogs::moveDownEffect, "effect list");
    connectLater(actAddText, &EditorDialogs::addText, "text frame dialog");
    connectLater(actGlobalSetting, &EditorDialogs::globalSetting, "global setting dialog");
}

void TfmEditForm::createGeneralTab()
{
    tsGeneral = new QWidget;
    tsGeneral->setObjectName("tsGeneral");
    PageControl->addTab(tsGeneral, "General");

    auto* animation = new QGroupBox("Animation", tsGeneral);
    LoopEdit = new QSpinBox(animation);
    LoopEdit->setObjectName("LoopEdit");
    LoopEdit->setRange(0, 65535);
    LoopEdit->setToolTip("The number of GIF animation Loop");
    CBUnlimitedLoop = new QCheckBox("Infinite", animation);
    CBUnlimitedLoop->setObjectName("CBUnlimitedLoop");
    edAuthor = new QLineEdit(animation);
    edAuthor->setObjectName("edAuthor");
    edAuthor->setMaxLength(30);
    edURL = new QLineEdit(animation);
    edURL->setObjectName("edURL");
    edURL->setMaxLength(60);
    edURL->setText("http://");
    lblanimation = new QLabel("-", animation);
    lblanimation->setObjectName("lblanimation");
    btnResizeCanvas = new QPushButton("Resize canvas", animation);
    btnResizeCanvas->setObjectName("btnResizeCanvas");
    // Enter in a field of the editor must not press a button: the window is a dialog only to be modal.
    btnResizeCanvas->setAutoDefault(false);
    connect(btnResizeCanvas, &QPushButton::clicked, actResizeAnimation, &QAction::trigger);
    cbFullScreen = new QCheckBox("Show in full screen", animation);
    cbFullScreen->setObjectName("cbFullScreen");
    cbCloseWindow = new QCheckBox("Close window on end", animation);
    cbCloseWindow->setObjectName("cbCloseWindow");

    auto* loopRow = new QHBoxLayout;
    loopRow->addWidget(LoopEdit);
    loopRow->addWidget(CBUnlimitedLoop);
    loopRow->addStretch();
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(lblanimation);
    sizeRow->addWidget(btnResizeCanvas);
    sizeRow->addStretch();
    auto* form = new QFormLayout(animation);
    auto* loopLabel = new QLabel("&Loop:", animation);
    loopLabel->setBuddy(LoopEdit);
    form->addRow(loopLabel, loopRow);
    form->addRow("&Author:", edAuthor);
    form->addRow("&URL:", edURL);
    form->addRow("Size:", sizeRow);
    form->addRow(cbFullScreen);
    form->addRow(cbCloseWindow);

    CBBGStyle = new QGroupBox("Background", tsGeneral);
    CBBGStyle->setObjectName("CBBGStyle");
    rbFillColor = new QRadioButton("Fill Color", CBBGStyle);
    rbFillColor->setObjectName("rbFillColor");
    rbBitmapFiles = new QRadioButton("Bitmap Files", CBBGStyle);
    rbBitmapFiles->setObjectName("rbBitmapFiles");
    rbFillColor->setChecked(true);
    Shape1 = new ColourSwatch(CBBGStyle);
    Shape1->setObjectName("Shape1");
    Shape1->setToolTip("Click to choose the background colour");
    edBGName = new QLineEdit(CBBGStyle);
    edBGName->setObjectName("edBGName");
    edBGName->setReadOnly(true);
    SBBrowseBG = new QToolButton(CBBGStyle);
    SBBrowseBG->setObjectName("SBBrowseBG");
    SBBrowseBG->setText("...");
    SBBrowseBG->setToolTip("Choose the background picture");
    CBDisplay = new QComboBox(CBBGStyle);
    CBDisplay->setObjectName("CBDisplay");
    for (const char* item : editor::DisplayItems)
        CBDisplay->addItem(item);
    auto* background = new QGridLayout(CBBGStyle);
    background->addWidget(rbFillColor, 0, 0);
    background->addWidget(Shape1, 0, 1);
    background->addWidget(rbBitmapFiles, 1, 0);
    background->addWidget(edBGName, 1, 1);
    background->addWidget(SBBrowseBG, 1, 2);
    background->addWidget(CBDisplay, 2, 1);
    background->setColumnStretch(1, 1);
    background->setRowStretch(3, 1);

    auto* comment = new QGroupBox("Comment", tsGeneral);
    MemoComment = new QPlainTextEdit(comment);
    MemoComment->setObjectName("MemoComment");
    auto* commentLayout = new QVBoxLayout(comment);
    commentLayout->addWidget(MemoComment);

    auto* left = new QVBoxLayout;
    left->addWidget(animation);
    left->addWidget(CBBGStyle, 1);
    auto* layout = new QHBoxLayout(tsGeneral);
    layout->addLayout(left, 1);
    layout->addWidget(comment, 1);

    // Every control marks a pending edit; leaving one (or clicking a check box) writes back.
    const auto pending = [this] {
        if (!m_filling)
            ProjectChanged();
    };
    connect(LoopEdit, &QSpinBox::valueChanged, this, pending);
    connect(LoopEdit, &QSpinBox::editingFinished, this, [this] { SetImage(LoopEdit); });
    connect(CBUnlimitedLoop, &QCheckBox::clicked, this, &TfmEditForm::CBUnlimitedLoopClick);
    connect(edAuthor, &QLineEdit::textEdited, this, pending);
    connect(edAuthor, &QLineEdit::editingFinished, this, [this] { SetImage(edAuthor); });
    connect(edURL, &QLineEdit::textEdited, this, pending);
    connect(edURL, &QLineEdit::editingFinished, this, [this] { SetImage(edURL); });
    connect(MemoComment, &QPlainTextEdit::textChanged, this, pending);
    connect(cbFullScreen, &QCheckBox::clicked, this, [this] {
        ProjectChanged();
        SetImage(cbFullScreen);
    });
    connect(cbCloseWindow, &QCheckBox::clicked, this, [this] {
        ProjectChanged();
        SetImage(cbCloseWindow);
    });
    connect(rbFillColor, &QRadioButton::clicked, this, &TfmEditForm::CBBGStyleClick);
    connect(rbBitmapFiles, &QRadioButton::clicked, this, &TfmEditForm::CBBGStyleClick);
    connect(Shape1, &ColourSwatch::clicked, this, &TfmEditForm::Shape1MouseDown);
    connect(SBBrowseBG, &QToolButton::clicked, this, &TfmEditForm::SBBrowseBGClick);
    connect(CBDisplay, &QComboBox::activated, this, [this] {
        ProjectChanged();
        SetImage(CBDisplay);
    });
}

void TfmEditForm::createAnimatorTab()
{
    tsAnimator = new QWidget;
    tsAnimator->setObjectName("tsAnimator");
    PageControl->addTab(tsAnimator, "Animator");
    // The three panels dock inside the tab, each can be closed and brought back from the View menu.
    animatorDocks = new QMainWindow(tsAnimator);
    animatorDocks->setObjectName("animatorDocks");
    animatorDocks->setWindowFlags(Qt::Widget);
    animatorDocks->setDockOptions(QMainWindow::AnimatedDocks);
    auto* tabLayout = new QVBoxLayout(tsAnimator);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabLayout->addWidget(animatorDocks);

    const auto dock = [this](const char* name, const char* title, QWidget* content) {
        auto* panel = new QDockWidget(title, animatorDocks);
        panel->setObjectName(name);
        panel->setWidget(content);
        panel->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
        return panel;
    };

    auto* tools = new QWidget;
    CBPreviewSize = new QComboBox(tools);
    CBPreviewSize->setObjectName("CBPreviewSize");
    CBPreviewSize->setToolTip("Zoom of the canvas");
    for (int percent = 20; percent <= 200; percent += 20)
        CBPreviewSize->addItem(QString("%1%").arg(percent));
    auto* toolsLayout = new QVBoxLayout(tools);
    toolsLayout->addWidget(new QLabel("Zoom:", tools));
    toolsLayout->addWidget(CBPreviewSize);
    toolsLayout->addStretch();
    connect(CBPreviewSize, &QComboBox::activated, this, &TfmEditForm::setZoomIndex);
    PNTools = dock("PNTools", "Tools", tools);

    canvas = new CanvasView;
    canvas->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(canvas, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popupMenu->exec(canvas->viewport()->mapToGlobal(at)); });
    PNCanvas = dock("PNCanvas", "Canvas", canvas);

    auto* media = new QWidget;
    const auto mediaToolBar = [media](std::initializer_list<QAction*> actions) {
        auto* bar = new QToolBar(media);
        bar->setIconSize(QSize(16, 16));
        for (QAction* action : actions)
            bar->addAction(action);
        return bar;
    };
    SoundList = new QTreeWidget(media);
    SoundList->setObjectName("SoundList");
    SoundList->setHeaderLabels({"Pl", "Filename"});
    SoundList->setRootIsDecorated(false);
    SoundList->setColumnWidth(0, 22);
    SoundList->setColumnWidth(1, 148);
    SoundList->setSelectionBehavior(QAbstractItemView::SelectRows);
    SoundList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    EffectList = new QTreeWidget(media);
    EffectList->setObjectName("EffectList");
    EffectList->setHeaderLabels({"Name"});
    EffectList->setRootIsDecorated(false);
    EffectList->setColumnWidth(0, 170);
    EffectList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* soundLabel = new QLabel("Sound List", media);
    auto* effectLabel = new QLabel("Frame Transition Effect", media);
    auto* mediaLayout = new QVBoxLayout(media);
    mediaLayout->setContentsMargins(2, 2, 2, 2);
    mediaLayout->addWidget(soundLabel);
    mediaLayout->addWidget(mediaToolBar({actAddSound, actSoundProperties, actRemoveSound, actPlaySound}));
    mediaLayout->addWidget(SoundList, 1);
    mediaLayout->addWidget(effectLabel);
    mediaLayout->addWidget(
        mediaToolBar({actAddFrameTransition, actEditEffect, actRemoveEffect, actMoveUpEffect, actMoveDownEffect}));
    mediaLayout->addWidget(EffectList, 1);
    connect(SoundList, &QTreeWidget::itemDoubleClicked, actSoundProperties, &QAction::trigger);
    connect(EffectList, &QTreeWidget::itemDoubleClicked, actEditEffect, &QAction::trigger);
    const auto mediaSelection = [this] {
        const bool project = hasFrames();
        const bool sound = project && SoundList->currentItem() != nullptr && SoundList->currentItem()->isSelected();
        actSoundProperties->setEnabled(sound);
        actRemoveSound->setEnabled(sound);
        actPlaySound->setEnabled(sound);
        const int row = EffectList->currentItem() && EffectList->currentItem()->isSelected()
                            ? EffectList->indexOfTopLevelItem(EffectList->currentItem())
                            : -1;
        const bool effect = project && row >= 0;
        actEditEffect->setEnabled(effect);
        actRemoveEffect->setEnabled(effect);
        actMoveUpEffect->setEnabled(effect && row > 0);
        actMoveDownEffect->setEnabled(effect && row + 1 < EffectList->topLevelItemCount());
    };
    connect(SoundList, &QTreeWidget::itemSelectionChanged, this, mediaSelection);
    connect(EffectList, &QTreeWidget::itemSelectionChanged, this, mediaSelection);
    PNSoundEffect = dock("PNSoundEffect", "Sound and Effect", media);

    animatorDocks->addDockWidget(Qt::LeftDockWidgetArea, PNTools);
    animatorDocks->addDockWidget(Qt::LeftDockWidgetArea, PNCanvas);
    animatorDocks->splitDockWidget(PNTools, PNCanvas, Qt::Horizontal);
    animatorDocks->addDockWidget(Qt::RightDockWidgetArea, PNSoundEffect);
    // The canvas takes what the other two leave.
    animatorDocks->resizeDocks({PNTools, PNCanvas, PNSoundEffect}, {90, 400, 180}, Qt::Horizontal);

    const auto toggle = [this](QDockWidget* panel, const char* name, const char* caption) {
        QAction* action = panel->toggleViewAction();
        action->setText(caption);
        action->setObjectName(name);
        return action;
    };
    actViewTools = toggle(PNTools, "actViewTools", "&Tools");
    actViewCanvas = toggle(PNCanvas, "actViewCanvas", "&Canvas");
    actViewSoundEffect = toggle(PNSoundEffect, "actViewSoundEffect", "&Sound and Effect");
}

void TfmEditForm::createFramePanel()
{
    gbFrameProperties = new QGroupBox("Properties", this);
    gbFrameProperties->setObjectName("gbFrameProperties");
    edFrameDelay = new QSpinBox(gbFrameProperties);
    edFrameDelay->setObjectName("edFrameDelay");
    edFrameDelay->setRange(0, 32767);
    edFrameDelay->setToolTip("The frame's delay in 1/100 seconds");
    edFrameLeft = new QSpinBox(gbFrameProperties);
    edFrameLeft->setObjectName("edFrameLeft");
    edFrameLeft->setRange(-65535, 65535);
    edFrameTop = new QSpinBox(gbFrameProperties);
    edFrameTop->setObjectName("edFrameTop");
    edFrameTop->setRange(-65535, 65535);
    CBDisposal = new QComboBox(gbFrameProperties);
    CBDisposal->setObjectName("CBDisposal");
    for (const char* item : editor::DisposalItems)
        CBDisposal->addItem(item);
    SHFrameTransparentColor = new ColourSwatch(gbFrameProperties);
    SHFrameTransparentColor->setObjectName("SHFrameTransparentColor");
    SHFrameTransparentColor->setToolTip("The frame's transparent colour (crossed: not transparent)");
    btnSelectTransparent = new QPushButton("Select Transparent", gbFrameProperties);
    btnSelectTransparent->setObjectName("btnSelectTransparent");
    btnSelectTransparent->setAutoDefault(false);
    connect(btnSelectTransparent, &QPushButton::clicked, actFrameProperties, &QAction::trigger);
    connect(SHFrameTransparentColor, &ColourSwatch::clicked, actFrameProperties, &QAction::trigger);

    auto* form = new QFormLayout(gbFrameProperties);
    form->setContentsMargins(6, 4, 6, 4);
    form->setVerticalSpacing(2);
    form->addRow("&Delay:", edFrameDelay);
    auto* position = new QHBoxLayout;
    position->addWidget(edFrameLeft);
    position->addWidget(edFrameTop);
    auto* positionLabel = new QLabel("L&eft, Top:", gbFrameProperties);
    positionLabel->setBuddy(edFrameLeft);
    form->addRow(positionLabel, position);
    form->addRow("D&isposal:", CBDisposal);
    auto* transparent = new QHBoxLayout;
    transparent->addWidget(SHFrameTransparentColor);
    transparent->addWidget(btnSelectTransparent);
    form->addRow(transparent);

    const auto pending = [this] {
        if (!m_filling)
            ProjectChanged();
    };
    for (QSpinBox* edit : {edFrameDelay, edFrameLeft, edFrameTop}) {
        connect(edit, &QSpinBox::valueChanged, this, pending);
        connect(edit, &QSpinBox::editingFinished, this, [this, edit] { SetImage(edit); });
    }
    connect(CBDisposal, &QComboBox::activated, this, [this] {
        ProjectChanged();
        SetImage(CBDisposal);
    });
}

void TfmEditForm::createMenus()
{
    menuBar = new QMenuBar(this);
    menuBar->setObjectName("MainMenu");
    QMenu* file = menuBar->addMenu("&File");
    file->addActions({actNewProject, actLoadProject, actCloseProject, actSaveProject, actSaveAsProject});
    file->addSeparator();
    file->addAction(actExit);
    QMenu* edit = menuBar->addMenu("&Edit");
    edit->addAction(actUndo);
    edit->addSeparator();
    edit->addActions({actAddFrame, actAddText, actAddSound});
    edit->addSeparator();
    edit->addActions({actMoveLeft, actMoveRight});
    edit->addSeparator();
    edit->addActions({actCopy, actCut, actPaste, actDelete});
    edit->addSeparator();
    edit->addActions({actSaveFrameAs, actFrameProperties});
    edit->addSeparator();
    edit->addActions({actGlobalSetting, actResizeAnimation});
    QMenu* view = menuBar->addMenu("&View");
    view->addActions({actViewTools, actViewCanvas, actViewSoundEffect});
    view->addSeparator();
    view->addAction(actRefresh);
    QMenu* build = menuBar->addMenu("&Build");
    build->addActions({actBuildGIF, actWin32, actSCR, actSWF});
    build->addSeparator();
    build->addAction(actExportVideo);
    QMenu* preview = menuBar->addMenu("&Preview");
    preview->addActions({actPreviewAnimation, actBrowserPreview, actSWFPreview});
    QMenu* tools = menuBar->addMenu("&Tools");
    tools->addAction(actColorReduction);
    QMenu* help = menuBar->addMenu("&Help");
    help->addAction(actHelp);

    toolBar = new QToolBar(this);
    toolBar->setObjectName("ToolBar");
    toolBar->setIconSize(QSize(22, 22));
    toolBar->addActions({actNewProject, actLoadProject, actSaveProject});
    toolBar->addSeparator();
    toolBar->addActions({actPreviewAnimation, actBrowserPreview, actSWFPreview});
    toolBar->addSeparator();
    toolBar->addActions({actBuildGIF, actWin32, actSCR, actSWF});
    toolBar->addSeparator();
    toolBar->addAction(actHelp);

    popupMenu = new QMenu(this);
    popupMenu->setObjectName("PopupMenu");
    popupMenu->addActions({actPreviewAnimation, actSWFPreview});
    popupMenu->addSeparator();
    popupMenu->addActions({actAddFrame, actAddText, actAddSound});
    popupMenu->addSeparator();
    popupMenu->addActions({actMoveLeft, actMoveRight});
    popupMenu->addSeparator();
    popupMenu->addActions({actCopy, actCut, actPaste, actDelete});
    popupMenu->addSeparator();
    popupMenu->addActions({actSaveFrameAs, actFrameProperties});
    QMenu* popupTools = popupMenu->addMenu("Tools");
    popupTools->addAction(actColorReduction);
    popupMenu->addSeparator();
    popupMenu->addAction(actRefresh);
}

// --- The project ---

void TfmEditForm::connectProject(project::TTVXFile& project)
{
    project.OnSelect = [this](project::TTVXFile&, int index) { onSelect(index); };
    project.OnMove = [this](int oldLeft, int oldTop, int newLeft, int newTop) {
        onMove(oldLeft, oldTop, newLeft, newTop);
    };
    project.OnImageChanged = [this](int index) { onImageChanged(index); };
    project.OnFrameListChanged = [this](const project::FrameListChange& change) {
        strip->stripModel()->frameListChanged(change);
    };
    strip->stripModel()->setProject(&project);
}

void TfmEditForm::newEmptyProject()
{
    strip->stripModel()->setProject(nullptr);
    project::TTVXFile& project = m_session.CreateProject(canvas);
    connectProject(project);
}

bool TfmEditForm::NewProject(bool wizard)
{
    newEmptyProject();
    project::TTVXFile& project = *m_session.Project();
    try {
        project.Author = core::GetString("DefAuthor", "");
        const std::string url = core::GetString("DefHTTP", "");
        if (!url.empty())
            project.URL = url;
    } catch (const std::exception&) {
        // Missing or unreadable defaults read as empty.
    }
    GetImage();
    canvas->SetBitmapSize(0, 0);
    setZoomIndex(DefaultZoomIndex);
    SetState();
    if (!wizard)
        return true;
    if (const auto& run = EditorDialogTable().wizard)
        return run(*this);
    return true;
}

bool TfmEditForm::EditPicture(const QString& fileName)
{
    m_openedOnPath = fileName;
    newEmptyProject();
    bool opened = false;
    try {
        opened = m_session.OpenPicture(ss(fileName));
    } catch (const std::exception& error) {
        core::ShowError(error, "Error loading file");
    }
    if (!opened) {
        actCloseProjectExecute();
        return false;
    }
    RefreshImage();
    return true;
}

bool TfmEditForm::EditProject(const QString& fileName)
{
    newEmptyProject();
    m_session.Project()->FileName = ss(fileName);
    // LoadProject: the loader reports its own failure; the window goes back to no project.
    if (!m_session.LoadProject()) {
        actCloseProjectExecute();
        return false;
    }
    RefreshImage();
    GetImage();
    storeFolder("ProjectDir", fileName);
    m_session.Project()->Modified = false;
    setStatus(0, fileName);
    updateSaveEnabled();
    return true;
}

int TfmEditForm::showEditor()
{
    m_closing = false;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    return exec();
}

// --- Controls and project ---

editor::GeneralValues TfmEditForm::generalValues() const
{
    editor::GeneralValues values;
    values.loopText = ss(LoopEdit->cleanText());
    values.infinite = CBUnlimitedLoop->isChecked();
    values.loopEnabled = LoopEdit->isEnabled();
    values.author = ss(edAuthor->text());
    values.url = ss(edURL->text());
    values.comments = linesOf(MemoComment->toPlainText());
    values.fullScreen = cbFullScreen->isChecked();
    values.closeOnEnd = cbCloseWindow->isChecked();
    values.bitmapBackground = rbBitmapFiles->isChecked();
    values.backgroundColor = FromQColor(Shape1->colour());
    values.backgroundImage = ss(edBGName->text());
    values.displayIndex = CBDisplay->currentIndex();
    return values;
}

void TfmEditForm::showGeneral(const editor::GeneralValues& values)
{
    Filling filling(m_filling);
    setQuietly(LoopEdit, [&](QSpinBox* edit) { edit->setValue(core::ParseNumber(values.loopText)); });
    LoopEdit->setEnabled(values.loopEnabled && hasFrames());
    CBUnlimitedLoop->setChecked(values.infinite);
    edAuthor->setText(qs(values.author));
    edURL->setText(qs(values.url));
    setQuietly(MemoComment, [&](QPlainTextEdit* memo) {
        const QString text = textOf(values.comments);
        if (memo->toPlainText() != text)
            memo->setPlainText(text);
    });
    cbFullScreen->setChecked(values.fullScreen);
    cbCloseWindow->setChecked(values.closeOnEnd);
    Shape1->setColour(ToQColor(values.backgroundColor));
    edBGName->setText(qs(values.backgroundImage));
    setQuietly(CBDisplay, [&](QComboBox* list) {
        if (values.displayIndex >= 0)
            list->setCurrentIndex(values.displayIndex);
    });
    (values.bitmapBackground ? rbBitmapFiles : rbFillColor)->setChecked(true);
    showBackgroundStyle(values.bitmapBackground);
}

void TfmEditForm::showBackgroundStyle(bool bitmap)
{
    const bool project = hasFrames();
    Shape1->setVisible(!bitmap && project);
    edBGName->setVisible(bitmap && project);
    SBBrowseBG->setVisible(bitmap && project);
    CBDisplay->setVisible(bitmap && project);
}

editor::FrameValues TfmEditForm::frameValues() const
{
    editor::FrameValues values;
    values.delay = ss(edFrameDelay->cleanText());
    values.left = ss(edFrameLeft->cleanText());
    values.top = ss(edFrameTop->cleanText());
    values.disposal = std::max(CBDisposal->currentIndex(), 0);
    return values;
}

void TfmEditForm::showFrame(const project::TTVXImage* frame)
{
    Filling filling(m_filling);
    const editor::FrameValues values = frame ? editor::ShowFrame(*frame) : editor::FrameValues{};
    m_frameBoxFrame = frame ? frame->Id : project::FrameId::None;
    setQuietly(edFrameDelay, [&](QSpinBox* edit) { edit->setValue(core::ParseNumber(values.delay)); });
    setQuietly(edFrameLeft, [&](QSpinBox* edit) { edit->setValue(core::ParseNumber(values.left)); });
    setQuietly(edFrameTop, [&](QSpinBox* edit) { edit->setValue(core::ParseNumber(values.top)); });
    setQuietly(CBDisposal, [&](QComboBox* list) { list->setCurrentIndex(values.disposal); });
    SHFrameTransparentColor->setColour(ToQColor(values.transparentColor));
    SHFrameTransparentColor->setCrossed(!values.transparent);
}

void TfmEditForm::GetImage()
{
    project::TTVXFile* project = m_session.Project();
    m_pendingEdit = false;
    if (project == nullptr)
        return;
    showGeneral(editor::ShowProject(*project, CBDisplay->currentIndex()));
    lblanimation->setText(QString("%1x%2").arg(project->Width()).arg(project->Height()));
    // The values just shown are what the next write-back stores.
    m_pendingEdit = true;
}

editor::WriteBackSender TfmEditForm::senderOf(QObject* sender) const
{
    using Sender = editor::WriteBackSender;
    if (sender == nullptr)
        return Sender::Other;
    // Recognised by name, as dialogs may pass their own copy of a control.
    const QString name = sender->objectName().toUpper();
    if (name == "EDFRAMEDELAY")
        return Sender::Delay;
    if (name == "EDFRAMELEFT")
        return Sender::Left;
    if (name == "EDFRAMETOP")
        return Sender::Top;
    if (name == "CBDISPOSAL")
        return Sender::Disposal;
    if (qobject_cast<QRadioButton*>(sender) != nullptr)
        return Sender::RadioButton;
    return Sender::Other;
}

void TfmEditForm::SetImage(QObject* sender)
{
    if (m_session.Project() == nullptr || !m_pendingEdit || m_filling)
        return;
    // Cleared first: the write-back's own notices (a reselected frame) must not start another.
    m_pendingEdit = false;
    const editor::FrameValues frame = frameValues();
    // The frame box is written only into the frame it shows.
    const project::TTVXImage* current = m_session.Project()->CurrentImage();
    const bool withFrame = current != nullptr && current->Id == m_frameBoxFrame;
    const editor::WriteBackResult result =
        m_session.WriteBack(generalValues(), withFrame ? &frame : nullptr, senderOf(sender));
    showGeneral(result.shown);
    if (result.showProjectAgain)
        GetImage();
    m_pendingEdit = false;
    prepareCanvas();
    SetState();
}

void TfmEditForm::writeBackAll()
{
    ProjectChanged();
    SetImage(nullptr);
}

void TfmEditForm::flushPendingEdits()
{
    if (!m_pendingEdit)
        return;
    QWidget* focused = QApplication::focusWidget();
    // A spin edit's text field has the focus, not the box itself.
    for (QSpinBox* edit : {edFrameDelay, edFrameLeft, edFrameTop}) {
        if (focused != nullptr && (focused == edit || edit->isAncestorOf(focused))) {
            SetImage(edit);
            return;
        }
    }
    SetImage(nullptr);
}

void TfmEditForm::SetState()
{
    const bool project = hasFrames();
    const bool open = m_session.Project() != nullptr;
    for (QAction* action : {actCloseProject,
                            actSaveAsProject,
                            actPreviewAnimation,
                            actBrowserPreview,
                            actSWFPreview,
                            actBuildGIF,
                            actWin32,
                            actSCR,
                            actSWF,
                            actExportVideo,
                            actColorReduction,
                            actAddText,
                            actAddSound,
                            actCopy,
                            actCut,
                            actPaste,
                            actDelete,
                            actSaveFrameAs,
                            actGlobalSetting,
                            actResizeAnimation,
                            actRefresh,
                            actFrameProperties,
                            actAddFrameTransition})
        action->setEnabled(project);
    // A new project has no frames yet: pictures are what it is made of.
    actAddFrame->setEnabled(open);
    actUndo->setEnabled(!m_session.History().Empty());
    for (QWidget* control :
         {static_cast<QWidget*>(CBUnlimitedLoop), static_cast<QWidget*>(edAuthor), static_cast<QWidget*>(edURL),
          static_cast<QWidget*>(MemoComment), static_cast<QWidget*>(btnResizeCanvas), static_cast<QWidget*>(CBBGStyle),
          static_cast<QWidget*>(cbFullScreen), static_cast<QWidget*>(cbCloseWindow),
          static_cast<QWidget*>(CBPreviewSize), static_cast<QWidget*>(gbFrameProperties)})
        control->setEnabled(project);
    LoopEdit->setEnabled(project && !CBUnlimitedLoop->isChecked());
    if (!project) {
        Filling filling(m_filling);
        try {
            edAuthor->setText(qs(core::GetString("DefAuthor", "")));
            edURL->setText(qs(core::GetString("DefHTTP", "")));
        } catch (const std::exception&) {
            edAuthor->clear();
            edURL->clear();
        }
        MemoComment->clear();
        lblanimation->setText("-");
        cbFullScreen->setChecked(false);
        cbCloseWindow->setChecked(false);
        Shape1->hide();
        edBGName->clear();
        edBGName->hide();
        CBDisplay->hide();
        SBBrowseBG->hide();
        setQuietly(LoopEdit, [](QSpinBox* edit) { edit->setValue(0); });
        if (!open)
            canvas->SetBitmapSize(0, 0);
        EffectList->clear();
        SoundList->clear();
        actMoveLeft->setEnabled(false);
        actMoveRight->setEnabled(false);
        actPaste->setEnabled(false);
        for (QAction* action : {actSoundProperties, actRemoveSound, actPlaySound, actEditEffect, actRemoveEffect,
                                actMoveUpEffect, actMoveDownEffect})
            action->setEnabled(false);
    }
    updateSaveEnabled();
}

void TfmEditForm::updateSaveEnabled()
{
    const project::TTVXFile* project = m_session.Project();
    actSaveProject->setEnabled(hasFrames() && project->Modified);
}

void TfmEditForm::RefreshImage()
{
    strip->stripModel()->rebuild();
    SetState();
    GetImage();
    project::TTVXFile* project = m_session.Project();
    setStatus(2, qs(editor::FrameCountText(project ? project->Count() : 0)));
    // The first frame is selected through its cell, which writes nothing back: the frame box does not
    // show that frame yet.
    if (project != nullptr && project->Count() > 0) {
        project->SetItemIndex(0);
        project->Select(-1);
    }
}

void TfmEditForm::RefreshMediaGrid()
{
    SoundList->clear();
    EffectList->clear();
    const project::TTVXFile* project = m_session.Project();
    const project::TTVXImage* frame = project ? project->CurrentImage() : nullptr;
    if (frame != nullptr) {
        for (const auto& sound : frame->Sounds) {
            auto* item = new QTreeWidgetItem(SoundList);
            item->setIcon(0, playModeIcon(sound->PlayMode));
            item->setText(1, QFileInfo(qs(sound->FileName)).fileName());
            item->setToolTip(1, qs(sound->FileName));
        }
        for (const auto& effect : frame->Effects) {
            const project::TPlugInCode* row = project::FindPlugInCode(effect->EffectId);
            new QTreeWidgetItem(EffectList, {row ? QString(row->Name) : QString()});
        }
    }
    emit SoundList->itemSelectionChanged();
}

void TfmEditForm::CloseAllMedia()
{
    if (!m_soundPlayer)
        return;
    try {
        m_soundPlayer->Close();
    } catch (const std::exception&) {
        // A player that cannot close is freed all the same.
    }
    m_soundPlayer.reset();
}

void TfmEditForm::setSoundPlayer(std::unique_ptr<sound::TMyMediaPlayer> player)
{
    CloseAllMedia();
    m_soundPlayer = std::move(player);
}

void TfmEditForm::prepareCanvas()
{
    const project::TTVXFile* project = m_session.Project();
    if (project == nullptr)
        return;
    canvas->SetBitmapSize(project->Width(), project->Height());
    canvas->fillCanvas(ToQColor(project->BackgroundColor));
}

void TfmEditForm::setStatus(int panel, const QString& text)
{
    statusPanels[panel]->setText(text);
}

void TfmEditForm::setZoomIndex(int index)
{
    index = std::clamp(index, 0, CBPreviewSize->count() - 1);
    setQuietly(CBPreviewSize, [index](QComboBox* list) { list->setCurrentIndex(index); });
    canvas->setScale((index + 1) * 0.2);
}

QString TfmEditForm::settingFolder(const char* name) const
{
    try {
        return qs(core::GetString(name, ""));
    } catch (const std::exception&) {
        return {};
    }
}

void TfmEditForm::storeFolder(const char* name, const QString& file)
{
    try {
        core::SetString(name, ss(QFileInfo(file).absolutePath()));
    } catch (const std::exception& error) {
        core::ShowError(error, "Error writing registry");
    }
}

void TfmEditForm::runCommand(const std::string& context, const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& error) {
        core::ShowError(error, context);
    }
    SetState();
}

void TfmEditForm::laterWindow(const char* window)
{
    core::ShowMessage(std::string("The ") + window + " comes with a later version of Tolvex.");
}

void TfmEditForm::runDialog(const std::function<void(TfmEditForm&)>& entry, const char* window)
{
    if (!entry) {
        laterWindow(window);
        return;
    }
    runCommand(std::string("Error in the ") + window, [&] { entry(*this); });
}

// --- Project events ---

void TfmEditForm::onSelect(int index)
{
    const project::TTVXFile* project = m_session.Project();
    if (project == nullptr)
        return;
    RefreshMediaGrid();
    const project::TTVXImage* frame = project->Images(index);
    setStatus(1, frame ? qs(editor::PositionText(frame->Left, frame->Top)) : QString());
    actMoveLeft->setEnabled(frame != nullptr && index > 0);
    actMoveRight->setEnabled(frame != nullptr && index + 1 < project->Count());
    showFrame(frame);
    strip->setSelectedCell(frame ? index : -1);
    prepareCanvas();
    updateSaveEnabled();
}

void TfmEditForm::onMove(int, int, int newLeft, int newTop)
{
    setStatus(1, qs(editor::PositionText(newLeft, newTop)));
    Filling filling(m_filling);
    setQuietly(edFrameLeft, [&](QSpinBox* edit) { edit->setValue(newLeft); });
    setQuietly(edFrameTop, [&](QSpinBox* edit) { edit->setValue(newTop); });
    // A drag records no undo, but the project has changed.
    if (project::TTVXFile* project = m_session.Project()) {
        project->Modified = true;
        updateSaveEnabled();
    }
}

void TfmEditForm::onImageChanged(int index)
{
    strip->stripModel()->frameChanged(index, strip->inView(index));
    const project::TTVXFile* project = m_session.Project();
    if (project != nullptr && index == project->ItemIndex())
        prepareCanvas();
    updateSaveEnabled();
}

void TfmEditForm::frameClick(int index)
{
    project::TTVXFile* project = m_session.Project();
    if (project == nullptr || index < 0 || index >= project->Count())
        return;
    flushPendingEdits();
    project->Select(index);
}

// --- General tab handlers ---

void TfmEditForm::CBUnlimitedLoopClick()
{
    const bool infinite = CBUnlimitedLoop->isChecked();
    LoopEdit->setEnabled(!infinite && hasFrames());
    {
        Filling filling(m_filling);
        if (infinite)
            LoopEdit->setValue(0);
        else if (LoopEdit->value() == 0)
            LoopEdit->setValue(1);
    }
    ProjectChanged();
}

void TfmEditForm::CBBGStyleClick()
{
    showBackgroundStyle(rbBitmapFiles->isChecked());
    if (rbBitmapFiles->isChecked()) {
        if (const project::TTVXFile* project = m_session.Project()) {
            edBGName->setText(qs(project->BackgroundImage));
            const int display = project::BackgroundDisplayByte(project->BackgroundDisplay);
            if (display >= 1 && display <= 3)
                setQuietly(CBDisplay, [&](QComboBox* list) { list->setCurrentIndex(display - 1); });
        }
    }
    ProjectChanged();
}

void TfmEditForm::Shape1MouseDown()
{
    const QColor chosen = Choosers().colour(this, Shape1->colour());
    if (!chosen.isValid())
        return;
    Shape1->setColour(chosen);
    ProjectChanged();
    SetImage(Shape1);
    if (project::TTVXFile* project = m_session.Project(); project && project->ItemIndex() >= 0)
        project->Select(-1);
}

void TfmEditForm::SBBrowseBGClick()
{
    const QString file = Choosers().openFile(this, "Background Picture", settingFolder("BGImageDir"), PictureFilter);
    if (file.isEmpty())
        return;
    edBGName->setText(file);
    storeFolder("BGImageDir", file);
    ProjectChanged();
    SetImage(SBBrowseBG);
    if (project::TTVXFile* project = m_session.Project(); project && project->ItemIndex() >= 0)
        project->RefreshTransparency(project->ItemIndex());
}

// --- Commands ---

void TfmEditForm::actNewProjectExecute()
{
    flushPendingEdits();
    project::TTVXFile* project = m_session.Project();
    if (project != nullptr && project->Modified) {
        if (core::Ask("   Save your project ?", core::Buttons::YesNo) == core::Answer::Yes && !SaveProject())
            return;
    }
    actCloseProjectExecute();
    const bool wizard = static_cast<bool>(EditorDialogTable().wizard);
    const bool exported = NewProject(true);
    if (!wizard)
        core::ShowMessage("The new animation wizard comes with a later version of Tolvex: add pictures with "
                          "\"Add/Insert Frame From File\".");
    else if (exported)
        actCloseProjectExecute();
    else if (hasFrames())
        RefreshImage();
}

void TfmEditForm::actLoadProjectExecute()
{
    flushPendingEdits();
    const QString file = Choosers().openFile(this, "Load Project", settingFolder("ProjectDir"), ProjectFileFilter);
    if (file.isEmpty())
        return;
    project::TTVXFile* project = m_session.Project();
    if (project != nullptr && project->Modified) {
        const core::Answer answer = core::Ask("Save your project ?", core::Buttons::YesNoCancel);
        if (answer == core::Answer::Cancel || (answer == core::Answer::Yes && !SaveProject()))
            return;
    }
    actCloseProjectExecute();
    EditProject(file);
}

void TfmEditForm::actCloseProjectExecute()
{
    CloseAllMedia();
    strip->stripModel()->setProject(nullptr);
    m_session.CloseProject();
    m_pendingEdit = false;
    m_frameBoxFrame = project::FrameId::None;
    SoundList->clear();
    setStatus(0, {});
    setStatus(1, {});
    setStatus(2, {});
    SetState();
}

bool TfmEditForm::SaveProject()
{
    project::TTVXFile* project = m_session.Project();
    if (project == nullptr)
        return false;
    if (project->FileName.empty())
        return saveAs();
    ProjectChanged();
    SetImage(this);
    const bool saved = project->SaveToFile(project->FileName);
    if (saved) {
        storeFolder("ProjectDir", qs(project->FileName));
        setStatus(0, qs(project->FileName));
    }
    updateSaveEnabled();
    return saved;
}

bool TfmEditForm::saveAs()
{
    project::TTVXFile* project = m_session.Project();
    if (project == nullptr)
        return false;
    QString folder = settingFolder("ProjectDir");
    if (folder.isEmpty())
        folder = qs((core::ExecutableFolder() / "Project").string());
    const QString proposed =
        project->FileName.empty() ? folder : QDir(folder).filePath(QFileInfo(qs(project->FileName)).fileName());
    const QString file = Choosers().saveFile(this, "Save Project As", proposed, ProjectFileFilter, "tvx");
    if (file.isEmpty())
        return false;
    project->FileName = ss(file);
    return SaveProject();
}

void TfmEditForm::actSaveProjectExecute()
{
    flushPendingEdits();
    SaveProject();
}

void TfmEditForm::actSaveAsProjectExecute()
{
    flushPendingEdits();
    saveAs();
}

void TfmEditForm::actPreviewAnimationExecute()
{
    CloseAllMedia();
    writeBackAll();
    project::TTVXFile* project = m_session.Project();
    if (project == nullptr)
        return;
    if (const auto& preview = EditorDialogTable().previewProject) {
        runCommand("Preview failed", [&] { preview(this, *project); });
        return;
    }
    // Without the viewer, a plain window plays the project.
    runCommand("Preview failed", [&] {
        QDialog window(this);
        window.setObjectName("fmPreview");
        window.setWindowTitle(qs(project->FileName.empty() ? std::string("Preview") : project->FileName));
        auto* view = new PlayerView(&window);
        view->setObjectName("Image32");
        view->setBackdrop(ToQColor(project->BackgroundColor));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        player::TTolvex& player = view->newPlayer(PlayerSound::Audible);
        player::LoadIntoPlayer(*project, player);
        if (project->CloseOnEnd)
            connect(view, &PlayerView::finished, &window, &QDialog::accept);
        window.resize(std::max<int>(project->Width(), 100), std::max<int>(project->Height(), 80));
        view->play();
        if (project->FullScreen)
            window.setWindowState(Qt::WindowFullScreen);
        window.exec();
        view->closePlayer();
    });
}

void TfmEditForm::actBrowserPreviewExecute()
{
    writeBackAll();
    if (m_session.Project() == nullptr)
        return;
    const auto& preview = EditorDialogTable().browserPreview;
    if (!preview) {
        laterWindow("browser preview");
        return;
    }
    runCommand("Preview Failed", [&] { preview(this, *m_session.Project()); });
}

void TfmEditForm::actSWFPreviewExecute()
{
    CloseAllMedia();
    writeBackAll();
    project::TTVXFile* project = m_session.Project();
    if (project == nullptr)
        return;
    // The preview's loading settings stand for the preview alone: the splash picture and the choice the
    // user made for the exported movie are the project's again afterwards.
    const std::string loadingText = project->SWFLoadingText;
    const std::uint8_t loadingMode = project->SWFLoadingMode;
    const std::string file = project->TempFileName("SWF");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool built = builders::BuildSWFPreview(*project, file, m_swfCache.get());
    QApplication::restoreOverrideCursor();
    project->SWFLoadingText = loadingText;
    project->SWFLoadingMode = loadingMode;
    if (std::filesystem::exists(file))
        project->TempFiles.push_back(file);
    if (!built)
        return;
    if (const auto& show = EditorDialogTable().showFile)
        runCommand("Preview failed", [&] { show(this, qs(file)); });
    else
        core::ShowMessage("The movie was written to " + file);
}

void TfmEditForm::actBuildGIFExecute()
{
    writeBackAll();
    runDialog(EditorDialogTable().buildGif, "GIF build window");
}

void TfmEditForm::buildExecutable(int mode)
{
    writeBackAll();
    CloseAllMedia();
    const auto& build = EditorDialogTable().buildExecutable;
    runDialog(build ? std::function<void(TfmEditForm&)>([&build, mode](TfmEditForm& form) { build(form, mode); })
                    : nullptr,
              "executable builder");
}

void TfmEditForm::actWin32Execute()
{
    buildExecutable(1);
}

void TfmEditForm::actSCRExecute()
{
    buildExecutable(2);
}

void TfmEditForm::actSWFExecute()
{
    writeBackAll();
    project::TTVXFile* project = m_session.Project();
    if (project == nullptr)
        return;
    const auto& exportSwf = EditorDialogTable().exportSwf;
    if (!exportSwf) {
        laterWindow("SWF export window");
        return;
    }
    // A picture opened for editing proposes its own name; a project its file's.
    std::string proposed;
    if (project->FileName.empty() && !m_openedOnPath.isEmpty())
        proposed = ss(m_openedOnPath);
    else
        proposed = project->FileName;
    if (!proposed.empty())
        proposed = std::filesystem::path(proposed).replace_extension(".swf").string();
    std::string written;
    runCommand("Export to SWF error or canceled", [&] { written = exportSwf(*this, proposed); });
    if (written.empty())
        return;
    m_outputPending = false;
    if (const auto& show = EditorDialogTable().showFile)
        runCommand("Error loading file", [&] { show(this, qs(written)); });
}

void TfmEditForm::actExportVideoExecute()
{
    writeBackAll();
    runDialog(EditorDialogTable().exportVideo, "video export window");
}

void TfmEditForm::actHelpExecute()
{
    const std::filesystem::path help = core::ExecutableFolder() / "help" / "animationeditor.html";
    if (!std::filesystem::exists(help)) {
        core::ShowMessage("The help file " + help.string() + " is missing.", core::MessageKind::Error);
        return;
    }
    if (!HelpOpener()(qs(help.string())))
        core::ShowMessage("No program to show " + help.string() + " could be started.", core::MessageKind::Error);
}

void TfmEditForm::actUndoExecute()
{
    flushPendingEdits();
    runCommand("Undo failed", [&] { m_session.Undo(); });
}

void TfmEditForm::actMoveLeftExecute()
{
    flushPendingEdits();
    runCommand("Error moving the frame", [&] { m_session.Move(editor::MoveDirection::Left); });
}

void TfmEditForm::actMoveRightExecute()
{
    flushPendingEdits();
    runCommand("Error moving the frame", [&] { m_session.Move(editor::MoveDirection::Right); });
}

void TfmEditForm::afterDeletion(editor::DeleteOutcome outcome)
{
    if (outcome == editor::DeleteOutcome::LastFrameGone) {
        actCloseProjectExecute();
        return;
    }
    if (const project::TTVXFile* project = m_session.Project())
        setStatus(2, qs(editor::FrameCountText(project->Count())));
}

void TfmEditForm::actCopyExecute()
{
    flushPendingEdits();
    const bool cut = sender() != nullptr && sender()->property("tag").toInt() == 1;
    runCommand(cut ? "Error cutting the frame" : "Error copying the frame", [&] {
        const image::Bitmap* picture = m_session.CopyFrame();
        if (picture == nullptr)
            return;
        QApplication::clipboard()->setImage(WrapBitmap(*picture).copy());
        if (cut)
            afterDeletion(m_session.DeleteFrame());
    });
    actPaste->setEnabled(hasFrames());
}

void TfmEditForm::actPasteExecute()
{
    flushPendingEdits();
    runCommand("Error pasting the frame", [&] {
        image::Bitmap system;
        if (m_session.ClipboardFrame() == nullptr)
            system = CopyToBitmap(QApplication::clipboard()->image());
        if (m_session.Paste(system.empty() ? nullptr : &system))
            setStatus(2, qs(editor::FrameCountText(m_session.Project()->Count())));
    });
}

void TfmEditForm::actDeleteExecute()
{
    flushPendingEdits();
    runCommand("Error deleting the frame", [&] { afterDeletion(m_session.DeleteFrame()); });
}

void TfmEditForm::actSaveFrameAsExecute()
{
    flushPendingEdits();
    if (m_session.Project() == nullptr || m_session.Project()->CurrentImage() == nullptr)
        return;
    const QString file = Choosers().saveFile(this, "Save Frame As", settingFolder("FrameDir"), BitmapFileFilter, "bmp");
    if (file.isEmpty())
        return;
    runCommand("Error saving file", [&] { m_session.SaveFrameAs(ss(file)); });
}

void TfmEditForm::actRefreshExecute()
{
    flushPendingEdits();
    if (project::TTVXFile* project = m_session.Project()) {
        for (const auto& frame : project->ImageList())
            frame->Dirty = 1;
    }
    RefreshImage();
}

void TfmEditForm::actAddFrameExecute()
{
    addFrames(false);
}

void TfmEditForm::addFrames(bool insert)
{
    flushPendingEdits();
    SetImage(nullptr);
    if (m_session.Project() == nullptr)
        return;
    TfmAddFrame& dialog = TfmAddFrame::Instance();
    dialog.setWindowTitle(insert ? "Insert Picture" : "Add Picture");
    dialog.prepare(qs(editor::InitialInsertAfter(m_session.Project()->ItemIndex())), "10");
    if (dialog.exec() != QDialog::Accepted)
        return;
    runCommand("Error adding frames", [&] { m_session.AddFrames(dialog.request()); });
    RefreshImage();
}

void TfmEditForm::addDroppedFiles(const QStringList& files, int insertAfter)
{
    flushPendingEdits();
    if (m_session.Project() == nullptr || files.isEmpty())
        return;
    editor::AddFramesRequest request;
    std::vector<std::string> paths;
    for (const QString& file : files)
        paths.push_back(ss(file));
    // Dropped pictures keep the order they came in, each with the usual delay.
    for (const std::string& path : paths)
        request.entries.push_back({path, "10"});
    request.insertAfter = std::to_string(insertAfter);
    request.delay = "10";
    runCommand("Error adding frames", [&] { m_session.AddFrames(request); });
    RefreshImage();
}

void TfmEditForm::actFramePropertiesExecute()
{
    flushPendingEdits();
    project::TTVXFile* project = m_session.Project();
    const project::TTVXImage* frame = project ? project->CurrentImage() : nullptr;
    if (frame == nullptr)
        return;
    TfmFrameProperties dialog(this);
    dialog.prepare(frame->Bitmap, frame->GIF.Transparent != 0, ToQColor(frame->GIF.TransparentColor));
    if (dialog.exec() != QDialog::Accepted)
        return;
    runCommand("Error setting the transparency",
               [&] { m_session.SetTransparency(dialog.transparent(), FromQColor(dialog.transparentColour())); });
}

void TfmEditForm::actResizeAnimationExecute()
{
    flushPendingEdits();
    project::TTVXFile* project = m_session.Project();
    if (project == nullptr)
        return;
    TfmResizeCanvas dialog(this);
    dialog.prepare(*project);
    if (dialog.exec() != QDialog::Accepted)
        return;
    runCommand("Error resizing the animation", [&] { m_session.ResizeAnimation(dialog.request()); });
    GetImage();
    strip->stripModel()->rebuild();
    if (project->ItemIndex() >= 0)
        project->Select(-1);
}

void TfmEditForm::actColorReductionExecute()
{
    flushPendingEdits();
    project::TTVXFile* project = m_session.Project();
    const project::TTVXImage* frame = project ? project->CurrentImage() : nullptr;
    if (frame == nullptr)
        return;
    TfmImportBitmap dialog(this);
    dialog.prepare(frame->Bitmap);
    if (dialog.exec() != QDialog::Accepted || !dialog.result())
        return;
    runCommand("Error reducing the colours", [&] { m_session.ReplacePicture(*dialog.result()); });
    RefreshImage();
}

// --- Keys and closing ---

void TfmEditForm::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Insert:
        if (actAddFrame->isEnabled())
            addFrames(true);
        return;
    case Qt::Key_Minus:
        setZoomIndex(CBPreviewSize->currentIndex() - 1);
        return;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        setZoomIndex(CBPreviewSize->currentIndex() + 1);
        return;
    case Qt::Key_Escape:
        close();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

bool TfmEditForm::askToSaveBeforeClose()
{
    flushPendingEdits();
    project::TTVXFile* project = m_session.Project();
    if (project == nullptr || !project->Modified)
        return true;
    switch (core::Ask("Save your project ?", core::Buttons::YesNoCancel)) {
    case core::Answer::Yes:
        // A save that did not happen (its dialog cancelled, the disk full) keeps the window open.
        return SaveProject();
    case core::Answer::Cancel:
        return false;
    default:
        return true;
    }
}

void TfmEditForm::closeEvent(QCloseEvent* event)
{
    if (!m_closing) {
        if (!askToSaveBeforeClose()) {
            event->ignore();
            return;
        }
        m_closing = true;
    }
    actCloseProjectExecute();
    QDialog::closeEvent(event);
}

void TfmEditForm::reject()
{
    // Escape and the window manager's close both come here or to closeEvent: each asks once.
    if (!m_closing) {
        if (!askToSaveBeforeClose())
            return;
        m_closing = true;
        actCloseProjectExecute();
    }
    QDialog::reject();
}

} // namespace tvx::gui
