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
#include <array>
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

// A fingerprint of a picture (two independent 64-bit lanes over its size and pixels): verification
// compares the written file's pictures with the input's without holding or composing the input again.
using PictureHash = std::array<std::uint64_t, 2>;

PictureHash HashPicture(const Bitmap& picture)
{
    std::uint64_t a = 0x243F6A8885A308D3u ^ static_cast<std::uint64_t>(picture.width());
    std::uint64_t b = 0x13198A2E03707344u ^ static_cast<std::uint64_t>(picture.height());
    const Argb* p = picture.bits();
    const std::size_t n = picture.pixelCount();
    auto mix = [](std::uint64_t h, std::uint64_t v, std::uint64_t k) {
        h ^= v * k;
        h = (h << 29 | h >> 35) * 0x9E3779B97F4A7C15u;
        return h;
    };
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const std::uint64_t v = std::uint64_t(p[i]) | std::uint64_t(p[i + 1]) << 32;
        a = mix(a, v, 0xC2B2AE3D27D4EB4Fu);
        b = mix(b, v ^ (v >> 31), 0x165667B19E3779F9u);
    }
    if (i < n) {
        a = mix(a, p[i], 0xC2B2AE3D27D4EB4Fu);
        b = mix(b, p[i], 0x165667B19E3779F9u);
    }
    auto finish = [](std::uint64_t h) {
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDu;
        h ^= h >> 33;
        return h;
    };
    return {finish(a), finish(b ^ a)};
}

// The pictures an animation shows, as verification needs them.
struct ShownPictures {
    std::vector<PictureHash> hashes;
    std::vector<std::uint8_t> transparent; // the picture has a pixel where nothing was drawn
};

void RecordShown(ShownPictures& shown, std::size_t index, const Bitmap& picture)
{
    shown.hashes[index] = HashPicture(picture);
    shown.transparent[index] = std::any_of(picture.bits(), picture.bits() + picture.pixelCount(), IsTransparent);
}

