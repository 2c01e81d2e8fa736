#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The frame splitter: every frame of a GIF as a bitmap file of its own.
namespace tvx::tools {

enum class TrailingZeros { Off, On };

// The file name of frame index (from 0) for the base name: base + index + ".BMP", the index written
// with at least four digits when zeros is On ("Anim0012.BMP").
std::string SplitFrameFileName(std::string_view baseName, std::size_t index, TrailingZeros zeros);

// The folder joined with the GIF's file name without its extension: the start of every frame's name.
std::filesystem::path SplitBaseName(const std::filesystem::path& folder, const std::filesystem::path& gif);

struct SplitResult {
    std::vector<std::filesystem::path> written; // in frame order
    std::string error;                          // empty when every frame was written
    bool cancelled = false;
};

// Writes each frame's own picture (its sub-image, at its own size, not composed with the frames before
// it) as a 24-bit BMP into folder. Stops at the first error; the files written before it stay. Shows
// progress and stops when asked to (core::Interaction).
SplitResult SplitGifFrames(const std::filesystem::path& gif, const std::filesystem::path& folder, TrailingZeros zeros);

// The message that ends a split: "File saved on" and one line per written file, up to SplitReportLines
// of them; a longer list ends with one line that counts the rest (a message of hundreds of lines grew
// past the screen, its OK button out of reach).
inline constexpr std::size_t SplitReportLines = 20;
std::string SplitReport(const SplitResult& result);

} // namespace tvx::tools
