#pragma once

#include "image/bitmap.h"
#include "image/gif/gif_stream.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tvx::image::gif {

// Draws source onto target at (left, top), clipped to target: opaque pictures replace the pixels (their
// alpha scaled by the master alpha), blending ones are laid over them (source-over, straight alpha).
void DrawBitmap(image::Bitmap& target, const image::Bitmap& source, int left, int top);

// Copies the rectangle (left, top, width, height) of source to the same place in target, clipped to both.
void CopyRect(image::Bitmap& target, const image::Bitmap& source, int left, int top, int width, int height);

// The frame's palette indices decoded from its image data, width x height, rows top to bottom. Pixels the
// data does not reach keep the transparent index (when transparent) or 0. The image data's own faults
// were reported when it was read.
std::vector<std::uint8_t> FrameIndices(const GifFrame& frame, bool transparent, bool interlaced);

// A frame's picture from its indices through its palette (its own, else global): each index its colour,
// opaque; with transparent, the control block's transparent index fully transparent (0) and the picture
// blending. Indices beyond the palette show as opaque black, as most viewers show them.
Bitmap FramePicture(std::span<const std::uint8_t> indices, const GifFrame& frame, const Palette& global,
                    bool transparent);

// One frame shown on the logical screen, the one composition every viewer of frames uses (playback,
// full-canvas import, the optimiser): picture is drawn onto canvas at (left, top); shown, when given,
// becomes what a viewer sees then (a copy of the canvas); then the disposal readies the canvas for the
// next frame. RestoreBackground puts the picture's rectangle back from background; RestorePrevious puts
// back what was there before it, kept in saved (the caller's, held from frame to frame; only the
// rectangle is ever kept); every other disposal leaves the canvas as drawn.
void ComposeFrame(Bitmap& canvas, Bitmap& saved, const Bitmap& background, const Bitmap& picture, int left, int top,
                  Disposal disposal, Bitmap* shown);

} // namespace tvx::image::gif
