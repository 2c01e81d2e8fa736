#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// GIF's variable-length LZW (GIF89a, Appendix F), shared by the reader, the writer and the optimiser.
// Only code streams live here; the sub-block framing around them belongs to the block reader and writer.
namespace tvx::player::gif {

constexpr int MaxLzwBits = 12;
constexpr int MaxLzwCodes = 1 << MaxLzwBits; // 4096

// Minimum code sizes a stream may declare. 0 has no room for the clear and end codes, and from 12 on the
// clear code would lie outside the 4096-entry table, so such image data is refused.
constexpr bool IsValidMinimumCodeSize(int size) { return size >= 1 && size <= 11; }

enum class LzwEnd {
    Complete,    // every requested pixel was written
    EndCode,     // the end code came before the image was full
    OutOfCodes,  // the data ran out before the image was full
    InvalidCode, // a code that names no table entry (or a literal above 255)
};

struct LzwDecodeResult {
    std::size_t pixels = 0; // how many of out's first bytes were written
    LzwEnd end = LzwEnd::Complete;
};

// Decodes the concatenated data bytes of an image (sub-block payloads, without length bytes) into out,
// stopping when out is full. Decoding starts as after a clear code, the table stops growing at 4095
// entries until the next clear code (the deferred clear many encoders rely on), and a code that is not in
// the table yet is only accepted when it is the next one to be added (the KwKwK case).
// minimumCodeSize must satisfy IsValidMinimumCodeSize.
LzwDecodeResult LzwDecode(int minimumCodeSize, std::span<const std::uint8_t> data, std::span<std::uint8_t> out);

// Encodes pixels (each below 1 << minimumCodeSize, minimumCodeSize 2..8) as GIF image data: the minimum
// code size byte, data sub-blocks of at most 255 bytes and the zero-length terminator, appended to out.
// A clear code is sent whenever the table reaches 4094 codes.
void LzwEncode(int minimumCodeSize, std::span<const std::uint8_t> pixels, std::vector<std::uint8_t>& out);

// The order in which an interlaced image stores its rows: every 8th row from 0, every 8th from 4, every
// 4th from 2, every 2nd from 1. Element i is the picture row of the i-th stored row.
std::vector<int> InterlacedRowOrder(int height);

} // namespace tvx::player::gif
