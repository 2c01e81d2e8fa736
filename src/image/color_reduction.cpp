#include "image/color_reduction.h"

#include "core/errors.h"
#include "core/settings.h"
#include "image/palettes.h"

#include <libimagequant.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>

namespace tvx::image {

namespace {

constexpr std::uint32_t RgbMask = 0x00FFFFFFu;

int red(Argb c)
{
    return static_cast<int>((c >> 16) & 0xFFu);
}
int green(Argb c)
{
    return static_cast<int>((c >> 8) & 0xFFu);
}
int blue(Argb c)
{
    return static_cast<int>(c & 0xFFu);
}

// One byte per pixel, 1 where the pixel is transparent under `transparency`.
std::vector<std::uint8_t> transparencyMask(const Bitmap& picture, TransparentEntry transparency, bool& any)
{
    any = false;
    std::vector<std::uint8_t> mask;
    if (transparency == TransparentEntry::None)
        return mask;
    mask.resize(picture.pixelCount());
    const bool keyed = picture.transparent;
    const std::uint32_t key = ColorToArgb(picture.transparentColor) & RgbMask;
    const Argb* pixels = picture.bits();
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const Argb p = pixels[i];
        if ((p >> 24) == 0 || (keyed && (p & RgbMask) == key)) {
            mask[i] = 1;
            any = true;
        }
    }
    return mask;
}

bool isMasked(const std::vector<std::uint8_t>& mask, std::size_t i)
{
    return !mask.empty() && mask[i] != 0;
}

// ---------------------------------------------------------------------------------------------------
// Nearest palette entry by squared RGB distance, ties going to the lowest index. The colour cube is cut
// into 32 x 32 x 32 cells; the first time a cell is asked for, it keeps only the entries that can be
// nearest to some colour inside it (those whose closest distance to the cell is within the smallest
// farthest distance of any entry). Lookups then compare a handful of entries instead of 256, and the
// answer is still exact.
class NearestSearch {
public:
    NearestSearch(const std::vector<Argb>& palette, int excluded)
    {
        for (std::size_t i = 0; i < palette.size(); ++i) {
            if (static_cast<int>(i) == excluded)
                continue;
            m_entries.push_back({red(palette[i]), green(palette[i]), blue(palette[i]), static_cast<std::uint8_t>(i)});
        }
        if (m_entries.empty())
            throw std::invalid_argument("palette without opaque entries");
        m_cellStart.assign(CellCount, Unbuilt);
        m_cellCount.assign(CellCount, 0);
    }

    std::uint8_t find(int r, int g, int b)
    {
        const std::uint32_t rgb = static_cast<std::uint32_t>(r << 16 | g << 8 | b);
        if (rgb == m_lastRgb)
            return m_lastIndex;
        const int cell = (r >> CellShift) << (2 * CellBits) | (g >> CellShift) << CellBits | (b >> CellShift);
        if (m_cellStart[static_cast<std::size_t>(cell)] == Unbuilt)
            buildCell(cell);
        const std::uint32_t start = m_cellStart[static_cast<std::size_t>(cell)];
        const std::uint32_t count = m_cellCount[static_cast<std::size_t>(cell)];
        int best = std::numeric_limits<int>::max();
        std::uint8_t bestIndex = 0;
        for (std::uint32_t k = start; k < start + count; ++k) {
            const Entry& e = m_entries[m_pool[k]];
            const int dr = r - e.r;
            const int dg = g - e.g;
            const int db = b - e.b;
            const int d = dr * dr + dg * dg + db * db;
            if (d < best) {
                best = d;
                bestIndex = e.index;
            }
        }
        m_lastRgb = rgb;
        m_lastIndex = bestIndex;
        return bestIndex;
    }

private:
    struct Entry {
        int r, g, b;
        std::uint8_t index;
    };
    static constexpr int CellBits = 5;
    static constexpr int CellShift = 8 - CellBits;
    static constexpr int CellSize = 1 << CellShift;
    static constexpr std::size_t CellCount = std::size_t(1) << (3 * CellBits);
    static constexpr std::uint32_t Unbuilt = std::numeric_limits<std::uint32_t>::max();

    static int nearAxis(int v, int lo, int hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0); }
    static int farAxis(int v, int lo, int hi) { return std::max(std::abs(v - lo), std::abs(v - hi)); }

