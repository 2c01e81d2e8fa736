#include "gui/editor/canvas_view.h"

#include "gui/common/bitmap_image.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <cmath>

namespace tvx::gui {

namespace {

// The area around the canvas, so that where the canvas ends is plain to see.
const QColor Surround(96, 96, 96);
// The band around the selected frame that shows it can be dragged.
const QColor HandleColour(0, 0, 255);

} // namespace

// The frame layer with its rubber-band handle. Positions snap to whole pixels while dragging: the project
// keeps integers, and a layer drawn between pixels would show the frame where it will not be.
class FrameLayerItem : public QGraphicsPixmapItem {
public:
    FrameLayerItem(const QPixmap& pixmap, CanvasView& view) : QGraphicsPixmapItem(pixmap), m_view(view)
    {
        setFlag(ItemSendsGeometryChanges);
        setCursor(Qt::SizeAllCursor);
        setShapeMode(BoundingRectShape);
    }

    void setDraggable(bool draggable)
    {
        setFlag(ItemIsMovable, draggable);
        m_draggable = draggable;
        update();
    }
    bool draggable() const { return m_draggable; }

    // Moves without reporting a drag (the project placed the layer).
    void place(const QPointF& position)
    {
        m_placing = true;
        setPos(position);
        m_placing = false;
    }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override
    {
        QGraphicsPixmapItem::paint(painter, option, widget);
        if (!m_draggable)
            return;
        QPen pen(HandleColour, 0, Qt::DashLine);
        pen.setCosmetic(true);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(boundingRect().adjusted(0, 0, -0.5, -0.5));
    }

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override
    {
        if (change == ItemPositionChange) {
            const QPointF wanted = value.toPointF();
            return QPointF(std::round(wanted.x()), std::round(wanted.y()));
        }
        if (change == ItemPositionHasChanged && !m_placing)
            m_view.layerDragged(pos());
        return QGraphicsPixmapItem::itemChange(change, value);
    }

private:
    CanvasView& m_view;
    bool m_draggable = false;
    bool m_placing = false;
};

CanvasView::CanvasView(QWidget* parent) : QGraphicsView(parent)
{
    setObjectName("Canvas");
    m_scene = new QGraphicsScene(this);
    setScene(m_scene);
    setBackgroundBrush(Surround);
    setAlignment(Qt::AlignCenter);
    setRenderHint(QPainter::SmoothPixmapTransform, false);
    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    m_canvas = m_scene->addRect(QRectF(), Qt::NoPen, QBrush(Qt::black));
    m_canvas->setZValue(0);
    SetBitmapSize(0, 0);
}

CanvasView::~CanvasView()
{
    DropFrameLayer();
}

void CanvasView::SetBitmapSize(int width, int height)
{
    m_size = QSize(std::max(width, 0), std::max(height, 0));
    m_canvas->setRect(QRectF(0, 0, m_size.width(), m_size.height()));
    m_canvas->setVisible(!m_size.isEmpty());
    m_scene->setSceneRect(QRectF(0, 0, m_size.width(), m_size.height()));
}

void CanvasView::fillCanvas(const QColor& colour)
{
    QColor opaque = colour;
    opaque.setAlpha(255);
    m_canvas->setBrush(opaque);
}

void CanvasView::DropFrameLayer()
{
    m_onDragged = nullptr;
    if (m_layer == nullptr)
        return;
    m_scene->removeItem(m_layer);
    delete m_layer;
    m_layer = nullptr;
}

void CanvasView::CreateFrameLayer(const image::Bitmap& picture, const project::FloatRect& location)
{
    DropFrameLayer();
    // A copy: the project's picture is a temporary, and the layer outlives it.
    QPixmap pixmap = QPixmap::fromImage(WrapBitmap(picture).copy());
    auto layer = std::make_unique<FrameLayerItem>(pixmap, *this);
    layer->setZValue(1);
    layer->place(QPointF(location.left, location.top));
    m_scene->addItem(layer.get());
    m_layer = layer.release();
    // The frame may reach past the canvas: the scene grows so that all of it can be scrolled to.
    m_scene->setSceneRect(QRectF(0, 0, m_size.width(), m_size.height()).united(m_layer->sceneBoundingRect()));
}

void CanvasView::SelectFrameLayer(std::function<void(double left, double top)> onDragged)
{
    if (m_layer == nullptr)
        return;
    m_onDragged = std::move(onDragged);
    m_layer->setDraggable(true);
}

void CanvasView::setScale(double scale)
{
    m_scale = scale > 0 ? scale : 1;
    setTransform(QTransform::fromScale(m_scale, m_scale));
}

QPointF CanvasView::frameLayerPosition() const
{
    return m_layer ? m_layer->pos() : QPointF();
}

QSize CanvasView::frameLayerSize() const
{
    return m_layer ? m_layer->pixmap().size() : QSize();
}

void CanvasView::dragFrameLayerTo(const QPointF& topLeft)
{
    if (m_layer != nullptr && m_layer->draggable())
        m_layer->setPos(topLeft);
}

void CanvasView::layerDragged(const QPointF& topLeft)
{
    if (m_onDragged)
        m_onDragged(topLeft.x(), topLeft.y());
}

} // namespace tvx::gui
