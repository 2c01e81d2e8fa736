// link: tvx_image tvx_core
#include "core/errors.h"
#include "image/jpeg_codec.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const auto bitmap = tvx::image::DecodeJpeg(std::span<const std::uint8_t>(data, size));
        // A picture that decodes must encode again.
        if (!bitmap.empty() && bitmap.pixelCount() <= 4096)
            tvx::image::EncodeJpeg(bitmap, 50);
    } catch (const tvx::core::TolvexException&) {
    }
    return 0;
}
