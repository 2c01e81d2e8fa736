// The GIF size optimiser. Rather than patching the frames of the input, it composes them as the player
// shows them and writes new frames that reproduce every shown picture: that makes cropping, merging and
// colour-table folding one procedure, whatever disposals and tables the input used.

#include "tools/optimizer/gif_optimizer.h"

#include "core/byte_io.h"
#include "core/errors.h"
#include "image/gif/gif_blocks.h"
#include "player/ttolvex.h"
#include "tools/optimizer/animation_palette.h"
#include "tools/optimizer/colour_tables.h"
#include "tools/optimizer/composition.h"
#include "tools/optimizer/frame_writer.h"
#include "tools/optimizer/gif_layout.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include <tbb/info.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

namespace tvx::tools {

using image::Argb;
using image::Bitmap;
using player::TTolvex;
namespace gif = image::gif;

namespace {

// Frames are composed in order, and each picture is needed once per composition: a bitmap is kept only
// while it is shown.
constexpr std::size_t OptimizerBitmapBudget = 0;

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

    // Frames are planned one after the other on this side (each needs the picture before it and, for its
    // disposal, the one after it), encoded on all cores, and written in their order. One frame in flight
    // per thread keeps memory flat in the number of frames.
    const ScreenRect full{0, 0, player.ScreenWidth, player.ScreenHeight};
    Bitmap before(player.ScreenWidth, player.ScreenHeight, TransparentPixel); // the canvas before the pending frame
    Bitmap pending;                                                           // the picture the pending frame shows
    OutputFrame pendingFrame;
    std::size_t index = 0;
    bool planned = false; // the last frame is planned
    Composer composer(player);
    auto planNext = [&](FrameJob& job) -> bool {
        while (!composer.done()) {
            Bitmap now = shownAt(composer.next());
            const bool first = index == 0;
            if (!first) {
                const ScreenRect cleared = ClearedRect(now, pending);
                if (!cleared.empty()) {
                    pendingFrame.rect = pendingFrame.rect.united(cleared);
                    pendingFrame.disposal = 2;
                    pendingFrame.declareTransparent = true;
                }
                writer.planFrame(index - 1, before, pending, pendingFrame, job);
                before = std::move(pending);
                if (pendingFrame.disposal == 2)
                    ClearRect(before, pendingFrame.rect.empty() ? ScreenRect{0, 0, 1, 1} : pendingFrame.rect);
            }
            pendingFrame = OutputFrame{writer.cropping() ? ChangedRect(now, before) : full, 1};
            if (first)
                pendingFrame.declareTransparent = std::any_of(now.bits(), now.bits() + now.pixelCount(), IsTransparent);
            pending = std::move(now);
            ++index;
            if (!first)
                return true;
        }
        if (planned)
            return false;
        // The last frame's disposal shows nowhere (a new pass starts from an empty screen); the input's is
        // kept.
        const int lastDisposal = gif::DisposalBits(player.Frames.back()->disposal());
        pendingFrame.disposal = lastDisposal == 2 ? 2 : 1;
        pendingFrame.declareTransparent = pendingFrame.declareTransparent || pendingFrame.disposal == 2;
        writer.planFrame(index - 1, before, pending, pendingFrame, job);
        planned = true;
        return true;
    };

    const int threads = settings.threads > 0 ? settings.threads : tbb::info::default_concurrency();
    tbb::task_arena arena(threads);
    LzwTablePool tables;
    const std::size_t total = player.Frames.size();
    std::size_t written = 0;
    arena.execute([&] {
        tbb::parallel_pipeline(
            static_cast<std::size_t>(threads),
            tbb::make_filter<void, std::shared_ptr<FrameJob>>(tbb::filter_mode::serial_in_order,
                                                              [&](tbb::flow_control& control) {
                                                                  auto job = std::make_shared<FrameJob>();
                                                                  if (!planNext(*job)) {
                                                                      control.stop();
                                                                      return std::shared_ptr<FrameJob>();
                                                                  }
                                                                  return job;
                                                              }) &
                tbb::make_filter<std::shared_ptr<FrameJob>, std::shared_ptr<FrameJob>>(
                    tbb::filter_mode::parallel,
                    [&](std::shared_ptr<FrameJob> job) {
                        EncodeFrameJob(*job, tables);
                        return job;
                    }) &
                tbb::make_filter<std::shared_ptr<FrameJob>, void>(
                    tbb::filter_mode::serial_in_order, [&](const std::shared_ptr<FrameJob>& job) {
                        writer.append(*job);
                        ++written;
                        if (settings.progress && !settings.progress(written, total))
                            throw core::TolvexException(CancelledMessage);
                    }));
    });

