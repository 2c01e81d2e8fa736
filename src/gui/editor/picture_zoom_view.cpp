#include "gui/editor/picture_zoom_view.h"

#include "gui/editor/frame_strip.h"
#include "project/editor/resize_canvas_logic.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace tvx::gui {

class PictureZoomView::Surface : public QWidget {
public:
    explicit Surface(PictureZoomView& view) : QWidget(&view), m_view(view)
    {
        setCursor(Qt::PointingHandCursor);
        setObjectName("PictureSurface");
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QBrush(QPixmap::fromImage(FrameStripModel::Checkerboard())));
        painter.scale(m_view.m_zoom, m_view.m_zoom);
        painter.drawImage(QPointF(0, 0), m_view.m_picture);
        if (!m_view.m_selection.isEmpty()) {
            QPen pen(QColor(0, 0, 255), 0, Qt::DashLine);
            painter.setPen(pen);
            painter.setBrush(QColor(0, 0, 255, 40));
            painter.drawRect(QRectF(m_view.m_selection));
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const auto pixel = m_view.pixelAt(mapTo(m_view.viewport(), event->position().toPoint()));
        if (!pixel)
            return;
        if (m_view.m_selecting) {
            m_view.m_anchor = *pixel;
            m_view.setSelection(QRect(*pixel, QSize(1, 1)));
            return;
        }
        emit m_view.pixelClicked(*pixel);
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_view.m_selecting || !m_view.m_anchor)
            return;
        const QPointF at = event->position() / m_view.m_zoom;
        const int x = std::clamp(static_cast<int>(at.x()), 0, m_view.m_picture.width() - 1);
        const int y = std::clamp(static_cast<int>(at.y()), 0, m_view.m_picture.height() - 1);
        const QPoint anchor = *m_view.m_anchor;
        m_view.setSelection(QRect(QPoint(std::min(anchor.x(), x), std::min(anchor.y(), y)),
                                  QPoint(std::max(anchor.x(), x), std::max(anchor.y(), y))));
    }

    void mouseReleaseEvent(QMouseEvent*) override { m_view.m_anchor.reset(); }

private:
    PictureZoomView& m_view;
};

PictureZoomView::PictureZoomView(QWidget* parent) : QScrollArea(parent)
{
    m_surface = new Surface(*this);
    setWidget(m_surface);
    setAlignment(Qt::AlignCenter);
    setWidgetResizable(false);
    setBackgroundRole(QPalette::Dark);
}

void PictureZoomView::setPicture(const QImage& picture)
{
    m_picture = picture;
    m_selection = {};
    setZoom(m_zoom);
}

void PictureZoomView::setZoom(double zoom)
{
    m_zoom = zoom > 0 ? zoom : 1;
    m_surface->setVisible(!m_picture.isNull());
    m_surface->resize((QSizeF(m_picture.size()) * m_zoom).toSize().expandedTo(QSize(1, 1)));
    m_surface->update();
}

void PictureZoomView::setSelection(const QRect& selection)
{
    m_selection = selection.intersected(QRect(QPoint(0, 0), m_picture.size()));
    m_surface->update();
    emit selectionChanged(m_selection);
}

std::optional<QPoint> PictureZoomView::pixelAt(const QPoint& viewportPosition) const
{
    // The surface is where the picture is drawn, whatever the scrolling and centring: the pixel is found
    // from it, never from a guess at the view's margins.
    const QPoint origin = m_surface->pos();
    const auto pixel = project::editor::PixelUnder(viewportPosition.x(), viewportPosition.y(), origin.x(), origin.y(),
                                                   m_zoom, m_picture.width(), m_picture.height());
    if (!pixel)
        return std::nullopt;
    return QPoint(pixel->x, pixel->y);
}

} // namespace tvx::gui
