#pragma once

#include "image/color_reduction.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// Making GIF files smaller without changing what a viewer shows. The optimiser reads a GIF with the
// player's reader, composes every frame as a viewer would, and writes new frames that compose to the
// same pictures: each frame cropped to what changes, unchanged pixels made transparent or left as they
// compress best, colour tables reduced to the colours used and folded into one global table.
namespace tvx::tools {

// The option set, as bits.
enum OptimizeOption : unsigned {
    OptimizeCrop = 1, // each frame only covers the rectangle where the shown picture changes
    // Merging and clean-up both let pixels that do not change become transparent, pixel by pixel
    // whichever of their colour or transparency packs smaller; one of the two is enough.
    OptimizeMerge = 2,
    OptimizeCleanup = 4,
    OptimizeColorMap = 8, // unused colours dropped; one global table when every colour fits in it
    OptimizeReduceColors = 16,
};

constexpr unsigned OptimizeAll =
    OptimizeCrop | OptimizeMerge | OptimizeCleanup | OptimizeColorMap | OptimizeReduceColors;

struct GifOptimizeSettings {
    unsigned options = OptimizeCrop | OptimizeMerge | OptimizeCleanup | OptimizeColorMap;
    // Used only with OptimizeReduceColors; mode None keeps every colour.
    image::ReductionChoice reduction;
    // Replaces the file's own musical extension data when set (the builder appends its data after
    // optimising); otherwise the file's data, if any, is kept.
    bool replaceExtensionData = false;
    std::vector<std::uint8_t> extensionData;
    // Composes input and output once more and compares every frame before returning.
    bool verify = false;
    // Above 0: lossy. Where it makes the image data shorter, a changed pixel may show any colour of its
    // table within this distance (Euclidean, in RGB levels) of its own; pixels that stay, stay.
    int lossy = 0;
    // Threads that encode frames; 0: every core. The bytes written do not depend on it.
    int threads = 0;
    // Called as frames are written (frames written, frames in all); returning false stops the work with
    // CancelledMessage.
    std::function<bool(std::size_t, std::size_t)> progress;
};

// The largest logical screen the optimiser composes (4096 x 4096).
inline constexpr std::uint64_t MaxScreenPixels = std::uint64_t(1) << 24;

// Messages of the optimiser.
inline constexpr char DamagedGifMessage[] = "The GIF file is damaged";
inline constexpr char NotIdenticalMessage[] = "The optimised GIF does not show the same pictures";
inline constexpr char CancelledMessage[] = "Optimisation cancelled";

// Returns the optimised GIF. A file the reader cannot read completely (an error or any warning other
// than an unknown extension) throws core::TolvexException starting with DamagedGifMessage; nothing is
// returned half. Lossless unless colour reduction is asked for.
std::vector<std::uint8_t> OptimizeGif(std::span<const std::uint8_t> gif, const GifOptimizeSettings& settings);

// Composes both GIFs with the player's reader and compares them: the same number of frames, the same
// delays, the same background colour and the same picture after every frame. An empty string means
// identical; otherwise the first difference, for people.
std::string CompareComposition(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                               bool compareExtension = true);

// The size optimiser's choices (its dialog's boxes and lists).
struct OptimizerChoice {
    bool twoPass = true;
    bool crop = true;
    bool merge = true;
    bool cleanup = true;
    bool colorMap = true;
    image::ReductionMode reduction = image::ReductionMode::None;
    image::DitherMode dither = image::DitherMode::Nearest;
    int lossy = 0;   // as GifOptimizeSettings::lossy
    int threads = 0; // as GifOptimizeSettings::threads
    // As GifOptimizeSettings::progress, for each pass run.
    std::function<bool(std::size_t, std::size_t)> progress;
    // Each lossless pass is composed against its input before it is accepted.
    bool verify = true;
};

// The options as they act: merging and clean-up are one choice (unchanged pixels may go transparent), and
// colour reduction without a mode reduces nothing. Equal values write equal files.
unsigned EffectiveOptions(unsigned options, const image::ReductionChoice& reduction);

// The reduction modes of the optimiser's " Color Reduction " list, by index: "None", "Quantize",
// "Netscape", "QuantizeWindows".
image::ReductionMode OptimizerListReduction(int index);

// Checking "Two-Pass Optimation" checks the four option boxes; unchecking changes nothing else.
void SetTwoPass(OptimizerChoice& choice, bool checked);

struct OptimizerRun {
    std::size_t oldSize = 0;
    std::size_t newSize = 0;
    bool improved = false;            // the result is strictly smaller than the input
    std::vector<std::uint8_t> result; // the optimised GIF when improved
    std::string message;              // "Old size : <old> -> New size : <new>" or "File is already optimized"
    unsigned passOptions[2] = {0, 0}; // the option sets of the passes run (0: not run)
    unsigned skippedPass = 0;         // a pass not run because it would write the same file as another
};

// The optimiser's procedure: in two-pass mode on an animation, one pass without merging (with colour
// reduction) and one with all options, keeping the smaller (the first only when strictly smaller; it is
// not run when its options act as the second's); otherwise one pass with the boxes' options. Throws like OptimizeGif
// for a damaged file.
OptimizerRun RunOptimizer(std::span<const std::uint8_t> gif, const OptimizerChoice& choice);

} // namespace tvx::tools
