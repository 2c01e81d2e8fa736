#include "image/gif/image_data.h"

#include "image/gif/lzw.h"

#include <algorithm>
#include <cstring>

namespace tvx::image::gif {

namespace {

void addWarning(std::vector<std::string>& warnings, const char* text)
{
    warnings.emplace_back(text);
}

// Joins the payloads of the sub-blocks. A length beyond the end of the data is cut to what is there.
struct Gathered {
    std::vector<std::uint8_t> data;
    bool terminated = false;
    bool truncated = false;
};

Gathered gather(core::ByteReader& reader)
{
    Gathered g;
    g.data.reserve(std::min<std::size_t>(reader.remaining(), std::size_t(1) << 20));
    while (!reader.atEnd()) {
        const std::size_t length = reader.u8();
        if (length == 0) {
            g.terminated = true;
            return g;
        }
        const std::size_t take = std::min(length, reader.remaining());
        const auto block = reader.bytes(take);
        g.data.insert(g.data.end(), block.begin(), block.end());
        if (take < length)
            break;
    }
    g.truncated = true;
    return g;
}

} // namespace

void DecodeImageData(core::ByteReader& reader, const ImageShape& shape, std::span<std::uint8_t> out,
                     std::vector<std::string>& warnings)
{
    std::fill(out.begin(), out.end(), shape.fill);
    if (reader.atEnd())
        return;
    const int codeSize = reader.u8();
    const Gathered g = gather(reader);
    if (g.truncated)
        addWarning(warnings, WarningOutOfData);
    if (!IsValidMinimumCodeSize(codeSize)) {
        addWarning(warnings, WarningBadCodeSize);
        return;
    }

    LzwDecodeResult result;
    if (!shape.interlaced || shape.height <= 1) {
        result = LzwDecode(codeSize, g.data, out);
    } else {
        std::vector<std::uint8_t> linear(out.size(), shape.fill);
        result = LzwDecode(codeSize, g.data, linear);
        const auto width = static_cast<std::size_t>(shape.width);
        const std::vector<int> rows = InterlacedRowOrder(shape.height);
        std::size_t left = result.pixels;
        for (std::size_t i = 0; i < rows.size() && left > 0; ++i) {
            const std::size_t n = std::min(left, width);
            std::memcpy(out.data() + static_cast<std::size_t>(rows[i]) * width, linear.data() + i * width, n);
            left -= n;
        }
    }
    if (result.end == LzwEnd::InvalidCode)
        addWarning(warnings, WarningBadCode);
    else if (result.end == LzwEnd::OutOfCodes && g.terminated)
        addWarning(warnings, WarningTooFewBits);
}

} // namespace tvx::image::gif
