// The project file: a version magic, a payload size and the payload, which for the current version is
// the project body as one zlib stream (RFC 1950). The body is also what projectors carry.

#include "project/project_file.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>

#include "core/budget.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/file_types.h"
#include "core/interaction.h"
#include "core/parallel.h"
#include "core/settings.h"
#include "core/temporary_file.h"
#include "core/text_encoding.h"
#include "image/bitmap.h"
#include "image/bmp_codec.h"
#include "image/jpeg_codec.h"
#include "project/archive.h"
#include "project/tvx_file.h"

namespace tvx::project {
namespace {

constexpr const char* TruncatedBody = "Unexpected end of project data";
constexpr const char* TruncatedFile = "Unexpected end of project file";

// Deflate never expands data by more than this factor, so a payload of N bytes cannot honestly
// inflate past N times it.
constexpr std::uint64_t DeflateMaxRatio = 1032;
// A sound record names its file's extension; anything longer than a file name is no extension.
constexpr std::size_t MaxExtensionLength = 255;
// Pieces of the body that are compressed at once: big enough for deflate to find its matches, small
// enough that every core gets some of a few megabytes.
constexpr std::size_t DeflatePiece = std::size_t(1) << 20;
constexpr std::size_t DeflateWindow = 32768;

std::string Stored(const std::string& text)
{
    // A zero byte would end the zstring early and shift every field after it.
    std::string bytes = core::EncodeStoredText(text);
    const auto zero = bytes.find('\0');
    if (zero != std::string::npos)
        bytes.resize(zero);
    return bytes;
}

void WriteZString(core::ByteWriter& writer, const std::string& text)
{
    writer.text(Stored(text));
    writer.u8(0);
}

std::string ReadZString(core::StreamReader& reader)
{
    return core::DecodeStoredText(reader.zeroTerminated());
}

std::uint16_t CheckedU16(std::size_t value, const char* what)
{
    if (value > 0xFFFF)
        throw core::TolvexException(std::string("Too many ") + what + " for a project file");
    return static_cast<std::uint16_t>(value);
}

std::uint32_t CheckedU32(std::size_t value, const char* what)
{
    if (value > 0xFFFFFFFFu)
        throw core::TolvexException(std::string(what) + " too large for a project file");
    return static_cast<std::uint32_t>(value);
}

std::uint16_t OptionsWord(const TTVXFile& project)
{
    std::uint16_t word = static_cast<std::uint16_t>((BackgroundStyleByte(project.BackgroundStyle) & 0x0F) << 12);
    word |= static_cast<std::uint16_t>((BackgroundDisplayByte(project.BackgroundDisplay) & 0x0F) << 8);
    if (project.FullScreen)
        word |= 0x01;
    if (project.CloseOnEnd)
        word |= 0x02;
    if (project.ShowBorder)
        word |= 0x04;
    if (project.ShowMenu)
        word |= 0x08;
    if (project.FitToScreen)
        word |= 0x10;
    return word;
}

void SetOptionsWord(TTVXFile& project, std::uint16_t word)
{
    project.BackgroundStyle = BackgroundStyleFromByte(static_cast<std::uint8_t>(word >> 12));
    project.BackgroundDisplay = BackgroundDisplayFromByte(static_cast<std::uint8_t>((word >> 8) & 0x0F));
    project.FullScreen = (word & 0x01) != 0;
    project.CloseOnEnd = (word & 0x02) != 0;
    project.ShowBorder = (word & 0x04) != 0;
    project.ShowMenu = (word & 0x08) != 0;
    project.FitToScreen = (word & 0x10) != 0;
}

// The kind follows the picture's name, as players expect; a name whose extension has no picture code
// (".jpeg", ".bmp.bak") would store 0 and lose the picture, so the known kind is kept then.
std::uint8_t StoredBackgroundKind(const TTVXFile& project)
{
    if (project.BackgroundImage.empty())
        return project.BackgroundKind;
    const auto code = core::FileTypeCode(project.BackgroundImage);
    if (code == core::GifFileCode || code == core::BmpFileCode || code == core::JpgFileCode)
        return static_cast<std::uint8_t>(code);
    return project.BackgroundKind;
}

std::string JoinComments(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

// What a frame record stores as its data: the bitmap as a BMP file image in one zlib stream, or the
// JPEG bytes. Each frame's stream is independent of the others, so frames are made on every core.
std::vector<std::uint8_t> FrameRecordData(const TTVXImage& frame)
{
    if (frame.Kind != BitmapFrameKind && frame.Kind != JpegFrameKind)
        throw core::TolvexException("Unknown frame kind " + std::to_string(frame.Kind));
    if (frame.Kind == JpegFrameKind)
        return FrameStoredData(frame);
    // One copy of the BMP at a time per core, and the compressed result: memory stays near the
    // project's own bitmaps.
    return Deflate(FrameBitmapFile(frame));
}

void WriteFrameRecord(core::ByteWriter& writer, const TTVXImage& frame, std::span<const std::uint8_t> data)
{
    writer.u8(static_cast<std::uint8_t>(frame.Kind));
    writer.u32(CheckedU32(data.size(), "Frame"));
    writer.bytes(data);
    WriteZString(writer, frame.Text);
    writer.i32(frame.Left);
    writer.i32(frame.Top);
    WriteGIFSettings(writer, frame.GIF);
    writer.u16(CheckedU16(frame.Sounds.size(), "sounds on a frame"));
    for (const auto& sound : frame.Sounds) {
        if (sound->MediaIndex < 0 || sound->MediaIndex > 0xFFFF)
            throw core::TolvexException("Sound without pool entry " + sound->FileName);
        writer.u16(static_cast<std::uint16_t>(sound->MediaIndex));
        writer.u8(PlayModeByte(sound->PlayMode));
    }
    writer.u16(CheckedU16(frame.Effects.size(), "effects on a frame"));
    for (const auto& effect : frame.Effects) {
        writer.u16(effect->EffectId);
        writer.u32(CheckedU32(effect->Parameters.size(), "Effect parameters"));
        writer.bytes(effect->Parameters);
    }
}

// A frame record as stored: the frame with its picture's bytes not yet decoded, and those bytes, which
// count against the memory budget while they are held.
struct StoredFrame {
    std::unique_ptr<TTVXImage> frame;
    core::MemoryClaim held; // outlives data
    std::vector<std::uint8_t> data;
};

// The record WriteFrameRecord writes. index numbers the frame in the messages.
StoredFrame ReadFrameRecord(core::StreamReader& reader, std::uint16_t index)
{
    StoredFrame stored;
    auto& frame = stored.frame = TTVXFile::NewImage();
    frame->Kind = reader.u8();
    if (frame->Kind != BitmapFrameKind && frame->Kind != JpegFrameKind)
        reader.fail("Unknown frame kind " + std::to_string(frame->Kind) + " in frame " + std::to_string(index));
    const std::uint32_t dataSize = reader.u32();
    stored.data = reader.bytes(dataSize, &stored.held);
    frame->Text = ReadZString(reader);
    frame->Left = reader.i32();
    frame->Top = reader.i32();
    frame->HasGIFInfo = 1;
    std::array<std::uint8_t, GIFSettingsSize> settings{};
    reader.read(settings);
    core::ByteReader settingsReader(settings);
    frame->GIF = ReadGIFSettings(settingsReader);

    const std::uint16_t soundCount = reader.u16();
    for (std::uint16_t r = 0; r < soundCount; ++r) {
        auto sound = std::make_unique<TTVXMedia>();
        sound->MediaIndex = reader.u16();
        sound->PlayMode = PlayModeFromByte(reader.u8());
        frame->Sounds.push_back(std::move(sound));
    }
    const std::uint16_t effectCount = reader.u16();
    for (std::uint16_t e = 0; e < effectCount; ++e) {
        auto effect = std::make_unique<TEffectConfig>();
        effect->EffectId = reader.u16();
        const std::uint32_t parameterSize = reader.u32();
        effect->Parameters = reader.bytes(parameterSize);
        frame->Effects.push_back(std::move(effect));
    }
    return stored;
}

// The inflated size a stored bitmap's own header justifies.
std::uint64_t BitmapSizeBound(const image::BmpHeader& header)
{
    const std::uint64_t rowBytes = (header.width * header.bitCount + 31) / 32 * 4;
    // RLE streams may be larger than the pixels they encode: two bytes per pixel at worst, plus the
    // end-of-line codes.
    const bool rle = header.compression == 1 || header.compression == 2;
    const std::uint64_t pixelBytes = rle ? (header.width * 2 + 2) * header.height + 2 : rowBytes * header.height;
    constexpr std::uint64_t HeadersAndPalette = 14 + 124 + 256 * 4 + 16;
    return HeadersAndPalette + pixelBytes;
}

// The first bytes of a stored bitmap: inflated for the current version, as they are for the archived one.
std::vector<std::uint8_t> BitmapHead(std::span<const std::uint8_t> data, bool compressed)
{
    constexpr std::size_t HeadSize = 64;
    if (!compressed)
        return {data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), HeadSize))};
    std::vector<std::uint8_t> head;
    InflateInto(data, head, HeadSize, InflateLimit::Truncate);
    return head;
}

