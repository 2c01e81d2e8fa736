#include "project/editor/resize_canvas_logic.h"

#include <cmath>

#include "core/number_format.h"
#include "core/rounding.h"

namespace tvx::project::editor {

void ResizeCanvasLogic::Activate(int width, int height)
{
    m_width = std::to_string(width);
    m_height = std::to_string(height);
    m_readOnly = false;
    m_heightPerWidth = width > 0 ? static_cast<double>(height) / width : 1;
    m_widthPerHeight = height > 0 ? static_cast<double>(width) / height : 1;
    m_area = {0, 0, width, height};
}

void ResizeCanvasLogic::SetMode(ResizeMode mode)
{
    m_mode = mode;
}

void ResizeCanvasLogic::followArea()
{
    if (m_mode != ResizeMode::Crop)
        return;
    m_area.right = m_area.left + core::ParseNumber(m_width);
    m_area.bottom = m_area.top + core::ParseNumber(m_height);
}

void ResizeCanvasLogic::SetWidthText(const std::string& text)
{
    m_width = text;
    if (m_keepAspect)
        m_height = std::to_string(core::RoundHalfEven(core::ParseNumber(text) * m_heightPerWidth));
    followArea();
}

void ResizeCanvasLogic::SetHeightText(const std::string& text)
{
    m_height = text;
    if (m_keepAspect)
        m_width = std::to_string(core::RoundHalfEven(core::ParseNumber(text) * m_widthPerHeight));
    followArea();
}

void ResizeCanvasLogic::SetArea(const AreaRect& area)
{
    m_area = area;
    m_width = std::to_string(area.right - area.left);
    m_height = std::to_string(area.bottom - area.top);
    m_readOnly = true;
    m_keepAspect = false;
}

std::string ResizeCanvasLogic::AreaText() const
{
    if (m_mode != ResizeMode::Crop)
        return "N/A";
    return "(" + std::to_string(m_area.left) + "," + std::to_string(m_area.top) + "," + std::to_string(m_area.right) +
           "," + std::to_string(m_area.bottom) + ")";
}

bool ResizeCanvasLogic::OkEnabled() const
{
    const auto width = core::ParsePlainDecimal(m_width);
    const auto height = core::ParsePlainDecimal(m_height);
    // A canvas is at most 65535 pixels a side.
    return width && height && *width > 0 && *height > 0 && *width <= 65535 && *height <= 65535;
}

ResizeRequest ResizeCanvasLogic::Request(int filterIndex) const
{
    ResizeRequest request{core::ParseNumber(m_width), core::ParseNumber(m_height), m_mode,
                          image::StretchFilterFromIndex(filterIndex)};
    if (m_mode == ResizeMode::Crop) {
        request.areaLeft = m_area.left;
        request.areaTop = m_area.top;
    }
    return request;
}

std::optional<PickedPixel> PixelUnder(double viewX, double viewY, double originX, double originY, double scale,
                                      int pictureWidth, int pictureHeight)
{
    if (scale <= 0)
        return std::nullopt;
    const double x = std::floor((viewX - originX) / scale);
    const double y = std::floor((viewY - originY) / scale);
    if (x < 0 || y < 0 || x >= pictureWidth || y >= pictureHeight)
        return std::nullopt;
    return PickedPixel{static_cast<int>(x), static_cast<int>(y)};
}

} // namespace tvx::project::editor
