#include "gui/tools/tfm_executable.h"

#include "builders/projector/build_exe.h"
#include "builders/projector/icon_image.h"
#include "builders/projector/icon_section.h"
#include "builders/swf_header_facts.h"
#include "core/file_io.h"
#include "core/file_types.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "gui/common/bitmap_image.h"
#include "gui/tools/tfm_create_installer.h"
#include "gui/tools/tfm_flash_setting.h"
#include "project/load_picture_frames.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tvx::gui {

namespace {

QString pickOutput(QWidget* parent, const builders::OutputFileQuestion& question)
{
    QString start = QString::fromStdString(question.Folder);
    if (!question.ProposedName.empty())
        start = QDir(start).filePath(QString::fromStdString(question.ProposedName));
    // The overwrite question is the dialog's own, asked after the name is complete.
    return QFileDialog::getSaveFileName(parent, builders::ExecutableBuilderTitle, start, PickerFilter(question.Filter),
                                        nullptr, QFileDialog::DontConfirmOverwrite);
}

QString pickIconPicture(QWidget* parent)
{
    return QFileDialog::getOpenFileName(parent, "Icon picture",
                                        QString::fromStdString(core::ReadSetting("FrameDir", "")),
                                        PickerFilter(builders::IconPictureFilter));
}

image::Bitmap defaultIcon()
{
    const builders::IconImage image = builders::DefaultIconImage();
    return builders::DecodeIconImage(image);
}

// The dialog lives as long as the program, so it stands over the window that opened it only while it
// is in use: as that window's child it would be destroyed with it (an editor closed), and the next
// build would open a dialog that is gone.
class OverWindow {
public:
    OverWindow(QDialog& dialog, QWidget* parent) : m_dialog(dialog)
    {
        m_dialog.setParent(parent, m_dialog.windowFlags());
    }
    ~OverWindow() { m_dialog.setParent(nullptr, m_dialog.windowFlags()); }
    OverWindow(const OverWindow&) = delete;
    OverWindow& operator=(const OverWindow&) = delete;

private:
    QDialog& m_dialog;
};

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text, const QString& tip)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setToolTip(tip);
    return box;
}

} // namespace

