#pragma once

#include "image/bitmap.h"
#include "image/color_reduction.h"

#include <QDialog>

#include <optional>

class QAction;
class QActionGroup;
class QLabel;
class QMenuBar;
class QPushButton;

namespace tvx::gui {

class PictureZoomView;

// Import Bitmap: one frame's colours reduced to a palette with a choice of palettes and dithers, the
// frame as it is on the left and the reduced picture on the right. The result is the last preview.
class TfmImportBitmap : public QDialog {
    Q_OBJECT
public:
    explicit TfmImportBitmap(QWidget* parent = nullptr);

    // On showing: no result, the frame on the left, nothing on the right.
    void prepare(const image::Bitmap& picture);
    // "&Preview" with the checked items.
    void previewClick();
    image::ReductionChoice choice() const;
    // The last preview, or nothing (OK then leaves the frame as it is).
    const std::optional<image::Bitmap>& result() const { return m_result; }

    QMenuBar* menuBar = nullptr;
    QAction* actExit = nullptr;
    QActionGroup* paletteGroup = nullptr;
    QActionGroup* ditherGroup = nullptr;
    PictureZoomView* imgOriginal = nullptr;
    PictureZoomView* imgResult = nullptr;
    QPushButton* btnPreview = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    image::Bitmap m_working;
    std::optional<image::Bitmap> m_result;
};

} // namespace tvx::gui
