#pragma once

#include "image/bitmap.h"

#include <QColor>
#include <QDialog>

class QComboBox;
class QPushButton;
class QRadioButton;

namespace tvx::gui {

class ColourSwatch;
class PictureZoomView;

// Frame Properties: whether the frame has a transparent colour, and which, picked from the frame itself.
class TfmFrameProperties : public QDialog {
    Q_OBJECT
public:
    explicit TfmFrameProperties(QWidget* parent = nullptr);

    void prepare(const image::Bitmap& picture, bool transparent, const QColor& colour);
    bool transparent() const;
    QColor transparentColour() const;
    // A left click on the picture: the colour of that pixel.
    void pickPixel(const QPoint& pixel);

    PictureZoomView* view = nullptr;
    QComboBox* CBZoom = nullptr;
    QRadioButton* rbYes = nullptr;
    QRadioButton* rbNo = nullptr;
    ColourSwatch* SHColor = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};

} // namespace tvx::gui
