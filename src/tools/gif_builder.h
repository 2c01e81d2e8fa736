#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tvx::project {
class TTVXFile;
}

// The musical GIF builder: the project's frames through the player's GIF writer, the musical extension
// after the last frame, and optionally the size optimiser.
namespace tvx::tools {

// Optimisation levels of the build dialog's "Optimize Level" list, in its order.
enum class GifOptimizeLevel { None = 0, Standard = 1, High = 2, VeryHigh = 3 };

inline constexpr std::array<GifOptimizeLevel, 4> GifOptimizeLevels = {
    GifOptimizeLevel::None, GifOptimizeLevel::Standard, GifOptimizeLevel::High, GifOptimizeLevel::VeryHigh};

// The level at an index of the list (0 to 3); nothing for any other index.
std::optional<GifOptimizeLevel> GifOptimizeLevelAt(int index);

// The optimiser's option set for a level: none; crop; crop and merge; crop, merge and colour-map
// optimisation.
unsigned GifLevelOptions(GifOptimizeLevel level);

// What the builder may do besides what the build dialog chooses.
struct GifBuildExtras {
    // Frames with a shorter delay (1/100 s) are written with this one; 0 keeps every delay.
    int minDelay = 0;
};

// Builds the GIF into out and returns it; throws core::TolvexException with a message for people
// ("Invalid Bits Per Pixel value" for reductionBits outside 3..8, the extension writer's messages for a
// project a musical GIF cannot carry, the writer's for a frame it cannot encode). out is left empty
// on failure.
// reductionBits below 8 caps every optimised frame at 2^reductionBits colours; 8 keeps the writer's.
void BuildGIFOrThrow(project::TTVXFile& project, std::vector<std::uint8_t>& out, bool includeExtension,
                     GifOptimizeLevel level, int reductionBits, const GifBuildExtras& extras = {});

// The same, reporting a failure through the error dialog ("Error creating GIF") and returning false with
// out empty.
bool BuildGIF(project::TTVXFile& project, std::vector<std::uint8_t>& out, bool includeExtension, GifOptimizeLevel level,
              int reductionBits);

// Browsers show a frame delay of 0 or 1 hundredth of a second as 100 ms (and our player plays 0 so). The
// frames (from 1) whose delays are that short, and the warning about them ("" for none).
std::vector<int> ShortDelayFrames(const std::vector<int>& delays);
std::string ShortDelayWarning(const std::vector<int>& frames);

// The delays (1/100 s) the builder writes for the project's frames.
std::vector<int> BuiltDelays(const project::TTVXFile& project, const GifBuildExtras& extras = {});

} // namespace tvx::tools
