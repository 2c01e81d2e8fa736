#pragma once

#include "image/bitmap.h"

#include <vector>

namespace tvx::image {

// The fixed palettes of the colour reduction modes, as opaque ARGB entries. Each is built once from the
// rule written beside it and lives for the rest of the process.

// The 20 static colours of the Windows system palette: the ten low entries, then the ten high ones.
const std::vector<Argb>& WindowsSystemPalette();

// 256 entries: the ten low system colours, the 216-colour web cube, a ramp of 20 grays between the cube's
// levels, then the ten high system colours.
const std::vector<Argb>& WindowsHalftonePalette();

// Black, dark gray, light gray, white.
const std::vector<Argb>& WindowsGrayscalePalette();

// Black and white.
const std::vector<Argb>& MonochromePalette();

// 256 grays from black to white.
const std::vector<Argb>& GrayscalePalette();

// The 216-colour web cube: every combination of 0x00, 0x33, 0x66, 0x99, 0xCC and 0xFF, red varying
// slowest and blue fastest.
const std::vector<Argb>& NetscapePalette();

} // namespace tvx::image
