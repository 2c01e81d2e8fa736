#pragma once

// The Import Bitmap dialog (colour reduction of one frame) without its window: its palette and dithering
// menus as the engine's reduction choices, and the preview it shows and keeps.

#include <optional>
#include <string>

#include "image/bitmap.h"
#include "image/color_reduction.h"

namespace tvx::project::editor {

struct PaletteMenuItem {
    const char* caption;
    image::ReductionMode mode;
};
// The Palette menu in its order; "&Optimized..." opens the submenu of colour counts.
inline constexpr PaletteMenuItem PaletteMenu[] = {
    {"&None", image::ReductionMode::None},
    {"&Windows system (20 colors)", image::ReductionMode::WindowsSystem},
    {"W&indows halftone (256 colors)", image::ReductionMode::WindowsHalftone},
    {"W&in&dows grayscale (4 colors)", image::ReductionMode::WindowsGrayscale},
    {"&Monochrome (black/white)", image::ReductionMode::Monochrome},
    {"&Grayscale (256 shades)", image::ReductionMode::Grayscale},
    {"N&etscape (216 colors)", image::ReductionMode::Netscape},
    {"&Optimized...", image::ReductionMode::Quantize},
    {"&Optimized Windows (256 colors)", image::ReductionMode::QuantizeWindows},
};
inline constexpr const char* OptimizedColorItems[] = {"8 colors",  "16 colors",  "32 colors",
                                                      "64 colors", "128 colors", "256 colors"};
// The palette bits of an "Optimized..." submenu entry: 3 for 8 colours up to 8 for 256.
inline constexpr int OptimizedBits(int submenuIndex)
{
    return image::MinPaletteBits + submenuIndex;
}

struct DitherMenuItem {
    const char* caption;
    image::DitherMode mode;
};
inline constexpr DitherMenuItem DitherMenu[] = {
    {"&Floyd Steinberg", image::DitherMode::FloydSteinberg},
    {"&Stucki", image::DitherMode::Stucki},
    {"S&ierra", image::DitherMode::Sierra},
    {"&Jarvis, Judice && Ninke", image::DitherMode::JarvisJudiceNinke},
    {"S&tevenson && Arche", image::DitherMode::StevensonArce},
    {"&Burkes", image::DitherMode::Burkes},
    {"&Nearest color", image::DitherMode::Nearest},
};

// The checked items as the dialog opens: "&Optimized Windows (256 colors)" and "&Nearest color".
inline constexpr image::ReductionChoice DefaultImportChoice{image::ReductionMode::QuantizeWindows,
                                                            image::DitherMode::Nearest, image::MaxPaletteBits};

// "&Preview": the picture reduced to a palette with the choice and shown again as a 24-bit picture.
// Nothing, with the reason in `why`, when the choice cannot hold the picture ("&None" on a picture of
// more than 256 colours).
std::optional<image::Bitmap> ReducedPreview(const image::Bitmap& picture, const image::ReductionChoice& choice,
                                            std::string* why = nullptr);

} // namespace tvx::project::editor
