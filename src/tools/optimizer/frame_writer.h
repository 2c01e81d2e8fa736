#pragma once

#include "core/byte_io.h"
#include "image/bitmap.h"
#include "tools/optimizer/colour_tables.h"
#include "tools/optimizer/composition.h"
#include "tools/optimizer/lzw_choices.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace tvx::player {
class TTolvex;
}

// Writing the optimised GIF: the screen and its global table, then each frame as the smallest image
// that turns the picture before it into the picture it shows.
namespace tvx::tools {

struct GifOptimizeSettings;

// A frame that cannot be written losslessly with the tables at hand (more than 256 colours would be
// needed in one frame); the optimiser then keeps the input as it is.
struct Unrepresentable {};

// How a pixel that does not change may be written: with its colour, or with its colour or the
// transparent index, whichever packs smaller.
enum class Unchanged { Keep, Either };

// Where a frame draws and how it is disposed of (the stored values: 1 keep, 2 restore background).
struct OutputFrame {
    ScreenRect rect;
    int disposal = 1;
    // Other readers than ours fill a cleared rectangle, and the screen around a first frame, with the
    // background colour unless the frame declares a transparent index; such a frame declares one even
    // when none of its pixels uses it.
    bool declareTransparent = false;
};

// One frame on its way to the file: what it must show over what, then its blocks, the pixels to encode
// with their free choices, and the image data once encoded. Jobs of different frames are independent.
struct FrameJob {
    // The input frame, the canvas before it and the picture it shows (shared with the jobs of the frames
    // beside it, and dropped once planned), where it draws and how it goes.
    std::size_t index = 0;
    std::shared_ptr<const image::Bitmap> before;
    std::shared_ptr<const image::Bitmap> now;
    OutputFrame frame;

    std::vector<std::uint8_t> header; // the blocks in front of the image data
    int codeSize = 2;
    std::size_t rowWidth = 0;
    std::vector<std::uint8_t> first;
    std::vector<std::int16_t> second;
    std::vector<std::uint8_t> data; // code size byte, sub-blocks and terminator
    // The input frame's own image data when it covers the same place: where it holds the same indices
    // and is shorter (an encoder that parsed better made it), the frame keeps it.
    image::gif::SharedBytes original;
    // Lossy encoding (GifOptimizeSettings::lossy): the frame's table and transparent index.
    int lossy = 0;
    std::vector<image::Argb> palette;
    int transparent = -1;
};

// String tables for the encodings in flight, reused from frame to frame (each holds what the shortest
// parse of its full stretches needs, so they are worth keeping). Safe to share between threads.
class LzwTablePool {
public:
    LzwTablePool();
    ~LzwTablePool();
    std::unique_ptr<LzwChoiceTable> take();
    void give(std::unique_ptr<LzwChoiceTable> table);

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<LzwChoiceTable>> m_free;
};

// Encodes a planned frame: the smallest of a few encodings of its pixels, then the fewest codes for its
// full-table stretches. May run on any thread; the result does not depend on which.
void EncodeFrameJob(FrameJob& job, LzwTablePool& pool);

class FrameWriter {
public:
    FrameWriter(player::TTolvex& input, const GifOptimizeSettings& settings, bool loopBlock);

    // Global table: every colour of every frame when they fit (with the colour-map option), the input's
    // own table without it. The background colour the player derives from the table stays the same.
    void chooseGlobalTable(const ColourSet* all, image::Argb background, bool inputHadGlobal,
                           std::uint8_t inputBackgroundIndex);
    void writeHeader();
    // Plans the job's frame as its picture over its canvas, covering its rectangle: its table, blocks
    // and pixels, ready for EncodeFrameJob. Throws Unrepresentable. Jobs may be planned on any thread
    // once the global table is chosen.
    void planFrame(FrameJob& job) const;
    // Writes an encoded frame; frames are appended in their order.
    void append(const FrameJob& job);
    // The trailing blocks, the musical extension data when there is any, and the trailer.
    std::vector<std::uint8_t> finish(std::span<const std::uint8_t> extensionData);

    bool cropping() const { return m_crop; }

private:
    bool placeBackground(ColourTable& t, image::Argb background);
    bool fits(const ColourTable& table, int tableEntries, const image::Bitmap& before, const image::Bitmap& now,
              const ScreenRect& r, bool declare, int& transparent) const;
    ColourTable localTable(const image::Bitmap& before, const image::Bitmap& now, const ScreenRect& r,
                           bool declare) const;

    player::TTolvex& m_input;
    bool m_loopBlock = false;
    bool m_crop = true;
    int m_lossy = 0;
    Unchanged m_unchanged = Unchanged::Either;
    ColourTable m_global;
    bool m_hasGlobal = false;
    bool m_globalShared = false; // built from the colours of all frames (else the input's own table)
    std::uint8_t m_backgroundIndex = 0;
    core::ByteWriter m_out;
};

} // namespace tvx::tools
