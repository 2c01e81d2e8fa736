#include "builders/gif_builder.h"

#include "core/errors.h"
#include "core/interaction.h"
#include "image/color_reduction.h"
#include "player/ttolvex.h"
#include "project/tvx_file.h"
#include "tools/gif_optimizer.h"

#include <exception>
#include <string>

namespace tvx::builders {

unsigned GifLevelOptions(int level)
{
    switch (level) {
    case 1:
        return tools::OptimizeCrop;
    case 2:
        return tools::OptimizeCrop | tools::OptimizeMerge;
    case 3:
        return tools::OptimizeCrop | tools::OptimizeMerge | tools::OptimizeColorMap;
    default:
        return 0;
    }
}

namespace {

// Closes the progress dialog on every way out.
struct ProgressGuard {
    bool open = false;
    void start(int maximum)
    {
        core::ProgressStart(maximum);
        open = true;
    }
    ~ProgressGuard()
    {
        if (open)
            core::ProgressClose();
    }
};

} // namespace

void BuildGIFOrThrow(project::TTVXFile& project, std::vector<std::uint8_t>& out, bool includeExtension, int level,
                     int reductionBits)
{
    out.clear();
    if (reductionBits < image::MinPaletteBits || reductionBits > image::MaxPaletteBits)
        throw core::TolvexException("Invalid Bits Per Pixel value");
    if (level < 0 || level > 3)
        throw core::TolvexException("Invalid optimize level");

    player::TTolvex writer;
    writer.ScreenWidth = project.Width();
    writer.ScreenHeight = project.Height();
    writer.LoopCount = project.Loop;
    writer.Comments = project.Comments;

    const int count = project.Count();
    ProgressGuard progress;
    progress.start(count);
    std::vector<std::uint8_t> extension;
    if (includeExtension) {
        core::ProgressStep("Create Tolvex Extension");
        // A project the extension cannot carry (too many sounds, a sound file gone) stops the build: a
        // musical GIF without its sounds would pass for a finished one.
        project.BuildExtensionData(extension);
        if (level == 0)
            writer.ExtensionData = extension;
    }
    for (int i = 0; i < count; ++i) {
        core::ProgressStep("Creating frame " + std::to_string(i + 1) + " of " + std::to_string(count));
        const project::TTVXImage& frame = *project.Images(i);
        if (frame.Bitmap.empty())
            throw core::TolvexException("Frame " + std::to_string(i + 1) + " has no picture");
        // Positions travel as the 16-bit values the image descriptor holds.
        writer.AddFrame(static_cast<std::uint16_t>(frame.Left), static_cast<std::uint16_t>(frame.Top), frame.Bitmap,
                        frame.Disposal, static_cast<std::uint16_t>(frame.Delay));
    }
    std::vector<std::uint8_t> gif = writer.SaveToBytes();

    if (level > 0) {
        tools::GifOptimizeSettings settings;
        settings.options = GifLevelOptions(level);
        if (reductionBits < image::MaxPaletteBits) {
            // The colour choice has to show in the result: fewer colours than the writer's 256 mean a
            // reduction, to a palette of that size (a fixed 216-colour palette could not honour it).
            settings.options |= tools::OptimizeReduceColors;
            settings.reduction = {image::ReductionMode::Quantize, image::DitherMode::Nearest, reductionBits};
        }
        settings.replaceExtensionData = true;
        settings.extensionData = extension;
        gif = tools::OptimizeGif(gif, settings);
    }
    out = std::move(gif);
}

bool BuildGIF(project::TTVXFile& project, std::vector<std::uint8_t>& out, bool includeExtension, int level,
              int reductionBits)
{
    try {
        BuildGIFOrThrow(project, out, includeExtension, level, reductionBits);
        return true;
    } catch (const std::exception& e) {
        out.clear();
        core::ShowError(e, "Error creating GIF");
        return false;
    }
}

} // namespace tvx::builders