// A stored bitmap inflated, no larger than its header and its compressed size allow, and only once the
// budget has room for the picture it describes.
std::vector<std::uint8_t> InflateFrameBitmap(std::span<const std::uint8_t> data, const image::BmpHeader& header,
                                             core::MemoryClaim& claim)
{
    const std::uint64_t ratioBound = static_cast<std::uint64_t>(data.size()) * DeflateMaxRatio + 64;
    const auto bound = std::min<std::uint64_t>(BitmapSizeBound(header), ratioBound);
    // The inflated file and the picture decoded from it are held at once, for a moment.
    core::CheckMemory(bound + header.width * header.height * 4);
    claim.resize(bound);
    std::vector<std::uint8_t> out;
    InflateInto(data, out, static_cast<std::size_t>(bound), InflateLimit::Fail);
    return out;
}

// Lines split at CR LF, lone CR or lone LF; a final line break adds no empty line.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    bool pending = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            pending = false;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
            pending = true;
        }
    }
    if (pending)
        lines.push_back(line);
    return lines;
}

// The extension a sound record names becomes part of a file name: only letters and digits, three at
// most, so that with its dot it is never longer than the four characters of ".MID".
std::string SafeSoundExtension(const std::string& stored)
{
    std::string safe;
    for (const char c : stored) {
        if (safe.size() == 3)
            break;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            safe += c;
    }
    return safe.empty() ? "DAT" : safe;
}

