#pragma once

#include "image/bitmap.h"

#include <cstdint>
#include <filesystem>

// Thumbnails for file managers: the first picture of a project or of a (musical) GIF.
namespace tvx::tools {

// At most this much of a GIF is read: its first frame is near the start, and a file manager asks for
// every file of a folder.
inline constexpr std::uint64_t ThumbnailGifPrefix = std::uint64_t(64) << 20;
// Larger project files are refused: a project's first frame cannot be read without its whole body.
inline constexpr std::uint64_t ThumbnailProjectLimit = std::uint64_t(256) << 20;

// The first frame as it shows on its canvas (a project's at its position, a GIF's composed on its logical
// screen) with the rest of the canvas clear, scaled down to fit size x size with its proportions kept; a
// smaller picture keeps its size. Neither sounds nor other frames are read, and nothing is written.
// Throws core::TolvexException (core::ImageTooLarge past the memory budget) for a file that is neither
// or cannot be read.
image::Bitmap MakeThumbnail(const std::filesystem::path& file, int size);

} // namespace tvx::tools
