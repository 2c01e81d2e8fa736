#include "tools/optimizer/colour_tables.h"

#include <algorithm>

namespace tvx::tools {

using image::Argb;
using image::Bitmap;

ColourSet::ColourSet(std::size_t limit) : m_seen(std::size_t(1) << 18), m_limit(limit) {}

bool ColourSet::addRect(const Bitmap& picture, const ScreenRect& r)
{
    ++m_picture;
    m_used.push_back({});
    m_areas.push_back(r.area());
    Argb last = 1; // no ARGB pixel of ours has alpha 0 with a colour
    for (int y = r.y0; y < r.y1 && !overflow(); ++y) {
        const Argb* p = picture.scanLine(y);
        for (int x = r.x0; x < r.x1; ++x) {
            const Argb c = p[x];
            if (c == last)
                continue;
            last = c;
            if (IsTransparent(c)) {
                m_anyTransparent = true;
                continue;
            }
            add(c);
        }
    }
    return !overflow();
}

std::uint64_t ColourSet::orderCost(const std::vector<Argb>& order) const
{
    // Rank of each colour seen: its first place in the order (past the end: not there).
    ColourIndex place;
    for (std::size_t k = 0; k < order.size(); ++k)
        place.emplace(order[k] | 0xFF000000u, static_cast<int>(std::min<std::size_t>(k, 4095)));
    std::vector<std::size_t> rank(m_colours.size(), 4095);
    for (std::size_t i = 0; i < m_colours.size(); ++i) {
        const int k = place.find(m_colours[i]);
        if (k != NoIndex)
            rank[i] = static_cast<std::size_t>(k);
    }
    // Bits per pixel of each picture: enough for its highest index and a transparent one above it.
    std::uint64_t total = 0;
    for (std::size_t p = 0; p < m_used.size(); ++p) {
        std::size_t highest = 0;
        for (std::size_t i = 0; i < std::min<std::size_t>(256, m_colours.size()); ++i)
            if (m_used[p][i / 64] & (std::uint64_t(1) << (i % 64)))
                highest = std::max(highest, rank[i]);
        const int bits = image::gif::TableSizeBits(static_cast<int>(std::min<std::size_t>(highest + 2, 256))) + 1;
        total += m_areas[p] * static_cast<std::uint64_t>(bits);
    }
    return total;
}

std::vector<Argb> ColourSet::coloursInBestOrder() const
{
    std::vector<std::size_t> order(m_colours.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return m_pictures[a] > m_pictures[b]; });
    std::vector<Argb> byUse;
    for (const std::size_t i : order)
        byUse.push_back(m_colours[i]);
    return orderCost(byUse) < orderCost(m_colours) ? byUse : m_colours;
}

int ColourTable::add(Argb c)
{
    const int i = static_cast<int>(entries.size());
    entries.push_back(c);
    index.emplace(c, i);
    return i;
}

int ColourTable::addTransparent()
{
    transparent = static_cast<int>(entries.size());
    entries.push_back(0xFF000000u); // the colour of the transparent entry is never shown
    return transparent;
}

image::gif::Palette ColourTable::palette() const
{
    image::gif::Palette p;
    for (const Argb c : entries)
        p.rgb.insert(p.rgb.end(), {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)});
    return p;
}

int ColourTable::sizeBits() const
{
    return image::gif::TableSizeBits(std::max<int>(1, static_cast<int>(entries.size())));
}

ColourTable TableFromPalette(const image::gif::Palette& palette)
{
    ColourTable t;
    for (int i = 0; i < palette.count(); ++i) {
        const Argb c = palette.argb(i);
        t.entries.push_back(c);
        t.index.emplace(c, i); // the first of equal entries wins
    }
    return t;
}

} // namespace tvx::tools
