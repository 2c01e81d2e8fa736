#pragma once

#include "project/editor/resize_canvas_logic.h"

#include <QDialog>
#include <QImage>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tvx::project {
class TTVXFile;
}

namespace tvx::gui {

class PictureZoomView;

// "Set Crop Area": a picture of the animation on which the user drags out the area to keep.
class TfmSetArea : public QDialog {
    Q_OBJECT
public:
    explicit TfmSetArea(QWidget* parent = nullptr);

    // The picture (canvas size) and the area shown first.
    void prepare(const QImage& picture, const project::editor::AreaRect& area);
    project::editor::AreaRect area() const;
    void setArea(const project::editor::AreaRect& area);

    PictureZoomView* view = nullptr;
    QLabel* lblArea = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};

// The animation as it stands on its canvas: the background colour and the selected frame at its place.
QImage CanvasPicture(const project::TTVXFile& project);

// Resize Canvas: the new width and height, scaling the frames or cutting them to the canvas.
class TfmResizeCanvas : public QDialog {
    Q_OBJECT
public:
    explicit TfmResizeCanvas(QWidget* parent = nullptr);

    // On activation: the project's size in both fields.
    void prepare(const project::TTVXFile& project);
    project::editor::ResizeRequest request() const;
    const project::editor::ResizeCanvasLogic& logic() const { return m_logic; }
    void setAreaClick();

    QLineEdit* edWidth = nullptr;
    QLineEdit* edHeight = nullptr;
    QCheckBox* CBKeepAspect = nullptr;
    QRadioButton* rbScale = nullptr;
    QRadioButton* rbCrop = nullptr;
    QComboBox* CBFilter = nullptr;
    QPushButton* btnSetArea = nullptr;
    QLabel* lblArea = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    // The area window; a test may answer it (it is made once per dialog).
    TfmSetArea* setArea = nullptr;

private:
    void showLogic();

    project::editor::ResizeCanvasLogic m_logic;
    QImage m_picture;
};

} // namespace tvx::gui
