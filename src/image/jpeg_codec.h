#pragma once

#include "image/bitmap.h"

#include <cstdint>
#include <filesystem>
#include <optional>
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

// Width and height from a JPEG's frame header (SOF0..SOF15 without DHT, JPG and DAC), read without
// decoding; nothing when none is found before the scan (the decoder then reports why).
struct JpegSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};
std::optional<JpegSize> ReadJpegSize(std::span<const std::uint8_t> data);

// Encodes the colour channels of a bitmap as a baseline JPEG file at quality 0..100 (values outside are
// clamped). Throws core::TolvexException for an empty bitmap.
std::vector<std::uint8_t> EncodeJpeg(const Bitmap& bitmap, int quality);

} // namespace tvx::image
