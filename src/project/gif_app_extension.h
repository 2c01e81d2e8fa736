#pragma once

// TGIFTolvexAppExt: the GIF89a application extension (section 26 of the GIF89a standard) that carries the
// musical extension data after the last frame:
//   0x21 0xFF 0x0B, identifier "TOLVEX  " (six letters, two spaces), authentication "1.0",
//   data sub-blocks (a count byte 1..255 and that many bytes), a zero block terminator.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/byte_io.h"

namespace tvx::project {

inline constexpr std::uint8_t GifExtensionIntroducer = 0x21;
inline constexpr std::uint8_t GifApplicationLabel = 0xFF;
inline constexpr std::uint8_t GifApplicationBlockSize = 11;
inline constexpr char TolvexAppIdentifier[] = "TOLVEX  ";
inline constexpr char TolvexAppAuthentication[] = "1.0";
inline constexpr std::size_t GifSubBlockMax = 255;

// How a run of data sub-blocks ended.
enum class SubBlockEnd { Terminator, Truncated };

// Appends data as sub-blocks of 255 bytes (the last holds the rest) and the block terminator; empty data
// writes only the terminator.
void WriteSubBlocks(core::ByteWriter& writer, std::span<const std::uint8_t> data);

// Reads sub-blocks from the reader's position up to and including the terminator, appending their bytes
// to out. Data that ends before the terminator keeps what was complete and reports Truncated (the
// reader is then at the end); never throws.
SubBlockEnd ReadSubBlocks(core::ByteReader& reader, std::vector<std::uint8_t>& out);

// True for the 11 bytes of an application block that name this extension: the identifier, and '1' and
// '0' as first and third authentication bytes (the second is not examined).
bool IsTolvexAppIdentifier(std::span<const std::uint8_t> identifier);

class TGIFTolvexAppExt {
public:
    std::vector<std::uint8_t> Data;

    // The sub-blocks after the 11-byte identifier. Data is replaced by their joined bytes.
    SubBlockEnd LoadData(core::ByteReader& reader);
    // The sub-blocks and the terminator.
    void SaveData(core::ByteWriter& writer) const;
    // The whole extension block: introducer, label, identifier block, sub-blocks, terminator.
    void SaveBlock(core::ByteWriter& writer) const;
};

} // namespace tvx::project
