#include "tools/gif_builder.h"

#include "core/errors.h"
#include "core/interaction.h"
#include "image/color_reduction.h"
#include "player/gif/gif_blocks.h"
#include "player/gif/lzw.h"
#include "player/ttolvex.h"
#include "project/tvx_file.h"
#include "tools/gif_optimizer.h"

#include <algorithm>
#include <exception>
#include <future>
#include <string>
#include <thread>

namespace tvx::tools {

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

// What a frame shows as an ARGB picture for palette building: pixels its transparency hides are 0.
void appendSampleRows(const Bitmap& picture, std::size_t step, std::vector<Argb>& rows)
{
    const Argb key = image::ColorToArgb(picture.transparentColor) & 0xFFFFFFu;
    for (int y = 0; y < picture.height(); y += static_cast<int>(step)) {
        const Argb* p = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            const bool hidden = picture.transparent && ((p[x] >> 24) == 0 || (p[x] & 0xFFFFFFu) == key);
            rows.push_back(hidden ? 0 : (p[x] | 0xFF000000u));
        }
    }
}

// One palette for every frame: the animation's own colours when they fit, else a palette generated once
// from rows of every frame (as a palette-then-map pipeline does). Reducing each frame on its own would
// cost a palette generation per frame and make still areas flicker from frame to frame.
struct SharedPalette {
    std::vector<Argb> colours; // opaque entries, then the transparent one when there is one
    int transparentIndex = -1;
    bool exact = false;
};

SharedPalette sharedPalette(const project::TTVXFile& project)
{
    SharedPalette result;
    bool anyTransparent = false;
    std::vector<Argb> union_;
    bool exact = true;
    for (int i = 0; i < project.Count(); ++i) {
        const Bitmap& b = project.Images(i)->Bitmap;
        anyTransparent = anyTransparent || b.transparent;
        if (!exact)
            continue;
        const auto own =
            image::ExactColours(b, b.transparent ? image::TransparentEntry::Reserve : image::TransparentEntry::None);
        if (!own) {
            exact = false;
            continue;
        }
        for (std::size_t k = 0; k < own->palette.size(); ++k)
            if (static_cast<int>(k) != own->transparentIndex &&
                std::find(union_.begin(), union_.end(), own->palette[k]) == union_.end())
                union_.push_back(own->palette[k]);
        if (union_.size() > 256)
            exact = false;
    }
    const std::size_t room = anyTransparent ? 255 : 256;
    if (exact && union_.size() <= room) {
        result.colours = std::move(union_);
        result.exact = true;
    } else {
        // About 4 million pixels: past that, palette generation costs more than it gains.
        constexpr std::size_t SampleBudget = std::size_t(1) << 22;
        std::size_t pixels = 0;
        for (int i = 0; i < project.Count(); ++i)
            pixels += project.Images(i)->Bitmap.pixelCount();
        const std::size_t step = std::max<std::size_t>(1, (pixels + SampleBudget - 1) / SampleBudget);
        std::vector<Argb> rows;
        int width = 0;
        for (int i = 0; i < project.Count(); ++i) {
            const Bitmap& b = project.Images(i)->Bitmap;
            width = std::max(width, b.width());
            appendSampleRows(b, step, rows);
        }
        // The sample as one picture of a fixed width (rows of different frames may differ in width).
        constexpr int SampleWidth = 1024;
        const int height = static_cast<int>((rows.size() + SampleWidth - 1) / SampleWidth);
        rows.resize(static_cast<std::size_t>(height) * SampleWidth, rows.empty() ? 0 : rows.back());
        Bitmap sample(SampleWidth, std::max(1, height));
        std::copy(rows.begin(), rows.end(), sample.bits());
        const auto reduced = image::ReducePicture(
            sample, image::ReductionMode::Quantize, image::DitherMode::Nearest, image::MaxPaletteBits,
            anyTransparent ? image::TransparentEntry::Reserve : image::TransparentEntry::None);
        if (!reduced)
            throw core::TolvexException("Colour reduction failed");
        for (std::size_t k = 0; k < reduced->palette.size(); ++k)
            if (static_cast<int>(k) != reduced->transparentIndex)
                result.colours.push_back(reduced->palette[k]);
        if (result.colours.size() > room)
            result.colours.resize(room);
    }
    if (result.colours.empty())
        result.colours.push_back(0xFF000000u);
    if (anyTransparent) {
        result.transparentIndex = static_cast<int>(result.colours.size());
        result.colours.push_back(0); // shows as black where the table is read as colours
    }
    return result;
}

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
    // The extension is a step of its own before the frames.
    progress.start(count + (includeExtension ? 1 : 0));
    std::vector<std::uint8_t> extension;
    if (includeExtension) {
        core::ProgressStep("Create Tolvex Extension");
        // A project the extension cannot carry (too many sounds, a sound file gone) stops the build: a
        // musical GIF without its sounds would pass for a finished one.
        project.BuildExtensionData(extension);
        if (level == 0)
            writer.ExtensionData = extension;
    }
    for (int i = 0; i < count; ++i)
        if (project.Images(i)->Bitmap.empty())
            throw core::TolvexException("Frame " + std::to_string(i + 1) + " has no picture");
    const SharedPalette palette = sharedPalette(project);
    const int tableBits = player::gif::TableSizeBits(static_cast<int>(palette.colours.size()));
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
        player::gif::LzwEncode(std::max(2, tableBits + 1), mapped.indices, e.data);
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
        frame->Control.delay = static_cast<std::uint16_t>(project::ClampDelay(image.GIF.Delay));
        frame->Control.packed = static_cast<std::uint8_t>((image.GIF.Disposal & 7) << 2);
        frame->Transparent = e.usesTransparent;
        if (frame->Transparent)
            frame->Control.transparentIndex = static_cast<std::uint8_t>(palette.transparentIndex);
        frame->PixelCount = static_cast<std::uint32_t>(picture.pixelCount());
        frame->ImageData = player::gif::SharedBytes(std::move(e.data));
        writer.Frames.push_back(std::move(frame));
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

} // namespace tvx::tools
