#include "image/bitmap.h"

#include "core/errors.h"

#include <algorithm>

namespace tvx::image {

Bitmap::Bitmap(int width, int height, Argb fillValue)
{
    setSize(width, height, fillValue);
}

void Bitmap::setSize(int width, int height, Argb fillValue)
{
    if (width < 0 || height < 0)
        throw core::TolvexException("Invalid bitmap size");
    const auto count = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (count > MaxPixels)
        throw core::TolvexException("Image too large");
    if (width == 0 || height == 0) {
        width = height = 0;
    }
    m_width = width;
    m_height = height;
    m_pixels.assign(static_cast<std::size_t>(count), fillValue);
}

void Bitmap::fill(Argb value)
{
    std::fill(m_pixels.begin(), m_pixels.end(), value);
}

} // namespace tvx::image
