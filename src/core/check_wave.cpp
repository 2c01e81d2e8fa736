#include "core/check_wave.h"

#include "core/byte_io.h"
#include "core/errors.h"
#include "core/interaction.h"

#include <fstream>
#include <vector>

namespace tvx::core {
namespace {

// The RIFF header (RIFF, size, form type) and the chunks that follow it: id and size, then the body,
// padded to an even length (RIFF, IBM/Microsoft Multimedia Programming Interface 1991, ch. 2). The
// format chunk comes first in practice; this much of the file is enough to find it.
constexpr std::size_t RiffHeaderSize = 12;
constexpr std::size_t ChunkHeaderSize = 8;
constexpr std::size_t FormatFieldsSize = 8; // format tag, channels, samples per second
constexpr std::size_t HeaderWindow = 1 << 16;

std::vector<std::uint8_t> ReadStart(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw TolvexException("Cannot open file " + fileName);
    std::vector<char> buffer(HeaderWindow);
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.bad())
        throw TolvexException("Cannot read file " + fileName);
    return {buffer.begin(), buffer.begin() + in.gcount()};
}

// The samples per second of the format chunk; throws FormatError when there is none.
std::uint32_t SampleRate(ByteReader& reader)
{
    while (reader.remaining() >= ChunkHeaderSize) {
        const std::string id = reader.text(4);
        const std::uint32_t size = reader.u32();
        if (id == "fmt ") {
            if (size < FormatFieldsSize)
                reader.fail();
            reader.skip(4); // format tag, channels
            return reader.u32();
        }
        const std::size_t padded = std::size_t(size) + (size & 1);
        if (padded > reader.remaining())
            break;
        reader.skip(padded);
    }
    reader.fail();
}

} // namespace

int CheckWave(const std::string& fileName)
{
    return CheckWaveHeader(ReadStart(fileName));
}

int CheckWaveHeader(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 4 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF") {
        ShowMessage("Not a RIFF format file", MessageKind::Error);
        return 1;
    }
    std::uint32_t rate = 0;
    try {
        ByteReader reader(bytes, "Not a WAV file");
        reader.require(RiffHeaderSize);
        reader.skip(8); // "RIFF", size of the rest
        if (reader.text(4) != "WAVE")
            reader.fail();
        rate = SampleRate(reader);
    } catch (const FormatError&) {
        ShowMessage("Not a WAV file", MessageKind::Error);
        return 255;
    }
    const std::uint32_t band = rate / 5000;
    if (band == 2 || band == 4 || band == 8 || rate == 5500)
        return 0;
    return 2;
}

} // namespace tvx::core
