#pragma once

// The Resize Canvas dialog without its window: the two size fields with the aspect ratio kept between
// them, the scale and crop modes with what each enables, the area chosen in crop mode, and when OK may be
// pressed.

#include <string>

#include "project/editor/editor_session.h"

namespace tvx::project::editor {

// A rectangle in canvas pixels, right and bottom exclusive.
struct AreaRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const AreaRect&) const = default;
};

class ResizeCanvasLogic {
public:
    static constexpr const char* FilterItems[] = {"Nearest", "Linear", "Linear2", "Spline"};

    // The dialog opening on a canvas: both fields editable and showing the size, the ratios taken from
    // it, the area the whole canvas.
    void Activate(int width, int height);
    void SetMode(ResizeMode mode);
    void SetKeepAspect(bool keep) { m_keepAspect = keep; }
    // A field typed into: with the aspect kept the other field follows, rounded.
    void SetWidthText(const std::string& text);
    void SetHeightText(const std::string& text);
    // "Set Area" confirmed: the area becomes the selection, the fields show its size and become read-only,
    // and the aspect is no longer kept.
    void SetArea(const AreaRect& area);

    ResizeMode Mode() const { return m_mode; }
    bool KeepAspect() const { return m_keepAspect; }
    const std::string& WidthText() const { return m_width; }
    const std::string& HeightText() const { return m_height; }
    bool FieldsReadOnly() const { return m_readOnly; }
    bool FilterEnabled() const { return m_mode == ResizeMode::Scale; }
    bool SetAreaEnabled() const { return m_mode == ResizeMode::Crop; }
    const AreaRect& Area() const { return m_area; }
    // "(left,top,right,bottom)" in crop mode, "N/A" in scale mode.
    std::string AreaText() const;
    // Both fields hold numbers above 0.
    bool OkEnabled() const;
    // What OK asks for, with the filter of the list's index.
    ResizeRequest Request(int filterIndex) const;

private:
    void followArea();

    std::string m_width;
    std::string m_height;
    double m_heightPerWidth = 1;
    double m_widthPerHeight = 1;
    bool m_keepAspect = true;
    bool m_readOnly = false;
    ResizeMode m_mode = ResizeMode::Scale;
    AreaRect m_area;
};

// The pixel of a picture under a point of the view that shows it scaled by `scale` with its top-left
// corner at (originX, originY); nothing outside the picture.
struct PickedPixel {
    int x = 0;
    int y = 0;
    bool operator==(const PickedPixel&) const = default;
};
std::optional<PickedPixel> PixelUnder(double viewX, double viewY, double originX, double originY, double scale,
                                      int pictureWidth, int pictureHeight);

} // namespace tvx::project::editor