    void buildCell(int cell)
    {
        const int r0 = ((cell >> (2 * CellBits)) & ((1 << CellBits) - 1)) << CellShift;
        const int g0 = ((cell >> CellBits) & ((1 << CellBits) - 1)) << CellShift;
        const int b0 = (cell & ((1 << CellBits) - 1)) << CellShift;
        const int r1 = r0 + CellSize - 1, g1 = g0 + CellSize - 1, b1 = b0 + CellSize - 1;
        int bound = std::numeric_limits<int>::max();
        m_near.resize(m_entries.size());
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            const Entry& e = m_entries[i];
            const int nr = nearAxis(e.r, r0, r1), ng = nearAxis(e.g, g0, g1), nb = nearAxis(e.b, b0, b1);
            const int fr = farAxis(e.r, r0, r1), fg = farAxis(e.g, g0, g1), fb = farAxis(e.b, b0, b1);
            m_near[i] = nr * nr + ng * ng + nb * nb;
            bound = std::min(bound, fr * fr + fg * fg + fb * fb);
        }
        m_cellStart[static_cast<std::size_t>(cell)] = static_cast<std::uint32_t>(m_pool.size());
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            if (m_near[i] <= bound)
                m_pool.push_back(static_cast<std::uint16_t>(i));
        }
        m_cellCount[static_cast<std::size_t>(cell)] =
            static_cast<std::uint16_t>(m_pool.size() - m_cellStart[static_cast<std::size_t>(cell)]);
    }

    std::vector<Entry> m_entries;
    std::vector<std::uint32_t> m_cellStart;
    std::vector<std::uint16_t> m_cellCount;
    std::vector<std::uint16_t> m_pool;
    std::vector<int> m_near;
    std::uint32_t m_lastRgb = Unbuilt;
    std::uint8_t m_lastIndex = 0;
};

// ---------------------------------------------------------------------------------------------------
// Error-diffusion kernels: where the error of the current pixel goes (columns to the right in scan
// direction, rows below) and its weights over a common divisor.
struct Tap {
    int dx;
    int dy;
    int weight;
};

struct Kernel {
    std::span<const Tap> taps;
    int divisor;
};

constexpr Tap FloydSteinbergTaps[] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};

constexpr Tap StuckiTaps[] = {
    {1, 0, 8},  {2, 0, 4},                                   //
    {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}, //
    {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4}, {1, 2, 2}, {2, 2, 1}, //
};

// Three-row Sierra.
constexpr Tap SierraTaps[] = {
    {1, 0, 5},  {2, 0, 3},                                   //
    {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5}, {1, 1, 4}, {2, 1, 2}, //
    {-1, 2, 2}, {0, 2, 3},  {1, 2, 2},                       //
};

constexpr Tap JarvisJudiceNinkeTaps[] = {
    {1, 0, 7},  {2, 0, 5},                                   //
    {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5}, {2, 1, 3}, //
    {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5}, {1, 2, 3}, {2, 2, 1}, //
};

// Stevenson and Arce's kernel lives on a hexagonal grid: every other column of each row is skipped, and
// the rows alternate their offset.
constexpr Tap StevensonArceTaps[] = {
    {2, 0, 32},                                       //
    {-3, 1, 12}, {-1, 1, 26}, {1, 1, 30}, {3, 1, 16}, //
    {-2, 2, 12}, {0, 2, 26},  {2, 2, 12},             //
    {-3, 3, 5},  {-1, 3, 12}, {1, 3, 12}, {3, 3, 5},  //
};

constexpr Tap BurkesTaps[] = {
    {1, 0, 8},  {2, 0, 4},                                   //
    {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}, //
};

Kernel kernelFor(DitherMode dither)
{
    switch (dither) {
    case DitherMode::Nearest:
        return {{}, 1};
    case DitherMode::FloydSteinberg:
        return {FloydSteinbergTaps, 16};
    case DitherMode::Stucki:
        return {StuckiTaps, 42};
    case DitherMode::Sierra:
        return {SierraTaps, 32};
    case DitherMode::JarvisJudiceNinke:
        return {JarvisJudiceNinkeTaps, 48};
    case DitherMode::StevensonArce:
        return {StevensonArceTaps, 200};
    case DitherMode::Burkes:
        return {BurkesTaps, 32};
    }
    return {{}, 1};
}

