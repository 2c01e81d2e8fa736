#include "image/png_writer.h"

#include "core/errors.h"
#include "core/file_io.h"

#include <spng.h>

#include <memory>
#include <string>

namespace tvx::image {

namespace {

struct ContextFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

void check(int result)
{
    if (result != 0)
        throw core::TolvexException(std::string("Cannot write PNG picture: ") + spng_strerror(result));
}

} // namespace

std::vector<std::uint8_t> EncodePng(const Bitmap& bitmap)
{
    const auto width = static_cast<std::size_t>(bitmap.width());
    const auto height = static_cast<std::size_t>(bitmap.height());
    if (width == 0 || height == 0)
        throw core::TolvexException("Cannot write an empty picture as PNG");

    const std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context)
        throw core::TolvexException("Cannot write PNG picture");
    spng_ctx* ctx = context.get();
    check(spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1));
    check(spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 1));
    check(spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE));
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(width);
    header.height = static_cast<std::uint32_t>(height);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    check(spng_set_ihdr(ctx, &header));
    // Row by row, so that no second copy of the picture is made: R, G, B, A per pixel.
    check(spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE));
    std::vector<std::uint8_t> row(width * 4);
    for (std::size_t y = 0; y < height; ++y) {
        const Argb* pixels = bitmap.scanLine(static_cast<int>(y));
        for (std::size_t x = 0; x < width; ++x) {
            const Argb p = pixels[x];
            row[4 * x] = static_cast<std::uint8_t>(p >> 16);
            row[4 * x + 1] = static_cast<std::uint8_t>(p >> 8);
            row[4 * x + 2] = static_cast<std::uint8_t>(p);
            row[4 * x + 3] = static_cast<std::uint8_t>(p >> 24);
        }
        const int result = spng_encode_row(ctx, row.data(), row.size());
        // The last row ends the image, which the encoder says with SPNG_EOI.
        if (result != 0 && !(result == SPNG_EOI && y + 1 == height))
            check(result);
    }
    int error = 0;
    std::size_t size = 0;
    void* png = spng_get_png_buffer(ctx, &size, &error);
    check(error);
    if (!png)
        throw core::TolvexException("Cannot write PNG picture");
    const std::unique_ptr<void, decltype(&std::free)> owned(png, &std::free);
    const auto* bytes = static_cast<const std::uint8_t*>(png);
    return {bytes, bytes + size};
}

void WritePngFile(const std::filesystem::path& file, const Bitmap& bitmap)
{
    core::WriteFileAtomically(file, EncodePng(bitmap));
}

} // namespace tvx::image
