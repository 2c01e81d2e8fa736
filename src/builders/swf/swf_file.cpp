#include "builders/swf/swf_file.h"

#include "core/budget.h"
#include "core/errors.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace tvx::builders {

namespace {

constexpr const char* TruncatedMessage = "Unexpected end of SWF data";
// Signature (3), version (1) and file length (4) come before the frame rectangle.
constexpr std::size_t SignatureSize = 8;

// Inflates the zlib stream after a compressed movie's first 8 bytes into out, which already holds those
// 8 bytes, up to limit bytes in all; a stream cut short keeps what it gave.
bool inflateBody(std::span<const std::uint8_t> compressed, std::size_t limit, std::vector<std::uint8_t>& out)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(std::min<std::size_t>(compressed.size(), 0x7FFFFFFF));
    int result = Z_OK;
    constexpr std::size_t Step = 1 << 20;
    while (result == Z_OK && out.size() < limit) {
        const std::size_t at = out.size();
        const std::size_t room = std::min(Step, limit - at);
        out.resize(at + room);
        stream.next_out = out.data() + at;
        stream.avail_out = static_cast<uInt>(room);
        result = inflate(&stream, Z_NO_FLUSH);
        out.resize(at + (room - stream.avail_out));
        if (result == Z_BUF_ERROR && stream.avail_in == 0)
            break;
    }
    inflateEnd(&stream);
    return result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR;
}

} // namespace

void SWFBitReader::fail() const
{
    throw core::FormatError(TruncatedMessage);
}

std::uint32_t SWFBitReader::ReadUBits(int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        if (m_position >= m_data.size())
            fail();
        const int bit = (m_data[m_position] >> (7 - m_bit)) & 1;
        value = (value << 1) | static_cast<std::uint32_t>(bit);
        if (++m_bit == 8) {
            m_bit = 0;
            ++m_position;
        }
    }
    return value;
}

std::int32_t SWFBitReader::ReadSBits(int count)
{
    if (count == 0)
        return 0;
    const std::uint32_t value = ReadUBits(count);
    if (count < 32 && (value >> (count - 1)) & 1u)
        return static_cast<std::int32_t>(value | (~std::uint32_t(0) << count));
    return static_cast<std::int32_t>(value);
}

std::uint8_t SWFBitReader::ReadByte()
{
    Align();
    if (m_position >= m_data.size())
        fail();
    return m_data[m_position++];
}

std::uint16_t SWFBitReader::ReadWord()
{
    const std::uint16_t low = ReadByte();
    return static_cast<std::uint16_t>(low | (ReadByte() << 8));
}

std::uint32_t SWFBitReader::ReadDWord()
{
    const std::uint32_t low = ReadWord();
    return low | (std::uint32_t(ReadWord()) << 16);
}

std::span<const std::uint8_t> SWFBitReader::ReadBytes(std::size_t count)
{
    Align();
    if (count > Remaining())
        fail();
    const auto result = m_data.subspan(m_position, count);
    m_position += count;
    return result;
}

std::string SWFBitReader::ReadString()
{
    Align();
    const auto* begin = m_data.data() + m_position;
    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(begin, 0, Remaining()));
    if (!zero)
        fail();
    std::string text(begin, zero);
    m_position += text.size() + 1;
    return text;
}

void SWFBitReader::Skip(std::size_t count)
{
    Align();
    if (count > Remaining())
        fail();
    m_position += count;
}

TSWFRect SWFBitReader::ReadRect()
{
    Align();
    const int n = static_cast<int>(ReadUBits(5));
    TSWFRect rect;
    rect.Xmin = ReadSBits(n);
    rect.Xmax = ReadSBits(n);
    rect.Ymin = ReadSBits(n);
    rect.Ymax = ReadSBits(n);
    Align();
    return rect;
}

TSWFMatrix SWFBitReader::ReadMatrix()
{
    Align();
    TSWFMatrix m;
    m.HasScale = ReadUBits(1) != 0;
    if (m.HasScale) {
        const int n = static_cast<int>(ReadUBits(5));
        m.ScaleX = ReadSBits(n);
        m.ScaleY = ReadSBits(n);
    } else {
        m.ScaleX = m.ScaleY = 0x10000;
    }
    m.HasRotate = ReadUBits(1) != 0;
    if (m.HasRotate) {
        const int n = static_cast<int>(ReadUBits(5));
        m.RotateSkew0 = ReadSBits(n);
        m.RotateSkew1 = ReadSBits(n);
    }
    const int n = static_cast<int>(ReadUBits(5));
    m.TranslateX = ReadSBits(n);
    m.TranslateY = ReadSBits(n);
    Align();
    return m;
}

TSWFCXForm SWFBitReader::ReadCXForm(bool withAlpha)
{
    Align();
    TSWFCXForm form;
    form.HasAddTerms = ReadUBits(1) != 0;
    form.HasMultTerms = ReadUBits(1) != 0;
    const int n = static_cast<int>(ReadUBits(4));
    form.MultTerms = {256, 256, 256, 256};
    form.AddTerms = {0, 0, 0, 0};
    const int terms = withAlpha ? 4 : 3;
    if (form.HasMultTerms)
        for (int i = 0; i < terms; ++i)
            form.MultTerms[static_cast<std::size_t>(i)] = ReadSBits(n);
    if (form.HasAddTerms)
        for (int i = 0; i < terms; ++i)
            form.AddTerms[static_cast<std::size_t>(i)] = ReadSBits(n);
    Align();
    return form;
}

