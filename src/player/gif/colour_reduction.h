#pragma once

#include "image/bitmap.h"
#include "player/gif/gif_blocks.h"

#include <cstdint>
#include <vector>

namespace tvx::player::gif {

// Which pixels of a picture are to be written as transparent.
enum class TransparentPixels {
    None,           // every pixel is written with its colour
    ZeroAlpha,      // pixels with alpha 0
    AlphaOrColour,  // pixels with alpha 0 and pixels of the picture's transparent colour
};

struct ReducedPicture {
    std::vector<std::uint8_t> indices; // row by row
    Palette palette;                   // at most 256 entries
    int transparentIndex = -1;         // -1: no pixel is transparent
    bool exact = false;                // every opaque pixel kept its colour
};

// Reduces a picture to at most 256 palette entries for the GIF writer. A picture with few enough distinct
// colours is written with exactly those colours, so a GIF read and written again keeps every pixel; others
// are quantised with libimagequant. Transparent pixels get a palette entry of their own that no opaque
// pixel maps to, so neither kind can turn into the other.
ReducedPicture ReduceColours(const image::Bitmap& picture, TransparentPixels transparency);

// The minimum code size for a palette of count entries: 2 for up to 4 colours' worth of 2-colour tables,
// 4 up to 16, else 8 (the depths of a palette bitmap: 1, 4 or 8 bits, 1 written as 2).
int MinimumCodeSizeFor(int count);

} // namespace tvx::player::gif
