#include "gui/browser/tfm_gif_properties.h"

#include "builders/swf_header_facts.h"
#include "core/file_io.h"
#include "core/file_types.h"
#include "gui/browser/browser_logic.h"
#include "gui/common/player_view.h"
#include "image/picture_helpers.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvx::gui {

namespace {

QLabel* valueLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

TfmGIFProperties::TfmGIFProperties(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmGIFProperties");
    setWindowTitle("Picture Properties");
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 8);

    auto* heading = new QFrame(this);
    heading->setObjectName("PNHeading");
    heading->setAutoFillBackground(true);
    QPalette white = heading->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    heading->setPalette(white);
    auto* headingLayout = new QVBoxLayout(heading);
    auto* title = new QLabel("Picture Properties", heading);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    headingLayout->addWidget(title);
    headingLayout->addWidget(new QLabel("In this window you will find an information for the selected file", heading));
    outer->addWidget(heading);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(12, 8, 12, 0);
    PreviewImage = new PlayerView(this);
    PreviewImage->setObjectName("PreviewImage");
    PreviewImage->setFixedSize(FrameSize, FrameSize);
    PreviewImage->setOutline(true);
    PreviewImage->setScaling(ViewScaling::Auto);
    body->addWidget(PreviewImage, 0, Qt::AlignTop);
    auto* facts = new QFormLayout;
    lblResolution = valueLabel(this, "lblResolution");
    lblLocation = valueLabel(this, "lblLocation");
    lblFormat = valueLabel(this, "lblFormat");
    facts->addRow("Resolution", lblResolution);
    facts->addRow("Location", lblLocation);
    facts->addRow("Format", lblFormat);
    body->addLayout(facts, 1);
    outer->addLayout(body);

    btnOK = new QPushButton("&OK", this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->setContentsMargins(12, 0, 12, 0);
    outer->addLayout(buttons);
    setMinimumWidth(380);
    // Not sizeable: the dialog takes the size of what it shows.
    outer->setSizeConstraint(QLayout::SetFixedSize);
}

void TfmGIFProperties::fill()
{
    lblResolution->clear();
    lblFormat->clear();
    PreviewImage->clear();
    PreviewImage->setVisible(true);
    const std::string path = m_fileName.toStdString();
    switch (core::FileTypeCode(path)) {
    case core::GifFileCode: {
        auto& player = PreviewImage->newPlayer();
        player.OpenProgressive(path);
        if (PreviewImage->showCurrentFrame()) {
            lblFormat->setText("Compuserve GIF");
            lblResolution->setText(QString::fromStdString(DimensionCell(player.ScreenWidth, player.ScreenHeight)));
        } else {
            PreviewImage->setVisible(false);
        }
        // Only the first frame is shown: the player goes, its picture stays.
        PreviewImage->closePlayer();
        break;
    }
    case core::BmpFileCode:
    case core::JpgFileCode: {
        const image::Bitmap picture =
            image::DecodeBmpOrJpeg(core::ReadWholeFile(path), static_cast<int>(core::FileTypeCode(path)));
        lblFormat->setText(core::FileTypeCode(path) == core::BmpFileCode ? "BMP Image" : "JPEG Image");
        lblResolution->setText(QString::fromStdString(DimensionCell(picture.width(), picture.height())));
        PreviewImage->showPicture(picture);
        break;
    }
    case core::SwfFileCode: {
        lblFormat->setText("Macromedia Flash SWF");
        PreviewImage->setVisible(false);
        if (const auto facts = builders::ReadSwfHeaderFacts(std::filesystem::path(path)))
            lblResolution->setText(QString::fromStdString(DimensionCell(facts->width, facts->height)));
        break;
    }
    default:
        PreviewImage->setVisible(false);
        break;
    }
    lblLocation->setText(QString::fromStdString(FolderOf(path) == "/" ? "/" : FolderOf(path) + "/"));
}

void TfmGIFProperties::enter()
{
    fill();
    exec();
}

} // namespace tvx::gui
