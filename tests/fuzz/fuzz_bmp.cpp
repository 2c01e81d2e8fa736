// link: tvx_image tvx_core
#include "core/errors.h"
#include "image/bmp_codec.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const auto bitmap = tvx::image::ReadBmp(std::span<const std::uint8_t>(data, size));
        // Whatever decodes must be a whole picture: touch every pixel.
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < bitmap.pixelCount(); ++i)
            sum += bitmap.bits()[i];
        if (bitmap.pixelCount() != std::size_t(bitmap.width()) * std::size_t(bitmap.height()))
            __builtin_trap();
        static_cast<void>(sum);
    } catch (const tvx::core::TolvexException&) {
    }
    return 0;
}
