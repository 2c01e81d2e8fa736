#pragma once

// The 32 x 32 icon image a stub carries and the builder repaints: a 40-byte bitmap header, 3072 bytes
// of pixels (rows bottom to top, blue-green-red) and a 128-byte AND mask (rows bottom to top, 32 bits a
// row, the leftmost pixel in the most significant bit, 1 = transparent). The header says 32 x 64, as an
// icon image's header does: the height counts the pixels and the mask.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tvx::builders {

inline constexpr int IconSide = 32;
inline constexpr std::size_t IconHeaderSize = 40;
inline constexpr std::size_t IconPixelsSize = IconSide * IconSide * 3;
inline constexpr std::size_t IconMaskSize = IconSide * IconSide / 8;
inline constexpr std::size_t IconImageSize = IconHeaderSize + IconPixelsSize + IconMaskSize;
// The ELF section that holds the stub's icon image.
inline constexpr const char* IconSectionName = ".MAINICON";

using IconImage = std::array<std::uint8_t, IconImageSize>;

namespace detail {

constexpr void putU32(IconImage& image, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        image[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Inside an ellipse centred on (cx, cy) with half-axes rx, ry, all in half pixels.
constexpr bool inEllipse(int x2, int y2, int cx2, int cy2, int rx2, int ry2)
{
    const long dx = x2 - cx2;
    const long dy = y2 - cy2;
    return dx * dx * ry2 * ry2 + dy * dy * rx2 * rx2 <= long(rx2) * rx2 * ry2 * ry2;
}

} // namespace detail

// The header every icon image of a stub starts with.
constexpr void WriteIconHeader(IconImage& image)
{
    detail::putU32(image, 0, IconHeaderSize);
    detail::putU32(image, 4, IconSide);
    detail::putU32(image, 8, IconSide * 2);
    image[12] = 1;  // planes
    image[14] = 24; // bits per pixel
    detail::putU32(image, 20, IconPixelsSize + IconMaskSize);
}

// The built-in icon: a note on a rounded blue tile.
constexpr IconImage DefaultIconImage()
{
    IconImage image{};
    WriteIconHeader(image);
    for (int y = 0; y < IconSide; ++y) {
        for (int x = 0; x < IconSide; ++x) {
            const int x2 = 2 * x + 1;
            const int y2 = 2 * y + 1;
            // Corners cut on a radius of 6 pixels.
            const int cornerX = x < 6 ? 12 - x2 : (x > 25 ? x2 - 52 : 0);
            const int cornerY = y < 6 ? 12 - y2 : (y > 25 ? y2 - 52 : 0);
            const bool outside = cornerX > 0 && cornerY > 0 && cornerX * cornerX + cornerY * cornerY > 144;
            std::uint8_t r = 0, g = 0, b = 0;
            if (!outside) {
                // A blue tile, lighter at the top.
                r = static_cast<std::uint8_t>(30 + y);
                g = static_cast<std::uint8_t>(90 + 2 * (31 - y));
                b = static_cast<std::uint8_t>(200 + (31 - y) / 2);
                const bool head = detail::inEllipse(x2, y2, 25, 47, 9, 6);
                const bool stem = x >= 15 && x <= 16 && y >= 7 && y <= 23;
                const bool flag = y >= 7 && y <= 13 && x >= 17 && x <= 17 + (13 - y) / 2 + 2 && x - 17 <= 8 - (y - 7);
                if (head || stem || flag) {
                    r = 255;
                    g = 214;
                    b = 64;
                }
            }
            const std::size_t row = static_cast<std::size_t>(IconSide - 1 - y);
            const std::size_t pixel = IconHeaderSize + (row * IconSide + static_cast<std::size_t>(x)) * 3;
            image[pixel] = b;
            image[pixel + 1] = g;
            image[pixel + 2] = r;
            if (outside) {
                const std::size_t mask = IconHeaderSize + IconPixelsSize + row * 4 + static_cast<std::size_t>(x) / 8;
                image[mask] = static_cast<std::uint8_t>(image[mask] | (0x80 >> (x % 8)));
            }
        }
    }
    return image;
}

} // namespace tvx::builders
