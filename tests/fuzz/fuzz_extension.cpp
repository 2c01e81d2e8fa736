// link: tvx_project tvx_image tvx_core
// Musical extension data from anywhere: as a whole (header, archive, media section), and the same bytes
// taken as an already unpacked media section of the current and the old layout, and as GIF sub-blocks.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/errors.h"
#include "project/extension_data.h"
#include "project/gif_app_extension.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tvx::project;
    const std::span<const std::uint8_t> bytes(data, size);
    ExtensionReadOptions options;
    options.maxUnpacked = 8u << 20;
    const ExtensionData whole = ParseExtensionData(bytes, options);
    (void)DescribeExtensionJson(whole);
    // Described without holding the sounds, the same sounds with the same sizes are found.
    options.keepSoundData = false;
    const ExtensionData described = ParseExtensionData(bytes, options);
    if (described.sounds.size() != whole.sounds.size() || described.error.empty() != whole.error.empty())
        __builtin_trap();
    for (std::size_t k = 0; k < whole.sounds.size(); ++k)
        if (described.sounds[k].size != whole.sounds[k].data.size() || !described.sounds[k].data.empty())
            __builtin_trap();
    for (const std::uint16_t version : {1, 3}) {
        ExtensionData section;
        try {
            ParseEmbeddedFiles(bytes, version, 0x02, section);
        } catch (const tvx::core::FormatError&) {
        }
        for (const auto& sound : section.sounds)
            if (sound.cueFrames.size() > MaxCuesPerSound || sound.cueModes.size() != sound.cueFrames.size())
                __builtin_trap();
        (void)DescribeExtensionJson(section);
    }
    tvx::core::ByteReader reader(bytes);
    TGIFTolvexAppExt extension;
    extension.LoadData(reader);
    if (extension.Data.size() > size)
        __builtin_trap();
    return 0;
}
