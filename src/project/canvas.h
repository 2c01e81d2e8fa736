#pragma once

#include <functional>

#include "image/bitmap.h"

namespace tvx::project {

// A rectangle in canvas pixels; float because the editor's view drags layers at sub-pixel positions.
struct FloatRect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// What the project needs from the editor's canvas view: one frame layer at a time, shown over a bitmap
// of the canvas size, with a rubber-band handle the user drags. The editor implements it; the project
// never sees a widget.
class TCanvas {
public:
    virtual ~TCanvas() = default;

    // Called with the project's Width and Height whenever either changes, and 0 x 0 on creation.
    virtual void SetBitmapSize(int width, int height) = 0;
    // Removes the current frame layer, if any, and forgets its drag callback; the rubber-band handle
    // survives and is re-attached to the next layer. The project calls it when it goes away.
    virtual void DropFrameLayer() = 0;
    // Shows a 32-bit picture (transparent pixels already 0) as the one frame layer at the given place.
    // Throws on failure; the implementation then leaves no half-built layer behind.
    virtual void CreateFrameLayer(const image::Bitmap& picture, const FloatRect& location) = 0;
    // Makes the frame layer the selected one with the rubber-band handle; onDragged receives the new
    // top-left corner of the layer each time the user moves it.
    virtual void SelectFrameLayer(std::function<void(double left, double top)> onDragged) = 0;
};

} // namespace tvx::project
