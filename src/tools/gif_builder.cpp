#include "tools/gif_builder.h"

#include "core/errors.h"
#include "core/interaction.h"
#include "image/color_reduction.h"
#include "image/gif/gif_blocks.h"
#include "image/gif/lzw.h"
#include "player/ttolvex.h"
#include "project/tvx_file.h"
#include "tools/optimizer/animation_palette.h"
#include "tools/optimizer/gif_optimizer.h"

#include <algorithm>
#include <exception>
#include <future>
#include <string>
#include <thread>

namespace tvx::tools {

std::optional<GifOptimizeLevel> GifOptimizeLevelAt(int index)
{
    if (index < 0 || index >= static_cast<int>(GifOptimizeLevels.size()))
        return std::nullopt;
    return GifOptimizeLevels[static_cast<std::size_t>(index)];
}

unsigned GifLevelOptions(GifOptimizeLevel level)
{
    switch (level) {
    case GifOptimizeLevel::None:
        return 0;
    case GifOptimizeLevel::Standard:
        return OptimizeCrop;
    case GifOptimizeLevel::High:
        return OptimizeCrop | OptimizeMerge;
    case GifOptimizeLevel::VeryHigh:
        return OptimizeCrop | OptimizeMerge | OptimizeColorMap;
    }
    return 0;
}

namespace {

using image::Argb;
using image::Bitmap;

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

// One palette for every frame (see AnimationPaletteSampler), with the transparent entry last when any
// frame is transparent.
struct SharedPalette {
    std::vector<Argb> colours; // opaque entries, then the transparent one when there is one
    int transparentIndex = -1;
};

SharedPalette sharedPalette(const project::TTVXFile& project)
{
    bool anyTransparent = false;
    std::uint64_t pixels = 0;
    for (int i = 0; i < project.Count(); ++i) {
        anyTransparent = anyTransparent || project.Images(i)->Bitmap.transparent;
        pixels += project.Images(i)->Bitmap.pixelCount();
    }
    AnimationPaletteSampler sampler(pixels);
    for (int i = 0; i < project.Count(); ++i) {
        const Bitmap& b = project.Images(i)->Bitmap;
        sampler.Add(b, b.transparent);
    }
    SharedPalette result;
    result.colours = sampler.Palette(image::ReductionMode::Quantize, image::MaxPaletteBits, anyTransparent);
    if (anyTransparent) {
        result.transparentIndex = static_cast<int>(result.colours.size());
        result.colours.push_back(0); // shows as black where the table is read as colours
    }
    return result;
}

int builtDelay(const project::TTVXImage& image, const GifBuildExtras& extras)
{
    return std::max<int>(project::ClampDelay(image.GIF.Delay), std::clamp(extras.minDelay, 0, 65535));
}

} // namespace

std::vector<int> ShortDelayFrames(const std::vector<int>& delays)
{
    std::vector<int> frames;
    for (std::size_t i = 0; i < delays.size(); ++i)
        if (delays[i] <= 1)
            frames.push_back(static_cast<int>(i) + 1);
    return frames;
}

std::string ShortDelayWarning(const std::vector<int>& frames)
{
    if (frames.empty())
        return {};
    // A long list is cut: the count says how many.
    constexpr std::size_t Listed = 8;
    std::string list;
    for (std::size_t i = 0; i < frames.size() && i < Listed; ++i)
        list += (i ? ", " : "") + std::to_string(frames[i]);
    if (frames.size() > Listed)
        list += ", ...";
    return std::to_string(frames.size()) + (frames.size() == 1 ? " frame has" : " frames have") +
           " a delay of 0 or 1/100 s, which browsers show for 100 ms (frame" + (frames.size() == 1 ? " " : "s ") +
           list + ")";
}

std::vector<int> BuiltDelays(const project::TTVXFile& project, const GifBuildExtras& extras)
{
    std::vector<int> delays;
    for (int i = 0; i < project.Count(); ++i)
        delays.push_back(builtDelay(*project.Images(i), extras));
    return delays;
}

void BuildGIFOrThrow(project::TTVXFile& project, std::vector<std::uint8_t>& out, bool includeExtension,
                     GifOptimizeLevel level, int reductionBits, const GifBuildExtras& extras)
{
    out.clear();
    if (reductionBits < image::MinPaletteBits || reductionBits > image::MaxPaletteBits)
        throw core::TolvexException("Invalid Bits Per Pixel value");
    if (!GifOptimizeLevelAt(static_cast<int>(level)))
        throw core::TolvexException("Invalid optimize level");

    player::TTolvex writer;
    writer.ScreenWidth = project.Width();
    writer.ScreenHeight = project.Height();
    writer.LoopCount = project.Loop;
    writer.Comments = project.Comments;

    const int count = project.Count();
    ProgressGuard progress;
    // The extension is a step of its own before the frames.
    progress.start(count + (includeExtension ? 1 : 0));
    std::vector<std::uint8_t> extension;
    if (includeExtension) {
        core::ProgressStep("Create Tolvex Extension");
        // A project the extension cannot carry (too many sounds, a sound file gone) stops the build: a
        // musical GIF without its sounds would pass for a finished one.
        project.BuildExtensionData(extension);
        if (level == GifOptimizeLevel::None)
            writer.ExtensionData = extension;
    }
    for (int i = 0; i < count; ++i)
        if (project.Images(i)->Bitmap.empty())
            throw core::TolvexException("Frame " + std::to_string(i + 1) + " has no picture");
    const SharedPalette palette = sharedPalette(project);
    const int tableBits = image::gif::TableSizeBits(static_cast<int>(palette.colours.size()));
    for (const Argb c : palette.colours)
        writer.GlobalPalette.rgb.insert(writer.GlobalPalette.rgb.end(),
                                        {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)});
    writer.ScreenFlags = static_cast<std::uint8_t>(0x80 | 0x70 | tableBits);
    // Where no frame draws the player shows the table's background entry: black, as before.
    const auto black = std::find(palette.colours.begin(), palette.colours.end(), 0xFF000000u);
    writer.BackgroundIndex = static_cast<std::uint8_t>(
        palette.transparentIndex >= 0 ? palette.transparentIndex
        : black != palette.colours.end()
            ? black - palette.colours.begin()
            : std::min<std::ptrdiff_t>(255, static_cast<std::ptrdiff_t>(palette.colours.size())));