constexpr int KernelReach = 3; // the widest tap, in columns
constexpr int KernelRows = 4;  // the current row and up to three below

int roundedDivide(int value, int divisor)
{
    return value >= 0 ? (value + divisor / 2) / divisor : -((-value + divisor / 2) / divisor);
}

// Rec. 601 luma, for the gray palettes: a gray picture is what the eye reads as its brightness, not the
// gray nearest in RGB distance.
int luma(Argb c)
{
    return (299 * red(c) + 587 * green(c) + 114 * blue(c) + 500) / 1000;
}

enum class Source { Colour, Luma };

IndexedPicture mapPixels(const Bitmap& picture, const std::vector<Argb>& palette, DitherMode dither,
                         int transparentIndex, const std::vector<std::uint8_t>& mask, Source source)
{
    if (palette.empty() || palette.size() > 256)
        throw std::invalid_argument("palette size out of range");
    if (transparentIndex >= static_cast<int>(palette.size()))
        throw std::invalid_argument("transparent index outside the palette");

    IndexedPicture out;
    out.width = picture.width();
    out.height = picture.height();
    out.palette = palette;
    out.transparentIndex = transparentIndex;
    out.indices.assign(picture.pixelCount(), 0);
    if (transparentIndex >= 0)
        out.palette[static_cast<std::size_t>(transparentIndex)] = 0;

    const bool anyOpaque = [&] {
        if (mask.empty() || transparentIndex < 0)
            return picture.pixelCount() > 0;
        return std::find(mask.begin(), mask.end(), 0) != mask.end();
    }();
    if (!anyOpaque) {
        if (transparentIndex >= 0)
            std::fill(out.indices.begin(), out.indices.end(), static_cast<std::uint8_t>(transparentIndex));
        return out;
    }

    NearestSearch search(out.palette, transparentIndex);
    const Kernel kernel = kernelFor(dither);
    const int width = picture.width();
    const int height = picture.height();
    const std::size_t stride = static_cast<std::size_t>(width + 2 * KernelReach) * 3;
    // Accumulated error (times the kernel's divisor) per channel, for the current row and the rows
    // below it, as a ring; columns beyond the picture's edges absorb error that falls outside.
    std::array<std::vector<int>, KernelRows> rows;
    for (auto& row : rows)
        row.assign(stride, 0);

    for (int y = 0; y < height; ++y) {
        // Serpentine scan: odd rows run right to left with the kernel mirrored, which keeps the error
        // from piling up along one side and drawing diagonal worms.
        const bool reverse = (y & 1) != 0;
        const int direction = reverse ? -1 : 1;
        const Argb* line = picture.scanLine(y);
        std::vector<int>& here = rows[static_cast<std::size_t>(y % KernelRows)];
        for (int step = 0; step < width; ++step) {
            const int x = reverse ? width - 1 - step : step;
            const std::size_t i =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
            // A transparent pixel takes no error and gives none: whatever reached it is dropped.
            if (transparentIndex >= 0 && isMasked(mask, i)) {
                out.indices[i] = static_cast<std::uint8_t>(transparentIndex);
                continue;
            }
            const Argb p = line[x];
            int want[3];
            if (source == Source::Luma)
                want[0] = want[1] = want[2] = luma(p);
            else
                want[0] = red(p), want[1] = green(p), want[2] = blue(p);
            const std::size_t column = static_cast<std::size_t>(x + KernelReach) * 3;
            int value[3];
            for (int c = 0; c < 3; ++c)
                value[c] = std::clamp(
                    want[c] + roundedDivide(here[column + static_cast<std::size_t>(c)], kernel.divisor), 0, 255);
            const std::uint8_t index = search.find(value[0], value[1], value[2]);
            out.indices[i] = index;
            if (kernel.taps.empty())
                continue;
            const Argb chosen = out.palette[index];
            const int error[3] = {value[0] - red(chosen), value[1] - green(chosen), value[2] - blue(chosen)};
            if (error[0] == 0 && error[1] == 0 && error[2] == 0)
                continue;
            for (const Tap& tap : kernel.taps) {
                std::vector<int>& target = rows[static_cast<std::size_t>((y + tap.dy) % KernelRows)];
                const std::size_t at = static_cast<std::size_t>(x + tap.dx * direction + KernelReach) * 3;
                for (int c = 0; c < 3; ++c)
                    target[at + static_cast<std::size_t>(c)] += error[c] * tap.weight;
            }
        }
        // This row's slot becomes the row KernelRows below.
        std::fill(here.begin(), here.end(), 0);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------
// Palette generation with libimagequant.

struct LiqDeleter {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
    void operator()(liq_image* p) const { liq_image_destroy(p); }
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

[[noreturn]] void reductionFailed()
{
    throw core::TolvexException("Colour reduction failed");
}

// A palette of at most maxColours opaque entries for the opaque pixels, which always include the fixed
// colours. Transparent pixels carry no weight: they would otherwise claim entries for colours nobody sees.
std::vector<Argb> generatePalette(const Bitmap& picture, const std::vector<std::uint8_t>& mask, int maxColours,
                                  const std::vector<Argb>& fixed)
{
    const std::size_t n = picture.pixelCount();
    std::vector<std::uint8_t> rgba(n * 4);
    const Argb* pixels = picture.bits();
    for (std::size_t i = 0; i < n; ++i) {
        rgba[i * 4] = static_cast<std::uint8_t>(red(pixels[i]));
        rgba[i * 4 + 1] = static_cast<std::uint8_t>(green(pixels[i]));
        rgba[i * 4 + 2] = static_cast<std::uint8_t>(blue(pixels[i]));
        rgba[i * 4 + 3] = 255;
    }
    // Weight 0 leaves a pixel out of the histogram altogether.
    std::vector<std::uint8_t> importance;
    if (!mask.empty()) {
        importance.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            importance[i] = mask[i] ? 0 : 255;
    }

    std::unique_ptr<liq_attr, LiqDeleter> attr(liq_attr_create());
    if (!attr)
        reductionFailed();
    if (liq_set_max_colors(attr.get(), std::clamp(maxColours, 2, 256)) != LIQ_OK)
        reductionFailed();
    // Speed 6 halves the time of the default on 640 x 480 frames and still leaves a smaller error than
    // ImageMagick's 256-colour reduction of the same frames.
    liq_set_speed(attr.get(), 6);
    std::unique_ptr<liq_image, LiqDeleter> image(
        liq_image_create_rgba(attr.get(), rgba.data(), picture.width(), picture.height(), 0));
    if (!image)
        reductionFailed();
    if (!importance.empty() &&
        liq_image_set_importance_map(image.get(), importance.data(), importance.size(), LIQ_COPY_PIXELS) != LIQ_OK)
        reductionFailed();
    for (Argb c : fixed) {
        const liq_color colour = {static_cast<unsigned char>(red(c)), static_cast<unsigned char>(green(c)),
                                  static_cast<unsigned char>(blue(c)), 255};
        if (liq_image_add_fixed_color(image.get(), colour) != LIQ_OK)
            reductionFailed();
    }
    liq_result* raw = nullptr;
    if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK || !raw)
        reductionFailed();
    std::unique_ptr<liq_result, LiqDeleter> result(raw);
    const liq_palette* generated = liq_get_palette(result.get());
    if (!generated || generated->count == 0)
        reductionFailed();

    // The fixed colours come first, in their own order; the generated ones follow without repeating them.
    std::vector<Argb> palette = fixed;
    for (unsigned i = 0; i < generated->count && palette.size() < static_cast<std::size_t>(maxColours); ++i) {
        const liq_color& e = generated->entries[i];
        const Argb c = 0xFF000000u | static_cast<Argb>(e.r) << 16 | static_cast<Argb>(e.g) << 8 | e.b;
        if (std::find(palette.begin(), palette.end(), c) == palette.end())
            palette.push_back(c);
    }
    return palette;
}

// A full 256-entry palette gives up one entry for the transparent one: the entry nearest to another
// (a duplicate when there is one), so the palette loses as little as it can.
std::vector<Argb> withRoomForTransparency(std::vector<Argb> palette)
{
    if (palette.size() < 256)
        return palette;
    int bestDistance = std::numeric_limits<int>::max();
    std::size_t drop = palette.size() - 1;
    for (std::size_t j = 1; j < palette.size() && bestDistance > 0; ++j) {
        for (std::size_t i = 0; i < j; ++i) {
            const int dr = red(palette[i]) - red(palette[j]);
            const int dg = green(palette[i]) - green(palette[j]);
            const int db = blue(palette[i]) - blue(palette[j]);
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) {
                bestDistance = d;
                drop = j;
            }
        }
    }
    palette.erase(palette.begin() + static_cast<std::ptrdiff_t>(drop));
    return palette;
}

IndexedPicture reduceToFixed(const Bitmap& picture, std::vector<Argb> palette, DitherMode dither,
                             const std::vector<std::uint8_t>& mask, bool reserve, Source source)
{
    int transparentIndex = -1;
    if (reserve) {
        palette = withRoomForTransparency(std::move(palette));
        transparentIndex = static_cast<int>(palette.size());
        palette.push_back(0);
    }
    return mapPixels(picture, palette, dither, transparentIndex, mask, source);
}

const std::vector<Argb>* fixedPaletteFor(ReductionMode mode)
{
    switch (mode) {
    case ReductionMode::WindowsSystem:
        return &WindowsSystemPalette();
    case ReductionMode::WindowsHalftone:
        return &WindowsHalftonePalette();
    case ReductionMode::WindowsGrayscale:
        return &WindowsGrayscalePalette();
    case ReductionMode::Monochrome:
        return &MonochromePalette();
    case ReductionMode::Grayscale:
        return &GrayscalePalette();
    case ReductionMode::Netscape:
        return &NetscapePalette();
    default:
        return nullptr;
    }
}

bool isGrayMode(ReductionMode mode)
{
    return mode == ReductionMode::WindowsGrayscale || mode == ReductionMode::Monochrome ||
           mode == ReductionMode::Grayscale;
}

// Slots of a 256-entry palette for colours of the picture's own beside the 20 system colours.
constexpr int WindowsFreeSlots = 256 - 20;

} // namespace