std::string SoundExtension(const std::string& fileName)
{
    return fileName.size() <= 3 ? fileName : fileName.substr(fileName.size() - 3);
}

std::vector<std::uint8_t> ReadSoundFile(const std::string& fileName)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(fileName, error))
        throw core::TolvexException("File not found " + fileName);
    try {
        return core::ReadWholeFile(fileName, 0xFFFFFFFFu);
    } catch (const std::exception&) {
        throw core::TolvexException("Error adding file " + fileName);
    }
}

// A stream archive's one entry, pulled, for the archived version's body.
class ArchiveBody : public core::ByteSource {
public:
    explicit ArchiveBody(std::span<const std::uint8_t> payload) : m_entry(payload, std::uint64_t(-1)) {}

protected:
    std::size_t onRead(std::uint8_t* out, std::size_t count) override
    {
        try {
            return m_entry.read(out, count);
        } catch (const ArchiveFailure& failure) {
            throw core::FormatError(ArchiveErrorText(failure.code()));
        }
    }

private:
    ArchiveEntrySource m_entry;
};

// One piece of a stream compressed on its own: raw deflate primed with the window before it, ended
// with a full flush (the last with the stream's end), so the pieces joined are one deflate stream.
std::vector<std::uint8_t> DeflatePieceOf(std::span<const std::uint8_t> data, std::size_t begin, std::size_t end)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw core::TolvexException("Compression error");
    struct End {
        z_stream* s;
        ~End() { deflateEnd(s); }
    } ender{&stream};
    if (begin > 0) {
        const std::size_t from = begin > DeflateWindow ? begin - DeflateWindow : 0;
        if (deflateSetDictionary(&stream, data.data() + from, static_cast<uInt>(begin - from)) != Z_OK)
            throw core::TolvexException("Compression error");
    }
    const bool last = end == data.size();
    std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(end - begin)) + 16);
    stream.next_in = const_cast<Bytef*>(data.data() + begin);
    stream.avail_in = static_cast<uInt>(end - begin);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, last ? Z_FINISH : Z_FULL_FLUSH);
    if ((last && result != Z_STREAM_END) || (!last && (result != Z_OK || stream.avail_in != 0)))
        throw core::TolvexException("Compression error");
    out.resize(out.size() - stream.avail_out);
    return out;
}

} // namespace

