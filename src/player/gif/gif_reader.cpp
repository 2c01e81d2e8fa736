// The GIF reader of the player: header, logical screen, then frames (extensions and one image each).

#include "player/ttolvex.h"

#include "core/budget.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "image/gif/gif_blocks.h"
#include "image/gif/image_data.h"
#include "player/extension_reader.h"
#include "player/gif/progressive_state.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <iterator>

namespace tvx::player {

using core::ByteReader;
using core::FormatError;
using core::TolvexException;

namespace {

constexpr const char* OutOfStream = "Out of stream";

// Errors after which the frames read so far are still worth keeping: the file is cut, or garbage follows.
// Everything else (a frame too large, a broken loop block, an unreadable header) fails the whole load.
struct TruncationError : FormatError {
    using FormatError::FormatError;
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

// Reads one frame record (its extensions and at most one image) into a TTolvex.
class FrameReader {
public:
    FrameReader(TTolvex& player, ByteReader& reader, std::shared_ptr<const std::vector<std::uint8_t>> owner)
        : m_player(player), m_reader(reader), m_owner(std::move(owner))
    {
    }

    std::unique_ptr<TTolvexFrame> read()
    {
        auto frame = m_player.NewFrame();
        readExtensions(*frame);
        const int next = peek(m_reader);
        if (next != gif::ImageSeparator) {
            // No image: the frame is dropped by the caller. What it carried after the last image is kept
            // for writing back; in front of a damaged block it goes with the frame.
            if (next < 0 || next == gif::Trailer)
                for (const auto& [start, end] : m_kept)
                    m_player.TrailingExtensions.push_back(raw(start, end));
            return frame;
        }
        readImage(*frame);
        return frame;
    }

private:
    std::vector<std::string>& warnings() { return m_player.Warnings; }

    void readExtensions(TTolvexFrame& frame)
    {
        for (;;) {
            const int next = peek(m_reader);
            if (next < 0 || next == gif::ImageSeparator || next == gif::Trailer)
                return;
            if (next != gif::ExtensionIntroducer) {
                warnings().emplace_back("Bad extension label");
                return;
            }
            const std::size_t start = m_reader.position();
            m_reader.skip(1);
            const std::uint8_t label = m_reader.u8();
            switch (label) {
            case gif::GraphicControlLabel:
                frame.Control = gif::ReadGraphicControl(m_reader);
                frame.HasControl = true;
                frame.Transparent = frame.Control.transparent();
                break;
            case gif::CommentLabel:
                frame.CommentLines = gif::ReadTextSubBlocks(m_reader);
                frame.HasComment = true;
                m_player.Comments = frame.CommentLines;
                m_kept.emplace_back(start, m_reader.position());
                break;
            case gif::PlainTextLabel:
                m_reader.skip(m_reader.u8());
                frame.TextLines = gif::ReadTextSubBlocks(m_reader);
                frame.HasText = true;
                m_kept.emplace_back(start, m_reader.position());
                break;
            case gif::ApplicationLabel:
                if (!readApplication())
                    keepRaw(frame, start);
                break;
            default:
                warnings().emplace_back("Unknown Extension");
                gif::SkipSubBlocks(m_reader);
                keepRaw(frame, start);
                break;
            }
        }
    }

    // The extension block that spans [start, end) of the file.
    gif::RawExtension raw(std::size_t start, std::size_t end) const
    {
        const auto all = std::span<const std::uint8_t>(*m_owner);
        gif::RawExtension block;
        block.label = all[start + 1];
        const auto body = all.subspan(start + 2, end - start - 2);
        block.body.assign(body.begin(), body.end());
        return block;
    }

    void keepRaw(TTolvexFrame& frame, std::size_t start)
    {
        frame.Extensions.push_back(raw(start, m_reader.position()));
        m_kept.emplace_back(start, m_reader.position());
    }

