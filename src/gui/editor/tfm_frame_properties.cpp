#include "gui/editor/tfm_frame_properties.h"

#include "gui/common/bitmap_image.h"
#include "gui/editor/picture_zoom_view.h"
#include "gui/editor/tfm_edit_form.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tvx::gui {

namespace {

constexpr double Zooms[] = {0.5, 1, 2, 4, 8};

} // namespace

TfmFrameProperties::TfmFrameProperties(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmFrameProperties");
    setWindowTitle("Frame Properties");
    resize(420, 400);

    view = new PictureZoomView(this);
    view->setObjectName("ImgView");
    view->setToolTip("Click on the picture to pick its transparent colour");
    connect(view, &PictureZoomView::pixelClicked, this, &TfmFrameProperties::pickPixel);
    CBZoom = new QComboBox(this);
    CBZoom->setObjectName("CBZoom");
    for (const double zoom : Zooms)
        CBZoom->addItem(QString("%1%").arg(zoom * 100));
    CBZoom->setCurrentIndex(1);
    connect(CBZoom, &QComboBox::currentIndexChanged, this, [this](int index) { view->setZoom(Zooms[index]); });

    auto* group = new QGroupBox(" Frame Contain Transparent Color ", this);
    rbYes = new QRadioButton("Yes", group);
    rbYes->setObjectName("rbYes");
    rbNo = new QRadioButton("No", group);
    rbNo->setObjectName("rbNo");
    SHColor = new ColourSwatch(group);
    SHColor->setObjectName("SHColor");
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(rbYes);
    groupLayout->addWidget(rbNo);
    groupLayout->addStretch();
    groupLayout->addWidget(new QLabel("Selected Transparent Color", group));
    groupLayout->addWidget(SHColor);
    // The swatch is solid while the frame is transparent, crossed while not.
    connect(rbYes, &QRadioButton::toggled, this, [this](bool yes) { SHColor->setCrossed(!yes); });

    btnOK = new QPushButton("&OK", this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = new QPushButton("&Cancel", this);
    btnCancel->setObjectName("btnCancel");
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // OK and Cancel sit in the middle, 30 pixels apart.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addSpacing(30);
    buttons->addWidget(btnCancel);
    buttons->addStretch();

    auto* zoomRow = new QHBoxLayout;
    auto* zoomLabel = new QLabel("&Zoom:", this);
    zoomLabel->setBuddy(CBZoom);
    zoomRow->addWidget(zoomLabel);
    zoomRow->addWidget(CBZoom);
    zoomRow->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(zoomRow);
    layout->addWidget(view, 1);
    layout->addWidget(group);
    layout->addLayout(buttons);
}

void TfmFrameProperties::prepare(const image::Bitmap& picture, bool transparent, const QColor& colour)
{
    QImage shown = WrapBitmap(picture).copy();
    // The frame as it is stored: every pixel opaque, so that the colour picked is the one stored.
    shown = shown.convertToFormat(QImage::Format_RGB32);
    view->setPicture(shown);
    (transparent ? rbYes : rbNo)->setChecked(true);
    SHColor->setColour(colour);
    SHColor->setCrossed(!transparent);
}

bool TfmFrameProperties::transparent() const
{
    return rbYes->isChecked();
}

QColor TfmFrameProperties::transparentColour() const
{
    return SHColor->colour();
}

void TfmFrameProperties::pickPixel(const QPoint& pixel)
{
    const QImage& picture = view->picture();
    if (!picture.valid(pixel))
        return;
    SHColor->setColour(QColor(picture.pixel(pixel)));
}

} // namespace tvx::gui