std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> data)
{
    const std::size_t pieces = std::max<std::size_t>(1, (data.size() + DeflatePiece - 1) / DeflatePiece);
    std::vector<std::vector<std::uint8_t>> packed(pieces);
    std::vector<uLong> sums(pieces);
    core::ParallelFor(pieces, [&](std::size_t i) {
        const std::size_t begin = i * DeflatePiece;
        const std::size_t end = std::min(data.size(), begin + DeflatePiece);
        packed[i] = DeflatePieceOf(data, begin, end);
        sums[i] = adler32(adler32(0L, Z_NULL, 0), data.data() + begin, static_cast<uInt>(end - begin));
    });
    // RFC 1950: CMF 0x78 (deflate, 32 KiB window), FLG 0x9C (default level, check bits), the deflate
    // data, then the Adler-32 of everything, joined from the pieces' sums.
    uLong adler = sums[0];
    for (std::size_t i = 1; i < pieces; ++i) {
        const std::size_t length = std::min(data.size(), (i + 1) * DeflatePiece) - i * DeflatePiece;
        adler = adler32_combine(adler, sums[i], static_cast<z_off_t>(length));
    }
    std::size_t total = 6;
    for (const auto& piece : packed)
        total += piece.size();
    std::vector<std::uint8_t> out;
    out.reserve(total);
    out.push_back(0x78);
    out.push_back(0x9C);
    for (auto& piece : packed) {
        out.insert(out.end(), piece.begin(), piece.end());
        std::vector<std::uint8_t>().swap(piece);
    }
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(adler >> shift));
    return out;
}

void InflateInto(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out, std::size_t maxOutput,
                 InflateLimit limit)
{
    out.clear();
    const bool truncate = limit == InflateLimit::Truncate;
    InflateSource source(data, truncate ? std::uint64_t(-1) : maxOutput, !truncate);
    std::uint8_t buffer[16384];
    while (!truncate || out.size() < maxOutput) {
        const std::size_t want = truncate ? std::min(sizeof buffer, maxOutput - out.size()) : sizeof buffer;
        const std::size_t got = source.read(buffer, want);
        if (got == 0)
            return;
        out.insert(out.end(), buffer, buffer + got);
    }
}

struct InflateSource::State {
    z_stream stream{};
    std::uint64_t limit = 0;
    std::uint64_t produced = 0;
    bool requireEnd = true;
    bool ended = false;
    bool ready = false;
    ~State()
    {
        if (ready)
            inflateEnd(&stream);
    }
};

InflateSource::InflateSource(std::span<const std::uint8_t> data, std::uint64_t maxOutput, bool requireEnd)
    : m_state(std::make_unique<State>())
{
    m_state->requireEnd = requireEnd;
    if (inflateInit(&m_state->stream) != Z_OK)
        throw core::TolvexException("Compression error");
    m_state->ready = true;
    m_state->limit = maxOutput;
    m_state->stream.next_in = const_cast<Bytef*>(data.data());
    m_state->stream.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size(), std::numeric_limits<uInt>::max()));
}

InflateSource::~InflateSource() = default;

std::size_t InflateSource::onRead(std::uint8_t* out, std::size_t count)
{
    State& state = *m_state;
    if (state.ended || count == 0)
        return 0;
    // One byte beyond the limit tells a stream that ends there from one that goes on.
    const std::uint64_t room = state.limit - state.produced;
    const std::uint64_t beyond = room == std::numeric_limits<std::uint64_t>::max() ? room : room + 1;
    const auto ask = static_cast<std::size_t>(std::min<std::uint64_t>({count, beyond, std::uint64_t(1) << 30}));
    state.stream.next_out = out;
    state.stream.avail_out = static_cast<uInt>(ask);
    std::size_t got = 0;
    for (;;) {
        const uInt before = state.stream.avail_out;
        const int result = inflate(&state.stream, Z_NO_FLUSH);
        got += before - state.stream.avail_out;
        if (result == Z_STREAM_END) {
            state.ended = true;
            break;
        }
        if (result == Z_BUF_ERROR && before == state.stream.avail_out) {
            if (state.stream.avail_out != 0) {
                // The input is used up before the stream's end.
                if (state.requireEnd)
                    throw core::FormatError("Compressed data cut short");
                state.ended = true;
            }
            break;
        }
        if (result != Z_OK && result != Z_BUF_ERROR)
            throw core::FormatError("Compressed data is damaged");
        if (got > 0)
            break;
    }
    if (got > room)
        throw core::FormatError("Compressed data larger than its record allows");
    state.produced += got;
    return got;
}

