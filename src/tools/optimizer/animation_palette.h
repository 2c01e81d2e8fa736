#pragma once

#include "image/bitmap.h"
#include "image/color_reduction.h"
#include "tools/optimizer/colour_tables.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tvx::tools {

// One palette for a whole animation, so that still areas stay still after reduction (a palette per
// frame would cost a palette generation each and make them flicker): the animation's own colours when
// they fit, else a palette made once from rows sampled evenly from every picture, as a palette-then-map
// pipeline does. The builder feeds it the project's frames, the optimiser the pictures a viewer shows.
class AnimationPaletteSampler {
public:
    // totalPixels: of all the pictures that will be added, so that each gives rows in proportion.
    explicit AnimationPaletteSampler(std::uint64_t totalPixels);

    // A picture as it will be mapped: with transparency, pixels of alpha 0 are transparent, and so, when
    // picture.transparent is set, are those of its transparent colour (as image::MapToPalette takes them
    // with a transparent entry); without it every pixel counts as its colour.
    void Add(const image::Bitmap& picture, bool withTransparency);

    bool AnyTransparent() const { return m_exact.anyTransparent(); }

    // The opaque colours of the palette: at most 2^paletteBits, one fewer when room is kept for a
    // transparent entry. Quantize keeps the animation's own colours when they fit; every other mode (and
    // Quantize when they do not) reduces the sample. Throws core::TolvexException("Colour reduction
    // failed") when palette generation fails.
    std::vector<image::Argb> Palette(image::ReductionMode mode, int paletteBits, bool roomForTransparent) const;

private:
    // About 4 million pixels: past that, palette generation costs more than it gains.
    static constexpr std::uint64_t SampleBudget = std::uint64_t(1) << 22;

    std::size_t m_step = 1; // every m_step-th row of each picture
    std::vector<image::Argb> m_rows;
    ColourSet m_exact{256};
};

} // namespace tvx::tools
