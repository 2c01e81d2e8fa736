#pragma once

#include "image/bitmap.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace tvx::image {

// Decodes a baseline or progressive JPEG (colour, grayscale, CMYK or YCCK) into an opaque bitmap.
// Throws core::FormatError: "Image too large" when the frame header claims more than MaxPixels or more
// than the data could plausibly hold, "Invalid JPEG file: <decoder message>" for anything else,
// truncated data included. Never exits the process.
Bitmap DecodeJpeg(std::span<const std::uint8_t> data);
// The same from a file; the error message ends with ": " and the file name.
Bitmap DecodeJpegFile(const std::filesystem::path& file);

// Encodes the colour channels of a bitmap as a baseline JPEG file at quality 0..100 (values outside are
// clamped). Throws core::TolvexException for an empty bitmap.
std::vector<std::uint8_t> EncodeJpeg(const Bitmap& bitmap, int quality);

} // namespace tvx::image