void TTVXFile::SaveToStreamOrThrow(core::ByteWriter& stream)
{
    try {
        if (BackgroundStyle == BackgroundStyle::Color) {
            BackgroundImage.clear();
            BackgroundData.clear();
        }
        core::ProgressStart(Count() + static_cast<int>(m_mediaPool.size()));
        core::ByteWriter body;
        body.u16(m_width);
        body.u16(m_height);
        body.u16(CheckedU16(m_images.size(), "frames"));
        // Frames are compressed a batch at a time on every core and written in order; a batch holds a
        // few BMP copies, never one per frame.
        const std::size_t batch = core::WorkerCount() * 2;
        for (std::size_t first = 0; first < m_images.size(); first += batch) {
            const std::size_t count = std::min(batch, m_images.size() - first);
            std::vector<std::vector<std::uint8_t>> data(count);
            core::ParallelFor(count, [&](std::size_t i) { data[i] = FrameRecordData(*m_images[first + i]); });
            for (std::size_t i = 0; i < count; ++i) {
                core::ProgressStep("Processing frame " + std::to_string(first + i));
                WriteFrameRecord(body, *m_images[first + i], data[i]);
            }
        }
        WriteZString(body, Author);
        WriteZString(body, URL);
        WriteZString(body, JoinComments(Comments));
        body.i16(DefaultDelay);
        body.u16(OptionsWord(*this));
        body.u32(BackgroundColor);
        WriteZString(body, BackgroundImage);
        body.u8(StoredBackgroundKind(*this));
        body.u32(CheckedU32(BackgroundData.size(), "Background picture"));
        body.bytes(BackgroundData);
        body.u16(Loop);
        body.u16(CheckedU16(m_mediaPool.size(), "sounds"));
        for (std::size_t j = 0; j < m_mediaPool.size(); ++j) {
            core::ProgressStep("Processing sound " + std::to_string(j));
            const auto& entry = *m_mediaPool[j];
            const auto bytes = ReadSoundFile(entry.FileName);
            WriteZString(body, SoundExtension(entry.FileName));
            body.u32(CheckedU32(bytes.size(), "Sound file"));
            body.bytes(bytes);
        }
        body.u16(WindowWidth);
        body.u16(WindowHeight);
        WriteZString(body, WindowTitle);
        core::ProgressClose();
        stream.bytes(body.data());
    } catch (...) {
        core::ProgressClose();
        throw;
    }
}

bool TTVXFile::SaveToStream(core::ByteWriter& stream)
{
    try {
        SaveToStreamOrThrow(stream);
        return true;
    } catch (const std::exception& error) {
        core::ShowError(error, "Error saving file");
        return false;
    }
}

void TTVXFile::LoadFromStream(std::span<const std::uint8_t> body, std::uint16_t version)
{
    core::SpanSource source(body);
    core::StreamReader reader(source, TruncatedBody);
    loadBody(reader, version, nullptr);
}

