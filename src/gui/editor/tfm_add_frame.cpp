#include "gui/editor/tfm_add_frame.h"

#include "core/interaction.h"
#include "core/settings.h"
#include "gui/common/bitmap_image.h"
#include "gui/common/shared_dialogs.h"
#include "gui/editor/editor_choosers.h"
#include "gui/editor/editor_dialogs.h"
#include "gui/editor/tfm_edit_form.h"
#include "image/picture_helpers.h"

#include <QApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

namespace tvx::gui {

namespace {

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

constexpr int PreviewSize = 50;

} // namespace

TfmAddFrame& TfmAddFrame::Instance()
{
    static TfmAddFrame* dialog = [] {
        auto* made = new TfmAddFrame(nullptr);
        // Made without a parent, so it goes before the application does.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, made, [made] { made->hide(); });
        return made;
    }();
    return *dialog;
}

TfmAddFrame::TfmAddFrame(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmAddFrame");
    setWindowTitle("Add Picture");
    setModal(true);

    lbFiles = new QListWidget(this);
    lbFiles->setObjectName("lbFiles");
    lbFiles->setMinimumWidth(220);
    imgPreview = new QLabel(this);
    imgPreview->setObjectName("imgPreview");
    imgPreview->setFixedSize(PreviewSize, PreviewSize);
    imgPreview->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    imgPreview->setAlignment(Qt::AlignCenter);

    auto* properties = new QGroupBox("Insert Properties", this);
    edDelay = new QSpinBox(properties);
    edDelay->setObjectName("edDelay");
    edDelay->setRange(0, 32767);
    edDelay->setToolTip("Delay in 1/100 seconds of the pictures added next");
    edAfter = new QSpinBox(properties);
    edAfter->setObjectName("edAfter");
    edAfter->setRange(0, std::numeric_limits<int>::max());
    edAfter->setToolTip("The pictures go after the frame with this number (0: before the first)");
    auto* propertiesForm = new QFormLayout(properties);
    propertiesForm->addRow("&Delay", edDelay);
    propertiesForm->addRow("Insert &After", edAfter);

    auto* size = new QGroupBox("Image with different size", this);
    RGPosition = new QGroupBox("Position", size);
    RGPosition->setObjectName("RGPosition");
    auto* positionLayout = new QVBoxLayout(RGPosition);
    const char* positions[] = {"Centered", "Left Corner", "Stretch Center", "Stretch Left"};
    for (int i = 0; i < 4; ++i) {
        rbPosition[i] = new QRadioButton(positions[i], RGPosition);
        positionLayout->addWidget(rbPosition[i]);
    }
    rbPosition[0]->setChecked(true);
    RGSpace = new QGroupBox("Space", size);
    RGSpace->setObjectName("RGSpace");
    auto* spaceLayout = new QVBoxLayout(RGSpace);
    const char* spaces[] = {"Fill Color", "Fill Transparent"};
    for (int i = 0; i < 2; ++i) {
        rbSpace[i] = new QRadioButton(spaces[i], RGSpace);
        spaceLayout->addWidget(rbSpace[i]);
    }
    rbSpace[1]->setChecked(true);
    SHFillColor = new ColourSwatch(RGSpace);
    SHFillColor->setObjectName("SHFillColor");
    SHFillColor->setToolTip("Fill Color");
    SHFillColor->setColour(Qt::black);
    SHFillColor->setFixedSize(48, 20);
    spaceLayout->addWidget(SHFillColor);
    connect(SHFillColor, &ColourSwatch::clicked, this, [this] {
        const QColor chosen = Choosers().colour(this, SHFillColor->colour());
        if (chosen.isValid())
            SHFillColor->setColour(chosen);
    });
    auto* sizeLayout = new QHBoxLayout(size);
    sizeLayout->addWidget(RGPosition);
    sizeLayout->addWidget(RGSpace);

    const auto button = [this](const char* name, const char* caption, void (TfmAddFrame::*click)()) {
        auto* made = new QPushButton(caption, this);
        made->setObjectName(name);
        made->setAutoDefault(false);
        connect(made, &QPushButton::clicked, this, click);
        return made;
    };
    btnAddFile = button("btnAddFile", "&Add File", &TfmAddFrame::addFileClick);
    btnAddFolder = button("btnAddFolder", "&Add Folder", &TfmAddFrame::addFolderClick);
    btnMoveUp = button("btnMoveUp", "Move &Up", &TfmAddFrame::moveUpClick);
    btnMoveDown = button("btnMoveDown", "Move &Down", &TfmAddFrame::moveDownClick);
    btnRemove = button("btnRemove", "&Remove", &TfmAddFrame::removeClick);
    btnClear = button("btnClear", "C&lear", &TfmAddFrame::clearClick);
    btnSort = button("btnSort", "&Sort", &TfmAddFrame::sortClick);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* each : {btnAddFile, btnAddFolder, btnMoveUp, btnMoveDown, btnRemove, btnClear, btnSort})
        buttons->addWidget(each);
    buttons->addStretch();
    buttons->addWidget(imgPreview, 0, Qt::AlignHCenter);

