#pragma once

// Outside tools as judges of pictures: running a command, and ImageMagick's view of a GIF.

#include "image/bitmap.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tvx::test {

// Raw RGBA bytes as ARGB; fully transparent pixels become 0.
std::vector<image::Argb> RgbaToArgb(const std::vector<std::uint8_t>& rgba);
std::vector<image::Argb> Pixels(const image::Bitmap& b);

// Runs a command (no shell metacharacters from outside: every argument is ours) and returns its stdout.
std::vector<std::uint8_t> RunCapture(const std::string& command, int* exitCode = nullptr);
bool HaveTool(const std::string& name);

// Coalesced frames as ImageMagick sees them: width x height RGBA each.
std::vector<std::vector<image::Argb>> ImageMagickFrames(const std::filesystem::path& gif, int& width, int& height);

} // namespace tvx::test
