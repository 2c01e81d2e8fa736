#pragma once

#include "image/bitmap.h"
#include "image/gif/gif_blocks.h"
#include "tools/optimizer/composition.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The colour tables the optimiser writes: which colours an animation uses, and colour -> index lookups
// for the tables that hold them.
namespace tvx::tools {

inline constexpr int NoIndex = -1;

// Colour -> index for at most 256 colours, looked up for every pixel of every frame: open addressing
// in a small array (a node-based map took 5 % of the optimiser's time).
class ColourIndex {
public:
    ColourIndex() { m_values.fill(-1); }
    int find(image::Argb c) const
    {
        for (std::size_t s = slot(c);; s = (s + 1) & (Slots - 1)) {
            if (m_values[s] < 0)
                return NoIndex;
            if (m_keys[s] == c)
                return m_values[s];
        }
    }
    // Keeps the first index of a colour added twice. Tables stop at 256 colours, so slots never run out.
    void emplace(image::Argb c, int index)
    {
        for (std::size_t s = slot(c);; s = (s + 1) & (Slots - 1)) {
            if (m_values[s] < 0) {
                m_keys[s] = c;
                m_values[s] = static_cast<std::int16_t>(index);
                return;
            }
            if (m_keys[s] == c)
                return;
        }
    }

private:
    static constexpr std::size_t Slots = 1024; // four times the 256 colours a table holds
    static std::size_t slot(image::Argb c) { return (c * 0x9E3779B1u) >> 22; }
    std::array<image::Argb, Slots> m_keys{};
    std::array<std::int16_t, Slots> m_values;
};

// The distinct opaque colours of a set of pictures, up to a limit: a 2^24-bit set for the test and a
// list in first-seen order, with the number of pictures each colour was seen in.
class ColourSet {
public:
    explicit ColourSet(std::size_t limit);
    // The pixels of a rectangle of the next picture; false once more than the limit were seen.
    bool addRect(const image::Bitmap& picture, const ScreenRect& r);
    void add(image::Argb c)
    {
        const std::uint32_t rgb = c & 0xFFFFFFu;
        auto& word = m_seen[rgb >> 6];
        const std::uint64_t bit = std::uint64_t(1) << (rgb & 63);
        if (!(word & bit)) {
            word |= bit;
            m_index.emplace(c | 0xFF000000u, static_cast<int>(m_colours.size()));
            m_colours.push_back(c | 0xFF000000u);
            m_pictures.push_back(0);
            m_lastPicture.push_back(0);
        }
        const auto i = static_cast<std::size_t>(m_index.find(c | 0xFF000000u));
        if (i < m_colours.size() && m_lastPicture[i] != m_picture) {
            m_lastPicture[i] = m_picture;
            ++m_pictures[i];
            if (i < 256 && !m_used.empty())
                m_used.back()[i / 64] |= std::uint64_t(1) << (i % 64);
        }
    }
    void markTransparent() { m_anyTransparent = true; }
    bool overflow() const { return m_colours.size() > m_limit; }
    bool anyTransparent() const { return m_anyTransparent; }
    const std::vector<image::Argb>& colours() const { return m_colours; }
    // The colours in the order that lets the pictures' rectangles be coded in the fewest bits, as far as
    // the highest index each needs tells: as first seen, or those seen in the most pictures first (the
    // frames that redraw a few colours again and again then find them at low indices).
    std::vector<image::Argb> coloursInBestOrder() const;
    // What the pictures' rectangles would take with the colours in this order, as coloursInBestOrder
    // weighs it (colours missing from the order count as the highest index).
    std::uint64_t orderCost(const std::vector<image::Argb>& order) const;

private:
    std::vector<std::uint64_t> m_seen;
    std::vector<image::Argb> m_colours;
    ColourIndex m_index;
    std::vector<std::uint32_t> m_pictures;
    std::vector<std::uint32_t> m_lastPicture;
    std::uint32_t m_picture = 1;
    // Per picture added: which of the first 256 colours its rectangle holds, and its area.
    std::vector<std::array<std::uint64_t, 4>> m_used;
    std::vector<std::size_t> m_areas;
    std::size_t m_limit;
    bool m_anyTransparent = false;
};

// A colour table under construction: colour -> index, and the transparent index when it has one.
struct ColourTable {
    std::vector<image::Argb> entries;
    ColourIndex index;
    int transparent = NoIndex;

    int find(image::Argb c) const { return index.find(c); }
    int add(image::Argb c);
    int addTransparent();
    image::gif::Palette palette() const;
    // Bits of the table as written (at least 1: a table has two entries or more).
    int sizeBits() const;
};

// The table of a GIF palette; of equal entries the first is the one found.
ColourTable TableFromPalette(const image::gif::Palette& palette);

} // namespace tvx::tools