Bitmap IndexedPicture::toBitmap() const
{
    Bitmap bitmap(width, height);
    Argb* pixels = bitmap.bits();
    const std::size_t n = std::min(bitmap.pixelCount(), indices.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t index = indices[i];
        pixels[i] = index < palette.size() ? palette[index] : 0;
    }
    bitmap.sourceBitsPerPixel = 8;
    return bitmap;
}

std::optional<IndexedPicture> ExactColours(const Bitmap& picture, TransparentEntry transparency, int maxColours)
{
    bool anyTransparent = false;
    const std::vector<std::uint8_t> mask = transparencyMask(picture, transparency, anyTransparent);
    const int limit = std::clamp(maxColours, 1, 256) - (anyTransparent ? 1 : 0);

    IndexedPicture out;
    out.width = picture.width();
    out.height = picture.height();
    out.indices.assign(picture.pixelCount(), 0);

    // Open addressing over 1024 slots: the table never holds more than 256 colours, so it stays sparse.
    constexpr std::size_t Slots = 1024;
    constexpr std::uint32_t Empty = 0xFFFFFFFFu;
    std::array<std::uint32_t, Slots> keys;
    std::array<std::uint8_t, Slots> values{};
    keys.fill(Empty);

    const Argb* pixels = picture.bits();
    std::uint32_t lastRgb = Empty;
    std::uint8_t lastIndex = 0;
    for (std::size_t i = 0; i < picture.pixelCount(); ++i) {
        if (anyTransparent && mask[i])
            continue;
        const std::uint32_t rgb = pixels[i] & RgbMask;
        if (rgb != lastRgb) {
            std::size_t slot = (rgb * 2654435761u) >> 22;
            while (keys[slot] != Empty && keys[slot] != rgb)
                slot = (slot + 1) & (Slots - 1);
            if (keys[slot] == Empty) {
                if (static_cast<int>(out.palette.size()) >= limit)
                    return std::nullopt;
                keys[slot] = rgb;
                values[slot] = static_cast<std::uint8_t>(out.palette.size());
                out.palette.push_back(0xFF000000u | rgb);
            }
            lastRgb = rgb;
            lastIndex = values[slot];
        }
        out.indices[i] = lastIndex;
    }
    if (anyTransparent) {
        out.transparentIndex = static_cast<int>(out.palette.size());
        out.palette.push_back(0);
        for (std::size_t i = 0; i < mask.size(); ++i) {
            if (mask[i])
                out.indices[i] = static_cast<std::uint8_t>(out.transparentIndex);
        }
    }
    if (out.palette.empty())
        out.palette.push_back(0xFF000000u); // an empty picture still has a colour table
    return out;
}