    return writer.finish(settings.replaceExtensionData ? std::span<const std::uint8_t>(settings.extensionData)
                                                       : std::span<const std::uint8_t>(player.ExtensionData));
}

// first's background colour is given: composing replaces it with transparency.
std::string compareLoaded(TTolvex& first, Argb background1, TTolvex& second, bool compareExtension)
{
    if (first.Frames.size() != second.Frames.size())
        return "frame count " + std::to_string(first.Frames.size()) + " against " +
               std::to_string(second.Frames.size());
    if (first.ScreenWidth != second.ScreenWidth || first.ScreenHeight != second.ScreenHeight)
        return "screen size differs";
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

} // namespace

std::vector<std::uint8_t> OptimizeGif(std::span<const std::uint8_t> gif, const GifOptimizeSettings& settings)
{
    TTolvex player;
    player.BitmapBudgetBytes = OptimizerBitmapBudget;
    LoadChecked(player, gif);
    const Argb background = player.BackgroundColor;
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
        const bool lossless = settings.lossy == 0 && (!(settings.options & OptimizeReduceColors) ||
                                                      settings.reduction.mode == image::ReductionMode::None);
        if (lossless) {
            // The input as read stays for the comparison, so it is not read a second time.
            TTolvex written;
            written.BitmapBudgetBytes = OptimizerBitmapBudget;
            std::string difference;
            try {
                written.LoadFromBytes(result);
                difference = compareLoaded(player, background, written, !settings.replaceExtensionData);
            } catch (const std::exception& e) {
                difference = std::string("it cannot be read: ") + e.what();
            }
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
    first.BitmapBudgetBytes = second.BitmapBudgetBytes = OptimizerBitmapBudget;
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
    return compareLoaded(first, first.BackgroundColor, second, compareExtension);
}

unsigned EffectiveOptions(unsigned options, const image::ReductionChoice& reduction)
{
    unsigned effective = options & (OptimizeCrop | OptimizeColorMap);
    if (options & (OptimizeMerge | OptimizeCleanup))
        effective |= OptimizeMerge;
    if ((options & OptimizeReduceColors) && reduction.mode != image::ReductionMode::None)
        effective |= OptimizeReduceColors;
    return effective;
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
    // Only the number of frames matters here; a damaged file is refused by the first pass.
    std::size_t images = 0;
    try {
        for (const GifBlock& block : GifBlocks(gif))
            images += block.kind == GifBlock::Kind::Image ? 1 : 0;
    } catch (const core::TolvexException&) {
    }
    const bool twoPass = choice.twoPass && images > 1;

    GifOptimizeSettings settings;
    settings.verify = choice.verify;
    settings.reduction = {choice.reduction, choice.dither, image::MaxPaletteBits};
    settings.lossy = choice.lossy;
    settings.threads = choice.threads;
    settings.progress = choice.progress;
    const unsigned firstOptions = OptimizeCrop | OptimizeCleanup | OptimizeColorMap | OptimizeReduceColors;
    const unsigned secondOptions =
        choice.twoPass ? OptimizeAll
                       : (choice.crop ? OptimizeCrop : 0u) | (choice.merge ? OptimizeMerge : 0u) |
                             (choice.cleanup ? OptimizeCleanup : 0u) | (choice.colorMap ? OptimizeColorMap : 0u);
    // The first pass can only win where its options make another file than the second's; where they do
    // not (merging and clean-up are one choice here), it is not run.
    std::vector<std::uint8_t> a;
    if (twoPass &&
        EffectiveOptions(firstOptions, settings.reduction) == EffectiveOptions(secondOptions, settings.reduction)) {
        run.skippedPass = firstOptions;
    } else if (twoPass) {
        settings.options = firstOptions;
        run.passOptions[0] = settings.options;
        a = OptimizeGif(gif, settings);
    }
    settings.options = secondOptions;
    run.passOptions[a.empty() ? 0 : 1] = settings.options;
    std::vector<std::uint8_t> result = OptimizeGif(gif, settings);
    if (!a.empty() && a.size() < result.size())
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