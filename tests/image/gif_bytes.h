#pragma once

// GIF files built byte by byte for the tests, so each fixture reads like the file layout it stands for.

#include "image/gif/lzw.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tvx::test {

// Builds a GIF byte by byte, so each fixture reads like the file layout it stands for.
class GifBytes {
public:
    GifBytes& raw(std::initializer_list<int> bytes)
    {
        for (int b : bytes)
            m_bytes.push_back(static_cast<std::uint8_t>(b));
        return *this;
    }
    GifBytes& text(const std::string& s)
    {
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        return *this;
    }
    GifBytes& u16(int v) { return raw({v & 0xFF, (v >> 8) & 0xFF}); }
    GifBytes& append(const std::vector<std::uint8_t>& v)
    {
        m_bytes.insert(m_bytes.end(), v.begin(), v.end());
        return *this;
    }
    // "GIF89a", screen w x h, and a global table of entries colours (a power of two, 2..256) as RGB triples.
    GifBytes& screen(int w, int h, const std::vector<std::uint32_t>& rgb, int background = 0)
    {
        text("GIF89a").u16(w).u16(h);
        if (rgb.empty())
            return raw({0, background, 0});
        int bits = 0;
        while ((2 << bits) < static_cast<int>(rgb.size()))
            ++bits;
        raw({0x80 | bits, background, 0});
        for (int i = 0; i < (2 << bits); ++i) {
            const std::uint32_t c = i < static_cast<int>(rgb.size()) ? rgb[static_cast<std::size_t>(i)] : 0;
            raw({static_cast<int>(c >> 16) & 0xFF, static_cast<int>(c >> 8) & 0xFF, static_cast<int>(c) & 0xFF});
        }
        return *this;
    }
    GifBytes& control(int disposal, int delay, int transparentIndex = -1)
    {
        raw({0x21, 0xF9, 4, (disposal << 2) | (transparentIndex >= 0 ? 1 : 0)}).u16(delay);
        return raw({transparentIndex >= 0 ? transparentIndex : 0, 0});
    }
    // Image descriptor and LZW data from our encoder (code size 2, or 8 above four colours).
    GifBytes& image(int left, int top, int w, int h, const std::vector<std::uint8_t>& indices, bool interlaced = false,
                    int codeSize = 2)
    {
        raw({0x2C}).u16(left).u16(top).u16(w).u16(h).raw({interlaced ? 0x40 : 0});
        std::vector<std::uint8_t> ordered = indices;
        if (interlaced) {
            const auto rows = image::gif::InterlacedRowOrder(h);
            for (std::size_t i = 0; i < rows.size(); ++i)
                std::copy_n(indices.begin() + static_cast<std::ptrdiff_t>(rows[i]) * w, w,
                            ordered.begin() + static_cast<std::ptrdiff_t>(i) * w);
        }
        std::vector<std::uint8_t> data;
        image::gif::LzwEncode(codeSize, ordered, data);
        return append(data);
    }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

} // namespace tvx::test
