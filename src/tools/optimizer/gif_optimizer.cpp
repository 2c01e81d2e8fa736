// The GIF size optimiser. Rather than patching the frames of the input, it composes them as the player
// shows them and writes new frames that reproduce every shown picture: that makes cropping, merging and
// colour-table folding one procedure, whatever disposals and tables the input used.

#include "tools/optimizer/gif_optimizer.h"

#include "core/byte_io.h"
#include "core/errors.h"
#include "player/gif/gif_blocks.h"
#include "player/ttolvex.h"
#include "tools/optimizer/animation_palette.h"
#include "tools/optimizer/colour_tables.h"
#include "tools/optimizer/composition.h"
#include "tools/optimizer/frame_writer.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace tvx::tools {

using image::Argb;
using image::Bitmap;
using player::TTolvex;
namespace gif = player::gif;

namespace {

constexpr std::size_t OptimizerBitmapBudget = std::size_t(384) << 20;

// The animation's palette for colour reduction, from the pictures a viewer shows.
std::vector<Argb> reductionPalette(TTolvex& player, const image::ReductionChoice& choice)
{
    AnimationPaletteSampler sampler(std::uint64_t(player.ScreenWidth) * player.ScreenHeight * player.Frames.size());
    Composer composer(player);
    while (!composer.done())
        sampler.Add(composer.next(), true);
    // The frames written from this palette keep a transparent entry for the pixels that stay, so the
    // reduction leaves room for it even when no shown picture is transparent.
    return sampler.Palette(choice.mode, choice.paletteBits, true);
}

Bitmap reduceShown(const Bitmap& shown, const std::vector<Argb>& palette, image::DitherMode dither)
{
    std::vector<Argb> withTransparent = palette;
    withTransparent.push_back(0);
    const auto indexed = image::MapToPalette(shown, withTransparent, dither, static_cast<int>(palette.size()));
    return indexed.toBitmap();
}

std::vector<std::uint8_t> optimizeLoaded(TTolvex& player, std::span<const std::uint8_t> gif,
                                         const GifOptimizeSettings& settings)
{
    const Argb background = player.BackgroundColor;
    const bool inputHadGlobal = (player.ScreenFlags & 0x80) != 0;
    const std::uint8_t inputBackgroundIndex = player.BackgroundIndex;

    std::optional<std::vector<Argb>> palette;
    const bool reduce =
        (settings.options & OptimizeReduceColors) && settings.reduction.mode != image::ReductionMode::None;
    if (reduce)
        palette = reductionPalette(player, settings.reduction);
    auto shownAt = [&](const Bitmap& shown) {
        return palette ? reduceShown(shown, *palette, settings.reduction.dither) : shown;
    };

    FrameWriter writer(player, settings, HasLoopBlock(gif));
    std::optional<ColourSet> colours;
    if (settings.options & OptimizeColorMap) {
        // One global table needs every colour; stop counting as soon as there are too many.
        colours.emplace(256);
        Composer composer(player);
        Bitmap previous;
        while (!composer.done()) {
            Bitmap shown = shownAt(composer.next());
            const ScreenRect r =
                previous.empty() ? ScreenRect{0, 0, shown.width(), shown.height()} : ChangedRect(shown, previous);
            if (!colours->addRect(shown, r))
                break;
            previous = std::move(shown);
        }
    }
    writer.chooseGlobalTable(colours ? &*colours : nullptr, background, inputHadGlobal, inputBackgroundIndex);
    writer.writeHeader();

    const ScreenRect full{0, 0, player.ScreenWidth, player.ScreenHeight};
    Bitmap before(player.ScreenWidth, player.ScreenHeight, TransparentPixel); // the canvas before the pending frame
    Bitmap pending;                                                           // the picture the pending frame shows
    OutputFrame pendingFrame;
    std::size_t index = 0;
    Composer composer(player);
    while (!composer.done()) {
        Bitmap now = shownAt(composer.next());
        if (index > 0) {
            const ScreenRect cleared = ClearedRect(now, pending);
            if (!cleared.empty()) {
                pendingFrame.rect = pendingFrame.rect.united(cleared);
                pendingFrame.disposal = 2;
                pendingFrame.declareTransparent = true;
            }
            writer.writeFrame(index - 1, before, pending, pendingFrame);
            before = std::move(pending);
            if (pendingFrame.disposal == 2)
                ClearRect(before, pendingFrame.rect.empty() ? ScreenRect{0, 0, 1, 1} : pendingFrame.rect);
        }
        pendingFrame = OutputFrame{writer.cropping() ? ChangedRect(now, before) : full, 1};
        if (index == 0)
            pendingFrame.declareTransparent = std::any_of(now.bits(), now.bits() + now.pixelCount(), IsTransparent);
        pending = std::move(now);
        ++index;
    }
    // The last frame's disposal shows nowhere (a new pass starts from an empty screen); the input's is kept.
    const int lastDisposal = player.Frames.back()->disposal();
    pendingFrame.disposal = lastDisposal == 2 ? 2 : 1;
    pendingFrame.declareTransparent = pendingFrame.declareTransparent || pendingFrame.disposal == 2;
    writer.writeFrame(index - 1, before, pending, pendingFrame);

    return writer.finish(settings.replaceExtensionData ? std::span<const std::uint8_t>(settings.extensionData)
                                                       : std::span<const std::uint8_t>(player.ExtensionData));
}

} // namespace