void TTVXFile::loadBody(core::StreamReader& reader, std::uint16_t version, ProjectDescription* description)
{
    Clear();
    const bool describeOnly = description != nullptr;
    const std::uint16_t width = reader.u16();
    const std::uint16_t height = reader.u16();
    m_width = width;
    m_height = height;
    if (m_canvas != nullptr)
        m_canvas->SetBitmapSize(m_width, m_height);
    // Counts are not trusted for allocations: every record is read before the next one is made.
    const std::uint16_t frameCount = reader.u16();

    // Pictures are inflated and decoded a batch at a time on every core, in the file's order; a batch holds
    // a few records' stored bytes, never one per frame. A frame that fails leaves the ones before it loaded.
    struct PendingFrame {
        std::unique_ptr<TTVXImage> frame;
        std::vector<std::uint8_t> data;
        std::optional<image::BmpHeader> bitmap;
        bool compressed = false;
        core::MemoryClaim held;
        std::exception_ptr failure;
    };
    const std::size_t batch = core::WorkerCount() * 2;
    std::vector<PendingFrame> pending;
    const auto appendFrame = [this](std::unique_ptr<TTVXImage> frame) {
        // Appended without pooling its sounds: their names come with the sound records at the end.
        adopt(*frame);
        frame->Index = static_cast<std::int16_t>(m_images.size());
        m_images.push_back(std::move(frame));
    };
    const auto decodePending = [&] {
        core::ParallelFor(pending.size(), [&](std::size_t i) {
            PendingFrame& one = pending[i];
            try {
                TTVXImage& frame = *one.frame;
                frame.Data = one.compressed ? InflateFrameBitmap(one.data, *one.bitmap, one.held) : std::move(one.data);
                std::vector<std::uint8_t>().swap(one.data);
                DecodeFrameData(frame);
                // The bitmap is the frame now; its BMP file image is made again whenever it is saved.
                if (frame.Kind == BitmapFrameKind)
                    std::vector<std::uint8_t>().swap(frame.Data);
            } catch (...) {
                one.failure = std::current_exception();
            }
        });
        std::vector<PendingFrame> decoded = std::move(pending);
        pending.clear();
        for (PendingFrame& one : decoded) {
            if (one.failure)
                std::rethrow_exception(one.failure);
            appendFrame(std::move(one.frame));
        }
    };

    try {
        for (std::uint16_t f = 0; f < frameCount; ++f) {
            StoredFrame stored = ReadFrameRecord(reader, f);
            auto& frame = stored.frame;
            std::vector<std::uint8_t>& data = stored.data;
            core::MemoryClaim& held = stored.held;
            if (!frame->Effects.empty())
                MediaFlags |= MediaEffects;

            // The picture's size comes from its header, and is checked against the budget before a byte of
            // its pixels is inflated or decoded: a run of small frames claiming huge pictures allocates nothing.
            const bool compressed = version == ProjectMagic && frame->Kind == BitmapFrameKind;
            FrameDescription told;
            told.storedSize = data.size();
            std::optional<image::BmpHeader> bitmap;
            if (frame->Kind == BitmapFrameKind) {
                bitmap = image::ReadBmpHeader(BitmapHead(data, compressed));
                told.width = static_cast<std::uint32_t>(bitmap->width);
                told.height = static_cast<std::uint32_t>(bitmap->height);
                told.decodedSize = compressed ? bitmap->fileSize : data.size();
            } else if (const auto size = image::ReadJpegSize(data)) {
                told.width = static_cast<std::uint32_t>(size->width);
                told.height = static_cast<std::uint32_t>(size->height);
                told.decodedSize = data.size();
            }
            if (describeOnly) {
                // Kept as stored, so that what is described is what a load would decode.
                frame->Data = std::move(data);
                description->frames.push_back(told);
                appendFrame(std::move(frame));
            } else {
                core::CheckPicture(told.width, told.height);
                pending.push_back({std::move(frame), std::move(data), bitmap, compressed, std::move(held), nullptr});
                if (pending.size() >= batch || FirstFrameOnly)
                    decodePending();
            }
            if (FirstFrameOnly)
                return;
        }
        decodePending();
    } catch (...) {
        // What was read before the fault stays loaded, as it did when every frame was decoded on its own.
        if (!pending.empty()) {
            try {
                decodePending();
            } catch (...) {
                // The first fault is the one to report.
            }
        }
        throw;
    }

    Author = ReadZString(reader);
    URL = ReadZString(reader);
    Comments = SplitLines(ReadZString(reader));
    DefaultDelay = reader.i16();
    SetOptionsWord(*this, reader.u16());
    BackgroundColor = reader.u32();
    BackgroundImage = ReadZString(reader);
    BackgroundKind = reader.u8();
    const std::uint32_t backgroundSize = reader.u32();
    BackgroundData = reader.bytes(backgroundSize);
    if (backgroundSize > 0)
        MediaFlags |= MediaProjectBackground;
    Loop = reader.u16();

    // Sound files are held until the body has been read whole, so that a damaged file leaves no
    // temporary file behind; they count against the budget while they are held.
    const std::uint16_t soundCount = reader.u16();
    std::vector<std::string> extensions;
    std::vector<std::uint32_t> sizes;
    std::vector<std::vector<std::uint8_t>> sounds;
    core::MemoryClaim soundsHeld;
    for (std::uint16_t k = 0; k < soundCount; ++k) {
        extensions.push_back(reader.zeroTerminated(MaxExtensionLength));
        const std::uint32_t size = reader.u32();
        sizes.push_back(size);
        if (describeOnly) {
            reader.skip(size);
            description->sounds.push_back({SafeSoundExtension(extensions.back()), size});
        } else {
            // A sound is held twice on its way to the player: this record, and its decoder's copy of the
            // file it becomes. One that could not be is refused before a byte of it is inflated.
            core::CheckMemory(std::uint64_t(size) * 2);
            sounds.push_back(reader.bytes(size, &soundsHeld));
        }
    }
    const std::uint16_t windowWidth = reader.u16();
    const std::uint16_t windowHeight = reader.u16();
    const std::string windowTitle = ReadZString(reader);

    // A reference to a sound the file does not hold cannot play, but it is no reason to lose the rest of
    // the project: it is left out, with one warning for all of them.
    std::size_t dangling = 0;
    std::size_t firstFrame = 0;
    for (std::size_t f = 0; f < m_images.size(); ++f) {
        auto& references = m_images[f]->Sounds;
        const auto kept = std::remove_if(references.begin(), references.end(), [&](const auto& sound) {
            return static_cast<std::size_t>(sound->MediaIndex) >= soundCount;
        });
        if (kept != references.end() && dangling == 0)
            firstFrame = f;
        dangling += static_cast<std::size_t>(references.end() - kept);
        references.erase(kept, references.end());
    }
    if (dangling == 1)
        core::ShowMessage("Sound reference of frame " + std::to_string(firstFrame + 1) +
                              " names no sound; it is left out",
                          core::MessageKind::Warning);
    else if (dangling > 1)
        core::ShowMessage(std::to_string(dangling) + " sound references name no sound (the first on frame " +
                              std::to_string(firstFrame + 1) + "); they are left out",
                          core::MessageKind::Warning);

    // The references of each record, found in one walk.
    std::vector<std::vector<TTVXMedia*>> referencesOf(soundCount);
    for (auto& frame : m_images)
        for (auto& sound : frame->Sounds)
            referencesOf[static_cast<std::size_t>(sound->MediaIndex)].push_back(sound.get());

    std::vector<std::string> paths(soundCount);
    if (!describeOnly && soundCount > 0) {
        std::vector<core::TemporaryFileRequest> requests;
        requests.reserve(soundCount);
        for (std::size_t k = 0; k < soundCount; ++k)
            requests.push_back({SafeSoundExtension(extensions[k]), sounds[k]});
        paths = core::TemporaryFiles().CreateFiles(requests);
        std::vector<std::vector<std::uint8_t>>().swap(sounds);
        const auto missing = std::find(paths.begin(), paths.end(), std::string());
        if (missing != paths.end()) {
            for (const auto& path : paths)
                deleteTemporaryFile(path);
            throw core::TolvexException("Cannot extract sound " + std::to_string(missing - paths.begin()));
        }
    }
    for (std::size_t k = 0; k < soundCount; ++k) {
        auto entry = std::make_unique<TTVXMediaStream>();
        entry->FileName = paths[k];
        entry->IsTemporary = describeOnly ? 0 : 1;
        for (TTVXMedia* sound : referencesOf[k]) {
            sound->FileName = paths[k];
            sound->IsTemporary = entry->IsTemporary;
            sound->Size = static_cast<std::int32_t>(sizes[k]);
            ++entry->UseCount;
        }
        m_mediaPool.push_back(std::move(entry));
    }
    WindowWidth = windowWidth;
    WindowHeight = windowHeight;
    WindowTitle = windowTitle;
}