bool LooksLikeSWF(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= 3 && (bytes[0] == 'F' || bytes[0] == 'C') && bytes[1] == 'W' && bytes[2] == 'S';
}

SWFHeader ReadSWFHeader(std::span<const std::uint8_t> bytes)
{
    if (!LooksLikeSWF(bytes))
        throw core::FormatError("Not an SWF file");
    SWFBitReader reader(bytes);
    SWFHeader header;
    header.Signature.assign(bytes.begin(), bytes.begin() + 3);
    reader.Skip(3);
    header.Version = reader.ReadByte();
    header.FileLength = reader.ReadDWord();
    header.FrameRect = reader.ReadRect();
    header.FrameRate = reader.ReadWord();
    header.FrameCount = reader.ReadWord();
    header.HeaderSize = reader.Position();
    return header;
}

SWFMovieData ReadSWFMovie(std::span<const std::uint8_t> file)
{
    if (!LooksLikeSWF(file))
        throw core::FormatError("Not an SWF file");
    if (file.size() < SignatureSize)
        throw core::FormatError(TruncatedMessage);
    SWFMovieData movie;
    if (file[0] == 'C') {
        core::ByteReader lengthReader(file.subspan(4, 4));
        const std::uint32_t declared = lengthReader.u32();
        if (declared > MaxSWFBytes)
            throw core::FormatError("SWF movie too large");
        core::CheckMemory(declared);
        movie.Bytes.assign(file.begin(), file.begin() + SignatureSize);
        movie.Bytes.reserve(std::min<std::size_t>(declared, file.size() * 4 + SignatureSize));
        if (!inflateBody(file.subspan(SignatureSize), std::max<std::size_t>(declared, SignatureSize), movie.Bytes))
            movie.Warnings.push_back("The compressed movie is damaged");
        if (movie.Bytes.size() < declared)
            movie.Warnings.push_back("The movie is shorter than its header says");
    } else {
        if (file.size() > MaxSWFBytes)
            throw core::FormatError("SWF movie too large");
        movie.Bytes.assign(file.begin(), file.end());
    }
    movie.Header = ReadSWFHeader(movie.Bytes);

    SWFBitReader reader(movie.Bytes);
    reader.Skip(movie.Header.HeaderSize);
    bool ended = false;
    while (!reader.AtEnd()) {
        if (reader.Remaining() < 2) {
            movie.Warnings.push_back("The movie ends inside a tag header");
            break;
        }
        const std::uint16_t word = reader.ReadWord();
        SWFTagRecord tag;
        tag.Code = static_cast<std::uint16_t>(word >> 6);
        tag.Length = word & 0x3F;
        if (tag.Length == 0x3F) {
            if (reader.Remaining() < 4) {
                movie.Warnings.push_back("The movie ends inside a tag header");
                break;
            }
            tag.Length = reader.ReadDWord();
        }
        if (tag.Code == swftag::End) {
            ended = true;
            break;
        }
        if (tag.Length > reader.Remaining()) {
            movie.Warnings.push_back(SWFTagName(tag.Code) + " runs past the end of the movie");
            break;
        }
        tag.Offset = reader.Position();
        reader.Skip(tag.Length);
        movie.Tags.push_back(tag);
    }
    if (!ended && movie.Warnings.empty())
        movie.Warnings.push_back("The movie has no End tag");
    return movie;
}

std::string SWFTagName(std::uint16_t code)
{
    switch (code) {
    case swftag::End:
        return "End";
    case swftag::ShowFrame:
        return "ShowFrame";
    case swftag::DefineShape:
        return "DefineShape";
    case swftag::PlaceObject:
        return "PlaceObject";
    case swftag::RemoveObject:
        return "RemoveObject";
    case swftag::DefineBits:
        return "DefineBits";
    case swftag::JPEGTables:
        return "JPEGTables";
    case swftag::SetBackgroundColor:
        return "SetBackgroundColor";
    case swftag::DoAction:
        return "DoAction";
    case swftag::DefineSound:
        return "DefineSound";
    case swftag::StartSound:
        return "StartSound";
    case swftag::SoundStreamHead:
        return "SoundStreamHead";
    case swftag::SoundStreamBlock:
        return "SoundStreamBlock";
    case swftag::DefineBitsLossless:
        return "DefineBitsLossless";
    case swftag::DefineBitsJPEG2:
        return "DefineBitsJPEG2";
    case swftag::DefineShape2:
        return "DefineShape2";
    case swftag::Protect:
        return "Protect";
    case swftag::PlaceObject2:
        return "PlaceObject2";
    case swftag::RemoveObject2:
        return "RemoveObject2";
    case swftag::DefineShape3:
        return "DefineShape3";
    case swftag::DefineBitsJPEG3:
        return "DefineBitsJPEG3";
    case swftag::DefineBitsLossless2:
        return "DefineBitsLossless2";
    case swftag::FrameLabel:
        return "FrameLabel";
    case swftag::SoundStreamHead2:
        return "SoundStreamHead2";
    default:
        return "Tag " + std::to_string(code);
    }
}

} // namespace tvx::builders