    // True when the block was one the player reads (loop count, its own data); false for foreign blocks,
    // which have been skipped and are kept by the caller.
    bool readApplication()
    {
        const std::uint8_t size = m_reader.u8();
        const auto block = m_reader.bytes(size);
        const bool loopBlock = block.size() >= 11 && (startsWith(block, "NETSCAPE") || startsWith(block, "ANIMEXTS")) &&
                               (block[8] == '1' || block[8] == '2') && block[10] == '0';
        const bool ownBlock =
            block.size() >= 11 && startsWith(block, "TOLVEX  ") && block[8] == '1' && block[10] == '0';
        if (loopBlock) {
            readLoopSubBlocks();
            return true;
        }
        if (ownBlock) {
            m_player.ExtensionData.clear();
            gif::ReadSubBlockData(m_reader, m_player.ExtensionData);
            ReadExtensionHeader(m_player);
            return true;
        }
        gif::SkipSubBlocks(m_reader);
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
                m_player.LoopCount = static_cast<std::uint16_t>(sub[1] | (sub[2] << 8));
                break;
            case 2:
                // A buffer size the player has no use for.
                if (length < 5)
                    throw TolvexException("Invalid Block size");
                break;
            default:
                break;
            }
        }
    }

    void readImage(TTolvexFrame& frame)
    {
        frame.Descriptor = gif::ReadImageDescriptor(m_reader);
        auto& d = frame.Descriptor;
        if (d.hasLocalTable())
            frame.LocalPalette = gif::ReadPalette(m_reader, gif::TableEntries(d.localTableBits()));
        frame.Left = d.left;
        frame.Top = d.top;
        frame.Interlaced = d.interlaced();

        if (d.width == 0 || d.height == 0) {
            // An image without pixels. Giving it the screen's size would paint a screen-sized picture
            // decoded from data meant for nothing; it is skipped instead, and the odd size noted.
            warnings().emplace_back("Screen size Exceeded");
            gif::DecodeImageData(m_reader, gif::ImageShape{}, {}, warnings());
            return;
        }
        const std::uint64_t pixels = std::uint64_t(d.width) * d.height;
        if (pixels > gif::MaxPixelsForData(m_reader.remaining()))
            throw core::ImageTooLarge();
        frame.PixelCount = static_cast<std::uint32_t>(pixels);
        if (!m_player.DecodeImages) {
            const std::size_t start = m_reader.position();
            m_reader.skip(1); // the LZW code size
            gif::SkipSubBlocks(m_reader);
            frame.ImageData = gif::SharedBytes(m_owner, start, m_reader.position() - start);
            return;
        }
        // Checked against the budget before the indices are decoded: the frame becomes a bitmap of this
        // size when it is shown.
        core::CheckPicture(d.width, d.height);

        // Decoding here checks the data and collects its warnings; the indices themselves are rebuilt from
        // the kept image data when the frame is first shown.
        const gif::ImageShape shape{d.width, d.height, frame.Interlaced,
                                    frame.Transparent ? frame.Control.transparentIndex : std::uint8_t(0)};
        const std::size_t start = m_reader.position();
        m_scratch.resize(static_cast<std::size_t>(pixels));
        gif::DecodeImageData(m_reader, shape, m_scratch, warnings());
        frame.ImageData = gif::SharedBytes(m_owner, start, m_reader.position() - start);
        if (m_scratch.capacity() > (std::size_t(16) << 20))
            std::vector<std::uint8_t>().swap(m_scratch);
    }

    TTolvex& m_player;
    ByteReader& m_reader;
    // Where the blocks a frame without an image leaves behind lie (comments, plain text, foreign
    // extensions): copied only when they turn out to follow the last image.
    std::vector<std::pair<std::size_t, std::size_t>> m_kept;
    std::shared_ptr<const std::vector<std::uint8_t>> m_owner;
    static thread_local std::vector<std::uint8_t> m_scratch;
};

thread_local std::vector<std::uint8_t> FrameReader::m_scratch;

// Header and logical screen descriptor (17, 18, 19); leaves the reader at the first block.
void readScreen(TTolvex& player, ByteReader& reader)
{
    const auto header = gif::HeaderOffset(reader.rest());
    if (!header)
        throw FormatError("Not a GIF file");
    reader.skip(*header + gif::HeaderSize);
    player.ScreenWidth = reader.u16();
    player.ScreenHeight = reader.u16();
    // The screen is only a number until it is composed: the budget refuses a screen too large to hold
    // when its canvas is made, and a file is described whatever its screen.
    player.ScreenFlags = reader.u8();
    player.BackgroundIndex = reader.u8();
    player.AspectRatio = reader.u8();
    if (player.ScreenFlags & 0x80)
        player.GlobalPalette = gif::ReadPalette(reader, gif::TableEntries(player.ScreenFlags & 7));
    player.BackgroundColor = player.BackgroundIndex < player.GlobalPalette.count()
                                 ? player.GlobalPalette.argb(player.BackgroundIndex)
                                 : 0xFF000000u;
}

// Reads the frame starting at the reader's position, appending it when it has pixels.
void readOneFrame(TTolvex& player, ByteReader& reader, const std::shared_ptr<const std::vector<std::uint8_t>>& owner)
{
    const int next = peek(reader);
    if (next != gif::ExtensionIntroducer && next != gif::ImageSeparator)
        throw TruncationError("Bad block");
    try {
        FrameReader frameReader(player, reader, owner);
        auto frame = frameReader.read();
        if (frame->PixelCount >= 1)
            player.Frames.push_back(std::move(frame));
    } catch (const TruncationError&) {
        throw;
    } catch (const core::ImageTooLarge&) {
        throw; // a frame too large to hold fails the load; it is no cut file
    } catch (const FormatError& e) {
        // ByteReader's "Out of stream": the file ends inside this frame.
        throw TruncationError(e.what());
    }
}

} // namespace

