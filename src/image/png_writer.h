#pragma once

#include "image/bitmap.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tvx::image {

// The bitmap as a PNG file (8-bit RGBA, no interlace), its pixels taken as they are (not premultiplied).
std::vector<std::uint8_t> EncodePng(const Bitmap& bitmap);
// Writes the whole file or nothing; throws core::TolvexException.
void WritePngFile(const std::filesystem::path& file, const Bitmap& bitmap);

} // namespace tvx::image
