#pragma once

// Helpers shared by the GIF tests: hand-built files, composition of every frame, and outside tools.

#include "image/bitmap.h"
#include "player/ttolvex.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace tvx::test {

using player::TTolvex;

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
                    int codeSize = 2);
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Every frame shown in turn on the given background (transparent: the conformance suites' convention),
// the picture after each frame.
std::vector<image::Bitmap> ComposeAll(TTolvex& player, image::Argb background = 0);
// ImageMagick's convention: the background colour, opaque unless the first image is transparent.
image::Argb ImageMagickBackground(const TTolvex& player);

// Raw RGBA bytes as ARGB; fully transparent pixels become 0.
std::vector<image::Argb> RgbaToArgb(const std::vector<std::uint8_t>& rgba);
std::vector<image::Argb> Pixels(const image::Bitmap& b);

// Runs a command (no shell metacharacters from outside: every argument is ours) and returns its stdout.
std::vector<std::uint8_t> RunCapture(const std::string& command, int* exitCode = nullptr);
bool HaveTool(const std::string& name);

// Coalesced frames as ImageMagick sees them: width x height RGBA each.
std::vector<std::vector<image::Argb>> ImageMagickFrames(const std::filesystem::path& gif, int& width, int& height);

} // namespace tvx::test
