#pragma once

#include "project/canvas.h"

#include <QColor>
#include <QGraphicsView>

#include <functional>

class QGraphicsPixmapItem;
class QGraphicsRectItem;

namespace tvx::gui {

class FrameLayerItem;

// The editor's canvas: a scrollable, zoomable view of a canvas of the animation's size filled with its
// background colour, with the selected frame above it as one layer the user drags. The project drives it
// through project::TCanvas; a drag reports the layer's new top-left corner to the project, which raises
// OnMove and takes the position.
class CanvasView : public QGraphicsView, public project::TCanvas {
    Q_OBJECT
public:
    explicit CanvasView(QWidget* parent = nullptr);
    ~CanvasView() override;
    CanvasView(const CanvasView&) = delete;
    CanvasView& operator=(const CanvasView&) = delete;

    // project::TCanvas
    void SetBitmapSize(int width, int height) override;
    void DropFrameLayer() override;
    void CreateFrameLayer(const image::Bitmap& picture, const project::FloatRect& location) override;
    void SelectFrameLayer(std::function<void(double left, double top)> onDragged) override;

    // PrepareCanvas: the canvas filled with the background colour, fully opaque.
    void fillCanvas(const QColor& colour);
    QSize canvasSize() const { return m_size; }
    // 1 is 100 %.
    void setScale(double scale);
    double scale() const { return m_scale; }

    // The frame layer, for tests and the status bar: its place in canvas pixels, and whether one is shown.
    bool hasFrameLayer() const { return m_layer != nullptr; }
    QPointF frameLayerPosition() const;
    QSize frameLayerSize() const;
    // Moves the layer as a drag by the user would (the drag callback runs).
    void dragFrameLayerTo(const QPointF& topLeft);

private:
    friend class FrameLayerItem;
    void layerDragged(const QPointF& topLeft);

    QGraphicsScene* m_scene = nullptr;
    QGraphicsRectItem* m_canvas = nullptr;
    FrameLayerItem* m_layer = nullptr;
    std::function<void(double, double)> m_onDragged;
    QSize m_size;
    double m_scale = 1;
};

} // namespace tvx::gui
