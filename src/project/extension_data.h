#pragma once

// The data of the musical GIF application extension: a 292-byte header followed by a stream archive whose
// single entry is the embedded-file stream (the sound files with their cue frames, and the named data files
// PLAY_PROP.DAT, ESWF.DAT, CONFIG.DAT and BGIMAGE2.DAT). The writer lives with the project
// (TTVXFile::BuildExtensionData); this is the reader the players call, returning plain values.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/budget.h"
#include "core/byte_io.h"
#include "core/stream_reader.h"
#include "project/tvx_file.h"

namespace tvx::project {

inline constexpr std::size_t ExtensionHeaderSize = 292;
inline constexpr std::uint16_t ExtensionSignature1 = 0xFCCF;
inline constexpr std::uint16_t ExtensionSignature2 = 0xA88A;
inline constexpr std::uint16_t ExtensionVersionEditor = 3; // projects the editor created
inline constexpr std::uint16_t ExtensionVersionOther = 31; // projects made any other way
inline constexpr std::size_t ExtensionInfoTextMax = 255;
inline constexpr std::size_t ExtensionAuthorWidth = 31;          // author padded to this before the URL
inline constexpr std::uint8_t ExtensionOptionRestartMode = 0x02; // cues without modes default to mode 2
inline constexpr std::uint8_t ExtensionArchiveFollows = 0x01;

// Players keep this many cue slots per sound; readers drop the rest.
inline constexpr std::size_t MaxCuesPerSound = 32;
// The writer counts sounds and a frame's sound references in bytes.
inline constexpr std::size_t MaxExtensionSounds = 255;
inline constexpr std::size_t MaxFrameSoundReferences = 255;

// Sound kinds in the embedded-file stream (file-type codes written as one byte).
inline constexpr std::uint8_t SoundKindSizeOnly = 103; // 'g': a kind byte and a size, no data
inline constexpr std::uint8_t SoundKindUnknown = 109;  // 'm': a sound no engine plays
inline constexpr std::uint8_t NamedEntryMarker = 0xFF;

inline constexpr char PlayPropName[] = "PLAY_PROP.DAT";
inline constexpr char EffectsName[] = "ESWF.DAT";
inline constexpr char ConfigName[] = "CONFIG.DAT";
inline constexpr char BackgroundName[] = "BGIMAGE2.DAT";
inline constexpr char OldBackgroundName[] = "BGIMAGE.DAT";
inline constexpr char FlashName[] = "SWF.DAT";

// What the player shows when the archive or the media section cannot be read.
inline constexpr char ExtractFailedMessage[] = "Cannot extract Tolvex Extension";

// The 292-byte header; reserved bytes are not kept (readers ignore them, the writer writes 0).
struct ExtensionHeader {
    std::uint16_t signature1 = 0;
    std::uint8_t reserved2 = 0; // written as 1
    std::uint16_t version = 0;
    std::string infoText; // at most 255 characters
    std::uint32_t archiveSize = 0;
    std::uint16_t signature2 = 0;
    std::uint8_t options = 0;
    std::uint8_t archiveFlag = 0;

    bool signaturesMatch() const { return signature1 == ExtensionSignature1 && signature2 == ExtensionSignature2; }
};

// The header bytes exactly as stored (without the u16 length in front of them).
void WriteExtensionHeader(core::ByteWriter& writer, const ExtensionHeader& header);
// Reads the 292 header bytes; throws core::FormatError when fewer remain.
ExtensionHeader ReadExtensionHeader(core::ByteReader& reader);

// The info text the writer stores: author padded with spaces to 31 characters, then the URL (a single
// space when the URL is only "http://" in any case), cut to 255 characters.
std::string ExtensionInfoText(const std::string& author, const std::string& url);

struct ExtensionSound {
    std::uint8_t kind = 0;                // file-type code: 100 MIDI, 101 WAV, 102 MP3, 104..108, 109
    std::vector<std::uint8_t> data;       // the whole sound file (empty when only described)
    std::uint32_t size = 0;               // its size as stored
    core::MemoryClaim held;               // data counts against the memory budget while it is held
    std::vector<std::uint16_t> cueFrames; // one-based frame numbers, at most 32
    std::vector<PlayMode> cueModes;       // one per cue
    std::uint16_t storedCueCount = 0;     // the count in the file (may exceed the 32 kept)
};

struct ExtensionEffect {
    std::uint16_t frameIndex = 0; // zero-based
    std::uint16_t effectId = 0;
    std::vector<std::uint8_t> parameters; // the tagged parameter stream
};

struct ExtensionNamedFile {
    std::string name;
    std::size_t size = 0;
    bool understood = false; // false: read and ignored
};

// Everything a musical extension holds, as far as it could be read.
struct ExtensionData {
    bool headerPresent = false; // the length and the header bytes were there
    ExtensionHeader header;     // the stored values (version 2 already mapped to 3)
    bool headerValid = false;   // both signatures match; nothing below is filled otherwise
    std::string author;         // the info text

