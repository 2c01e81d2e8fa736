#include "tools/optimizer/animation_palette.h"

#include "core/errors.h"

#include <algorithm>

namespace tvx::tools {

using image::Argb;
using image::Bitmap;

AnimationPaletteSampler::AnimationPaletteSampler(std::uint64_t totalPixels)
    : m_step(static_cast<std::size_t>(std::max<std::uint64_t>(1, (totalPixels + SampleBudget - 1) / SampleBudget)))
{
}

void AnimationPaletteSampler::Add(const Bitmap& picture, bool withTransparency)
{
    const Argb key = image::ColorToArgb(picture.transparentColor) & 0xFFFFFFu;
    auto hidden = [&](Argb p) {
        return withTransparency && (IsTransparent(p) || (picture.transparent && (p & 0xFFFFFFu) == key));
    };
    for (int y = 0; y < picture.height(); ++y) {
        const Argb* p = picture.scanLine(y);
        const bool sampled = y % static_cast<int>(m_step) == 0;
        Argb last = 1; // no pixel of ours: transparent pixels are 0
        for (int x = 0; x < picture.width(); ++x) {
            const Argb c = hidden(p[x]) ? TransparentPixel : (p[x] | 0xFF000000u);
            if (sampled)
                m_rows.push_back(c);
            if (c == last || m_exact.overflow())
                continue;
            last = c;
            if (c == TransparentPixel)
                m_exact.markTransparent();
            else
                m_exact.add(c);
        }
    }
}

std::vector<Argb> AnimationPaletteSampler::Palette(image::ReductionMode mode, int paletteBits,
                                                   bool roomForTransparent) const
{
    paletteBits = std::clamp(paletteBits, image::MinPaletteBits, image::MaxPaletteBits);
    const std::size_t room = (std::size_t(1) << paletteBits) - (roomForTransparent ? 1 : 0);
    std::vector<Argb> palette;
    if (mode == image::ReductionMode::Quantize && !m_exact.overflow() && m_exact.colours().size() <= room) {
        palette = m_exact.colours();
    } else {
        // The sample as one picture of a fixed width (pictures may differ in width). A transparent
        // pixel at its end makes the reduction keep an entry free for transparency.
        constexpr std::size_t SampleWidth = 1024;
        std::vector<Argb> rows = m_rows;
        if (roomForTransparent)
            rows.push_back(TransparentPixel);
        const std::size_t height = std::max<std::size_t>(1, (rows.size() + SampleWidth - 1) / SampleWidth);
        rows.resize(height * SampleWidth, rows.empty() ? TransparentPixel : rows.back());
        Bitmap sample(static_cast<int>(SampleWidth), static_cast<int>(height));
        std::copy(rows.begin(), rows.end(), sample.bits());
        const auto reduced =
            image::ReducePicture(sample, mode, image::DitherMode::Nearest, paletteBits,
                                 roomForTransparent ? image::TransparentEntry::Reserve : image::TransparentEntry::None);
        if (!reduced)
            throw core::TolvexException("Colour reduction failed");
        for (std::size_t k = 0; k < reduced->palette.size(); ++k)
            if (static_cast<int>(k) != reduced->transparentIndex)
                palette.push_back(reduced->palette[k] | 0xFF000000u);
        if (palette.size() > room)
            palette.resize(room);
    }
    if (palette.empty())
        palette.push_back(0xFF000000u);
    return palette;
}

} // namespace tvx::tools
