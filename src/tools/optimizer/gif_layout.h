#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Where the blocks of a GIF file lie, byte for byte, for changes that must leave every other byte as it
// was (moving the musical extension from one file to another).
namespace tvx::tools {

struct GifBlock {
    enum class Kind { Header, Image, Extension, Trailer };
    Kind kind = Kind::Header;
    std::size_t begin = 0, end = 0; // [begin, end) in the file; the header includes screen and global table
    std::uint8_t label = 0;         // of an extension
    std::string application;        // of an application extension: its 11-byte identifier
};

// The blocks in file order, up to the trailer or, when there is none, the end of the data. Stray zero
// bytes between blocks are skipped. Throws core::TolvexException for a file that is not a GIF or whose
// blocks run past its end.
std::vector<GifBlock> GifBlocks(std::span<const std::uint8_t> data);

// The musical extension's application identifier (two blanks).
inline constexpr char MusicalExtensionId[] = "TOLVEX  1.0";

// TARGET with the musical extension of SOURCE (its data exactly) in front of its trailer, in place of
// any it had; every other block of TARGET stays byte for byte. Throws core::TolvexException with a message for people
// when SOURCE carries no musical extension or the two show different numbers of frames (the sounds'
// cues would fall on other frames).
std::vector<std::uint8_t> AttachMusicalExtension(std::span<const std::uint8_t> source,
                                                 std::span<const std::uint8_t> target);

} // namespace tvx::tools
