// Reading a GIF into a GifStream: header, logical screen, then frame records (extensions and one image
// each). Section numbers are those of the GIF89a standard.

#include "image/gif/gif_stream.h"

#include "core/budget.h"
#include "core/errors.h"
#include "image/gif/image_data.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tvx::image::gif {

using core::ByteReader;
using core::FormatError;
using core::TolvexException;

namespace {

constexpr const char* OutOfStream = "Out of stream";

// A record that starts with a byte that starts no block.
struct NotABlock : GifCutShort {
    NotABlock() : GifCutShort("Bad block") {}
};

void skipZeros(ByteReader& reader)
{
    while (!reader.atEnd() && reader.rest()[0] == 0)
        reader.skip(1);
}

int peek(const ByteReader& reader)
{
    return reader.atEnd() ? -1 : reader.rest()[0];
}

bool startsWith(std::span<const std::uint8_t> block, const char* text)
{
    const std::size_t n = std::strlen(text);
    return block.size() >= n && std::equal(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n), text);
}

// Reads one frame record (its extensions and at most one image).
class RecordReader {
public:
    RecordReader(GifStream& stream, ByteReader& reader, const GifReadOptions& options,
                 const std::shared_ptr<const std::vector<std::uint8_t>>& owner)
        : m_stream(stream), m_reader(reader), m_options(options), m_owner(owner)
    {
    }

    // The frame when the record has an image with pixels.
    std::optional<GifFrame> read()
    {
        GifFrame frame;
        readExtensions(frame);
        const int next = peek(m_reader);
        if (next != ImageSeparator) {
            // No image: the record is dropped. What it carried after the last image is kept for writing
            // back; in front of a damaged block it goes with the record.
            if (next < 0 || next == Trailer)
                for (const auto& [start, end] : m_kept)
                    m_stream.TrailingExtensions.push_back(raw(start, end));
            return std::nullopt;
        }
        if (!readImage(frame))
            return std::nullopt;
        return frame;
    }

private:
    std::vector<std::string>& warnings() { return m_stream.Warnings; }

    void readExtensions(GifFrame& frame)
    {
        for (;;) {
            const int next = peek(m_reader);
            if (next < 0 || next == ImageSeparator || next == Trailer)
                return;
            if (next != ExtensionIntroducer) {
                warnings().emplace_back("Bad extension label");
                return;
            }
            const std::size_t start = m_reader.position();
            m_reader.skip(1);
            const std::uint8_t label = m_reader.u8();
            switch (label) {
            case GraphicControlLabel:
                frame.Control = ReadGraphicControl(m_reader);
                frame.HasControl = true;
                break;
            case CommentLabel:
                frame.CommentLines = ReadTextSubBlocks(m_reader);
                frame.HasComment = true;
                m_stream.Comments = frame.CommentLines;
                m_kept.emplace_back(start, m_reader.position());
                break;
            case PlainTextLabel:
                m_reader.skip(m_reader.u8());
                frame.TextLines = ReadTextSubBlocks(m_reader);
                frame.HasText = true;
                m_kept.emplace_back(start, m_reader.position());
                break;
            case ApplicationLabel:
                if (!readApplication())
                    keepRaw(frame, start);
                break;
            default:
                warnings().emplace_back("Unknown Extension");
                SkipSubBlocks(m_reader);
                keepRaw(frame, start);
                break;
            }
        }
    }

    // The extension block that spans [start, end) of the file.
    RawExtension raw(std::size_t start, std::size_t end) const
    {
        const auto all = std::span<const std::uint8_t>(*m_owner);
        RawExtension block;
        block.label = all[start + 1];
        const auto body = all.subspan(start + 2, end - start - 2);
        block.body.assign(body.begin(), body.end());
        return block;
    }

    void keepRaw(GifFrame& frame, std::size_t start)
    {
        frame.Extensions.push_back(raw(start, m_reader.position()));
        m_kept.emplace_back(start, m_reader.position());
    }

    // 26. True when the block was one the reader takes in (the loop count, or data the caller collects);
    // false for foreign blocks, which have been skipped and are kept by the caller.
    bool readApplication()
    {
        const std::uint8_t size = m_reader.u8();
        const auto block = m_reader.bytes(size);
        const bool loopBlock = block.size() >= 11 && (startsWith(block, "NETSCAPE") || startsWith(block, "ANIMEXTS")) &&
                               (block[8] == '1' || block[8] == '2') && block[10] == '0';
        if (loopBlock) {
            readLoopSubBlocks();
            return true;
        }
        if (m_options.collect && block.size() >= 11 && m_options.collect(block.first(11))) {
            m_stream.Collected.clear();
            ReadSubBlockData(m_reader, m_stream.Collected);
            m_stream.HasCollected = true;
            return true;
        }
        SkipSubBlocks(m_reader);
        return false;
    }

    void readLoopSubBlocks()
    {
        for (;;) {
            const std::uint8_t length = m_reader.u8();
            if (length == 0)
                return;
            const auto sub = m_reader.bytes(length);
            switch (sub[0] & 7) {
            case 1:
                if (length < 3)
                    throw TolvexException("Invalid Loop");
                m_stream.LoopCount = static_cast<std::uint16_t>(sub[1] | (sub[2] << 8));
                m_stream.HasLoopBlock = true;
                break;
            case 2:
                // A buffer size nobody here has a use for.
                if (length < 5)
                    throw TolvexException("Invalid Block size");
                break;
            default:
                break;
            }
        }
    }