TfmExecutable::TfmExecutable(QWidget* parent) : QDialog(parent), m_icon(defaultIcon())
{
    setObjectName("Executable");
    setWindowTitle(builders::ExecutableBuilderTitle);
    stubFolder = builders::PlugInsFolder();
    chooseOutput = pickOutput;
    chooseIconPicture = pickIconPicture;
    auto* layout = new QVBoxLayout(this);

    auto* stubs = new QGroupBox("&Player", this);
    auto* stubsLayout = new QVBoxLayout(stubs);
    CBVxl = new QListWidget(stubs);
    CBVxl->setObjectName("CBVxl");
    CBVxl->setToolTip("The player the animation is built into");
    CBVxl->setMaximumHeight(64);
    stubsLayout->addWidget(CBVxl);
    layout->addWidget(stubs);

    auto* window = new QGroupBox("Window", this);
    auto* form = new QFormLayout(window);
    WindowCaption = new QLineEdit(window);
    WindowCaption->setObjectName("WindowCaption");
    WindowCaption->setToolTip("The window's title; a screen saver's file is named after it");
    form->addRow("&Caption", WindowCaption);
    auto* size = new QHBoxLayout;
    xwindow = new QSpinBox(window);
    xwindow->setObjectName("xwindow");
    ywindow = new QSpinBox(window);
    ywindow->setObjectName("ywindow");
    for (QSpinBox* box : {xwindow, ywindow})
        box->setRange(0, 0xFFFF);
    xwindow->setToolTip("Width of the picture area in pixels");
    ywindow->setToolTip("Height of the picture area in pixels");
    size->addWidget(xwindow);
    size->addWidget(new QLabel("x", window));
    size->addWidget(ywindow);
    CBKeepRatio = checkBox(window, "CBKeepRatio", "&Keep aspect ratio", "Changing one side changes the other");
    CBKeepRatio->setChecked(true);
    size->addWidget(CBKeepRatio);
    // A row of a layout gets no buddy from the form: without one the label would show its "&".
    auto* sizeLabel = new QLabel("&Size", window);
    sizeLabel->setBuddy(xwindow);
    form->addRow(sizeLabel, size);
    DonotShowMenu = checkBox(window, "DonotShowMenu", "No &menu", "The window has no menu");
    Donotshowborder = checkBox(window, "Donotshowborder", "No &border", "The window has no border or title bar");
    CBScale = checkBox(window, "CBScale", "&Fit to screen", "The picture is scaled to fill the window");
    CBScale->setChecked(true);
    form->addRow(DonotShowMenu);
    form->addRow(Donotshowborder);
    form->addRow(CBScale);
    layout->addWidget(window);

    auto* iconBox = new QGroupBox("Icon", this);
    auto* iconLayout = new QHBoxLayout(iconBox);
    IconView = new QLabel(iconBox);
    IconView->setObjectName("Icon");
    IconView->setFixedSize(36, 36);
    IconView->setAlignment(Qt::AlignCenter);
    btnLoad = new QPushButton(QIcon::fromTheme("document-open"), "&Load", iconBox);
    btnLoad->setObjectName("btnLoad");
    btnLoad->setToolTip("Take the icon from a picture (BMP, JPEG or GIF)");
    CBTransparent = checkBox(iconBox, "CBTransparent", "&Transparent (Black)", "Black pixels of the icon are clear");
    iconLayout->addWidget(IconView);
    iconLayout->addWidget(btnLoad);
    iconLayout->addWidget(CBTransparent);
    iconLayout->addStretch();
    layout->addWidget(iconBox);

    CBInstall = checkBox(this, "CBInstall", "&Install as the current screen saver",
                         "Register the screen saver with xscreensaver and choose it");
    auto* installer = new QHBoxLayout;
    CBCreateInstaller = checkBox(this, "CBCreateInstaller", "Create installer and &uninstaller package",
                                 "Hand the result out as a setup program");
    btnSetting = new QPushButton("S&etting...", this);
    btnSetting->setObjectName("btnSetting");
    btnSetting->setToolTip("The installer's texts");
    installer->addWidget(CBCreateInstaller);
    installer->addWidget(btnSetting);
    layout->addWidget(CBInstall);
    layout->addLayout(installer);

    auto* buttons = new QHBoxLayout;
    btnFlashSetting = new QPushButton("Flash &Setting", this);
    btnFlashSetting->setObjectName("btnFlashSetting");
    btnFlashSetting->setToolTip("Author, home page and background sound of the movie");
    btnOK = new QPushButton("&OK", this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = new QPushButton("&Cancel", this);
    btnCancel->setObjectName("btnCancel");
    buttons->addWidget(btnFlashSetting);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(WindowCaption, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_refreshing) {
            m_logic.SetCaption(text.toStdString());
            refresh();
        }
    });
    connect(xwindow, &QSpinBox::valueChanged, this, [this](int value) {
        if (!m_refreshing) {
            m_logic.SetWidth(value);
            refresh();
        }
    });
    connect(ywindow, &QSpinBox::valueChanged, this, [this](int value) {
        if (!m_refreshing) {
            m_logic.SetHeight(value);
            refresh();
        }
    });
    connect(CBKeepRatio, &QCheckBox::toggled, this, [this](bool on) { m_logic.SetKeepRatio(on); });
    connect(CBScale, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing) {
            m_logic.SetScale(on);
            refresh();
        }
    });
    connect(CBInstall, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing) {
            m_logic.SetInstall(on);
            refresh();
        }
    });
    connect(CBCreateInstaller, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing) {
            m_logic.SetCreateInstaller(on);
            refresh();
        }
    });
    connect(btnSetting, &QPushButton::clicked, this, [this] { ShowInstallerSettings(this); });
    connect(btnLoad, &QPushButton::clicked, this, &TfmExecutable::loadIcon);
    connect(btnFlashSetting, &QPushButton::clicked, this, &TfmExecutable::flashSetting);
    connect(btnOK, &QPushButton::clicked, this, &TfmExecutable::ok);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    SetIcon(m_icon);
}

TfmExecutable::~TfmExecutable() = default;

TfmExecutable& TfmExecutable::Instance()
{
    // Never destroyed: it outlives every window that opens it, up to the program's end.
    static auto* dialog = new TfmExecutable;
    return *dialog;
}

