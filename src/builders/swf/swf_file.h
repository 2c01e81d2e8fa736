#pragma once

// Reading SWF files: the bit reader, the file header and the tag records. Every read is bounds-checked
// (core::FormatError); lengths and counts are checked against the bytes there before anything is kept.

#include "builders/swf/tswf.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tvx::builders {

// Bit fields most significant bit first, bytes little-endian (SWF "Basic Data Types").
class SWFBitReader {
public:
    explicit SWFBitReader(std::span<const std::uint8_t> data) : m_data(data) {}

    std::uint32_t ReadUBits(int count);
    std::int32_t ReadSBits(int count);
    // Drops the bits left of the current byte.
    void Align()
    {
        if (m_bit != 0) {
            m_bit = 0;
            ++m_position;
        }
    }
    std::uint8_t ReadByte();
    std::uint16_t ReadWord();
    std::uint32_t ReadDWord();
    std::span<const std::uint8_t> ReadBytes(std::size_t count);
    // Bytes up to a zero byte, which is consumed.
    std::string ReadString();
    TSWFRect ReadRect();
    TSWFMatrix ReadMatrix();
    // CXFORM (without alpha) or CXFORMWITHALPHA; the terms as stored (8.8 multiply terms).
    TSWFCXForm ReadCXForm(bool withAlpha);

    std::size_t Position() const { return m_position; }
    std::size_t Remaining() const { return m_data.size() - m_position; }
    bool AtEnd() const { return m_position >= m_data.size(); }
    void Skip(std::size_t count);

private:
    [[noreturn]] void fail() const;
    std::span<const std::uint8_t> m_data;
    std::size_t m_position = 0;
    int m_bit = 0; // bits of the current byte already read
};

struct SWFHeader {
    std::string Signature; // "FWS" or "CWS"
    std::uint8_t Version = 0;
    std::uint32_t FileLength = 0;
    TSWFRect FrameRect;
    std::uint16_t FrameRate = 0; // 8.8 fixed point
    std::uint16_t FrameCount = 0;
    std::size_t HeaderSize = 0; // where the first tag starts

    // Frames per second as a real number.
    double Rate() const { return FrameRate / 256.0; }
};

struct SWFTagRecord {
    std::uint16_t Code = 0;
    std::size_t Offset = 0; // of the body within the movie's bytes
    std::uint32_t Length = 0;
};

// A movie's bytes (inflated when the file was compressed), its header and its tags in file order.
struct SWFMovieData {
    SWFHeader Header;
    std::vector<std::uint8_t> Bytes;
    std::vector<SWFTagRecord> Tags;
    // Non-fatal findings: a file cut short, a length past the end, a missing End tag.
    std::vector<std::string> Warnings;

    std::span<const std::uint8_t> Body(const SWFTagRecord& tag) const
    {
        return std::span<const std::uint8_t>(Bytes).subspan(tag.Offset, tag.Length);
    }
};

// The largest movie read into memory (an inflated one included); larger ones are "too large".
inline constexpr std::size_t MaxSWFBytes = std::size_t(256) << 20;

// True when the bytes start with the signature of an SWF movie ("FWS" or "CWS").
bool LooksLikeSWF(std::span<const std::uint8_t> bytes);

// The header from the start of an uncompressed movie. Throws core::FormatError ("Not an SWF file" or the
// reader's "Unexpected end of SWF data").
SWFHeader ReadSWFHeader(std::span<const std::uint8_t> bytes);

// The whole movie. A compressed movie is inflated up to the length its header gives (held to
// MaxSWFBytes). Tags are read until the End tag; a record cut short or running past the end stops the
// list there with a warning. Throws core::FormatError when the header cannot be read.
SWFMovieData ReadSWFMovie(std::span<const std::uint8_t> file);

// Name of a tag code for reports; "Tag <code>" for codes without one.
std::string SWFTagName(std::uint16_t code);

} // namespace tvx::builders
