#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/budget.h"

namespace tvx::image {

// TColor as the program's formats store it: 0x00BBGGRR.
using TColor = std::uint32_t;

// 0xAARRGGBB, the memory layout of QImage::Format_ARGB32 on little-endian machines.
using Argb = std::uint32_t;

constexpr Argb ColorToArgb(TColor color, std::uint8_t alpha = 255)
{
    return (static_cast<Argb>(alpha) << 24) | ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}

constexpr TColor ArgbToColor(Argb argb)
{
    return ((argb >> 16) & 0xFFu) | (argb & 0xFF00u) | ((argb & 0xFFu) << 16);
}

enum class DrawMode { Opaque, Blend };

// The largest picture any reader will allocate, whatever the budget allows; beyond it a file is "too
// large", whatever it claims. The budget (core/budget.h) refuses far less by default.
constexpr std::uint64_t MaxPixels = std::uint64_t(1) << 28;

// 32-bit ARGB pixels, rows top to bottom, no padding. Draw mode, master alpha and the transparency
// flag and colour travel with the pixels, as the player and the editor expect.
class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height, Argb fill = 0);

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool empty() const { return m_width == 0 || m_height == 0; }

    // Resizes and clears every pixel to fill; throws TolvexException for negative sizes, and
    // core::ImageTooLarge for more than MaxPixels or more than the budget grants (checked before the
    // pixels are allocated; every bitmap's pixels count against the budget while it holds them).
    void setSize(int width, int height, Argb fill = 0);
    void fill(Argb value);

    Argb* scanLine(int y) { return m_pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width); }
    const Argb* scanLine(int y) const
    {
        return m_pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width);
    }
    Argb pixel(int x, int y) const { return scanLine(y)[x]; }
    void setPixel(int x, int y, Argb value) { scanLine(y)[x] = value; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }

    Argb* bits() { return m_pixels.data(); }
    const Argb* bits() const { return m_pixels.data(); }
    std::size_t pixelCount() const { return m_pixels.size(); }
    std::size_t byteCount() const { return m_pixels.size() * sizeof(Argb); }

    DrawMode drawMode = DrawMode::Opaque;
    std::uint8_t masterAlpha = 255;
    bool transparent = false;
    TColor transparentColor = 0;
    // Bits per pixel of the picture this bitmap was decoded from (24 for true colour); some helpers
    // treat 24-bit pictures differently from palette ones.
    int sourceBitsPerPixel = 24;

    bool operator==(const Bitmap& other) const;

private:
    int m_width = 0;
    int m_height = 0;
    // Before the pixels, so that a copy is checked against the budget before it allocates.
    core::MemoryClaim m_claim;
    std::vector<Argb> m_pixels;
};

} // namespace tvx::image
