#include "image/png_writer.h"

#include "core/errors.h"
#include "core/file_io.h"

#include <zlib.h>

#include <string_view>

namespace tvx::image {

namespace {

// PNG (ISO/IEC 15948) lengths and fields are big-endian, unlike every format of our own.
void PutU32Be(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// A chunk: length, type, data, CRC-32 over type and data (section 5.3).
void PutChunk(std::vector<std::uint8_t>& out, std::string_view type, const std::vector<std::uint8_t>& data)
{
    PutU32Be(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
    PutU32Be(out, static_cast<std::uint32_t>(crc));
}

} // namespace

std::vector<std::uint8_t> EncodePng(const Bitmap& bitmap)
{
    const auto width = static_cast<std::size_t>(bitmap.width());
    const auto height = static_cast<std::size_t>(bitmap.height());
    if (width == 0 || height == 0)
        throw core::TolvexException("Cannot write an empty picture as PNG");

    // Each row: filter type 0 (none), then R, G, B, A per pixel.
    std::vector<std::uint8_t> raw;
    raw.reserve(height * (1 + width * 4));
    for (std::size_t y = 0; y < height; ++y) {
        raw.push_back(0);
        const Argb* row = bitmap.scanLine(static_cast<int>(y));
        for (std::size_t x = 0; x < width; ++x) {
            const Argb p = row[x];
            raw.push_back(static_cast<std::uint8_t>(p >> 16));
            raw.push_back(static_cast<std::uint8_t>(p >> 8));
            raw.push_back(static_cast<std::uint8_t>(p));
            raw.push_back(static_cast<std::uint8_t>(p >> 24));
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
        throw core::TolvexException("Cannot compress PNG picture");
    packed.resize(packedSize);

    std::vector<std::uint8_t> header;
    PutU32Be(header, static_cast<std::uint32_t>(width));
    PutU32Be(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // bit depth 8, RGBA, deflate, adaptive filters, no interlace

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", packed);
    PutChunk(out, "IEND", {});
    return out;
}

void WritePngFile(const std::filesystem::path& file, const Bitmap& bitmap)
{
    core::WriteFileAtomically(file, EncodePng(bitmap));
}

} // namespace tvx::image
