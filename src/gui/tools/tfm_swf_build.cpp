#include "gui/tools/tfm_swf_build.h"

#include "core/interaction.h"
#include "gui/tools/tfm_flash_setting.h"
#include "project/tvx_file.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <filesystem>

namespace tvx::gui {

using Logic = builders::SWFBuildDialogLogic;

TfmSWFBuild::TfmSWFBuild(QWidget* parent) : QDialog(parent)
{
    setObjectName("SWFBuild");
    setWindowTitle(Logic::Caption);
    auto* layout = new QVBoxLayout(this);

    auto* form = new QFormLayout;
    auto* nameRow = new QHBoxLayout;
    edSWFName = new QLineEdit(this);
    edSWFName->setObjectName("edSWFName");
    edSWFName->setToolTip("The movie to write");
    btnBrowseSWF = new QPushButton(QIcon::fromTheme("document-save-as"), "&Browse...", this);
    btnBrowseSWF->setToolTip("Choose where the movie goes");
    nameRow->addWidget(edSWFName);
    nameRow->addWidget(btnBrowseSWF);
    // A row of a field and its button: the label needs the field as its buddy for its mnemonic.
    auto* nameLabel = new QLabel("SWF &Filename", this);
    nameLabel->setBuddy(edSWFName);
    form->addRow(nameLabel, nameRow);
    layout->addLayout(form);

    CheckBoxProtected = new QCheckBox("&Protect from import", this);
    CheckBoxProtected->setObjectName("CheckBoxProtected");
    CheckBoxProtected->setToolTip("Ask Flash editors not to import the movie");
    layout->addWidget(CheckBoxProtected);

    RGLoading = new QGroupBox(" When SWF are being loaded ", this);
    RGLoading->setObjectName("RGLoading");
    auto* loadingLayout = new QVBoxLayout(RGLoading);
    m_loading = new QButtonGroup(this);
    const char* mnemonics[] = {"Show &first frame", "Show &splash screen", "&Nothing"};
    for (int i = 0; i < static_cast<int>(Logic::LoadingItems.size()); ++i) {
        auto* item = new QRadioButton(mnemonics[i], RGLoading);
        item->setObjectName(QString("RGLoading%1").arg(i));
        loadingLayout->addWidget(item);
        m_loading->addButton(item, i);
    }
    auto* loadingForm = new QFormLayout;
    auto* splashRow = new QHBoxLayout;
    edLoading = new QLineEdit(RGLoading);
    edLoading->setObjectName("edLoading");
    edLoading->setToolTip("A BMP or JPEG picture shown while the movie loads");
    btnBrowseLoading = new QPushButton(QIcon::fromTheme("document-open"), "B&rowse...", RGLoading);
    btnBrowseLoading->setToolTip("Choose the splash picture");
    splashRow->addWidget(edLoading);
    splashRow->addWidget(btnBrowseLoading);
    auto* splashLabel = new QLabel("Splash &Image File Name", RGLoading);
    splashLabel->setBuddy(edLoading);
    loadingForm->addRow(splashLabel, splashRow);
    CBDisplayStyle = new QComboBox(RGLoading);
    CBDisplayStyle->setObjectName("CBDisplayStyle");
    for (const char* item : Logic::DisplayStyleItems)
        CBDisplayStyle->addItem(item);
    loadingForm->addRow("Loading Screen &Display", CBDisplayStyle);
    loadingLayout->addLayout(loadingForm);
    layout->addWidget(RGLoading);

    auto* formatForm = new QFormLayout;
    CBFrameFormat = new QComboBox(this);
    CBFrameFormat->setObjectName("CBFrameFormat");
    CBFrameFormat->setToolTip("How the frames' pictures are stored in the movie");
    formatForm->addRow("Frame F&ormat", CBFrameFormat);
    edQuality = new QLineEdit(this);
    edQuality->setObjectName("edQuality");
    edQuality->setToolTip("JPEG quality, 1 to 100");
    formatForm->addRow("&Quality %", edQuality);
    layout->addLayout(formatForm);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOK = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &TfmSWFBuild::ok);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btnBrowseSWF, &QPushButton::clicked, this, &TfmSWFBuild::browseSWF);
    connect(btnBrowseLoading, &QPushButton::clicked, this, &TfmSWFBuild::browseLoading);
    connect(m_loading, &QButtonGroup::idClicked, this, [this](int id) {
        if (m_filling)
            return;
        m_logic.SelectLoading(id);
        CBDisplayStyle->setCurrentIndex(m_logic.DisplayStyle());
        updateEnabled();
    });
    connect(CBFrameFormat, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_filling)
            return;
        m_logic.SelectFrameFormat(index);
        updateEnabled();
    });
    connect(edQuality, &QLineEdit::editingFinished, this, [this] {
        m_logic.SetQualityText(edQuality->text().toStdString());
        m_logic.QualityLeft();
        edQuality->setText(QString::fromStdString(m_logic.QualityText()));
    });
}

TfmSWFBuild::~TfmSWFBuild()
{
    Logic::RemovePreviewPage();
}