IndexedPicture MapToPalette(const Bitmap& picture, const std::vector<Argb>& palette, DitherMode dither,
                            int transparentIndex)
{
    bool any = false;
    const std::vector<std::uint8_t> mask =
        transparencyMask(picture, transparentIndex >= 0 ? TransparentEntry::Reserve : TransparentEntry::None, any);
    return mapPixels(picture, palette, dither, transparentIndex, mask, Source::Colour);
}

std::optional<IndexedPicture> ReducePicture(const Bitmap& picture, ReductionMode mode, DitherMode dither,
                                            int paletteBits, TransparentEntry transparency)
{
    if (mode == ReductionMode::None)
        return ExactColours(picture, transparency);

    bool anyTransparent = false;
    const std::vector<std::uint8_t> mask = transparencyMask(picture, transparency, anyTransparent);
    if (const auto* fixed = fixedPaletteFor(mode))
        return reduceToFixed(picture, *fixed, dither, mask, anyTransparent,
                             isGrayMode(mode) ? Source::Luma : Source::Colour);

    const int opaqueRoom = anyTransparent ? 1 : 0;
    if (mode == ReductionMode::QuantizeWindows) {
        const auto& system = WindowsSystemPalette();
        std::vector<Argb> palette;
        if (auto exact = ExactColours(picture, transparency, WindowsFreeSlots)) {
            palette = system;
            for (std::size_t i = 0; i < exact->palette.size(); ++i) {
                const Argb c = exact->palette[i];
                if (static_cast<int>(i) != exact->transparentIndex &&
                    std::find(palette.begin(), palette.end(), c) == palette.end())
                    palette.push_back(c);
            }
        } else {
            palette = generatePalette(picture, mask, 256 - opaqueRoom, system);
        }
        return reduceToFixed(picture, palette, dither, mask, anyTransparent, Source::Colour);
    }

    // Quantize, and any number outside the known modes.
    const int bits = std::clamp(paletteBits, MinPaletteBits, MaxPaletteBits);
    const int colours = 1 << bits;
    if (auto exact = ExactColours(picture, transparency, colours))
        return exact;
    std::vector<Argb> palette = generatePalette(picture, mask, colours - opaqueRoom, {});
    return reduceToFixed(picture, palette, dither, mask, anyTransparent, Source::Colour);
}

