#include "gui/editor/tfm_import_bitmap.h"

#include "core/interaction.h"
#include "gui/common/bitmap_image.h"
#include "gui/editor/picture_zoom_view.h"
#include "project/editor/import_bitmap_logic.h"

#include <QActionGroup>
#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvx::gui {

namespace editor = project::editor;

namespace {

// What an item of the Palette menu stands for: a mode, and for "Optimized..." entries the palette bits.
struct PaletteChoice {
    image::ReductionMode mode;
    int bits;
};

} // namespace

TfmImportBitmap::TfmImportBitmap(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmImportBitmap");
    setWindowTitle("Import Bitmap");
    resize(560, 360);

    menuBar = new QMenuBar(this);
    QMenu* file = menuBar->addMenu("&File");
    actExit = file->addAction("E&xit");
    actExit->setObjectName("actExit");
    actExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    connect(actExit, &QAction::triggered, this, [this] {
        m_result.reset();
        reject();
    });

    QMenu* palette = menuBar->addMenu("&Palette");
    paletteGroup = new QActionGroup(this);
    const auto paletteItem = [this](QMenu* menu, const QString& caption, image::ReductionMode mode, int bits) {
        QAction* action = menu->addAction(caption);
        action->setCheckable(true);
        action->setData(QVariant::fromValue(QPoint(static_cast<int>(mode), bits)));
        paletteGroup->addAction(action);
        return action;
    };
    for (const editor::PaletteMenuItem& item : editor::PaletteMenu) {
        if (item.mode == image::ReductionMode::Quantize) {
            QMenu* optimized = palette->addMenu(item.caption);
            for (int i = 0; i < static_cast<int>(std::size(editor::OptimizedColorItems)); ++i)
                paletteItem(optimized, editor::OptimizedColorItems[i], item.mode, editor::OptimizedBits(i));
            continue;
        }
        QAction* action = paletteItem(palette, item.caption, item.mode, image::MaxPaletteBits);
        if (item.mode == editor::DefaultImportChoice.mode)
            action->setChecked(true);
    }

    QMenu* dithering = menuBar->addMenu("&Dithering");
    ditherGroup = new QActionGroup(this);
    for (const editor::DitherMenuItem& item : editor::DitherMenu) {
        QAction* action = dithering->addAction(item.caption);
        action->setCheckable(true);
        action->setData(static_cast<int>(item.mode));
        ditherGroup->addAction(action);
        if (item.mode == editor::DefaultImportChoice.dither)
            action->setChecked(true);
    }

    imgOriginal = new PictureZoomView(this);
    imgOriginal->setObjectName("imgOriginal");
    imgResult = new PictureZoomView(this);
    imgResult->setObjectName("imgResult");
    auto* pictures = new QHBoxLayout;
    pictures->addWidget(imgOriginal);
    pictures->addWidget(imgResult);

    btnPreview = new QPushButton("&Preview", this);
    btnPreview->setObjectName("btnPreview");
    btnOK = new QPushButton("&OK", this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = new QPushButton("&Cancel", this);
    btnCancel->setObjectName("btnCancel");
    connect(btnPreview, &QPushButton::clicked, this, &TfmImportBitmap::previewClick);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        m_result.reset();
        reject();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnPreview);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar);
    layout->addLayout(pictures, 1);
    layout->addLayout(buttons);
}

void TfmImportBitmap::prepare(const image::Bitmap& picture)
{
    m_result.reset();
    m_working = picture;
    imgOriginal->setPicture(WrapBitmap(m_working).convertToFormat(QImage::Format_RGB32));
    imgResult->setPicture(QImage());
}

image::ReductionChoice TfmImportBitmap::choice() const
{
    image::ReductionChoice choice = editor::DefaultImportChoice;
    if (const QAction* palette = paletteGroup->checkedAction()) {
        const QPoint value = palette->data().toPoint();
        choice.mode = static_cast<image::ReductionMode>(value.x());
        choice.paletteBits = value.y();
    }
    if (const QAction* dither = ditherGroup->checkedAction())
        choice.dither = static_cast<image::DitherMode>(dither->data().toInt());
    return choice;
}

void TfmImportBitmap::previewClick()
{
    btnPreview->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::string why;
    try {
        m_result = editor::ReducedPreview(m_working, choice(), &why);
    } catch (const std::exception& error) {
        m_result.reset();
        why = error.what();
    }
    QApplication::restoreOverrideCursor();
    btnPreview->setEnabled(true);
    if (!m_result) {
        imgResult->setPicture(QImage());
        core::ShowMessage(why, core::MessageKind::Warning);
        return;
    }
    imgResult->setPicture(WrapBitmap(*m_result).convertToFormat(QImage::Format_RGB32));
}

} // namespace tvx::gui