void TTVXFile::loadFile(std::span<const std::uint8_t> file, ProjectDescription* description)
{
    core::ByteReader reader(file, TruncatedFile);
    const std::uint32_t magic = reader.u32();
    if (magic >= OldestProjectMagicFirst && magic <= OldestProjectMagicLast) {
        if (!core::ShowWarning(8))
            return;
        const std::uint32_t size = reader.u32();
        const auto gif = reader.bytes(size);
        const auto readWString = [&reader] {
            const std::uint16_t length = reader.u16();
            return core::DecodeStoredText(reader.text(length));
        };
        // The picture is decoded from memory: a round trip through a temporary file adds nothing. A
        // picture that cannot be decoded here still leaves the author and address to read: they load, and
        // the picture's fault is said.
        // Its frames exist only as the GIF's pictures, so even a description imports them.
        try {
            OpenPictureBytes(gif, core::GifFileCode, FileName);
        } catch (const core::TolvexException& error) {
            core::ShowMessage(std::string("The picture of this project cannot be read: ") + error.what(),
                              core::MessageKind::Warning);
        }
        if (description) {
            for (const auto& frame : m_images) {
                FrameDescription told;
                told.width = static_cast<std::uint32_t>(frame->Bitmap.width());
                told.height = static_cast<std::uint32_t>(frame->Bitmap.height());
                // The 24-bit BMP file image a save would store: headers and padded rows.
                told.decodedSize = 54 + (std::uint64_t(told.width) * 3 + 3) / 4 * 4 * told.height;
                description->frames.push_back(told);
            }
        }
        Author = readWString();
        URL = readWString();
    } else if (magic == ProjectMagic) {
        const std::uint32_t size = reader.u32();
        // The body is inflated as its records are read: memory follows what they hold, and a body that
        // inflates far beyond its records is refused by the record that cannot hold it.
        InflateSource inflater(reader.bytes(size), std::uint64_t(size) * DeflateMaxRatio + 1024);
        core::StreamReader body(inflater, TruncatedBody);
        loadBody(body, static_cast<std::uint16_t>(magic & 0xFFFF), description);
        // A stream that does not inflate is an error wherever its damage lies; what follows the records
        // is read through without being kept.
        body.skipToEnd();
    } else if (magic == ArchivedProjectMagic) {
        const std::uint32_t size = reader.u32();
        ArchiveBody archive(reader.bytes(size));
        core::StreamReader body(archive, TruncatedBody);
        loadBody(body, static_cast<std::uint16_t>(magic & 0xFFFF), description);
        body.skipToEnd();
    } else {
        return;
    }
    if (!m_images.empty())
        m_itemIndex = 0;
    if (!description)
        RebuildMediaPool();
    Renumber();
}