    // 20 to 22. False for an image without pixels, which is read past and dropped.
    bool readImage(GifFrame& frame)
    {
        frame.Descriptor = ReadImageDescriptor(m_reader);
        const auto& d = frame.Descriptor;
        if (d.hasLocalTable())
            frame.LocalPalette = ReadPalette(m_reader, TableEntries(d.localTableBits()));

        if (d.width == 0 || d.height == 0) {
            // An image without pixels. Giving it the screen's size would paint a screen-sized picture
            // decoded from data meant for nothing; it is skipped instead, and the odd size noted.
            warnings().emplace_back("Screen size Exceeded");
            DecodeImageData(m_reader, ImageShape{}, {}, warnings());
            return false;
        }
        const std::uint64_t pixels = std::uint64_t(d.width) * d.height;
        if (pixels > MaxPixelsForData(m_reader.remaining()))
            throw core::ImageTooLarge();
        if (!m_options.decodeImages) {
            const std::size_t start = m_reader.position();
            m_reader.skip(1); // the LZW code size
            SkipSubBlocks(m_reader);
            frame.ImageData = SharedBytes(m_owner, start, m_reader.position() - start);
            return true;
        }
        // Checked against the budget before the indices are decoded: the frame becomes a bitmap of this
        // size when it is shown.
        core::CheckPicture(d.width, d.height);

        // Decoding here checks the data and collects its warnings; the indices themselves are decoded from
        // the kept image data when they are wanted.
        const bool transparent = frame.HasControl && frame.Control.transparent();
        const ImageShape shape{d.width, d.height, d.interlaced(),
                               transparent ? frame.Control.transparentIndex : std::uint8_t(0)};
        const std::size_t start = m_reader.position();
        m_scratch.resize(static_cast<std::size_t>(pixels));
        DecodeImageData(m_reader, shape, m_scratch, warnings());
        frame.ImageData = SharedBytes(m_owner, start, m_reader.position() - start);
        if (m_scratch.capacity() > (std::size_t(16) << 20))
            std::vector<std::uint8_t>().swap(m_scratch);
        return true;
    }

    GifStream& m_stream;
    ByteReader& m_reader;
    const GifReadOptions& m_options;
    // Where the blocks a record without an image leaves behind lie (comments, plain text, foreign
    // extensions): copied only when they turn out to follow the last image.
    std::vector<std::pair<std::size_t, std::size_t>> m_kept;
    const std::shared_ptr<const std::vector<std::uint8_t>>& m_owner;
    static thread_local std::vector<std::uint8_t> m_scratch;
};

thread_local std::vector<std::uint8_t> RecordReader::m_scratch;

} // namespace

std::uint32_t GifGlobals::backgroundColor() const
{
    return BackgroundIndex < GlobalPalette.count() ? GlobalPalette.argb(BackgroundIndex) : 0xFF000000u;
}

GifReader::GifReader(std::shared_ptr<const std::vector<std::uint8_t>> data, GifStream& stream, GifReadOptions options)
    : m_data(std::move(data)), m_stream(stream), m_options(std::move(options)), m_reader(*m_data, OutOfStream)
{
    // 17. Header and 18. Logical Screen Descriptor, with 19. Global Color Table.
    const auto header = HeaderOffset(m_reader.rest());
    if (!header)
        throw FormatError("Not a GIF file");
    m_reader.skip(*header + HeaderSize);
    m_stream.ScreenWidth = m_reader.u16();
    m_stream.ScreenHeight = m_reader.u16();
    // The screen is only a number until it is composed: the budget refuses a screen too large to hold
    // when its canvas is made, and a file is described whatever its screen.
    m_stream.ScreenFlags = m_reader.u8();
    m_stream.BackgroundIndex = m_reader.u8();
    m_stream.AspectRatio = m_reader.u8();
    if (m_stream.hasGlobalTable())
        m_stream.GlobalPalette = ReadPalette(m_reader, TableEntries(m_stream.globalTableBits()));
    skipZeros(m_reader);
}

bool GifReader::AtEnd() const
{
    return m_reader.atEnd() || peek(m_reader) == Trailer || m_records >= m_options.frameLimit;
}

bool GifReader::ReadFrame()
{
    if (AtEnd())
        return false;
    const int next = peek(m_reader);
    if (next != ExtensionIntroducer && next != ImageSeparator)
        throw NotABlock();
    try {
        RecordReader record(m_stream, m_reader, m_options, m_data);
        if (auto frame = record.read())
            m_stream.Frames.push_back(std::move(*frame));
    } catch (const GifCutShort&) {
        throw;
    } catch (const core::ImageTooLarge&) {
        throw; // a frame too large to hold fails the load; it is no cut file
    } catch (const FormatError& e) {
        // ByteReader's "Out of stream": the data ends inside this record.
        throw GifCutShort(e.what());
    }
    ++m_records;
    skipZeros(m_reader);
    return true;
}

GifStream ReadGif(std::shared_ptr<const std::vector<std::uint8_t>> data, const GifReadOptions& options)
{
    GifStream stream;
    GifReader reader(std::move(data), stream, options);
    for (bool first = true;; first = false) {
        try {
            if (!reader.ReadFrame())
                break;
        } catch (const NotABlock& e) {
            // When not even the first block after the screen is one, nothing of the file could be read:
            // that is an unreadable file, not an empty one.
            if (first)
                throw FormatError(e.what());
            stream.Warnings.emplace_back(e.what());
            break;
        } catch (const GifCutShort& e) {
            // Once the screen is known, a cut or damaged tail costs only the record it hits: the frames
            // before it are the animation.
            stream.Warnings.emplace_back(e.what());
            break;
        }
    }
    return stream;
}

GifStream ReadGif(std::span<const std::uint8_t> data, const GifReadOptions& options)
{
    return ReadGif(std::make_shared<const std::vector<std::uint8_t>>(data.begin(), data.end()), options);
}

} // namespace tvx::image::gif
