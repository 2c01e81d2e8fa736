#pragma once

// Helpers shared by the player's GIF tests: hand-built files, composition of every frame, outside tools.

#include "image/bitmap.h"
#include "image/gif_bytes.h"
#include "image/outside_tools.h"
#include "player/ttolvex.h"

#include <vector>

namespace tvx::test {

using player::TTolvex;

// Every frame shown in turn on the given background (transparent: the conformance suites' convention),
// the picture after each frame.
std::vector<image::Bitmap> ComposeAll(TTolvex& player, image::Argb background = 0);
// ImageMagick's convention: the background colour, opaque unless the first image is transparent.
image::Argb ImageMagickBackground(const TTolvex& player);

} // namespace tvx::test
