#pragma once

#include "image/bitmap.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace tvx::image {

// Windows and OS/2 device-independent bitmaps: 1, 2, 4, 8, 16, 24 and 32 bits per pixel; bottom-up and
// top-down rows; uncompressed, RLE4, RLE8 and bit fields (with an alpha field where the header has one);
// 12-byte OS/2 headers with 3-byte palette entries and short palettes. An OS/2 bitmap array holding a
// plain bitmap is read as that bitmap.
//
// Opaque formats give alpha 255; a bit-field alpha channel is kept (and the bitmap blends). Pixels an RLE
// stream skips (delta and early end codes) stay 0, fully transparent. sourceBitsPerPixel is the file's.
//
// A header that claims more bytes than the file holds (file or image size, palette count), a density
// beyond any device, a palette index the palette lacks, an RLE code that runs past its row or the last
// row, and a bit-field colour channel without bits all mark a broken file.
//
// Throws core::FormatError: "Invalid bitmap" for a malformed or truncated file, "Image too large" for
// sizes beyond MaxPixels or beyond what the data could hold, "Unsupported bitmap format" for valid but
// unhandled kinds (Huffman, embedded PNG, 64-bit).
Bitmap ReadBmp(std::span<const std::uint8_t> data);
// The same from a file; the error message ends with ": " and the file name.
Bitmap ReadBmpFile(const std::filesystem::path& file);

// The size fields of a BMP file image's first bytes (Windows and OS/2 headers), read without its
// pixels, so that a caller can refuse or budget a picture before inflating or decoding it. Throws
// core::FormatError "Invalid bitmap" without the "BM" signature or when the bytes end inside the fields,
// core::ImageTooLarge for sizes beyond MaxPixels or a bit count the pixels could not be laid out by (0,
// which embedded JPEG and PNG streams declare, included).
struct BmpHeader {
    std::uint64_t width = 0;
    std::uint64_t height = 0; // top-down bitmaps' negative heights made positive
    std::uint32_t bitCount = 0;
    std::uint32_t compression = 0; // 0 for OS/2 headers
    std::uint32_t fileSize = 0;    // as the file header claims it
};
BmpHeader ReadBmpHeader(std::span<const std::uint8_t> head);

// A 24-bit BMP file image: 14-byte file header, 40-byte info header, bottom-up rows padded to four
// bytes. Alpha is dropped. An empty bitmap gives a valid 0 x 0 file.
std::vector<std::uint8_t> WriteBmp(const Bitmap& bitmap);

} // namespace tvx::image
