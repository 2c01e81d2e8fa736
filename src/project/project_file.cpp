// The project file: a version magic, a payload size and the payload, which for the current version is
// the project body as one zlib stream (RFC 1950). The body is also what projectors carry.

#include "project/project_file.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>

#include "core/errors.h"
#include "core/file_io.h"
#include "core/file_types.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "core/temporary_file.h"
#include "core/text_encoding.h"
#include "image/bitmap.h"
#include "project/archive.h"
#include "project/tvx_file.h"

namespace tvx::project {
namespace {

constexpr const char* TruncatedBody = "Unexpected end of project data";
constexpr const char* TruncatedFile = "Unexpected end of project file";

// Smallest stored sizes, checked against what remains before a count from the file is trusted.
constexpr std::size_t MinFrameRecordSize = 1 + 4 + 1 + 4 + 4 + GIFSettingsSize + 2 + 2;
constexpr std::size_t SoundReferenceSize = 3;
constexpr std::size_t MinEffectRecordSize = 6;
constexpr std::size_t MinSoundRecordSize = 1 + 4;

// Deflate never expands data by more than this factor, so a payload of N bytes cannot honestly
// inflate past N times it; the archive's run items reach about 16400.
constexpr std::uint64_t DeflateMaxRatio = 1032;
constexpr std::uint64_t ArchiveMaxRatio = 16400;
// Whatever a file claims, no body beyond this is inflated.
constexpr std::uint64_t MaxBodySize = std::uint64_t(1) << 30;
// Pictures compress very well (RLE bitmaps, flat JPEGs), so a small body can describe frames far larger
// than itself; the decoded frames of one project stay below this many pixels (2 GiB of ARGB).
constexpr std::uint64_t MaxProjectPixels = std::uint64_t(1) << 29;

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

std::string ReadZString(core::ByteReader& reader)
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

void WriteFrameRecord(core::ByteWriter& writer, const TTVXImage& frame)
{
    if (frame.Kind != BitmapFrameKind && frame.Kind != JpegFrameKind)
        throw core::TolvexException("Unknown frame kind " + std::to_string(frame.Kind));
    writer.u8(static_cast<std::uint8_t>(frame.Kind));
    const auto data = frame.Kind == BitmapFrameKind ? Deflate(FrameBitmapFile(frame)) : FrameStoredData(frame);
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

struct BitmapHeader {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint32_t bitCount = 0;
    std::uint32_t compression = 0;
};

// The size fields of a BMP file image's first bytes (Windows and OS/2 headers).
BitmapHeader ReadBitmapHeader(std::span<const std::uint8_t> head)
{
    core::ByteReader reader(head, "Invalid bitmap");
    if (reader.u8() != 'B' || reader.u8() != 'M')
        throw core::FormatError("Invalid bitmap");
    reader.seek(14);
    const std::uint32_t headerSize = reader.u32();
    BitmapHeader header;
    if (headerSize == 12) {
        header.width = reader.u16();
        header.height = reader.u16();
        reader.skip(2);
        header.bitCount = reader.u16();
    } else {
        const auto w = reader.i32();
        const auto h = reader.i32();
        reader.skip(2);
        header.bitCount = reader.u16();
        header.compression = reader.u32();
        header.width = static_cast<std::uint64_t>(w < 0 ? -static_cast<std::int64_t>(w) : w);
        header.height = static_cast<std::uint64_t>(h < 0 ? -static_cast<std::int64_t>(h) : h);
    }
    if (header.width * header.height > image::MaxPixels || header.bitCount == 0 || header.bitCount > 64)
        throw core::FormatError("Image too large");
    return header;
}

// The inflated size a stored bitmap's own header justifies, read from its first bytes.
std::size_t BitmapSizeBound(std::span<const std::uint8_t> head)
{
    const BitmapHeader header = ReadBitmapHeader(head);
    const std::uint64_t rowBytes = (header.width * header.bitCount + 31) / 32 * 4;
    // RLE streams may be larger than the pixels they encode: two bytes per pixel at worst, plus the
    // end-of-line codes.
    const bool rle = header.compression == 1 || header.compression == 2;
    const std::uint64_t pixelBytes = rle ? (header.width * 2 + 2) * header.height + 2 : rowBytes * header.height;
    constexpr std::uint64_t HeadersAndPalette = 14 + 124 + 256 * 4 + 16;
    return static_cast<std::size_t>(HeadersAndPalette + pixelBytes);
}

// Width x height from a JPEG's frame header (SOF0..SOF15 without DHT, JPG and DAC); 0 when none is found
// before the scan, which the decoder then reports.
std::uint64_t JpegPixels(std::span<const std::uint8_t> data)
{
    std::size_t i = 2;
    if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return 0;
    while (i + 4 <= data.size()) {
        if (data[i] != 0xFF)
            return 0;
        const std::uint8_t marker = data[i + 1];
        if (marker == 0xFF) {
            ++i; // fill byte
            continue;
        }
        const std::size_t length = std::size_t(data[i + 2]) << 8 | data[i + 3];
        const bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader) {
            if (i + 9 > data.size())
                return 0;
            const std::uint64_t height = std::uint64_t(data[i + 5]) << 8 | data[i + 6];
            const std::uint64_t width = std::uint64_t(data[i + 7]) << 8 | data[i + 8];
            return width * height;
        }
        if (marker == 0xDA || length < 2)
            return 0;
        i += 2 + length;
    }
    return 0;
}

// The pixels a frame's stored picture claims, known before it is decoded.
std::uint64_t ClaimedPixels(const TTVXImage& frame)
{
    if (frame.Kind == JpegFrameKind)
        return JpegPixels(frame.Data);
    const BitmapHeader header = ReadBitmapHeader(frame.Data);
    return header.width * header.height;
}

std::vector<std::uint8_t> InflateFrameBitmap(std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> head;
    InflateInto(data, head, 64, InflateLimit::Truncate);
    const std::uint64_t ratioBound = static_cast<std::uint64_t>(data.size()) * DeflateMaxRatio + 64;
    const auto bound = std::min<std::uint64_t>(BitmapSizeBound(head), ratioBound);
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

struct SoundRecord {
    std::string extension;
    std::span<const std::uint8_t> bytes;
};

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

} // namespace

std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> data)
{
    if (data.size() > std::numeric_limits<uInt>::max())
        throw core::TolvexException("Project too large");
    z_stream stream{};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK)
        throw core::TolvexException("Compression error");
    std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    const auto produced = stream.total_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw core::TolvexException("Compression error");
    out.resize(produced);
    return out;
}

