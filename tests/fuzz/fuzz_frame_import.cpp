// link: tvx_project tvx_image tvx_core
// A GIF decoded into project frames in both modes: errors are exceptions, frames are whole.
#include "core/errors.h"
#include "core/interaction.h"
#include "image/gif/gif_stream.h"
#include "project/frame_import.h"
#include "project/tvx_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace {

// Keeps one run within the memory limit; the import's own budget is far larger.
constexpr std::uint64_t MaxComposedPixels = std::uint64_t(1) << 22;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        tvx::core::DefaultTerminalInteraction().setQuiet(true);
        return true;
    }();
    (void)quiet;
    const std::span<const std::uint8_t> bytes(data, size);
    tvx::image::gif::GifStream probe;
    try {
        probe = tvx::image::gif::ReadGif(bytes);
    } catch (const tvx::core::TolvexException&) {
    }
    // A side of 0 takes the images' extent in the import.
    std::uint64_t width = probe.ScreenWidth;
    std::uint64_t height = probe.ScreenHeight;
    for (const auto& frame : probe.Frames) {
        if (probe.ScreenWidth == 0)
            width = std::max<std::uint64_t>(width, std::uint64_t(frame.Descriptor.left) + frame.width());
        if (probe.ScreenHeight == 0)
            height = std::max<std::uint64_t>(height, std::uint64_t(frame.Descriptor.top) + frame.height());
    }
    const std::uint64_t screen = width * height;
    if (screen * (probe.Frames.size() + 1) > MaxComposedPixels)
        return 0;
    for (const auto mode : {tvx::project::GifImportMode::Frames, tvx::project::GifImportMode::FullCanvas}) {
        tvx::project::TTVXFile project;
        try {
            tvx::project::DecodeGif(project, bytes, mode);
        } catch (const tvx::core::TolvexException&) {
            continue;
        }
        for (const auto& frame : project.DecodeList) {
            // Every frame carries its picture as a BMP file image of the same size.
            if (frame->Data.size() < 54 || frame->Kind != tvx::project::BitmapFrameKind)
                __builtin_trap();
            if (mode == tvx::project::GifImportMode::FullCanvas && project.ImportWidth > 0 &&
                project.ImportHeight > 0 &&
                (frame->Bitmap.width() != project.ImportWidth || frame->Bitmap.height() != project.ImportHeight))
                __builtin_trap();
        }
    }
    return 0;
}
