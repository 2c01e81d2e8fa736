#pragma once

// Helpers shared by the GIF tests: hand-built files, composition of every frame, and outside tools.

#include "image/bitmap.h"
#include "image/gif_bytes.h"
#include "player/ttolvex.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace tvx::test {

using player::TTolvex;

// Every frame shown in turn on the given background (transparent: the conformance suites' convention),
// the picture after each frame.
std::vector<image::Bitmap> ComposeAll(TTolvex& player, image::Argb background = 0);
// ImageMagick's convention: the background colour, opaque unless the first image is transparent.
image::Argb ImageMagickBackground(const TTolvex& player);

// Raw RGBA bytes as ARGB; fully transparent pixels become 0.
std::vector<image::Argb> RgbaToArgb(const std::vector<std::uint8_t>& rgba);
std::vector<image::Argb> Pixels(const image::Bitmap& b);

// Runs a command (no shell metacharacters from outside: every argument is ours) and returns its stdout.
std::vector<std::uint8_t> RunCapture(const std::string& command, int* exitCode = nullptr);
bool HaveTool(const std::string& name);

// Coalesced frames as ImageMagick sees them: width x height RGBA each.
std::vector<std::vector<image::Argb>> ImageMagickFrames(const std::filesystem::path& gif, int& width, int& height);

} // namespace tvx::test
