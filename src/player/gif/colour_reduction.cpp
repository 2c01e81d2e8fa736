#include "player/gif/colour_reduction.h"

#include "core/errors.h"

#include <libimagequant.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace tvx::player::gif {

namespace {

bool isTransparent(image::Argb pixel, TransparentPixels mode, image::Argb keyRgb)
{
    switch (mode) {
    case TransparentPixels::None:
        return false;
    case TransparentPixels::ZeroAlpha:
        return (pixel >> 24) == 0;
    case TransparentPixels::AlphaOrColour:
        return (pixel >> 24) == 0 || (pixel & 0x00FFFFFFu) == keyRgb;
    }
    return false;
}

struct LiqDeleter {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
    void operator()(liq_image* p) const { liq_image_destroy(p); }
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

void quantise(const image::Bitmap& picture, const std::vector<bool>& transparent, int maxColours, ReducedPicture& out)
{
    const std::size_t n = picture.pixelCount();
    // Transparent pixels take the colour of the last opaque pixel before them, so they neither claim a
    // palette entry nor pull the dithering towards a colour that is never seen.
    std::vector<std::uint8_t> rgba(n * 4);
    image::Argb fillColour = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!transparent[i]) {
            fillColour = picture.bits()[i];
            break;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const image::Argb p = transparent[i] ? fillColour : picture.bits()[i];
        if (!transparent[i])
            fillColour = p;
        rgba[i * 4] = static_cast<std::uint8_t>(p >> 16);
        rgba[i * 4 + 1] = static_cast<std::uint8_t>(p >> 8);
        rgba[i * 4 + 2] = static_cast<std::uint8_t>(p);
        rgba[i * 4 + 3] = 255;
    }
    std::unique_ptr<liq_attr, LiqDeleter> attr(liq_attr_create());
    if (!attr)
        throw core::TolvexException("Colour reduction failed");
    liq_set_max_colors(attr.get(), maxColours);
    liq_set_speed(attr.get(), 4);
    std::unique_ptr<liq_image, LiqDeleter> img(
        liq_image_create_rgba(attr.get(), rgba.data(), picture.width(), picture.height(), 0));
    if (!img)
        throw core::TolvexException("Colour reduction failed");
    liq_result* raw = nullptr;
    if (liq_image_quantize(img.get(), attr.get(), &raw) != LIQ_OK || !raw)
        throw core::TolvexException("Colour reduction failed");
    std::unique_ptr<liq_result, LiqDeleter> result(raw);
    liq_set_dithering_level(result.get(), 1.0f);
    out.indices.resize(n);
    if (liq_write_remapped_image(result.get(), img.get(), out.indices.data(), n) != LIQ_OK)
        throw core::TolvexException("Colour reduction failed");
    const liq_palette* pal = liq_get_palette(result.get());
    const int count = static_cast<int>(std::min<unsigned>(pal->count, static_cast<unsigned>(maxColours)));
    out.palette.rgb.resize(static_cast<std::size_t>(count) * 3);
    for (int i = 0; i < count; ++i) {
        out.palette.rgb[static_cast<std::size_t>(i) * 3] = pal->entries[i].r;
        out.palette.rgb[static_cast<std::size_t>(i) * 3 + 1] = pal->entries[i].g;
        out.palette.rgb[static_cast<std::size_t>(i) * 3 + 2] = pal->entries[i].b;
    }
}

} // namespace

ReducedPicture ReduceColours(const image::Bitmap& picture, TransparentPixels transparency)
{
    ReducedPicture out;
    const std::size_t n = picture.pixelCount();
    const image::Argb keyRgb = image::ColorToArgb(picture.transparentColor) & 0x00FFFFFFu;

    std::vector<bool> transparent(n);
    bool anyTransparent = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (isTransparent(picture.bits()[i], transparency, keyRgb)) {
            transparent[i] = true;
            anyTransparent = true;
        }
    }
    const int opaqueLimit = anyTransparent ? 255 : 256;

    // Exact palette when the picture allows it.
    std::unordered_map<image::Argb, std::uint8_t> colours;
    colours.reserve(512);
    out.indices.resize(n);
    bool exact = true;
    image::Argb last = 0;
    std::uint8_t lastIndex = 0;
    bool haveLast = false;
    for (std::size_t i = 0; i < n && exact; ++i) {
        if (transparent[i])
            continue;
        const image::Argb rgb = picture.bits()[i] & 0x00FFFFFFu;
        if (!haveLast || rgb != last) {
            auto it = colours.find(rgb);
            if (it == colours.end()) {
                if (static_cast<int>(colours.size()) == opaqueLimit) {
                    exact = false;
                    break;
                }
                const auto index = static_cast<std::uint8_t>(colours.size());
                it = colours.emplace(rgb, index).first;
                out.palette.rgb.push_back(static_cast<std::uint8_t>(rgb >> 16));
                out.palette.rgb.push_back(static_cast<std::uint8_t>(rgb >> 8));
                out.palette.rgb.push_back(static_cast<std::uint8_t>(rgb));
            }
            last = rgb;
            lastIndex = it->second;
            haveLast = true;
        }
        out.indices[i] = lastIndex;
    }
    out.exact = exact;
    if (!exact) {
        out.palette.clear();
        quantise(picture, transparent, opaqueLimit, out);
    }
    if (anyTransparent) {
        out.transparentIndex = out.palette.count();
        out.palette.rgb.insert(out.palette.rgb.end(), {0, 0, 0});
        const auto t = static_cast<std::uint8_t>(out.transparentIndex);
        for (std::size_t i = 0; i < n; ++i) {
            if (transparent[i])
                out.indices[i] = t;
        }
    }
    if (out.palette.empty())
        out.palette.rgb.assign(3, 0); // an empty picture still needs one entry
    return out;
}

int MinimumCodeSizeFor(int count)
{
    if (count <= 2)
        return 2;
    if (count <= 16)
        return 4;
    return 8;
}

} // namespace tvx::player::gif