ReductionChoice ApplyColorSettings(const ColorSettingValues& values, const ReductionChoice& current)
{
    ReductionChoice choice = current;
    if (values.colorOptimized.value_or(1) == 1) {
        choice.mode = ReductionMode::Quantize;
    } else {
        const int reduction = values.colorReduction.value_or(0);
        if (reduction >= 0 && reduction <= 6)
            choice.mode = static_cast<ReductionMode>(reduction);
        else if (reduction == 7)
            choice.mode = ReductionMode::QuantizeWindows;
    }
    const int dither = values.colorDither.value_or(0);
    if (dither >= 0 && dither <= 6)
        choice.dither = static_cast<DitherMode>(dither);
    // A missing depth and the stored default 0 both mean 5 bits.
    const int depth = values.colorDepth.value_or(0);
    if (depth == 0)
        choice.paletteBits = 5;
    else if (depth >= 1 && depth <= 6)
        choice.paletteBits = depth + 2;
    return choice;
}

ReductionChoice ApplyStoredColorSettings(const ReductionChoice& current)
{
    auto read = [](const char* name) -> std::optional<int> {
        if (!core::HasSetting(name))
            return std::nullopt;
        return core::GetInteger(name, 0);
    };
    ColorSettingValues values;
    values.colorOptimized = read("ColorOptimized");
    values.colorDepth = read("ColorDepth");
    values.colorReduction = read("ColorReduction");
    values.colorDither = read("ColorDither");
    return ApplyColorSettings(values, current);
}

} // namespace tvx::image
