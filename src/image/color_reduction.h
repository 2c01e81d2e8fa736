#pragma once

#include "image/bitmap.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tvx::image {

// The colour reduction modes and dither modes, numbered as the GIF settings store them.
enum class ReductionMode {
    None = 0,
    WindowsSystem = 1,
    WindowsHalftone = 2,
    WindowsGrayscale = 3,
    Monochrome = 4,
    Grayscale = 5,
    Netscape = 6,
    Quantize = 7,
    QuantizeWindows = 8,
};

enum class DitherMode {
    Nearest = 0,
    FloydSteinberg = 1,
    Stucki = 2,
    Sierra = 3,
    JarvisJudiceNinke = 4,
    StevensonArce = 5,
    Burkes = 6,
};

// Whether transparent pixels get a palette entry of their own. A pixel is transparent when its alpha is 0,
// or when the bitmap's `transparent` flag is set and its colour equals `transparentColor`. Any other alpha
// counts as opaque, since a palette picture has no partial transparency. Without a reserved entry every
// pixel is reduced by its colour alone.
enum class TransparentEntry { None, Reserve };

// An 8-bit palette picture. Opaque palette entries have alpha 255; the reserved transparent entry, when
// there is one, is 0 (fully transparent black) and no opaque pixel uses it. Every index is below the
// palette's size, and the palette has between 1 and 256 entries.
struct IndexedPicture {
    int width = 0;
    int height = 0;
    std::vector<Argb> palette;
    std::vector<std::uint8_t> indices; // one per pixel, rows top to bottom
    int transparentIndex = -1;         // -1: no entry is reserved

    // The picture as 32-bit pixels: transparent pixels come back as 0 (alpha 0). The bitmap's
    // `transparent` flag stays clear: the alpha already says which pixels are transparent, and a key
    // colour would also hide any opaque pixel of that colour.
    Bitmap toBitmap() const;
};

constexpr int MinPaletteBits = 3;
constexpr int MaxPaletteBits = 8;

// The exact-colour rule: a picture whose distinct opaque colours, plus the transparent entry when one is
// reserved and needed, fit in maxColours entries becomes a palette of exactly those colours in the order
// they first appear (the transparent entry last), and every pixel keeps its colour. Returns nothing when
// there are more.
std::optional<IndexedPicture> ExactColours(const Bitmap& picture, TransparentEntry transparency, int maxColours = 256);

// Reduces a picture to a palette with the given mode and dither mode. paletteBits (3..8, clamped) is
// the palette size of Quantize as a power of two, the transparent entry included; the other modes ignore
// it. A fixed palette that is full gives up its entry nearest to another for the transparent one. Quantize keeps the
// exact colours when there are few enough and otherwise generates a palette with libimagequant; QuantizeWindows
// generates 236 colours beside the 20 Windows system colours. Returns nothing only for None on a picture with more
// colours than a palette holds: the caller then chooses another mode. Every mode dithers with our own kernels;
// transparent pixels neither receive nor spread error. Throws core::TolvexException("Colour reduction failed") when
// palette generation fails.
std::optional<IndexedPicture> ReducePicture(const Bitmap& picture, ReductionMode mode, DitherMode dither,
                                            int paletteBits = MaxPaletteBits,
                                            TransparentEntry transparency = TransparentEntry::None);

// Maps every pixel to the nearest opaque palette entry with the chosen dithering; transparent pixels (as
// above) take transparentIndex when it is 0 or more, and that entry comes back as 0. The palette must
// have 1..256 entries and, when any pixel is opaque, one entry besides the transparent one.
IndexedPicture MapToPalette(const Bitmap& picture, const std::vector<Argb>& palette, DitherMode dither,
                            int transparentIndex = -1);

// What a GIF image is reduced with.
struct ReductionChoice {
    ReductionMode mode = ReductionMode::None;
    DitherMode dither = DitherMode::Nearest;
    int paletteBits = MaxPaletteBits;

    bool operator==(const ReductionChoice&) const = default;
};

// The stored values of the colour optimizer settings; an empty value is a missing setting.
struct ColorSettingValues {
    std::optional<int> colorOptimized;
    std::optional<int> colorDepth;
    std::optional<int> colorReduction;
    std::optional<int> colorDither;
};

// How the settings choose the reduction of a GIF image whose own choice is `current`:
// "ColorOptimized" 1 (the default) selects Quantize; otherwise "ColorReduction" 0..6 selects modes 0..6
// and 7 QuantizeWindows. "ColorDither" 0..6 selects the dither mode of that number. "ColorDepth" 1..6
// gives 3..8 palette bits and a missing value (stored as 0 by default) 5 bits. Values outside these
// ranges leave the image's own choice.
ReductionChoice ApplyColorSettings(const ColorSettingValues& values, const ReductionChoice& current = {});

// The same with the values read from the settings store; errors of the store reach the caller.
ReductionChoice ApplyStoredColorSettings(const ReductionChoice& current = {});

} // namespace tvx::image
