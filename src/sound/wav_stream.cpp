#include "sound/wav_stream.h"

#include "core/file_io.h"
#include "core/number_format.h"

#include <algorithm>

namespace tvx::sound {
namespace {

constexpr std::size_t ChunkHeaderSize = 8;
constexpr std::size_t RiffHeaderSize = 12;
constexpr std::uintmax_t MaxWavBytes = std::uintmax_t(1) << 31;

struct ChunkHeader {
    std::string id;
    std::uint32_t size = 0;
};

ChunkHeader ReadChunkHeader(core::ByteReader& reader)
{
    ChunkHeader header;
    header.id = reader.text(4);
    header.size = reader.u32();
    return header;
}

} // namespace

WaveFormat WaveFormat::Read(core::ByteReader& reader)
{
    WaveFormat f;
    f.formatTag = reader.u16();
    f.channels = reader.u16();
    f.samplesPerSec = reader.u32();
    f.avgBytesPerSec = reader.u32();
    f.blockAlign = reader.u16();
    f.bitsPerSample = reader.u16();
    f.extraSize = reader.u16();
    return f;
}

void WaveFormat::Write(core::ByteWriter& writer, bool withExtraSize) const
{
    writer.u16(formatTag);
    writer.u16(channels);
    writer.u32(samplesPerSec);
    writer.u32(avgBytesPerSec);
    writer.u16(blockAlign);
    writer.u16(bitsPerSample);
    if (withExtraSize)
        writer.u16(extraSize);
}

WaveFormat WaveFormat::Pcm(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits)
{
    WaveFormat f;
    f.formatTag = 1;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.bitsPerSample = bits;
    f.blockAlign = static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
    f.avgBytesPerSec = rate * f.blockAlign;
    return f;
}

void TWavStream::LoadFromFile(const std::string& fileName)
{
    const auto bytes = core::ReadWholeFile(fileName, MaxWavBytes);
    LoadFromBytes(bytes);
    m_fileName = fileName;
}

void TWavStream::LoadFromBytes(std::span<const std::uint8_t> bytes)
{
    const std::string invalid = "Not a valid WAV file.";
    core::ByteReader reader(bytes, invalid);
    if (bytes.size() < RiffHeaderSize || reader.text(4) != "RIFF")
        throw EWavStreamError(invalid);
    reader.u32(); // the RIFF size: often wrong in real files, so the walk goes by the file's own size
    if (reader.text(4) != "WAVE")
        throw EWavStreamError(invalid);
    m_data.clear();
    m_formatExtra.clear();
    while (reader.remaining() >= ChunkHeaderSize) {
        const ChunkHeader chunk = ReadChunkHeader(reader);
        const std::size_t available = std::min<std::size_t>(chunk.size, reader.remaining());
        if (chunk.id == "fmt ") {
            // The first min(size, 18) bytes go over the format; a shorter chunk keeps the rest as it was.
            core::ByteWriter image;
            m_format.Write(image, true);
            auto raw = image.take();
            const auto body = reader.bytes(available);
            std::copy_n(body.begin(), std::min(body.size(), WaveFormat::Size), raw.begin());
            core::ByteReader formatReader(raw);
            m_format = WaveFormat::Read(formatReader);
            if (body.size() > WaveFormat::Size) {
                const std::size_t extra = std::min<std::size_t>(m_format.extraSize, body.size() - WaveFormat::Size);
                m_formatExtra.assign(body.begin() + WaveFormat::Size, body.begin() + WaveFormat::Size + extra);
            }
        } else if (chunk.id == "data") {
            // A data size past the end of the file (a writer that never came back to fix it): the bytes
            // that are there.
            const auto body = reader.bytes(available);
            m_data.insert(m_data.end(), body.begin(), body.end());
        } else {
            reader.skip(available);
        }
        // RIFF chunks are word aligned: an odd-sized chunk is followed by a pad byte.
        if ((chunk.size & 1) != 0 && available == chunk.size && reader.remaining() > 0)
            reader.skip(1);
    }
    m_position = 0;
    m_fileName.clear();
}

std::vector<std::uint8_t> TWavStream::SaveToBytes() const
{
    // RIFF WAVE: "RIFF" size "WAVE", "fmt " chunk, "data" chunk (Microsoft multimedia standard).
    // PCM keeps the classic 16-byte format; other tags need their extra size and extra bytes.
    const bool extended = m_format.formatTag != 1;
    core::ByteWriter w;
    w.reserve(RiffHeaderSize + 2 * ChunkHeaderSize + WaveFormat::Size + m_formatExtra.size() + m_data.size() + 1);
    w.text("RIFF");
    w.u32(0);
    w.text("WAVE");
    w.text("fmt ");
    if (extended) {
        WaveFormat f = m_format;
        f.extraSize = static_cast<std::uint16_t>(m_formatExtra.size());
        w.u32(static_cast<std::uint32_t>(WaveFormat::Size + m_formatExtra.size()));
        f.Write(w, true);
        w.bytes(m_formatExtra);
        if (m_formatExtra.size() & 1)
            w.u8(0);
    } else {
        w.u32(static_cast<std::uint32_t>(WaveFormat::PcmSize));
        m_format.Write(w, false);
    }
    w.text("data");
    w.u32(static_cast<std::uint32_t>(m_data.size()));
    w.bytes(m_data);
    if (m_data.size() & 1)
        w.u8(0);
    w.patchU32(4, static_cast<std::uint32_t>(w.size() - ChunkHeaderSize));
    return w.take();
}

void TWavStream::SaveToFile(const std::string& fileName) const
{
    if (m_data.size() > 0xFFFFFFFFu - 64)
        throw EWavStreamError("Sound too large for a WAV file");
    core::WriteFileAtomically(fileName, SaveToBytes());
}

void TWavStream::SetFormat(const WaveFormat& format)
{
    if (!m_fileName.empty())
        throw EWavStreamError("Cannot change the format of an existing file");
    m_format = format;
}

WavProperties DescribeWav(std::span<const std::uint8_t> bytes)
{
    core::ByteReader reader(bytes, "Not a WAV file");
    if (bytes.size() < 4 || reader.text(4) != "RIFF")
        throw core::TolvexException("Not a RIFF format file");
    if (bytes.size() < RiffHeaderSize)
        throw core::TolvexException("Not a WAV file");
    const std::uint32_t riffSize = reader.u32();
    if (reader.text(4) != "WAVE")
        throw core::TolvexException("Not a WAV file");
    const std::size_t end = std::min<std::size_t>(bytes.size(), std::size_t(riffSize) + ChunkHeaderSize);
    bool haveFormat = false;
    WavProperties properties;
    while (reader.position() + ChunkHeaderSize <= end) {
        const ChunkHeader chunk = ReadChunkHeader(reader);
        const std::size_t available = std::min<std::size_t>(chunk.size, end - reader.position());
        if (chunk.id == "fmt " && available >= WaveFormat::PcmSize) {
            core::ByteReader body(reader.bytes(WaveFormat::PcmSize));
            properties.format.formatTag = body.u16();
            properties.format.channels = body.u16();
            properties.format.samplesPerSec = body.u32();
            properties.format.avgBytesPerSec = body.u32();
            properties.format.blockAlign = body.u16();
            properties.format.bitsPerSample = body.u16();
            haveFormat = true;
            reader.skip(available - WaveFormat::PcmSize);
        } else {
            reader.skip(available);
        }
        if ((chunk.size & 1) != 0 && available == chunk.size && reader.position() < end)
            reader.skip(1);
    }
    if (!haveFormat)
        throw core::TolvexException("Not a WAV file");
    properties.fileSizeText = core::FormatThousands(static_cast<std::int64_t>(bytes.size())) + " bytes";
    properties.bitsText = std::to_string(properties.format.bitsPerSample) +
                          (properties.format.channels == 1 ? " bits, Mono" : " bits, Stereo");
    switch (properties.format.samplesPerSec / 5000) {
    case 1:
        properties.sampleText = "8 khz";
        break;
    case 2:
        properties.sampleText = "11 khz";
        break;
    case 4:
        properties.sampleText = "22 khz";
        break;
    case 8:
        properties.sampleText = "44 khz";
        break;
    default:
        break;
    }
    return properties;
}

} // namespace tvx::sound
