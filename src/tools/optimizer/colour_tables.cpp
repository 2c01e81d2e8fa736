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

std::vector<Argb> ColourSet::coloursInBestOrder() const
{
    std::vector<std::size_t> byUse(m_colours.size());
    for (std::size_t i = 0; i < byUse.size(); ++i)
        byUse[i] = i;
    std::stable_sort(byUse.begin(), byUse.end(),
                     [&](std::size_t a, std::size_t b) { return m_pictures[a] > m_pictures[b]; });
    // Bits per pixel of each picture: enough for its highest index and a transparent one above it.
    auto cost = [&](const std::vector<std::size_t>& order) {
        std::vector<std::size_t> rank(order.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            rank[order[k]] = k;
        std::uint64_t total = 0;
        for (std::size_t p = 0; p < m_used.size(); ++p) {
            std::size_t highest = 0;
            for (std::size_t i = 0; i < std::min<std::size_t>(256, m_colours.size()); ++i)
                if (m_used[p][i / 64] & (std::uint64_t(1) << (i % 64)))
                    highest = std::max(highest, rank[i]);
            total +=
                m_areas[p] * static_cast<std::uint64_t>(image::gif::TableSizeBits(static_cast<int>(highest) + 2) + 1);
        }
        return total;
    };
    std::vector<std::size_t> seen(m_colours.size());
    for (std::size_t i = 0; i < seen.size(); ++i)
        seen[i] = i;
    const auto& order = cost(byUse) < cost(seen) ? byUse : seen;
    std::vector<Argb> sorted;
    for (const std::size_t i : order)
        sorted.push_back(m_colours[i]);
    return sorted;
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
