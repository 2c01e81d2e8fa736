#include "builders/swf/swf_sound_data.h"

#include "core/byte_io.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/file_types.h"
#include "core/interaction.h"
#include "sound/decoders/decoder.h"
#include "sound/output/audio_output.h"

#include <algorithm>
#include <cstring>
#include <mpg123.h>

namespace tvx::builders {

namespace {

// RIFF (IBM/Microsoft Multimedia Programming Interface 1991): "RIFF", size, "WAVE", then chunks of id,
// size and body padded to an even length. The fields of the PCM "fmt " chunk used here.
constexpr std::size_t RiffHeaderSize = 12;
constexpr std::size_t ChunkHeaderSize = 8;
constexpr std::size_t PcmFormatSize = 16;
constexpr std::uint16_t WavePcm = 1;
constexpr std::uint16_t WaveExtensible = 0xFFFE;
constexpr std::size_t ExtensibleSubFormatOffset = 24;
// An ID3 version 1 tag: the last 128 bytes of the file, starting "TAG".
constexpr std::size_t Id3v1Size = 128;

struct WavFormat {
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
};

WavFormat readFormatChunk(std::span<const std::uint8_t> chunk)
{
    core::ByteReader r(chunk, "Not a WAV file");
    r.require(PcmFormatSize);
    WavFormat f;
    f.tag = r.u16();
    f.channels = r.u16();
    f.rate = r.u32();
    r.skip(6); // bytes per second, block alignment
    f.bits = r.u16();
    if (f.tag == WaveExtensible && chunk.size() >= ExtensibleSubFormatOffset + 2) {
        r.seek(ExtensibleSubFormatOffset);
        f.tag = r.u16(); // the first two bytes of the sub-format GUID are the plain format tag
    }
    return f;
}

// What the movie format stores unchanged: 8- or 16-bit integer PCM, mono or stereo.
bool storableAsIs(const WavFormat& f)
{
    return f.tag == WavePcm && (f.bits == 8 || f.bits == 16) && (f.channels == 1 || f.channels == 2);
}

SWFSoundData emptySound(const std::string& message)
{
    if (!message.empty())
        core::ShowMessage(message, core::MessageKind::Error);
    return {};
}

// Float, 24- and 32-bit, A-law, mu-law and ADPCM WAVs hold nothing the movie could play as stored: they
// become 16-bit PCM at the same rate through the sound engine's WAV decoder.
SWFSoundData convertedWav(const std::string& fileName, const WavFormat& format)
{
    if (format.channels < 1 || format.channels > 2)
        return emptySound("Not a WAV file");
    std::unique_ptr<sound::Decoder> decoder;
    try {
        decoder = sound::OpenWavDecoder(fileName);
    } catch (const core::TolvexException&) {
        return emptySound("Not a WAV file");
    }
    const auto channels = static_cast<std::size_t>(decoder->format().channels);
    if (channels > 2)
        return emptySound("Not a WAV file");
    SWFSoundData sound;
    sound.format = 0;
    sound.size = 1;
    sound.type = static_cast<std::uint8_t>(channels - 1);
    sound.rate = WavRateCode(static_cast<std::uint32_t>(decoder->format().sampleRate));
    constexpr std::size_t Block = 4096;
    std::vector<float> buffer(Block * channels);
    for (;;) {
        const std::size_t got = decoder->read(buffer.data(), Block);
        if (got == 0)
            break;
        const std::size_t at = sound.data.size();
        sound.data.resize(at + got * channels * 2);
        sound::ConvertToPcm(buffer.data(), got * channels, 16, sound.data.data() + at);
    }
    sound.sampleCount = static_cast<std::uint32_t>(sound.data.size() / (2 * channels));
    return sound;
}

// mpg123 reads the MP3 from memory through these.
struct MemoryFile {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
};

mpg123_ssize_t readMemory(void* handle, void* buffer, std::size_t count)
{
    auto* file = static_cast<MemoryFile*>(handle);
    const std::size_t n = std::min(count, file->bytes.size() - file->position);
    std::memcpy(buffer, file->bytes.data() + file->position, n);
    file->position += n;
    return static_cast<mpg123_ssize_t>(n);
}

off_t seekMemory(void* handle, off_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    std::int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<std::int64_t>(file->position);
    else if (whence == SEEK_END)
        base = static_cast<std::int64_t>(file->bytes.size());
    const std::int64_t to = base + offset;
    if (to < 0 || to > static_cast<std::int64_t>(file->bytes.size()))
        return -1;
    file->position = static_cast<std::size_t>(to);
    return static_cast<off_t>(to);
}

// The audio-header facts of an MP3: sample rate, channels and the number of samples, from mpg123's frame
// scan (every frame header read, nothing decoded).
struct Mp3Facts {
    long rate = 0;
    int channels = 0;
    std::int64_t samples = 0;
};

bool readMp3Facts(std::span<const std::uint8_t> bytes, Mp3Facts& facts)
{
    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (!handle)
        return false;
    MemoryFile file{bytes, 0};
    bool ok = false;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    if (mpg123_replace_reader_handle(handle, readMemory, seekMemory, nullptr) == MPG123_OK &&
        mpg123_open_handle(handle, &file) == MPG123_OK) {
        int encoding = 0;
        if (mpg123_getformat(handle, &facts.rate, &facts.channels, &encoding) == MPG123_OK && facts.rate > 0 &&
            mpg123_scan(handle) == MPG123_OK) {
            const off_t length = mpg123_length(handle);
            facts.samples = length > 0 ? static_cast<std::int64_t>(length) : 0;
            ok = facts.samples > 0;
        }
        mpg123_close(handle);
    }
    mpg123_delete(handle);
    return ok;
}

} // namespace

std::uint8_t WavRateCode(std::uint32_t rate)
{
    switch (rate / 5000) {
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    default:
        return 0;
    }
}

SWFSoundData ReadSWFWavData(std::span<const std::uint8_t> file, const std::string& fileName)
{
    if (file.size() < 4 || std::memcmp(file.data(), "RIFF", 4) != 0)
        return emptySound("Not a RIFF format file");
    if (file.size() < RiffHeaderSize || std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        return emptySound("Not a WAV file");
    core::ByteReader header(file);
    header.skip(4);
    // A RIFF size past the end of the file is held to the file.
    const std::size_t end = std::min<std::size_t>(file.size(), std::size_t(header.u32()) + 8);
    std::size_t at = RiffHeaderSize;
    bool haveFormat = false;
    WavFormat format;
    while (at + ChunkHeaderSize <= end) {
        const std::string id(file.begin() + static_cast<std::ptrdiff_t>(at),
                             file.begin() + static_cast<std::ptrdiff_t>(at + 4));
        core::ByteReader sizeReader(file.subspan(at + 4, 4));
        const std::size_t size = std::min<std::size_t>(sizeReader.u32(), end - at - ChunkHeaderSize);
        const auto body = file.subspan(at + ChunkHeaderSize, size);
        if (id == "fmt ") {
            try {
                format = readFormatChunk(body);
            } catch (const core::FormatError&) {
                return emptySound("Not a WAV file");
            }
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat)
                return emptySound("No format tag");
            if (!storableAsIs(format))
                return convertedWav(fileName, format);
            SWFSoundData sound;
            sound.format = 0;
            sound.type = static_cast<std::uint8_t>(format.channels - 1);
            sound.rate = WavRateCode(format.rate);
            sound.size = format.bits == 16 ? 1 : 0;
            sound.data.assign(body.begin(), body.end());
            sound.sampleCount = static_cast<std::uint32_t>(sound.data.size() / ((sound.size + 1u) * (sound.type + 1u)));
            return sound;
        }
        at += ChunkHeaderSize + size + (size & 1);
    }
    return emptySound("Not a WAV file");
}

SWFSoundData ReadSWFMp3Data(std::span<const std::uint8_t> file)
{
    Mp3Facts facts;
    if (!readMp3Facts(file, facts))
        return {};
    SWFSoundData sound;
    sound.format = 2;
    sound.rate = facts.rate == 11025 ? 1 : facts.rate == 22050 ? 2 : 3;
    sound.size = 1;
    sound.type = facts.channels == 1 ? 0 : 1;
    sound.sampleCount = static_cast<std::uint32_t>(std::min<std::int64_t>(facts.samples, 0xFFFFFFFF));
    std::size_t length = file.size();
    if (length >= Id3v1Size && std::memcmp(file.data() + length - Id3v1Size, "TAG", 3) == 0)
        length -= Id3v1Size;
    sound.data.reserve(length + 2);
    sound.data.push_back(0); // seek samples (16-bit): none
    sound.data.push_back(0);
    sound.data.insert(sound.data.end(), file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
    return sound;
}

SWFSoundData ReadSWFSoundData(const std::string& fileName)
{
    const std::vector<std::uint8_t> file = core::ReadWholeFile(fileName);
    if (core::UpperExtension(fileName) == ".WAV")
        return ReadSWFWavData(file, fileName);
    return ReadSWFMp3Data(file);
}

} // namespace tvx::builders