void TfmExecutable::SetIcon(const image::Bitmap& picture)
{
    if (picture.empty())
        return;
    m_icon = builders::DecodeIconImage([&] {
        builders::IconImage image = builders::DefaultIconImage();
        const auto pixels = builders::IconPixelsAndMask(picture, builders::IconTransparency::None);
        std::copy(pixels.begin(), pixels.end(), image.begin() + builders::IconHeaderSize);
        return image;
    }());
    IconView->setPixmap(QPixmap::fromImage(WrapBitmap(m_icon).copy()));
}

bool TfmExecutable::PrepareAndShow(builders::ExecutableBuildMode mode, int width, int height, bool flashSource,
                                   bool locked)
{
    if (!m_logic.Prepare(mode, stubFolder, width, height, flashSource, locked)) {
        core::ShowMessage(std::string("There is no ") +
                              (mode == builders::ExecutableBuildMode::Projector ? "projector" : "screen-saver") +
                              " player in " + stubFolder.string() + ": nothing can be built.",
                          core::MessageKind::Error);
        return false;
    }
    CBVxl->clear();
    for (const builders::StubCatalogueEntry& stub : m_logic.Stubs())
        CBVxl->addItem(QString::fromStdString(stub.DisplayName));
    CBVxl->setCurrentRow(0);
    refresh();
    return exec() == QDialog::Accepted && m_logic.ChosenStub() >= 0;
}

void TfmExecutable::refresh()
{
    m_refreshing = true;
    const builders::ExecutableDialogControls& c = m_logic.Controls();
    if (WindowCaption->text().toStdString() != m_logic.Caption())
        WindowCaption->setText(QString::fromStdString(m_logic.Caption()));
    xwindow->setValue(m_logic.Width());
    ywindow->setValue(m_logic.Height());
    CBScale->setChecked(m_logic.Scale());
    CBInstall->setChecked(m_logic.Install());
    CBCreateInstaller->setChecked(m_logic.CreateInstaller());
    DonotShowMenu->setEnabled(c.Menu);
    Donotshowborder->setEnabled(c.Border);
    WindowCaption->setEnabled(c.Caption);
    xwindow->setEnabled(c.Width);
    ywindow->setEnabled(c.Height);
    CBKeepRatio->setEnabled(c.Width && c.Height);
    CBScale->setEnabled(c.Scale);
    btnLoad->setEnabled(c.IconLoad);
    CBTransparent->setEnabled(c.Transparent);
    CBCreateInstaller->setEnabled(c.CreateInstaller);
    CBInstall->setEnabled(c.Install);
    btnSetting->setEnabled(c.InstallerSettings);
    btnFlashSetting->setVisible(c.FlashSettingVisible);
    btnOK->setEnabled(c.Ok);
    m_refreshing = false;
}

void TfmExecutable::ok()
{
    const builders::OutputFileQuestion question = m_logic.OutputQuestion();
    const QString chosen = chooseOutput(this, question);
    if (chosen.isEmpty())
        return;
    // Asked about the file the build replaces: "show" typed for an existing show.exe is that file.
    const std::string output = m_logic.OutputName(chosen.toStdString());
    std::error_code error;
    if (std::filesystem::exists(output, error) && core::Ask(builders::OverwriteQuestion) != core::Answer::Yes)
        return;
    m_logic.AcceptOutput(chosen.toStdString(), CBVxl->currentRow());
    refresh();
    accept();
}

void TfmExecutable::loadIcon()
{
    const QString file = chooseIconPicture(this);
    if (file.isEmpty())
        return;
    std::vector<project::PictureFrame> frames;
    project::LoadPictureFrames(10, file.toStdString(), frames);
    if (frames.empty()) {
        core::ShowMessage("Cannot load " + file.toStdString() + " as a picture", core::MessageKind::Error);
        return;
    }
    SetIcon(frames.front().Picture);
}

void TfmExecutable::flashSetting()
{
    if (m_flashDialog == nullptr)
        m_flashDialog = new TfmFlashSetting(this);
    if (const auto confirmed = m_flashDialog->Run(m_flash))
        m_flash = *confirmed;
}

