#pragma once

#include "core/byte_io.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tvx::image::gif {

// Reader warnings, in the words the player has always used.
inline constexpr const char* WarningTooFewBits = "Decoder too few bits";
inline constexpr const char* WarningOutOfData = "Out of data";
inline constexpr const char* WarningBadCode = "Bad LZW code";
inline constexpr const char* WarningBadCodeSize = "Bad LZW code size";

struct ImageShape {
    int width = 0;
    int height = 0;
    bool interlaced = false;
    std::uint8_t fill = 0; // index of the pixels the data does not reach
};

// Reads one image's LZW part (22. Table Based Image Data: code size byte, data sub-blocks, terminator)
// from the reader's position and decodes it into out (width x height indices, rows top to bottom), which
// it first fills with shape.fill. Data that ends early, a cut sub-block and a bad code leave the rest of
// the pixels filled and add a warning; surplus data after a complete image is skipped up to the
// terminator. Never throws on bad image data: the reader is left at the end of what it could read.
void DecodeImageData(core::ByteReader& reader, const ImageShape& shape, std::span<std::uint8_t> out,
                     std::vector<std::string>& warnings);

// A generous ceiling on the pixels that count bytes of image data can describe. The n-th code after a
// clear stands for at most n + 1 pixels and needs at least log2(n) + 1 bits, so no stream gets past about
// 342 pixels per bit (4096-pixel strings in 12-bit codes); 4096 per byte leaves room to spare. A frame
// that claims more is not an image but a request for memory.
constexpr std::uint64_t MaxPixelsForData(std::uint64_t count)
{
    return (count + 1) * 4096;
}

// Logical screens up to this many pixels (2048 x 2048) are composed whatever data the file holds.
inline constexpr std::uint64_t MinTrustedScreen = std::uint64_t(1) << 22;
// Whether a logical screen is one that count bytes could fill with pictures. The screen is one number in
// the header, yet it becomes the canvas and the buffers beside it, so a larger one is a request for
// memory, not an animation.
constexpr bool ScreenFitsData(std::uint64_t screenPixels, std::uint64_t count)
{
    return screenPixels <= MinTrustedScreen || screenPixels <= MaxPixelsForData(count);
}

} // namespace tvx::image::gif
