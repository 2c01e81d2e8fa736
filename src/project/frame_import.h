#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "image/bitmap.h"
#include "image/gif/gif_stream.h"
#include "project/tvx_file.h"

namespace tvx::project {

// The mode the "GIFAsBitmap" setting selects: 1 full canvas, anything else frames.
GifImportMode GifImportModeSetting();

// Decodes the bytes of a whole GIF file into project.DecodeList and the Import* fields (the caller has
// reset them). Throws core::TolvexException for a file that is not a GIF, is cut short or damaged, or
// would decode to more pixels or frames than a project holds.
void DecodeGif(project::TTVXFile& project, std::span<const std::uint8_t> bytes, GifImportMode mode);

// One image of a GIF composed onto the screen.
struct CanvasFrame {
    image::Bitmap Picture;   // screen-sized, opaque
    bool HasControl = false; // the image had a graphic control block
    int Delay = 0;           // the block's delay (0 without a block)
    // Whether the background colour should count as transparent in Picture.
    bool Transparent = false;
};

// Composes a GIF image by image onto a screen-sized canvas (a screen side of 0 takes the images' extent)
// filled with the background colour (black without a global colour table), honouring each image's
// transparency and disposal, and hands each picture to sink in order. Throws core::TolvexException when
// the pictures would exceed the import pixel budget.
void ComposeFullCanvas(const image::gif::GifStream& gif,
                       const std::function<void(std::size_t index, CanvasFrame&&)>& sink);

// The background colour a full-canvas import fills with and keys on, as a TColor.
image::TColor CanvasBackground(const image::gif::GifStream& gif);

} // namespace tvx::project