void TTolvex::readAll(const std::shared_ptr<const std::vector<std::uint8_t>>& data)
{
    ByteReader reader(*data, OutOfStream);
    readScreen(*this, reader);
    skipZeros(reader);
    // A cut or damaged tail costs only the frame it hits (below), but when not even the first block after
    // the screen is one, nothing of the file could be read: that is an unreadable file, not an empty one.
    if (const int first = peek(reader);
        first >= 0 && first != gif::Trailer && first != gif::ExtensionIntroducer && first != gif::ImageSeparator)
        throw FormatError("Bad block");
    int framesRead = 0;
    while (!reader.atEnd() && peek(reader) != gif::Trailer && framesRead < FrameLimit) {
        try {
            readOneFrame(*this, reader, data);
        } catch (const TruncationError& e) {
            // Once the screen is known, a cut or damaged tail costs only the frame it hits: the frames
            // before it (perhaps none) are the animation.
            Warnings.emplace_back(e.what());
            break;
        }
        ++framesRead;
        skipZeros(reader);
    }
    if (ReadMediaSection)
        ExtractExtension(*this);
    Loaded = true;
}

void TTolvex::LoadFromBytes(std::span<const std::uint8_t> data)
{
    LoadShared(std::make_shared<const std::vector<std::uint8_t>>(data.begin(), data.end()));
}

void TTolvex::LoadShared(std::shared_ptr<const std::vector<std::uint8_t>> data)
{
    Clear();
    try {
        readAll(data);
    } catch (...) {
        Clear();
        throw;
    }
}

void TTolvex::LoadFromFile(const std::filesystem::path& fileName)
{
    LoadShared(std::make_shared<const std::vector<std::uint8_t>>(core::ReadWholeFile(fileName)));
}

void TTolvex::LoadFromStream(std::istream& stream)
{
    const auto start = stream.tellg();
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    try {
        LoadShared(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
    } catch (...) {
        stream.clear();
        stream.seekg(start);
        throw;
    }
}

void TTolvex::OpenProgressive(const std::filesystem::path& fileName)
{
    Clear();
    try {
        m_progressive = std::make_unique<Progressive>(
            std::make_shared<const std::vector<std::uint8_t>>(core::ReadWholeFile(fileName)));
        readScreen(*this, m_progressive->reader);
        skipZeros(m_progressive->reader);
        if (peek(m_progressive->reader) != gif::Trailer)
            ReadNextFrame();
        FrameIndex = Frames.empty() ? -1 : 0;
    } catch (...) {
        m_progressive.reset();
        FrameIndex = -1;
    }
}

void TTolvex::CloseProgressive()
{
    m_progressive.reset();
}

void TTolvex::ReadNextFrame()
{
    if (!m_progressive) {
        Loaded = true;
        return;
    }
    auto& p = *m_progressive;
    try {
        if (p.reader.atEnd() || peek(p.reader) == gif::Trailer || p.framesRead >= FrameLimit) {
            m_progressive.reset();
            Loaded = true;
            return;
        }
        readOneFrame(*this, p.reader, p.data);
        ++p.framesRead;
        skipZeros(p.reader);
    } catch (...) {
        FrameIndex = -1;
        m_progressive.reset();
        Loaded = false;
    }
}

} // namespace tvx::player
