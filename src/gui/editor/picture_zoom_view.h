#pragma once

#include <QImage>
#include <QScrollArea>

#include <optional>

namespace tvx::gui {

// A picture in a scroll area at a chosen zoom, on a checkerboard where it is transparent. Clicks report
// the pixel under the cursor; a rubber band, when asked for, selects a rectangle of pixels.
class PictureZoomView : public QScrollArea {
    Q_OBJECT
public:
    explicit PictureZoomView(QWidget* parent = nullptr);

    void setPicture(const QImage& picture);
    const QImage& picture() const { return m_picture; }
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    // A rectangle is dragged out with the left button instead of pixels being picked.
    void setSelecting(bool selecting) { m_selecting = selecting; }
    // The selection in picture pixels (right and bottom exclusive), empty when none.
    QRect selection() const { return m_selection; }
    void setSelection(const QRect& selection);

    // The pixel under a point of the viewport, nothing outside the picture.
    std::optional<QPoint> pixelAt(const QPoint& viewportPosition) const;

signals:
    void pixelClicked(const QPoint& pixel);
    void selectionChanged(const QRect& selection);

private:
    class Surface;
    Surface* m_surface = nullptr;
    QImage m_picture;
    double m_zoom = 1;
    bool m_selecting = false;
    QRect m_selection;
    std::optional<QPoint> m_anchor;
};

} // namespace tvx::gui