void InflateInto(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out, std::size_t maxOutput,
                 InflateLimit limit)
{
    out.clear();
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        throw core::TolvexException("Compression error");
    struct End {
        z_stream* s;
        ~End() { inflateEnd(s); }
    } end{&stream};
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size(), std::numeric_limits<uInt>::max()));
    std::uint8_t buffer[16384];
    while (true) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        const int result = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = sizeof buffer - stream.avail_out;
        if (out.size() + produced > maxOutput) {
            if (limit == InflateLimit::Truncate) {
                out.insert(out.end(), buffer, buffer + (maxOutput - out.size()));
                return;
            }
            throw core::FormatError("Compressed data larger than its record allows");
        }
        out.insert(out.end(), buffer, buffer + produced);
        if (result == Z_STREAM_END)
            return;
        if (result == Z_BUF_ERROR && produced == 0) {
            // No progress with input left or not: the stream is cut short.
            if (limit == InflateLimit::Truncate)
                return;
            throw core::FormatError("Compressed data cut short");
        }
        if (result != Z_OK && result != Z_BUF_ERROR)
            throw core::FormatError("Compressed data is damaged");
    }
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
        for (std::size_t i = 0; i < m_images.size(); ++i) {
            core::ProgressStep("Processing frame " + std::to_string(i));
            WriteFrameRecord(body, *m_images[i]);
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
    Clear();
    core::ByteReader reader(body, TruncatedBody);
    const std::uint16_t width = reader.u16();
    const std::uint16_t height = reader.u16();
    m_width = width;
    m_height = height;
    if (m_canvas != nullptr)
        m_canvas->SetBitmapSize(m_width, m_height);
    const std::uint16_t frameCount = reader.u16();
    reader.require(std::size_t(frameCount) * MinFrameRecordSize);
    m_images.reserve(frameCount);
    std::uint64_t pixels = 0;

    for (std::uint16_t f = 0; f < frameCount; ++f) {
        auto frame = NewImage();
        frame->Kind = reader.u8();
        if (frame->Kind != BitmapFrameKind && frame->Kind != JpegFrameKind)
            reader.fail("Unknown frame kind " + std::to_string(frame->Kind) + " in frame " + std::to_string(f));
        const std::uint32_t dataSize = reader.u32();
        const auto data = reader.bytes(dataSize);
        frame->Text = ReadZString(reader);
        if (version == ProjectMagic && frame->Kind == BitmapFrameKind)
            frame->Data = InflateFrameBitmap(data);
        else
            frame->Data.assign(data.begin(), data.end());
        frame->Left = reader.i32();
        frame->Top = reader.i32();
        frame->HasGIFInfo = 1;
        frame->GIF = ReadGIFSettings(reader);

        const std::uint16_t soundCount = reader.u16();
        reader.require(std::size_t(soundCount) * SoundReferenceSize);
        for (std::uint16_t r = 0; r < soundCount; ++r) {
            auto sound = std::make_unique<TTVXMedia>();
            sound->MediaIndex = reader.u16();
            sound->PlayMode = PlayModeFromByte(reader.u8());
            frame->Sounds.push_back(std::move(sound));
        }
        const std::uint16_t effectCount = reader.u16();
        reader.require(std::size_t(effectCount) * MinEffectRecordSize);
        for (std::uint16_t e = 0; e < effectCount; ++e) {
            auto effect = std::make_unique<TEffectConfig>();
            effect->EffectId = reader.u16();
            const std::uint32_t parameterSize = reader.u32();
            effect->Parameters = reader.copy(parameterSize);
            frame->Effects.push_back(std::move(effect));
            MediaFlags |= MediaEffects;
        }
        // Checked before decoding, so a run of small frames claiming huge pictures allocates nothing.
        const std::uint64_t claimed = ClaimedPixels(*frame);
        if (pixels + claimed > MaxProjectPixels)
            throw core::FormatError("Project frames too large");
        DecodeFrameData(*frame);
        pixels += frame->Bitmap.pixelCount();
        if (pixels > MaxProjectPixels)
            throw core::FormatError("Project frames too large");
        // Appended without pooling its sounds: their names come with the sound records at the end.
        adopt(*frame);
        frame->Index = static_cast<std::int16_t>(m_images.size());
        m_images.push_back(std::move(frame));
        if (FirstFrameOnly)
            return;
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
    BackgroundData = reader.copy(backgroundSize);
    if (backgroundSize > 0)
        MediaFlags |= MediaProjectBackground;
    Loop = reader.u16();

    const std::uint16_t soundCount = reader.u16();
    reader.require(std::size_t(soundCount) * MinSoundRecordSize);
    std::vector<SoundRecord> records;
    records.reserve(soundCount);
    for (std::uint16_t k = 0; k < soundCount; ++k) {
        SoundRecord record;
        record.extension = reader.zeroTerminated();
        const std::uint32_t size = reader.u32();
        record.bytes = reader.bytes(size);
        records.push_back(record);
    }
    const std::uint16_t windowWidth = reader.u16();
    const std::uint16_t windowHeight = reader.u16();
    const std::string windowTitle = ReadZString(reader);

    // A reference to a sound the file does not hold cannot play, but it is no reason to lose the rest of
    // the project: it is left out, with one warning for all of them.
    std::size_t dangling = 0;
    std::size_t firstFrame = 0;
    for (std::size_t f = 0; f < m_images.size(); ++f) {
        auto& sounds = m_images[f]->Sounds;
        const auto kept = std::remove_if(sounds.begin(), sounds.end(), [&](const auto& sound) {
            return static_cast<std::size_t>(sound->MediaIndex) >= records.size();
        });
        if (kept != sounds.end() && dangling == 0)
            firstFrame = f;
        dangling += static_cast<std::size_t>(sounds.end() - kept);
        sounds.erase(kept, sounds.end());
    }
    if (dangling == 1)
        core::ShowMessage("Sound reference of frame " + std::to_string(firstFrame + 1) +
                              " names no sound; it is left out",
                          core::MessageKind::Warning);
    else if (dangling > 1)
        core::ShowMessage(std::to_string(dangling) + " sound references name no sound (the first on frame " +
                              std::to_string(firstFrame + 1) + "); they are left out",
                          core::MessageKind::Warning);

    // Sounds are extracted only once the whole body has been read, so a damaged file leaves no
    // temporary file behind.
    for (std::size_t k = 0; k < records.size(); ++k) {
        const std::string path =
            core::TemporaryFiles().CreateFile(SafeSoundExtension(records[k].extension), records[k].bytes);
        if (path.empty())
            throw core::TolvexException("Cannot extract sound " + std::to_string(k));
        auto entry = std::make_unique<TTVXMediaStream>();
        entry->FileName = path;
        entry->IsTemporary = 1;
        for (auto& frame : m_images) {
            for (auto& sound : frame->Sounds) {
                if (static_cast<std::size_t>(sound->MediaIndex) == k) {
                    sound->FileName = path;
                    sound->IsTemporary = 1;
                    sound->Size = static_cast<std::int32_t>(records[k].bytes.size());
                    ++entry->UseCount;
                }
            }
        }
        m_mediaPool.push_back(std::move(entry));
    }
    WindowWidth = windowWidth;
    WindowHeight = windowHeight;
    WindowTitle = windowTitle;
}

void TTVXFile::LoadFromFileOrThrow(std::span<const std::uint8_t> file)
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
        try {
            OpenPictureBytes(gif, core::GifFileCode, FileName);
        } catch (const core::TolvexException& error) {
            core::ShowMessage(std::string("The picture of this project cannot be read: ") + error.what(),
                              core::MessageKind::Warning);
        }
        Author = readWString();
        URL = readWString();
    } else if (magic == ProjectMagic || magic == ArchivedProjectMagic) {
        const std::uint32_t size = reader.u32();
        const auto payload = reader.bytes(size);
        const std::uint64_t ratio = magic == ProjectMagic ? DeflateMaxRatio : ArchiveMaxRatio;
        const auto bound =
            static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t(size) * ratio + 1024, MaxBodySize));
        std::vector<std::uint8_t> body;
        if (magic == ProjectMagic) {
            InflateInto(payload, body, bound, InflateLimit::Fail);
        } else {
            const auto result = UnpackStreamDetailed(
                payload, body, bound,
                ArchiveOptions{CompressionLevel::Fastest, {}, [](ArchiveError, const std::string&) {}});
            if (!result.ok)
                throw core::FormatError(ArchiveErrorText(result.error));
        }
        LoadFromStream(body, static_cast<std::uint16_t>(magic & 0xFFFF));
    } else {
        return;
    }
    if (!m_images.empty())
        m_itemIndex = 0;
    RebuildMediaPool();
    Renumber();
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
        const auto compressed = Deflate(body.data());
        core::ByteWriter file;
        file.u32(ProjectMagic);
        file.u32(CheckedU32(compressed.size(), "Project"));
        file.bytes(compressed);
        core::WriteFileAtomically(fileName, file.data());
        Modified = false;
        return true;
    } catch (const std::exception& error) {
        core::ShowError(error, "Error while trying saving to " + fileName);
        return false;
    }
}

} // namespace tvx::project