TfmSWFBuild& TfmSWFBuild::Instance()
{
    // Kept for the whole run (its choices with it) and destroyed when the application ends, which takes
    // the preview page with it.
    static QPointer<TfmSWFBuild> window;
    if (!window) {
        window = new TfmSWFBuild;
        if (QCoreApplication* application = QCoreApplication::instance())
            QObject::connect(application, &QCoreApplication::aboutToQuit, application, [] { delete window; });
    }
    return *window;
}

bool TfmSWFBuild::PrepareAndShow(const project::TTVXFile& project, const std::string& proposedFileName)
{
    m_filling = true;
    m_logic.Open(project, proposedFileName);
    edSWFName->setText(QString::fromStdString(m_logic.FileName()));
    CheckBoxProtected->setChecked(m_logic.Protected());
    m_loading->button(m_logic.Loading())->setChecked(true);
    edLoading->setText(QString::fromStdString(m_logic.SplashFile()));
    CBDisplayStyle->setCurrentIndex(m_logic.DisplayStyle());
    CBFrameFormat->clear();
    for (const std::string& item : m_logic.FrameFormats())
        CBFrameFormat->addItem(QString::fromStdString(item));
    CBFrameFormat->setCurrentIndex(m_logic.FrameFormat());
    edQuality->setText(QString::fromStdString(m_logic.QualityText()));
    m_filling = false;
    updateEnabled();
    return exec() == QDialog::Accepted;
}

void TfmSWFBuild::fromControls()
{
    m_logic.SetFileName(edSWFName->text().toStdString());
    m_logic.SetProtected(CheckBoxProtected->isChecked());
    m_logic.SetSplashFile(edLoading->text().toStdString());
    m_logic.SelectDisplayStyle(CBDisplayStyle->currentIndex());
    m_logic.SetQualityText(edQuality->text().toStdString());
    m_logic.QualityLeft();
}

void TfmSWFBuild::updateEnabled()
{
    edLoading->setEnabled(m_logic.SplashEnabled());
    btnBrowseLoading->setEnabled(m_logic.SplashEnabled());
    CBDisplayStyle->setEnabled(m_logic.SplashEnabled());
    edQuality->setEnabled(m_logic.QualityEnabled());
}

void TfmSWFBuild::browseSWF()
{
    const QString file = QFileDialog::getSaveFileName(this, "SWF Filename", QString::fromStdString(Logic::SWFFolder()),
                                                      PickerFilter(Logic::SWFFilter));
    if (file.isEmpty())
        return;
    // The picker's default extension.
    edSWFName->setText(QFileInfo(file).suffix().isEmpty() ? file + ".SWF" : file);
}

void TfmSWFBuild::browseLoading()
{
    const QString file =
        QFileDialog::getOpenFileName(this, "Splash Image File Name", QString::fromStdString(Logic::SplashFolder()),
                                     PickerFilter(Logic::SplashFilter));
    if (file.isEmpty())
        return;
    edLoading->setText(file);
    Logic::RememberSplashFolder(file.toStdString());
}

void TfmSWFBuild::ok()
{
    fromControls();
    if (!m_logic.Ok())
        return;
    edSWFName->setText(QString::fromStdString(m_logic.FileName()));
    accept();
}

namespace {

std::string withSwfExtension(const std::string& file)
{
    return std::filesystem::path(file).replace_extension(".swf").string();
}

// The window stands over its caller while it is open, and is no child of it afterwards: a caller's window
// that closes for good would take the one kept window with it.
class OverCaller {
public:
    OverCaller(TfmSWFBuild& window, QWidget* parent) : m_window(window)
    {
        m_window.setParent(parent, m_window.windowFlags());
    }
    ~OverCaller() { m_window.setParent(nullptr, m_window.windowFlags()); }
    OverCaller(const OverCaller&) = delete;
    OverCaller& operator=(const OverCaller&) = delete;

private:
    TfmSWFBuild& m_window;
};

} // namespace

bool ExportFlashForFile(QWidget* parent, const QString& file)
{
    const std::string path = file.toStdString();
    try {
        project::TTVXFile project;
        if (!project.OpenPicture(path))
            return false;
        TfmSWFBuild& window = TfmSWFBuild::Instance();
        const OverCaller over(window, parent);
        if (!window.PrepareAndShow(project, withSwfExtension(path)))
            return false;
        window.Logic().ApplyTo(project);
        return window.Logic().Export(project);
    } catch (const std::exception& error) {
        core::ShowMessage(std::string("Failed to create file\r") + error.what(), core::MessageKind::Error);
        return false;
    }
}

std::string ExportFlashForProject(QWidget* parent, project::TTVXFile& project, const std::string& proposedFileName,
                                  builders::TSWFEncodedCache* cache)
{
    TfmSWFBuild& window = TfmSWFBuild::Instance();
    const OverCaller over(window, parent);
    if (!window.PrepareAndShow(project, withSwfExtension(proposedFileName)))
        return {};
    window.Logic().ApplyTo(project);
    if (!window.Logic().Export(project, cache))
        return {};
    return window.Logic().FileName();
}

} // namespace tvx::gui
