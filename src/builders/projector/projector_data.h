#pragma once

// What a built projector or screen saver carries after the stub's bytes:
//   S    u32 C, the compressed length
//   S+4  C bytes: the data block as one zlib stream (RFC 1950)
//   S+4+C u32 S
// so a reader finds the block from the file's last four bytes. The data block, uncompressed:
//   u32 N and N bytes of project body (0 for a Flash movie), then records of a tag byte and its
//   content up to a tag 0:
//   '5' Flash movie: u32 length and the SWF bytes; u32 window flags (bit 0 border, bit 1 menu, bit 2
//       scale to fit); u16 width; u16 height; author, home page and caption, each ending in a zero;
//       a sound kind byte (0 none, else 'd' MIDI, 'e' WAV, 'f' MP3, 'h'..'l' modules) and, when not
//       0, a loop byte (1 loop), a u32 length and the sound's bytes. A kind of 0 ends the records.
//   'm' u32 length and the MP3 engine library's bytes
//   'n' u32 length and the tracker-module library's bytes

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tvx::builders {

inline constexpr std::uint8_t FlashRecordTag = '5';
inline constexpr std::uint8_t Mp3LibraryTag = 'm';
inline constexpr std::uint8_t ModuleLibraryTag = 'n';
inline constexpr std::uint8_t EndTag = 0;

inline constexpr const char* Mp3LibraryFile = "elamp.dll";
inline constexpr const char* ModuleLibraryFile = "npmod32.dll";

// Window flags of a Flash record.
inline constexpr std::uint32_t FlashShowBorder = 0x1;
inline constexpr std::uint32_t FlashShowMenu = 0x2;
inline constexpr std::uint32_t FlashFitToScreen = 0x4;

// The project body's version inside a data block: bitmap frames are zlib streams.
inline constexpr std::uint16_t DataBlockBodyVersion = 0x8805;

struct FlashRecord {
    std::vector<std::uint8_t> Movie;
    std::uint32_t Flags = 0;
    std::uint16_t Width = 0;
    std::uint16_t Height = 0;
    std::string Author;
    std::string URL;
    std::string WindowTitle;
    // 0 without a background sound.
    char SoundKind = 0;
    std::uint8_t SoundLoop = 0;
    std::vector<std::uint8_t> Sound;

    bool operator==(const FlashRecord&) const = default;
};

struct LibraryRecord {
    std::uint8_t Tag = Mp3LibraryTag;
    std::vector<std::uint8_t> Bytes;

    bool operator==(const LibraryRecord&) const = default;
};

struct ProjectorData {
    std::vector<std::uint8_t> Body;
    std::optional<FlashRecord> Flash;
    // Written after the Flash record, in this order. A reader only skips them: no code is ever taken
    // out of a data block.
    std::vector<LibraryRecord> Libraries;
    // Tags the reader skipped because it did not know them.
    std::size_t UnknownTags = 0;

    bool operator==(const ProjectorData&) const = default;
};

// True for a kind byte a background sound may have.
bool IsFlashSoundKind(char kind);
// The file extension of a sound kind ("WAV" for 'e'); empty for other bytes.
std::string FlashSoundExtension(char kind);

// The uncompressed data block.
std::vector<std::uint8_t> WriteDataBlock(const ProjectorData& data);
// Reads a data block from anywhere: every length is checked against what remains, a record that runs
// past the end or a block without its closing tag throws core::FormatError. Library records are
// skipped, unknown tag bytes passed over one at a time.
ProjectorData ReadDataBlock(std::span<const std::uint8_t> block);

// stub's bytes up to trailerStart, then the compressed block and the offsets. Throws when the block
// is too large for the 32-bit fields.
std::vector<std::uint8_t> AppendDataBlock(std::span<const std::uint8_t> stub, std::size_t trailerStart,
                                          std::span<const std::uint8_t> block);

// Where the compressed block of a built file lies; none when the last four bytes do not point at a
// length that ends exactly where those four bytes begin (a stub without data, any other file).
struct CompressedBlock {
    std::size_t Start = 0; // S
    std::span<const std::uint8_t> Bytes;
};
std::optional<CompressedBlock> FindCompressedBlock(std::span<const std::uint8_t> file);

// The data block of a built file, inflated with a bound that follows the compressed size. Throws
// core::FormatError for a file without a block or with a damaged one.
std::vector<std::uint8_t> InflateDataBlock(std::span<const std::uint8_t> file);

} // namespace tvx::builders
