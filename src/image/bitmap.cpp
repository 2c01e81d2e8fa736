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
        throw core::ImageTooLarge();
    if (width == 0 || height == 0) {
        width = height = 0;
    }
    const std::uint64_t bytes = count * sizeof(Argb);
    if (bytes > m_claim.bytes()) {
        // Checked before the pixels exist; the old ones go only once the new ones are there, so a
        // refusal leaves the bitmap as it was.
        core::CheckPicture(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
        core::MemoryClaim claim(bytes);
        std::vector<Argb> pixels(static_cast<std::size_t>(count), fillValue);
        m_pixels.swap(pixels);
        m_claim = std::move(claim);
    } else {
        m_pixels.assign(static_cast<std::size_t>(count), fillValue);
        // A canvas made much smaller gives its memory back; one resized within its size keeps it.
        if (bytes < m_claim.bytes() / 2) {
            m_pixels.shrink_to_fit();
            m_claim.resize(m_pixels.capacity() * sizeof(Argb));
        }
    }
    m_width = width;
    m_height = height;
}

bool Bitmap::operator==(const Bitmap& other) const
{
    return m_width == other.m_width && m_height == other.m_height && m_pixels == other.m_pixels &&
           drawMode == other.drawMode && masterAlpha == other.masterAlpha && transparent == other.transparent &&
           transparentColor == other.transparentColor && sourceBitsPerPixel == other.sourceBitsPerPixel;
}

void Bitmap::fill(Argb value)
{
    std::fill(m_pixels.begin(), m_pixels.end(), value);
}

} // namespace tvx::image