void TTVXFile::LoadFromFileOrThrow(std::span<const std::uint8_t> file)
{
    loadFile(file, nullptr);
}

void TTVXFile::DescribeFromFileOrThrow(std::span<const std::uint8_t> file, ProjectDescription& description)
{
    description = {};
    loadFile(file, &description);
}

void TTVXFile::LoadFromFileOrThrow(const std::string& fileName)
{
    Clear();
    FileName = fileName;
    LoadFromFileOrThrow(core::ReadWholeFile(fileName));
}

bool TTVXFile::LoadFromFile(const std::string& fileName)
{
    try {
        LoadFromFileOrThrow(fileName);
        return true;
    } catch (const std::exception& error) {
        core::ProgressClose();
        core::ShowError(error, "Error loading " + fileName);
        return false;
    }
}

bool TTVXFile::SaveToFile(const std::string& fileName)
{
    // Modified is cleared only once the file is written: a failed save must still count as unsaved.
    RebuildMediaPool();
    core::ByteWriter body;
    if (!SaveToStream(body))
        return false;
    try {
        std::vector<std::uint8_t> compressed = Deflate(body.data());
        body = core::ByteWriter();
        core::ByteWriter header;
        header.u32(ProjectMagic);
        header.u32(CheckedU32(compressed.size(), "Project"));
        core::AtomicFile file(fileName);
        file.Write(header.data());
        file.Write(compressed);
        file.Commit();
        Modified = false;
        return true;
    } catch (const std::exception& error) {
        core::ShowError(error, "Error while trying saving to " + fileName);
        return false;
    }
}

} // namespace tvx::project
