#pragma once

#include "image/bitmap.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tvx::image {

// The bitmap as a PNG file (8-bit RGBA, no interlace), its pixels taken as they are (not premultiplied).
// Written by libspng at a fast setting (zlib level 1, no row filters): pictures written by the hundred
// (render, the splitter) are what it is for, and they come out several times faster than at zlib's
// default for a file a third larger.
std::vector<std::uint8_t> EncodePng(const Bitmap& bitmap);
// Writes the whole file or nothing; throws core::TolvexException.
void WritePngFile(const std::filesystem::path& file, const Bitmap& bitmap);

} // namespace tvx::image