// The animation's palette for colour reduction, from the pictures a viewer shows.
std::vector<Argb> reductionPalette(TTolvex& player, const image::ReductionChoice& choice, std::size_t ahead)
{
    AnimationPaletteSampler sampler(std::uint64_t(player.ScreenWidth) * player.ScreenHeight * player.Frames.size());
    ComposeInOrder(player, ahead, [&](std::size_t, const Bitmap& shown) {
        sampler.Add(shown, true);
        return true;
    });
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

// A frame on its way through the pipeline: its picture once decoded, then the job of the frame before it
// (a frame's disposal depends on the picture after it), which the last token, past the last frame,
// brings for the last one.
struct PipelineToken {
    std::size_t index = 0;
    std::optional<Bitmap> picture;
    std::unique_ptr<FrameJob> job;
};

std::vector<std::uint8_t> optimizeLoaded(TTolvex& player, std::span<const std::uint8_t> gif,
                                         const GifOptimizeSettings& settings, ShownPictures* record)
{
    const Argb background = player.BackgroundColor;
    const bool inputHadGlobal = (player.ScreenFlags & 0x80) != 0;
    const std::uint8_t inputBackgroundIndex = player.BackgroundIndex;
    const int threads = settings.threads > 0 ? settings.threads : tbb::info::default_concurrency();
    // One frame in flight per thread keeps memory flat in the number of frames.
    const auto ahead = static_cast<std::size_t>(threads);
    tbb::task_arena arena(threads);
    std::vector<std::uint8_t> result;
    arena.execute([&] {
        std::optional<std::vector<Argb>> palette;
        const bool reduce =
            (settings.options & OptimizeReduceColors) && settings.reduction.mode != image::ReductionMode::None;
        if (reduce)
            palette = reductionPalette(player, settings.reduction, ahead);
        auto shownAt = [&](const Bitmap& shown) {
            return palette ? reduceShown(shown, *palette, settings.reduction.dither) : shown;
        };

        FrameWriter writer(player, settings, HasLoopBlock(gif));
        std::optional<ColourSet> colours;
        if (settings.options & OptimizeColorMap) {
            // One global table needs every colour; stop counting as soon as there are too many.
            colours.emplace(256);
            Bitmap previous;
            ComposeInOrder(player, ahead, [&](std::size_t, const Bitmap& composed) {
                Bitmap shown = shownAt(composed);
                const ScreenRect r =
                    previous.empty() ? ScreenRect{0, 0, shown.width(), shown.height()} : ChangedRect(shown, previous);
                if (!colours->addRect(shown, r))
                    return false;
                previous = std::move(shown);
                return true;
            });
        }
        writer.chooseGlobalTable(colours ? &*colours : nullptr, background, inputHadGlobal, inputBackgroundIndex);
        writer.writeHeader();

        // Frames are decoded on all cores, composed and planned one after the other on this side (each
        // needs the picture before it and, for its disposal, the one after it), encoded on all cores, and
        // written in their order.
        const ScreenRect full{0, 0, player.ScreenWidth, player.ScreenHeight};
        const std::size_t total = player.Frames.size();
        // The canvas before the pending frame, and the picture the pending frame shows.
        auto before = std::make_shared<const Bitmap>(player.ScreenWidth, player.ScreenHeight, TransparentPixel);
        std::shared_ptr<const Bitmap> pending;
        OutputFrame pendingFrame;
        Composer composer(player);
        auto pendingJob = [&](std::size_t index) {
            auto job = std::make_unique<FrameJob>();
            job->index = index;
            job->before = before;
            job->now = pending;
            job->frame = pendingFrame;
            return job;
        };
        auto plan = [&](PipelineToken& token) {
            if (token.index == total) {
                // The last frame's disposal shows nowhere (a new pass starts from an empty screen); the
                // input's is kept.
                const int lastDisposal = gif::DisposalBits(player.Frames.back()->disposal());
                pendingFrame.disposal = lastDisposal == 2 ? 2 : 1;
                pendingFrame.declareTransparent = pendingFrame.declareTransparent || pendingFrame.disposal == 2;
                token.job = pendingJob(total - 1);
                return;
            }
            const bool first = token.index == 0;
            auto now = std::make_shared<const Bitmap>(shownAt(composer.next(std::move(token.picture))));
            if (!first) {
                const ScreenRect cleared = ClearedRect(*now, *pending);
                if (!cleared.empty()) {
                    pendingFrame.rect = pendingFrame.rect.united(cleared);
                    pendingFrame.disposal = 2;
                    pendingFrame.declareTransparent = true;
                }
                token.job = pendingJob(token.index - 1);
                if (pendingFrame.disposal == 2) {
                    // The job still needs the picture as shown: the cleared canvas is a copy.
                    Bitmap restored = *pending;
                    ClearRect(restored, pendingFrame.rect.empty() ? ScreenRect{0, 0, 1, 1} : pendingFrame.rect);
                    before = std::make_shared<const Bitmap>(std::move(restored));
                } else {
                    before = pending;
                }
            }
            pendingFrame = OutputFrame{writer.cropping() ? ChangedRect(*now, *before) : full, 1};
            if (first)
                pendingFrame.declareTransparent =
                    std::any_of(now->bits(), now->bits() + now->pixelCount(), IsTransparent);
            pending = std::move(now);
        };

        LzwTablePool tables;
        std::size_t written = 0;
        std::size_t next = 0;
        PipelineFailure failure;
        tbb::parallel_pipeline(
            ahead,
            tbb::make_filter<void, std::shared_ptr<PipelineToken>>(tbb::filter_mode::serial_in_order,
                                                                   [&](tbb::flow_control& control) {
                                                                       if (next > total || failure.failed()) {
                                                                           control.stop();
                                                                           return std::shared_ptr<PipelineToken>();
                                                                       }
                                                                       auto token = std::make_shared<PipelineToken>();
                                                                       token->index = next++;
                                                                       return token;
                                                                   }) &
                tbb::make_filter<std::shared_ptr<PipelineToken>, std::shared_ptr<PipelineToken>>(
                    tbb::filter_mode::parallel,
                    [&](std::shared_ptr<PipelineToken> token) {
                        if (token->index < total)
                            failure.run(
                                [&] { token->picture = DecodeFramePicture(player, *player.Frames[token->index]); });
                        return token;
                    }) &
                tbb::make_filter<std::shared_ptr<PipelineToken>, std::shared_ptr<PipelineToken>>(
                    tbb::filter_mode::serial_in_order,
                    [&](std::shared_ptr<PipelineToken> token) {
                        failure.run([&] { plan(*token); });
                        return token;
                    }) &
                tbb::make_filter<std::shared_ptr<PipelineToken>, std::shared_ptr<PipelineToken>>(
                    tbb::filter_mode::parallel,
                    [&](std::shared_ptr<PipelineToken> token) {
                        if (FrameJob* job = token->job.get())
                            failure.run([&] {
                                writer.planFrame(*job);
                                if (record)
                                    RecordShown(*record, job->index, *job->now);
                                job->before.reset();
                                job->now.reset();
                                EncodeFrameJob(*job, tables);
                            });
                        return token;
                    }) &
                tbb::make_filter<std::shared_ptr<PipelineToken>, void>(
                    tbb::filter_mode::serial_in_order, [&](const std::shared_ptr<PipelineToken>& token) {
                        if (!token->job)
                            return;
                        failure.run([&] {
                            writer.append(*token->job);
                            ++written;
                            if (settings.progress && !settings.progress(written, total))
                                throw core::TolvexException(CancelledMessage);
                        });
                    }));
        failure.rethrow();
        result = writer.finish(settings.replaceExtensionData ? std::span<const std::uint8_t>(settings.extensionData)
                                                             : std::span<const std::uint8_t>(player.ExtensionData));
    });
    return result;
}

// The pictures the loaded animation shows, composed on the current arena's threads.
ShownPictures shownPictures(TTolvex& player, std::size_t ahead)
{
    ShownPictures shown;
    shown.hashes.resize(player.Frames.size());
    shown.transparent.resize(player.Frames.size());
    ComposeInOrder(player, ahead, [&](std::size_t index, const Bitmap& picture) {
        RecordShown(shown, index, picture);
        return true;
    });
    return shown;
}

// first's background colour is given: composing replaces it with transparency. firstShown: the pictures
// first shows (second is composed here).
std::string compareLoaded(const TTolvex& first, Argb background1, const ShownPictures& firstShown, TTolvex& second,
                          bool compareExtension, std::size_t ahead)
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
    std::optional<std::size_t> differs;
    ComposeInOrder(second, ahead, [&](std::size_t i, const Bitmap& picture) {
        if (HashPicture(picture) != firstShown.hashes[i]) {
            differs = i;
            return false;
        }
        return true;
    });
    if (differs)
        return "picture of frame " + std::to_string(*differs + 1) + " differs";
    // The background colour shows only where no frame drew.
    const bool backgroundShows = std::any_of(firstShown.transparent.begin(), firstShown.transparent.end(),
                                             [](std::uint8_t t) { return t != 0; });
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
    const bool lossless = settings.lossy == 0 && (!(settings.options & OptimizeReduceColors) ||
                                                  settings.reduction.mode == image::ReductionMode::None);
    const bool verify = settings.verify && lossless;
    // What the input shows is noted as it is composed for writing, for the comparison afterwards.
    ShownPictures shown;
    if (verify) {
        shown.hashes.resize(player.Frames.size());
        shown.transparent.resize(player.Frames.size());
    }
    std::vector<std::uint8_t> result;
    try {
        result = optimizeLoaded(player, gif, settings, verify ? &shown : nullptr);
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
    if (verify) {
        const int threads = settings.threads > 0 ? settings.threads : tbb::info::default_concurrency();
        tbb::task_arena arena(threads);
        TTolvex written;
        written.BitmapBudgetBytes = OptimizerBitmapBudget;
        written.DecodeImages = false;
        std::string difference;
        try {
            written.LoadFromBytes(result);
            arena.execute([&] {
                difference = compareLoaded(player, background, shown, written, !settings.replaceExtensionData,
                                           static_cast<std::size_t>(threads));
            });
        } catch (const std::exception& e) {
            difference = std::string("it cannot be read: ") + e.what();
        }
        if (!difference.empty())
            throw core::TolvexException(std::string(NotIdenticalMessage) + ": " + difference);
    }
    return result;
}

std::string CompareComposition(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, bool compareExtension)
{
    TTolvex first;
    TTolvex second;
    first.BitmapBudgetBytes = second.BitmapBudgetBytes = OptimizerBitmapBudget;
    first.DecodeImages = second.DecodeImages = false;
    const auto ahead = static_cast<std::size_t>(tbb::info::default_concurrency());
    ShownPictures shown;
    Argb background = 0;
    try {
        first.LoadFromBytes(a);
        background = first.BackgroundColor; // composing replaces it
        shown = shownPictures(first, ahead);
    } catch (const std::exception& e) {
        return std::string("the first GIF cannot be read: ") + e.what();
    }
    try {
        second.LoadFromBytes(b);
        return compareLoaded(first, background, shown, second, compareExtension, ahead);
    } catch (const std::exception& e) {
        return std::string("the second GIF cannot be read: ") + e.what();
    }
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