std::string TfmExecutable::StubPath() const
{
    const int index = m_logic.ChosenStub();
    return index >= 0 ? m_logic.Stubs()[static_cast<std::size_t>(index)].Path.string() : std::string();
}

builders::IconTransparency TfmExecutable::Transparency() const
{
    return CBTransparent->isChecked() ? builders::IconTransparency::Black : builders::IconTransparency::None;
}

void TfmExecutable::ApplyTo(project::TTVXFile& project, bool flashSource) const
{
    project.WindowTitle = m_logic.Caption();
    project.WindowWidth = static_cast<std::uint16_t>(m_logic.Width());
    project.WindowHeight = static_cast<std::uint16_t>(m_logic.Height());
    project.FitToScreen = m_logic.Scale();
    project.ShowBorder = !Donotshowborder->isChecked();
    project.ShowMenu = !DonotShowMenu->isChecked();
    if (flashSource) {
        project.Author = m_flash.Author;
        project.URL = m_flash.Website;
        project.FlashSound = m_flash.BackgroundSound;
        project.FlashSoundMode = static_cast<std::uint8_t>(m_flash.PlaySetting);
    }
}

namespace {

// The build the dialog was closed for: through the installer, or the file itself.
bool buildChosen(project::TTVXFile& project, const std::string& swfSource, builders::ExecutableBuildMode mode)
{
    TfmExecutable& dialog = TfmExecutable::Instance();
    builders::BuildEXEOptions options;
    options.SWFSource = swfSource;
    options.Transparency = dialog.Transparency();
    options.Icon = dialog.Icon();
    options.Stub = dialog.StubPath();
    if (dialog.logic().CreateInstaller()) {
        builders::InstallerBuildRequest request;
        request.mode = mode == builders::ExecutableBuildMode::Projector ? builders::InstallerMode::Projector
                                                                        : builders::InstallerMode::ScreenSaver;
        request.windowTitle = project.WindowTitle;
        request.outputPath = dialog.logic().OutputPath();
        request.buildFile = [&](const std::string& file) {
            builders::BuildEXEOptions inner = options;
            inner.Output = file;
            return builders::BuildEXE(project, inner);
        };
        return BuildInstallerPackage(&dialog, request);
    }
    options.Output = dialog.logic().OutputPath();
    options.InstallAsScreenSaver = dialog.logic().Install();
    options.ReportSuccess = true;
    return builders::BuildEXE(project, options);
}

} // namespace

bool BuildExecutableForFile(QWidget* parent, const QString& file, ExecutableMode mode)
{
    const std::string path = file.toStdString();
    const bool flash = core::FileTypeCode(path) == core::SwfFileCode;
    project::TTVXFile project;
    int width = 0;
    int height = 0;
    try {
        if (flash) {
            // The frame in pixels and one more, as the movie control's window needed.
            if (const auto facts = builders::ReadSwfHeaderFacts(std::filesystem::path(path))) {
                width = facts->width + 1;
                height = facts->height + 1;
            }
        } else {
            // A musical GIF opens with its sounds, effects and background.
            if (!project.OpenPicture(path))
                return false;
            width = project.Width();
            height = project.Height();
        }
        TfmExecutable& dialog = TfmExecutable::Instance();
        const OverWindow over(dialog, parent);
        const auto buildMode = static_cast<builders::ExecutableBuildMode>(mode);
        if (!dialog.PrepareAndShow(buildMode, width, height, flash))
            return false;
        dialog.ApplyTo(project, flash);
        return buildChosen(project, flash ? path : std::string(), buildMode);
    } catch (const std::exception& error) {
        core::ShowMessage(std::string("Failed to create file\r") + error.what(), core::MessageKind::Error);
        return false;
    }
}

bool BuildExecutableForProject(QWidget* parent, project::TTVXFile& project, builders::ExecutableBuildMode mode)
{
    TfmExecutable& dialog = TfmExecutable::Instance();
    const OverWindow over(dialog, parent);
    if (!dialog.PrepareAndShow(mode, project.Width(), project.Height(), false))
        return false;
    dialog.ApplyTo(project, false);
    try {
        return buildChosen(project, {}, mode);
    } catch (const std::exception& error) {
        core::ShowMessage(std::string("Failed to create file\r") + error.what(), core::MessageKind::Error);
        return false;
    }
}

} // namespace tvx::gui