    // Mapping and encoding are independent per frame: batches of frames run on all cores, and the
    // progress dialog moves on this thread as each batch completes.
    struct Encoded {
        std::vector<std::uint8_t> data;
        bool usesTransparent = false;
    };
    const auto encode = [&](int i) {
        const Bitmap& picture = project.Images(i)->Bitmap;
        const int transparent = picture.transparent ? palette.transparentIndex : -1;
        // Nearest colours: with a palette made from the whole animation this gives a higher PSNR than
        // error diffusion, and still areas stay identical from frame to frame.
        const auto mapped = image::MapToPalette(picture, palette.colours, image::DitherMode::Nearest, transparent);
        Encoded e;
        // A transparent index on a frame without transparent pixels would hide that entry's colour.
        e.usesTransparent = transparent >= 0 && std::find(mapped.indices.begin(), mapped.indices.end(), transparent) !=
                                                    mapped.indices.end();
        image::gif::LzwEncode(std::max(2, tableBits + 1), mapped.indices, e.data);
        return e;
    };
    const int workers = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    std::vector<Encoded> encoded(static_cast<std::size_t>(count));
    for (int start = 0; start < count; start += workers) {
        const int end = std::min(count, start + workers);
        std::vector<std::future<Encoded>> batch;
        for (int i = start; i < end; ++i)
            batch.push_back(std::async(std::launch::async, encode, i));
        for (int i = start; i < end; ++i) {
            encoded[static_cast<std::size_t>(i)] = batch[static_cast<std::size_t>(i - start)].get();
            core::ProgressStep("Creating frame " + std::to_string(i + 1) + " of " + std::to_string(count));
        }
    }

    for (int i = 0; i < count; ++i) {
        const project::TTVXImage& image = *project.Images(i);
        const Bitmap& picture = image.Bitmap;
        Encoded& e = encoded[static_cast<std::size_t>(i)];
        auto frame = writer.NewFrame();
        // Positions travel as the 16-bit values the image descriptor holds.
        frame->Left = static_cast<std::uint16_t>(image.Left);
        frame->Top = static_cast<std::uint16_t>(image.Top);
        frame->Descriptor.left = static_cast<std::uint16_t>(image.Left);
        frame->Descriptor.top = static_cast<std::uint16_t>(image.Top);
        frame->Descriptor.width = static_cast<std::uint16_t>(picture.width());
        frame->Descriptor.height = static_cast<std::uint16_t>(picture.height());
        frame->HasControl = true;
        frame->Control.delay = static_cast<std::uint16_t>(builtDelay(image, extras));
        frame->Control.packed = static_cast<std::uint8_t>((image.GIF.Disposal & 7) << 2);
        frame->Transparent = e.usesTransparent;
        if (frame->Transparent)
            frame->Control.transparentIndex = static_cast<std::uint8_t>(palette.transparentIndex);
        frame->PixelCount = static_cast<std::uint32_t>(picture.pixelCount());
        frame->ImageData = image::gif::SharedBytes(std::move(e.data));
        writer.Frames.push_back(std::move(frame));
    }
    std::vector<std::uint8_t> gif = writer.SaveToBytes();

    if (level != GifOptimizeLevel::None) {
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

bool BuildGIF(project::TTVXFile& project, std::vector<std::uint8_t>& out, bool includeExtension, GifOptimizeLevel level,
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

} // namespace tvx::tools
