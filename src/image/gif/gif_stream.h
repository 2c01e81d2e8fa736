#pragma once

// A GIF as a plain value: the logical screen and its table, the frames with their blocks and image data,
// the loop count and the blocks after the last image, read and written with the block functions of
// gif_blocks.h and the LZW of lzw.h. Nothing here composes, plays or knows a musical extension; a caller
// that wants one application block's data names it in GifReadOptions.

#include "core/errors.h"
#include "image/gif/gif_blocks.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::image::gif {

// What a GIF says about the whole animation.
struct GifGlobals {
    // 18. Logical Screen Descriptor, as read.
    std::uint16_t ScreenWidth = 0;
    std::uint16_t ScreenHeight = 0;
    std::uint8_t ScreenFlags = 0; // global table (bit 7), colour resolution (4-6), sort (3), table size (0-2)
    std::uint8_t BackgroundIndex = 0;
    std::uint8_t AspectRatio = 0;
    // 19. Global Color Table; empty without one.
    Palette GlobalPalette;
    // Passes from the NETSCAPE2.0 or ANIMEXTS1.0 loop block; 0 is endless, and the value without one.
    std::uint16_t LoopCount = 0;
    bool HasLoopBlock = false;
    // The lines of the last comment read.
    std::vector<std::string> Comments;
    // Comment, plain-text and foreign blocks after the last image, in file order.
    std::vector<RawExtension> TrailingExtensions;

    bool hasGlobalTable() const { return (ScreenFlags & 0x80) != 0; }
    int globalTableBits() const { return ScreenFlags & 7; }
    // The global table's colour at the background index, opaque; opaque black without a table or beyond it.
    std::uint32_t backgroundColor() const;
};

// One image with the blocks in front of it.
struct GifFrame {
    ImageDescriptor Descriptor;
    GraphicControl Control;
    bool HasControl = false; // a graphic control block preceded the image
    Palette LocalPalette;
    // 22. Table Based Image Data exactly as read: code size byte, sub-blocks, terminator.
    SharedBytes ImageData;
    // Unknown labels and foreign application blocks in front of the image, in file order.
    std::vector<RawExtension> Extensions;
    std::vector<std::string> CommentLines;
    bool HasComment = false;
    std::vector<std::string> TextLines; // of a plain-text block
    bool HasText = false;

    int width() const { return Descriptor.width; }
    int height() const { return Descriptor.height; }
    Disposal disposal() const { return Control.disposal(); }
    int delay() const { return Control.delay; }
};

struct GifStream : GifGlobals {
    std::vector<GifFrame> Frames;
    // Non-fatal reader messages, in the order they arose.
    std::vector<std::string> Warnings;
    // The joined sub-blocks of the last application block that GifReadOptions::collect took.
    std::vector<std::uint8_t> Collected;
    bool HasCollected = false;
};

struct GifReadOptions {
    // At most this many frame records are read.
    std::size_t frameLimit = 65535;
    // Application blocks (other than the loop block) whose 11-byte identifier this accepts are gathered
    // into GifStream::Collected instead of being kept with their frame.
    std::function<bool(std::span<const std::uint8_t> identifier)> collect;
    // False checks no frame's image data: frames are described (sizes, places, delays, palettes), and no
    // picture of any size is refused, since none is decoded.
    bool decodeImages = true;
};

// Reads a GIF frame record by frame record. Frames keep their image data as parts of the data given.
class GifReader {
public:
    // Reads the header (at 0, or behind a 4-byte prefix) and the logical screen into stream. Throws
    // core::FormatError: "Not a GIF file", "Out of stream".
    GifReader(std::shared_ptr<const std::vector<std::uint8_t>> data, GifStream& stream, GifReadOptions options = {});

    // Reads the next record (its extensions and at most one image) and appends its image to the stream
    // when it has pixels. False, reading nothing, at the trailer, the end of the data or the frame limit.
    // Throws GifCutShort for a record cut short or a byte that starts no block, after which the frames
    // before it stand; anything else thrown (a broken loop block, an image too large to hold, which the
    // budget refuses before it is decoded) means the file cannot be read.
    bool ReadFrame();
    // Where the next record starts; the trailer, the end or a stray byte included.
    bool AtEnd() const;

private:
    std::shared_ptr<const std::vector<std::uint8_t>> m_data;
    GifStream& m_stream;
    GifReadOptions m_options;
    core::ByteReader m_reader;
    std::size_t m_records = 0;
};

// The reader's error for data that ends inside a record or holds a byte that starts no block.
struct GifCutShort : core::FormatError {
    using core::FormatError::FormatError;
};

// The whole file: header, screen and every frame. A cut or damaged tail costs only the record it hits,
// whose message goes to Warnings; but when not even the first block after the screen is one, the file is
// unreadable ("Bad block"). Other errors as GifReader's.
GifStream ReadGif(std::shared_ptr<const std::vector<std::uint8_t>> data, const GifReadOptions& options = {});
GifStream ReadGif(std::span<const std::uint8_t> data, const GifReadOptions& options = {});

// 17 to 27 in order: "GIF89a", the logical screen as held and, when its flags say so, the global table;
// in front of the first frame the loop block and the comment lines; per frame its kept extensions, its
// control block (when it has one) and its image (when it has image data; the descriptor's table bits
// follow the local palette); the trailing blocks but comments (written in front already); the
// application block when an identifier is given; the trailer.
std::vector<std::uint8_t> WriteGif(const GifGlobals& globals, std::span<const GifFrame* const> frames,
                                   std::string_view applicationIdentifier = {},
                                   std::span<const std::uint8_t> applicationData = {});

} // namespace tvx::image::gif
