#include "gui/editor/tfm_resize_canvas.h"

#include "gui/common/bitmap_image.h"
#include "gui/common/shared_dialogs.h"
#include "gui/editor/picture_zoom_view.h"
#include "gui/editor/tfm_edit_form.h"
#include "project/tvx_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tvx::gui {

namespace editor = project::editor;

namespace {

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

QString areaText(const editor::AreaRect& area)
{
    return QString("(%1,%2,%3,%4)").arg(area.left).arg(area.top).arg(area.right).arg(area.bottom);
}

} // namespace

QImage CanvasPicture(const project::TTVXFile& project)
{
    QImage picture(std::max<int>(project.Width(), 1), std::max<int>(project.Height(), 1), QImage::Format_RGB32);
    picture.fill(ToQColor(project.BackgroundColor));
    if (const project::TTVXImage* frame = project.CurrentImage()) {
        QPainter painter(&picture);
        const image::Bitmap shown = project::TransparentPicture(*frame);
        painter.drawImage(QPoint(frame->Left, frame->Top), WrapBitmap(shown));
    }
    return picture;
}

// --- TfmSetArea ---

TfmSetArea::TfmSetArea(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmSetArea");
    setWindowTitle("Set Crop Area");
    resize(480, 420);
    view = new PictureZoomView(this);
    view->setObjectName("ImgArea");
    view->setSelecting(true);
    view->setToolTip("Drag out the area to keep");
    lblArea = new QLabel(this);
    lblArea->setObjectName("lblArea");
    lblArea->setAlignment(Qt::AlignCenter);
    connect(view, &PictureZoomView::selectionChanged, this, [this] {
        lblArea->setText("Crop area " + areaText(area()));
        btnOK->setEnabled(!view->selection().isEmpty());
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view, 1);
    layout->addWidget(lblArea);
    layout->addLayout(OkCancelRow(this, btnOK, btnCancel));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmSetArea::prepare(const QImage& picture, const editor::AreaRect& area)
{
    view->setPicture(picture);
    // A large animation is shown smaller, so that all of it can be chosen from.
    const double fit = std::min({1.0, 440.0 / std::max(picture.width(), 1), 330.0 / std::max(picture.height(), 1)});
    view->setZoom(fit);
    setArea(area);
}

editor::AreaRect TfmSetArea::area() const
{
    const QRect selection = view->selection();
    return {selection.left(), selection.top(), selection.left() + selection.width(),
            selection.top() + selection.height()};
}

void TfmSetArea::setArea(const editor::AreaRect& area)
{
    view->setSelection(QRect(QPoint(area.left, area.top), QSize(area.right - area.left, area.bottom - area.top)));
}

// --- TfmResizeCanvas ---

TfmResizeCanvas::TfmResizeCanvas(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmResizeCanvas");
    setWindowTitle("Resize Canvas");

    auto* banner = new QLabel("You can resize your animation canvas with this tools this can't be undone.", this);
    banner->setWordWrap(true);
    edWidth = new QLineEdit(this);
    edWidth->setObjectName("edWidth");
    edHeight = new QLineEdit(this);
    edHeight->setObjectName("edHeight");
    CBKeepAspect = new QCheckBox("Keep Aspect Ratio", this);
    CBKeepAspect->setObjectName("CBKeepAspect");
    CBKeepAspect->setChecked(true);

    auto* resize = new QGroupBox(" Resize ", this);
    rbScale = new QRadioButton("Scale Image", resize);
    rbScale->setObjectName("rbScale");
    rbScale->setChecked(true);
    rbCrop = new QRadioButton("Crop Image", resize);
    rbCrop->setObjectName("rbCrop");
    CBFilter = new QComboBox(resize);
    CBFilter->setObjectName("CBFilter");
    for (const char* item : editor::ResizeCanvasLogic::FilterItems)
        CBFilter->addItem(item);
    CBFilter->setCurrentIndex(0);
    btnSetArea = new QPushButton("Set Area", resize);
    btnSetArea->setObjectName("btnSetArea");
    lblArea = new QLabel("N/A", resize);
    lblArea->setObjectName("lblArea");
    auto* resizeLayout = new QFormLayout(resize);
    resizeLayout->addRow(rbScale, CBFilter);
    resizeLayout->addRow(rbCrop, btnSetArea);
    resizeLayout->addRow("Area", lblArea);

    auto* sizeForm = new QFormLayout;
    sizeForm->addRow("&Width", edWidth);
    sizeForm->addRow("&Height", edHeight);
    sizeForm->addRow(CBKeepAspect);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(banner);
    layout->addLayout(sizeForm);
    layout->addWidget(resize);
    layout->addLayout(OkCancelRow(this, btnOK, btnCancel));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    setArea = new TfmSetArea(this);

    connect(edWidth, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_logic.SetWidthText(text.toStdString());
        showLogic();
    });
    connect(edHeight, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_logic.SetHeightText(text.toStdString());
        showLogic();
    });
    connect(CBKeepAspect, &QCheckBox::toggled, this, [this](bool keep) { m_logic.SetKeepAspect(keep); });
    connect(rbScale, &QRadioButton::toggled, this, [this](bool scale) {
        m_logic.SetMode(scale ? editor::ResizeMode::Scale : editor::ResizeMode::Crop);
        showLogic();
    });
    connect(btnSetArea, &QPushButton::clicked, this, &TfmResizeCanvas::setAreaClick);
}

void TfmResizeCanvas::prepare(const project::TTVXFile& project)
{
    m_logic.Activate(project.Width(), project.Height());
    m_logic.SetKeepAspect(CBKeepAspect->isChecked());
    m_logic.SetMode(rbScale->isChecked() ? editor::ResizeMode::Scale : editor::ResizeMode::Crop);
    m_picture = CanvasPicture(project);
    showLogic();
}

void TfmResizeCanvas::showLogic()
{
    // The handlers stay quiet while the fields are filled, so the two do not drive each other.
    for (QLineEdit* edit : {edWidth, edHeight})
        edit->blockSignals(true);
    if (edWidth->text().toStdString() != m_logic.WidthText())
        edWidth->setText(qs(m_logic.WidthText()));
    if (edHeight->text().toStdString() != m_logic.HeightText())
        edHeight->setText(qs(m_logic.HeightText()));
    for (QLineEdit* edit : {edWidth, edHeight}) {
        edit->setReadOnly(m_logic.FieldsReadOnly());
        edit->blockSignals(false);
    }
    CBKeepAspect->blockSignals(true);
    CBKeepAspect->setChecked(m_logic.KeepAspect());
    CBKeepAspect->blockSignals(false);
    CBFilter->setEnabled(m_logic.FilterEnabled());
    btnSetArea->setEnabled(m_logic.SetAreaEnabled());
    lblArea->setText(qs(m_logic.AreaText()));
    btnOK->setEnabled(m_logic.OkEnabled());
}

void TfmResizeCanvas::setAreaClick()
{
    setArea->prepare(m_picture, m_logic.Area());
    if (setArea->exec() != QDialog::Accepted)
        return;
    m_logic.SetArea(setArea->area());
    showLogic();
}

editor::ResizeRequest TfmResizeCanvas::request() const
{
    return m_logic.Request(CBFilter->currentIndex());
}

} // namespace tvx::gui
