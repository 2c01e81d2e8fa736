#include "image/palettes.h"

#include <array>
#include <cstdint>

namespace tvx::image {

namespace {

constexpr Argb Opaque(std::uint32_t rgb)
{
    return 0xFF000000u | rgb;
}

constexpr Argb Gray(std::uint32_t level)
{
    return Opaque((level << 16) | (level << 8) | level);
}

// The static entries Windows keeps in every palette: the eight dark and two "money green"/"sky blue"
// colours at the bottom, "cream", "medium gray" and the eight bright colours at the top.
constexpr std::array<std::uint32_t, 10> LowSystemColours = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0,
};
constexpr std::array<std::uint32_t, 10> HighSystemColours = {
    0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

void appendWebCube(std::vector<Argb>& palette)
{
    for (std::uint32_t r = 0; r < 6; ++r)
        for (std::uint32_t g = 0; g < 6; ++g)
            for (std::uint32_t b = 0; b < 6; ++b)
                palette.push_back(Opaque((r * 0x33u) << 16 | (g * 0x33u) << 8 | (b * 0x33u)));
}

} // namespace

const std::vector<Argb>& WindowsSystemPalette()
{
    static const std::vector<Argb> palette = [] {
        std::vector<Argb> p;
        for (auto rgb : LowSystemColours)
            p.push_back(Opaque(rgb));
        for (auto rgb : HighSystemColours)
            p.push_back(Opaque(rgb));
        return p;
    }();
    return palette;
}

const std::vector<Argb>& WindowsHalftonePalette()
{
    static const std::vector<Argb> palette = [] {
        std::vector<Argb> p;
        p.reserve(256);
        for (auto rgb : LowSystemColours)
            p.push_back(Opaque(rgb));
        appendWebCube(p);
        // The 20 free entries hold grays at round(255 k / 21), k = 1..20: none of them falls on a cube level
        // or a system gray, so a gray picture gets 26 distinct shades instead of 6.
        for (std::uint32_t k = 1; k <= 20; ++k)
            p.push_back(Gray((255u * k * 2 + 21u) / 42u));
        for (auto rgb : HighSystemColours)
            p.push_back(Opaque(rgb));
        return p;
    }();
    return palette;
}

const std::vector<Argb>& WindowsGrayscalePalette()
{
    static const std::vector<Argb> palette = {Gray(0x00), Gray(0x80), Gray(0xC0), Gray(0xFF)};
    return palette;
}

const std::vector<Argb>& MonochromePalette()
{
    static const std::vector<Argb> palette = {Gray(0x00), Gray(0xFF)};
    return palette;
}

const std::vector<Argb>& GrayscalePalette()
{
    static const std::vector<Argb> palette = [] {
        std::vector<Argb> p;
        p.reserve(256);
        for (std::uint32_t level = 0; level < 256; ++level)
            p.push_back(Gray(level));
        return p;
    }();
    return palette;
}

const std::vector<Argb>& NetscapePalette()
{
    static const std::vector<Argb> palette = [] {
        std::vector<Argb> p;
        p.reserve(216);
        appendWebCube(p);
        return p;
    }();
    return palette;
}

} // namespace tvx::image