    bool archivePresent = false; // the header says an archive follows (or version 1)
    std::uint16_t layout = 0;    // 1 old layout, 3 current layout, 0 no media section read
    std::vector<ExtensionSound> sounds;
    std::vector<ExtensionEffect> effects;
    bool hasConfig = false;
    bool fullScreen = false;
    bool closeOnEnd = false;
    bool hasBackground = false;
    std::uint8_t backgroundDisplay = 0;        // 1 tile, 2 stretch, 3 centre
    std::uint8_t backgroundKind = 0;           // 50 GIF, 51 BMP, 52 JPEG; 0 when the kind was not one of those
    std::vector<std::uint8_t> backgroundImage; // empty for an unknown kind
    std::vector<ExtensionNamedFile> namedFiles;

    // Version 1: the first file when it is not a MIDI tune (MIDI becomes sounds[0]).
    std::string attachmentExtension; // as stored, at most 4 characters
    std::vector<std::uint8_t> attachment;
    std::uint32_t attachmentSize = 0;

    // Conditions the reader lived with (a data file cut short, cues beyond 32, ...).
    std::vector<std::string> warnings;
    // Empty when everything read; otherwise why extraction stopped (the player shows
    // ExtractFailedMessage). What was read before the failure stays filled in.
    std::string error;
};

struct ExtensionReadOptions {
    // Upper bound on the unpacked embedded-file stream; the archive's own size bounds it further.
    std::size_t maxUnpacked = std::size_t(1) << 30;
    // False describes the sounds (size, cues, modes) without holding their files: what tolvex-cli info needs.
    bool keepSoundData = true;
};

// Reads the header at the start of the extension data: a u16 length and that many bytes, of which the first
// 292 are the header. Never throws; a short or unsigned header gives headerValid false.
void ParseExtensionHeader(std::span<const std::uint8_t> extensionData, ExtensionData& out);

// The whole extension: header, archive, media section. Never throws: failures land in error.
ExtensionData ParseExtensionData(std::span<const std::uint8_t> extensionData, const ExtensionReadOptions& options = {});

// The media section (the unpacked embedded-file stream) for a given header; appends to out. Throws
// core::FormatError when the stream is malformed; what was read stays in out.
void ParseEmbeddedFiles(std::span<const std::uint8_t> stream, std::uint16_t version, std::uint8_t options,
                        ExtensionData& out, const ExtensionReadOptions& read = {});
// The same from a stream pulled as it is read (the archive's entry).
void ParseEmbeddedFiles(core::StreamReader& reader, std::uint16_t version, std::uint8_t options, ExtensionData& out,
                        const ExtensionReadOptions& read = {});

// A file extension safe to put after "Attach" in a file name: the dot and at most three letters or digits (four
// characters in all, as stored); anything else gives "".
std::string SafeAttachmentExtension(const std::string& stored);

// The extension described as a JSON object (for `tolvex-cli info`): header fields, sounds with their size,
// cues and modes, effects with their parameters, window options, background and what was ignored.
std::string DescribeExtensionJson(const ExtensionData& data);

} // namespace tvx::project
