#pragma once

#include "core/byte_io.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// GIF89a records, each with one read and one write function. Section numbers are those of the GIF89a
// standard.
namespace tvx::image::gif {

constexpr std::uint8_t ExtensionIntroducer = 0x21; // '!'
constexpr std::uint8_t ImageSeparator = 0x2C;      // ','
constexpr std::uint8_t Trailer = 0x3B;             // ';'
constexpr std::uint8_t GraphicControlLabel = 0xF9;
constexpr std::uint8_t CommentLabel = 0xFE;
constexpr std::uint8_t PlainTextLabel = 0x01;
constexpr std::uint8_t ApplicationLabel = 0xFF;

constexpr std::size_t HeaderSize = 6;
constexpr std::size_t LogicalScreenSize = 7;
constexpr std::size_t ImageDescriptorSize = 10; // with its separator
constexpr std::size_t GraphicControlSize = 6;   // block size, packed, delay, transparent index, terminator

// Where the 6-byte header starts: at 0, or behind a 4-byte prefix, when its first three bytes read "GIF"
// in any case (the version digits are not examined); none when neither.
std::optional<std::size_t> HeaderOffset(std::span<const std::uint8_t> data);

// Bytes that may live inside a larger shared buffer (the file a frame was read from), so frames keep
// their image data without copying it out of the file.
class SharedBytes {
public:
    SharedBytes() = default;
    explicit SharedBytes(std::vector<std::uint8_t> bytes);
    SharedBytes(std::shared_ptr<const std::vector<std::uint8_t>> owner, std::size_t offset, std::size_t size);

    std::span<const std::uint8_t> view() const;
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void reset() { *this = SharedBytes(); }

private:
    std::shared_ptr<const std::vector<std::uint8_t>> m_owner;
    std::size_t m_offset = 0;
    std::size_t m_size = 0;
};

// A colour table: count entries of R, G, B.
struct Palette {
    std::vector<std::uint8_t> rgb;

    int count() const { return static_cast<int>(rgb.size() / 3); }
    bool empty() const { return rgb.empty(); }
    // Opaque ARGB of entry i.
    std::uint32_t argb(int i) const;
    void clear() { rgb.clear(); }
    bool operator==(const Palette&) const = default;
};

// Entries of a table whose size field (the low three bits of a packed byte) is sizeBits: 2 << sizeBits.
constexpr int TableEntries(int sizeBits)
{
    return 2 << (sizeBits & 7);
}
// The size field for a table of count entries (count 1..256): the smallest b with 2 << b >= count.
int TableSizeBits(int count);

Palette ReadPalette(core::ByteReader& reader, int entries);
// Writes exactly 2 << sizeBits entries, padding with black: the size field, not the palette, says how many
// bytes a reader takes.
void WritePalette(core::ByteWriter& writer, const Palette& palette, int sizeBits);

// 20. Image Descriptor.
struct ImageDescriptor {
    std::uint16_t left = 0;
    std::uint16_t top = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t packed = 0; // local table flag (bit 7), interlace (6), sort (5), reserved (3-4), table size (0-2)

    bool hasLocalTable() const { return (packed & 0x80) != 0; }
    bool interlaced() const { return (packed & 0x40) != 0; }
    int localTableBits() const { return packed & 7; }
    void setInterlaced(bool interlaced)
    {
        packed = static_cast<std::uint8_t>((packed & ~0x40) | (interlaced ? 0x40 : 0));
    }
    // A local table of 2 << sizeBits entries, or none (sizeBits < 0); the sort flag and reserved bits stay.
    void setLocalTable(int sizeBits)
    {
        packed = static_cast<std::uint8_t>(packed & ~0x87);
        if (sizeBits >= 0)
            packed = static_cast<std::uint8_t>(packed | 0x80 | (sizeBits & 7));
    }
    bool operator==(const ImageDescriptor&) const = default;
};
// Reads the separator too.
ImageDescriptor ReadImageDescriptor(core::ByteReader& reader);
void WriteImageDescriptor(core::ByteWriter& writer, const ImageDescriptor& descriptor);

// 23. The disposal method: what becomes of a frame's rectangle before the next frame is drawn. 4 to 7 are
// not defined by GIF89a; they are kept as read (and act as Unspecified).
enum class Disposal : std::uint8_t {
    Unspecified = 0,
    Keep = 1,              // leave the frame in place
    RestoreBackground = 2, // clear its rectangle to the background
    RestorePrevious = 3,   // put back what was there before it
};
// The stored field (3 bits) and back.
constexpr Disposal DisposalFromBits(int bits)
{
    return static_cast<Disposal>(bits & 7);
}
constexpr int DisposalBits(Disposal disposal)
{
    return static_cast<int>(disposal) & 7;
}

// 23. Graphic Control Extension (the block after label 0xF9).
struct GraphicControl {
    std::uint8_t packed = 0; // reserved (bits 5-7), disposal (2-4), user input (1), transparency (0)
    std::uint16_t delay = 0; // 1/100 s
    std::uint8_t transparentIndex = 0;

    bool transparent() const { return (packed & 1) != 0; }
    bool userInput() const { return (packed & 2) != 0; }
    Disposal disposal() const { return DisposalFromBits(packed >> 2); }
    void setTransparent(bool transparent) { packed = static_cast<std::uint8_t>((packed & ~1) | (transparent ? 1 : 0)); }
    void setDisposal(Disposal disposal)
    {
        packed = static_cast<std::uint8_t>((packed & ~0x1C) | (DisposalBits(disposal) << 2));
    }
    bool operator==(const GraphicControl&) const = default;
};
// Reads the data sub-blocks that follow the label; a block shorter than four bytes leaves the missing
// fields 0, longer blocks and further sub-blocks are skipped.
GraphicControl ReadGraphicControl(core::ByteReader& reader);
// Writes label and block: 0x21 0xF9 0x04 packed delay index 0x00.
void WriteGraphicControl(core::ByteWriter& writer, const GraphicControl& control);

// An extension kept as it was read: its label and the sub-blocks after the label, length bytes and
// terminator included.
struct RawExtension {
    std::uint8_t label = 0;
    std::vector<std::uint8_t> body;
    bool operator==(const RawExtension&) const = default;
};
void WriteRawExtension(core::ByteWriter& writer, const RawExtension& extension);

// 26. Application Extension: identifier and authentication code (11 characters), then data as sub-blocks.
void WriteApplicationExtension(core::ByteWriter& writer, std::string_view identifier,
                               std::span<const std::uint8_t> data);
// The NETSCAPE2.0 looping block; 0 loops forever.
void WriteLoopExtension(core::ByteWriter& writer, std::uint16_t loopCount);
// 24. Comment Extension: one sub-block per line, each cut to 255 bytes. An empty line would read as the
// terminator and turn the lines after it into garbage, so it is left out.
void WriteCommentExtension(core::ByteWriter& writer, const std::vector<std::string>& lines);

// 15. Data sub-blocks. Each reads up to and including the terminator; data that ends first throws the
// reader's truncation error.
void SkipSubBlocks(core::ByteReader& reader);
// Reads sub-blocks up to and including the terminator, each non-empty one as one string.
std::vector<std::string> ReadTextSubBlocks(core::ByteReader& reader);
// Appends the payload bytes of the sub-blocks to out.
void ReadSubBlockData(core::ByteReader& reader, std::vector<std::uint8_t>& out);
// Writes data as sub-blocks of 255 bytes (the last shorter) and the terminator.
void WriteSubBlocks(core::ByteWriter& writer, std::span<const std::uint8_t> data);

} // namespace tvx::image::gif
