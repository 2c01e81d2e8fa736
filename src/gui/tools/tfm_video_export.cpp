#include "gui/tools/tfm_video_export.h"

#include "builders/offline_playback.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/interaction.h"
#include "gui/common/theme_icons.h"
#include "gui/tools/choose_folder.h"
#include "image/gif/gif_blocks.h"
#include "project/tvx_file.h"
#include "tools/gif_builder.h"

#include <QApplication>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

namespace tvx::gui {

namespace {

constexpr builders::VideoFormat Formats[] = {builders::VideoFormat::Mp4, builders::VideoFormat::WebM,
                                             builders::VideoFormat::Lossless};

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

TfmVideoExport::TfmVideoExport(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmVideoExport");
    setWindowTitle("Export to Video");
    auto* layout = new QVBoxLayout(this);

    auto* kindRow = new QHBoxLayout;
    rbVideo = new QRadioButton("&Video file", this);
    rbVideo->setObjectName("rbVideo");
    rbVideo->setToolTip("A video with the animation's sound, for phones, chats and social sites");
    rbWebPage = new QRadioButton("&Web page", this);
    rbWebPage->setObjectName("rbWebPage");
    rbWebPage->setToolTip("A folder with a page that shows the animation and plays it with sound on a click");
    kindRow->addWidget(rbVideo);
    kindRow->addWidget(rbWebPage);
    kindRow->addStretch(1);
    layout->addLayout(kindRow);

    auto* form = new QFormLayout;
    cbFormat = new QComboBox(this);
    cbFormat->setObjectName("cbFormat");
    cbFormat->addItem("MP4 (H.264 and AAC): plays everywhere");
    cbFormat->addItem("WebM (VP9 and Opus)");
    cbFormat->addItem("Matroska, lossless (FFV1 and FLAC)");
    form->addRow("&Format", cbFormat);

    auto* outputRow = new QHBoxLayout;
    edOutput = new QLineEdit(this);
    edOutput->setObjectName("edOutput");
    edOutput->setMinimumWidth(340);
    btnOutput = new QToolButton(this);
    btnOutput->setObjectName("btnOutput");
    btnOutput->setIcon(ThemeIcon("document-save-as", QStringLiteral("\u2026"), QColor(0xe0, 0xa0, 0x30)));
    btnOutput->setToolTip("Choose where the video or page goes");
    outputRow->addWidget(edOutput, 1);
    outputRow->addWidget(btnOutput);
    auto* outputLabel = new QLabel("&Save to", this);
    outputLabel->setBuddy(edOutput);
    form->addRow(outputLabel, outputRow);

    edPasses = new QSpinBox(this);
    edPasses->setObjectName("edPasses");
    edPasses->setRange(1, 1000);
    edPasses->setToolTip("How many times an endless animation plays");
    form->addRow("&Passes", edPasses);
    edSeconds = new QSpinBox(this);
    edSeconds->setObjectName("edSeconds");
    edSeconds->setRange(0, builders::MaxVideoSeconds);
    edSeconds->setSpecialValueText("no limit");
    edSeconds->setSuffix(" s");
    edSeconds->setToolTip("Cut the video here (an endless animation plays until then)");
    form->addRow("&Length", edSeconds);

    auto* sizeRow = new QHBoxLayout;
    edWidth = new QSpinBox(this);
    edWidth->setObjectName("edWidth");
    edHeight = new QSpinBox(this);
    edHeight->setObjectName("edHeight");
    for (QSpinBox* box : {edWidth, edHeight}) {
        box->setRange(0, 8192);
        box->setSpecialValueText("as is");
    }
    edWidth->setToolTip("The video's width: the pictures are scaled to fit, the rest is background");
    edHeight->setToolTip("The video's height");
    sizeRow->addWidget(edWidth);
    sizeRow->addWidget(new QLabel("x", this));
    sizeRow->addWidget(edHeight);
    sizeRow->addStretch(1);
    auto* sizeLabel = new QLabel("Si&ze", this);
    sizeLabel->setBuddy(edWidth);
    form->addRow(sizeLabel, sizeRow);

    edQuality = new QSpinBox(this);
    edQuality->setObjectName("edQuality");
    edQuality->setRange(1, 100);
    edQuality->setToolTip("1 makes the smallest file, 100 the best pictures (the lossless form is always exact)");
    form->addRow("&Quality", edQuality);
    layout->addLayout(form);

    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName("pbProgress");
    pbProgress->setRange(0, 1000);
    pbProgress->setValue(0);
    pbProgress->setTextVisible(false);
    layout->addWidget(pbProgress);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName("lblStatus");
    lblStatus->setWordWrap(true);
    layout->addWidget(lblStatus);

    auto* buttons = new QDialogButtonBox(this);
    btnExport = buttons->addButton("&Export", QDialogButtonBox::AcceptRole);
    btnCancel = buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
    btnExport->setObjectName("btnExport");
    btnCancel->setObjectName("btnCancel");
    btnExport->setDefault(true);
    layout->addWidget(buttons);

    connect(rbVideo, &QRadioButton::toggled, this, [this](bool on) {
        m_logic.SetKind(on ? builders::VideoOutputKind::File : builders::VideoOutputKind::WebPage);
        fromLogic();
    });
    connect(cbFormat, &QComboBox::activated, this, [this](int index) {
        m_logic.SetFormat(Formats[std::clamp(index, 0, 2)]);
        fromLogic();
    });
    connect(edOutput, &QLineEdit::editingFinished, this, [this] {
        m_logic.SetOutput(edOutput->text().toStdString());
        fromLogic();
    });
    connect(btnOutput, &QToolButton::clicked, this, &TfmVideoExport::browse);
    connect(btnExport, &QPushButton::clicked, this, &TfmVideoExport::exportNow);
    connect(btnCancel, &QPushButton::clicked, this, &TfmVideoExport::reject);
}

void TfmVideoExport::fromLogic()
{
    const bool file = m_logic.Kind() == builders::VideoOutputKind::File;
    rbVideo->setChecked(file);
    rbWebPage->setChecked(!file);
    cbFormat->setCurrentIndex(
        static_cast<int>(std::find(std::begin(Formats), std::end(Formats), m_logic.Format()) - std::begin(Formats)));
    edOutput->setText(qs(m_logic.Output()));
    edPasses->setEnabled(m_logic.Endless());
}

bool TfmVideoExport::run(const QString& source, builders::OfflinePlayback& playback, GifSource gif)
{
    m_playback = &playback;
    m_gif = std::move(gif);
    m_written = false;
    m_logic.Show(source.toStdString(), playback.Endless());
    edPasses->setValue(1);
    edSeconds->setValue(0);
    edWidth->setValue(0);
    edHeight->setValue(0);
    edQuality->setValue(builders::DefaultVideoQuality);
    pbProgress->setValue(0);
    lblStatus->setText(playback.Endless() ? "The animation loops for ever: choose its passes or a length."
                                          : "The animation plays its own passes.");
    fromLogic();
    exec();
    return m_written;
}

void TfmVideoExport::browse()
{
    if (m_logic.Kind() == builders::VideoOutputKind::WebPage) {
        const QString folder = ChooseFolder(this, edOutput->text());
        m_logic.SetOutput(folder.toStdString());
    } else {
        const QString chosen =
            QFileDialog::getSaveFileName(this, "Export to Video", edOutput->text(),
                                         "MP4 video (*.mp4);;WebM video (*.webm);;Lossless Matroska (*.mkv)");
        if (!chosen.isEmpty())
            m_logic.SetOutput(chosen.toStdString());
    }
    fromLogic();
}

void TfmVideoExport::exportNow()
{
    if (m_exporting || !m_playback)
        return;
    m_logic.SetOutput(edOutput->text().toStdString());
    builders::VideoExportOptions& options = m_logic.Options();
    options.passes = m_logic.Endless() ? edPasses->value() : 0;
    options.seconds = edSeconds->value();
    options.width = edWidth->value();
    options.height = edHeight->value();
    options.quality = edQuality->value();
    const std::string problem = m_logic.Problem();
    if (!problem.empty()) {
        lblStatus->setText(qs(problem));
        return;
    }
    // Played once: a second export needs the window opened again.
    m_playback->SetLimits(builders::VideoPlaybackLimits(options));
    m_exporting = true;
    m_cancel = false;
    for (QWidget* control : std::initializer_list<QWidget*>{rbVideo, rbWebPage, cbFormat, edOutput, btnOutput, edPasses,
                                                            edSeconds, edWidth, edHeight, edQuality, btnExport})
        control->setEnabled(false);
    lblStatus->setText("Exporting...");
    const auto outcome = m_logic.Run(*m_playback, m_gif, [this](std::int64_t done, std::int64_t total) {
        pbProgress->setValue(total > 0 ? static_cast<int>(std::min<std::int64_t>(1000, done * 1000 / total)) : 0);
        // The encoder runs here, between the window's events; Cancel is one of them.
        QApplication::processEvents();
        return !m_cancel;
    });
    m_exporting = false;
    m_playback = nullptr;
    m_written = outcome.written;
    if (outcome.cancelled) {
        lblStatus->setText("Cancelled: nothing was written.");
        pbProgress->setValue(0);
    } else {
        pbProgress->setValue(outcome.written ? 1000 : 0);
        lblStatus->setText(qs(outcome.message));
        core::ShowMessage(outcome.message, outcome.written ? core::MessageKind::Information : core::MessageKind::Error);
    }
    btnCancel->setText("&Close");
}

void TfmVideoExport::reject()
{
    if (m_exporting) {
        m_cancel = true;
        return;
    }
    QDialog::reject();
}

bool ExportVideoForFile(QWidget* parent, const QString& file)
{
    std::unique_ptr<builders::OfflinePlayback> playback;
    try {
        playback = builders::OfflinePlayback::Open(file.toStdString(), {});
    } catch (const std::exception& error) {
        core::ShowError(error, "Error loading file");
        return false;
    }
    const std::string name = file.toStdString();
    TfmVideoExport window(parent);
    return window.run(file, *playback, [name]() -> std::vector<std::uint8_t> {
        if (builders::IsSWFFile(name))
            return {};
        auto bytes = core::ReadWholeFile(name);
        if (image::gif::HeaderOffset(bytes))
            return bytes;
        project::TTVXFile project;
        project.FileName = name;
        project.LoadFromFileOrThrow(bytes);
        std::vector<std::uint8_t> gif;
        tools::BuildGIFOrThrow(project, gif, project.HasMedia(), tools::GifOptimizeLevel::Standard, 8);
        return gif;
    });
}

bool ExportVideoForProject(QWidget* parent, project::TTVXFile& project)
{
    std::unique_ptr<builders::OfflinePlayback> playback;
    try {
        playback = std::make_unique<builders::AnimationOfflinePlayback>(project, builders::OfflineLimits{});
    } catch (const std::exception& error) {
        core::ShowError(error, "Error displaying image");
        return false;
    }
    TfmVideoExport window(parent);
    return window.run(QString::fromStdString(project.FileName), *playback, [&project] {
        std::vector<std::uint8_t> gif;
        tools::BuildGIFOrThrow(project, gif, project.HasMedia(), tools::GifOptimizeLevel::Standard, 8);
        return gif;
    });
}

} // namespace tvx::gui