std::vector<std::uint8_t> OptimizeGif(std::span<const std::uint8_t> gif, const GifOptimizeSettings& settings)
{
    TTolvex player;
    // The frames are composed twice (colours first, then the frames); keeping their pictures between the
    // passes saves decoding them again, within a bound.
    player.BitmapBudgetBytes = OptimizerBitmapBudget;
    LoadChecked(player, gif);
    std::vector<std::uint8_t> result;
    try {
        result = optimizeLoaded(player, gif, settings);
    } catch (const Unrepresentable&) {
        // Some frame needs more colours than one table holds once re-cut: keep the file as it is.
        result.assign(gif.begin(), gif.end());
        if (!settings.replaceExtensionData)
            return result;
        if (!player.ExtensionData.empty() || result.empty() || result.back() != gif::Trailer)
            throw core::TolvexException("The GIF cannot be optimised");
        // The new data still belongs after the last frame, in front of the trailer.
        result.pop_back();
        core::ByteWriter block;
        if (!settings.extensionData.empty())
            gif::WriteApplicationExtension(block, "TOLVEX  1.0", settings.extensionData);
        block.u8(gif::Trailer);
        result.insert(result.end(), block.data().begin(), block.data().end());
        return result;
    }
    if (settings.verify) {
        const bool lossless =
            !(settings.options & OptimizeReduceColors) || settings.reduction.mode == image::ReductionMode::None;
        if (lossless) {
            const std::string difference = CompareComposition(gif, result, !settings.replaceExtensionData);
            if (!difference.empty())
                throw core::TolvexException(std::string(NotIdenticalMessage) + ": " + difference);
        }
    }
    return result;
}

std::string CompareComposition(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, bool compareExtension)
{
    TTolvex first;
    TTolvex second;
    try {
        first.LoadFromBytes(a);
    } catch (const std::exception& e) {
        return std::string("the first GIF cannot be read: ") + e.what();
    }
    try {
        second.LoadFromBytes(b);
    } catch (const std::exception& e) {
        return std::string("the second GIF cannot be read: ") + e.what();
    }
    if (first.Frames.size() != second.Frames.size())
        return "frame count " + std::to_string(first.Frames.size()) + " against " +
               std::to_string(second.Frames.size());
    if (first.ScreenWidth != second.ScreenWidth || first.ScreenHeight != second.ScreenHeight)
        return "screen size differs";
    const Argb background1 = first.BackgroundColor;
    const Argb background2 = second.BackgroundColor;
    if (first.LoopCount != second.LoopCount)
        return "loop count differs";
    if (compareExtension && first.ExtensionData != second.ExtensionData)
        return "musical extension data differs";
    for (std::size_t i = 0; i < first.Frames.size(); ++i) {
        const int d1 = first.Frames[i]->HasControl ? first.Frames[i]->delay() : 0;
        const int d2 = second.Frames[i]->HasControl ? second.Frames[i]->delay() : 0;
        if (d1 != d2)
            return "delay of frame " + std::to_string(i + 1) + " differs";
    }
    Composer ca(first);
    Composer cb(second);
    bool backgroundShows = false;
    for (std::size_t i = 0; !ca.done(); ++i) {
        const Bitmap& pa = ca.next();
        const Bitmap& pb = cb.next();
        if (pa.width() != pb.width() || pa.height() != pb.height() ||
            std::memcmp(pa.bits(), pb.bits(), pa.byteCount()) != 0)
            return "picture of frame " + std::to_string(i + 1) + " differs";
        backgroundShows = backgroundShows || std::any_of(pa.bits(), pa.bits() + pa.pixelCount(), IsTransparent);
    }
    // The background colour shows only where no frame drew.
    if (backgroundShows && background1 != background2)
        return "background colour differs";
    return {};
}

image::ReductionMode OptimizerListReduction(int index)
{
    switch (index) {
    case 1:
        return image::ReductionMode::Quantize;
    case 2:
        return image::ReductionMode::Netscape;
    case 3:
        return image::ReductionMode::QuantizeWindows;
    default:
        return image::ReductionMode::None;
    }
}

void SetTwoPass(OptimizerChoice& choice, bool checked)
{
    choice.twoPass = checked;
    if (checked)
        choice.crop = choice.merge = choice.cleanup = choice.colorMap = true;
}

OptimizerRun RunOptimizer(std::span<const std::uint8_t> gif, const OptimizerChoice& choice)
{
    OptimizerRun run;
    run.oldSize = gif.size();
    TTolvex probe;
    LoadChecked(probe, gif);
    const bool twoPass = choice.twoPass && probe.Frames.size() > 1;

    GifOptimizeSettings settings;
    settings.verify = choice.verify;
    settings.reduction = {choice.reduction, choice.dither, image::MaxPaletteBits};
    std::vector<std::uint8_t> a;
    if (twoPass) {
        settings.options = OptimizeCrop | OptimizeCleanup | OptimizeColorMap | OptimizeReduceColors;
        run.passOptions[0] = settings.options;
        a = OptimizeGif(gif, settings);
    }
    if (choice.twoPass) {
        settings.options = OptimizeAll;
    } else {
        settings.options = (choice.crop ? OptimizeCrop : 0u) | (choice.merge ? OptimizeMerge : 0u) |
                           (choice.cleanup ? OptimizeCleanup : 0u) | (choice.colorMap ? OptimizeColorMap : 0u);
    }
    run.passOptions[twoPass ? 1 : 0] = settings.options;
    std::vector<std::uint8_t> result = OptimizeGif(gif, settings);
    if (twoPass && a.size() < result.size())
        result = std::move(a);

    run.newSize = result.size();
    if (result.size() < run.oldSize) {
        run.improved = true;
        run.message = "Old size : " + std::to_string(run.oldSize) + " -> New size : " + std::to_string(run.newSize);
        run.result = std::move(result);
    } else {
        run.message = "File is already optimized";
    }
    return run;
}

} // namespace tvx::tools