    auto* lists = new QHBoxLayout;
    lists->addWidget(lbFiles, 1);
    lists->addLayout(buttons);

    auto* label = new QLabel("Press \"Add File\" to proceed", this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(lists, 1);
    layout->addWidget(properties);
    layout->addWidget(size);
    layout->addLayout(OkCancelRow(this, btnOK, btnCancel));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(lbFiles, &QListWidget::currentRowChanged, this, &TfmAddFrame::selectionChanged);
}

void TfmAddFrame::prepare(const QString& insertAfter, const QString& delay, bool keepList)
{
    edAfter->setValue(insertAfter.toInt());
    edDelay->setValue(delay.toInt());
    if (!keepList) {
        m_list.Clear();
        refill();
    }
    imgPreview->clear();
}

void TfmAddFrame::setPlacementEnabled(bool enabled)
{
    RGPosition->setEnabled(enabled);
    RGSpace->setEnabled(enabled);
}

QString TfmAddFrame::delayText() const
{
    return edDelay->cleanText();
}

project::editor::AddFramesRequest TfmAddFrame::request() const
{
    project::editor::AddFramesRequest request;
    request.entries = m_list.Entries();
    request.insertAfter = edAfter->cleanText().toStdString();
    request.delay = delayText().toStdString();
    for (int i = 0; i < 4; ++i) {
        if (rbPosition[i]->isChecked())
            request.positionMode = i;
    }
    request.spaceMode = rbSpace[0]->isChecked() ? project::SpaceFillColor : project::SpaceTransparent;
    request.fillColor = FromQColor(SHFillColor->colour());
    return request;
}

void TfmAddFrame::refill()
{
    const bool blocked = lbFiles->blockSignals(true);
    lbFiles->clear();
    for (const std::string& name : m_list.DisplayNames())
        lbFiles->addItem(qs(name));
    lbFiles->setCurrentRow(m_list.Selected());
    lbFiles->blockSignals(blocked);
    lbFiles->setToolTip(qs(m_list.SelectedPath()));
}

void TfmAddFrame::selectionChanged()
{
    m_list.Select(lbFiles->currentRow());
    lbFiles->setToolTip(qs(m_list.SelectedPath()));
    showPreview();
}

void TfmAddFrame::showPreview()
{
    const std::string path = m_list.SelectedPath();
    if (path.empty()) {
        imgPreview->clear();
        return;
    }
    // Bitmaps and JPEGs show their picture; a GIF shows an empty one.
    const image::Bitmap picture = image::LoadPicture(path);
    if (picture.empty()) {
        imgPreview->clear();
        return;
    }
    const image::Bitmap scaled = image::ScaleToFit(PreviewSize, PreviewSize, picture);
    imgPreview->setPixmap(QPixmap::fromImage(WrapBitmap(scaled).copy()));
}

void TfmAddFrame::addFiles(const QStringList& files)
{
    std::vector<std::string> paths;
    for (const QString& file : files)
        paths.push_back(file.toStdString());
    m_list.AddFiles(std::move(paths), delayText().toStdString());
    refill();
}

void TfmAddFrame::addFileClick()
{
    QString folder;
    try {
        folder = qs(core::GetString("FrameDir", ""));
    } catch (const std::exception&) {
    }
    const QStringList files = Choosers().openFiles(this, "Add File", folder, PictureFilter);
    if (files.isEmpty())
        return;
    try {
        core::SetString("FrameDir", QFileInfo(files.constFirst()).absolutePath().toStdString());
    } catch (const std::exception&) {
        // The folder is a convenience; the pictures are added all the same.
    }
    addFiles(files);
}

void TfmAddFrame::addFolderClick()
{
    const auto& addFolder = EditorDialogTable().addFolder;
    if (!addFolder) {
        core::ShowMessage("The Add Folder dialog comes with a later version of Tolvex.");
        return;
    }
    addFiles(addFolder(this));
}

void TfmAddFrame::moveUpClick()
{
    m_list.MoveUp();
    refill();
}

void TfmAddFrame::moveDownClick()
{
    m_list.MoveDown();
    refill();
}

void TfmAddFrame::removeClick()
{
    m_list.Remove();
    refill();
    imgPreview->clear();
}

void TfmAddFrame::clearClick()
{
    m_list.Clear();
    refill();
    imgPreview->clear();
}

void TfmAddFrame::sortClick()
{
    m_list.Sort();
    refill();
}

} // namespace tvx::gui
