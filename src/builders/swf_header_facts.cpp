#include "builders/swf_header_facts.h"

#include "builders/swf/swf_file.h"
#include "core/errors.h"

#include <zlib.h>

#include <array>
#include <fstream>
#include <vector>

namespace tvx::builders {

namespace {

// The 8-byte file header: signature, version, length of the whole (uncompressed) file.
constexpr std::size_t FileHeaderSize = 8;
// After it: the frame RECT (at most 5 + 4 x 31 bits = 17 bytes), the frame rate and the frame count.
constexpr std::size_t MovieHeaderMax = 17 + 2 + 2;
// Enough compressed bytes for that much output, even from a poor compressor.
constexpr std::size_t CompressedWindow = 4096;

// The first bytes of a zlib stream, as many as it gives up to limit.
std::vector<std::uint8_t> inflateStart(std::span<const std::uint8_t> compressed, std::size_t limit)
{
    std::vector<std::uint8_t> out(limit);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return {};
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_SYNC_FLUSH);
    const std::size_t produced = out.size() - stream.avail_out;
    inflateEnd(&stream);
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
        return {};
    out.resize(produced);
    return out;
}

} // namespace

std::optional<SwfHeaderFacts> ReadSwfHeaderFacts(std::span<const std::uint8_t> fileStart)
{
    if (fileStart.size() < FileHeaderSize)
        return std::nullopt;
    SwfHeaderFacts facts;
    const bool plain = fileStart[0] == 'F' && fileStart[1] == 'W' && fileStart[2] == 'S';
    facts.compressed = fileStart[0] == 'C' && fileStart[1] == 'W' && fileStart[2] == 'S';
    if (!plain && !facts.compressed)
        return std::nullopt;
    facts.version = fileStart[3];
    facts.fileLength = std::uint32_t(fileStart[4]) | std::uint32_t(fileStart[5]) << 8 |
                       std::uint32_t(fileStart[6]) << 16 | std::uint32_t(fileStart[7]) << 24;
    const auto rest = fileStart.subspan(FileHeaderSize);
    std::vector<std::uint8_t> inflated;
    std::span<const std::uint8_t> movie = rest.first(std::min(rest.size(), MovieHeaderMax));
    if (facts.compressed) {
        inflated = inflateStart(rest.first(std::min(rest.size(), CompressedWindow)), MovieHeaderMax);
        movie = inflated;
    }
    // The movie's own bit reader: RECT fields are signed, most significant bit first.
    SWFBitReader bits(movie);
    TSWFRect rect;
    try {
        rect = bits.ReadRect();
    } catch (const core::FormatError&) {
        return std::nullopt;
    }
    // 64-bit: a hostile RECT may span the whole 32-bit range.
    facts.width = static_cast<int>((std::int64_t(rect.Xmax) - rect.Xmin) / 20);
    facts.height = static_cast<int>((std::int64_t(rect.Ymax) - rect.Ymin) / 20);
    if (facts.width < 0 || facts.height < 0)
        return std::nullopt;
    if (bits.Remaining() >= 4) {
        facts.frameRate = bits.ReadWord() / 256.0;
        facts.frameCount = bits.ReadWord();
    }
    return facts;
}

std::optional<SwfHeaderFacts> ReadSwfHeaderFacts(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::array<std::uint8_t, FileHeaderSize + CompressedWindow> start{};
    in.read(reinterpret_cast<char*>(start.data()), static_cast<std::streamsize>(start.size()));
    return ReadSwfHeaderFacts(std::span<const std::uint8_t>(start.data(), static_cast<std::size_t>(in.gcount())));
}

} // namespace tvx::builders
