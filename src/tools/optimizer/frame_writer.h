#pragma once

#include "core/byte_io.h"
#include "image/bitmap.h"
#include "tools/optimizer/colour_tables.h"
#include "tools/optimizer/composition.h"
#include "tools/optimizer/lzw_choices.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <future>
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

class FrameWriter {
public:
    FrameWriter(player::TTolvex& input, const GifOptimizeSettings& settings, bool loopBlock);
    ~FrameWriter();

    // Global table: every colour of every frame when they fit (with the colour-map option), the input's
    // own table without it. The background colour the player derives from the table stays the same.
    void chooseGlobalTable(const ColourSet* all, image::Argb background, bool inputHadGlobal,
                           std::uint8_t inputBackgroundIndex);
    void writeHeader();
    // Writes frame `index` of the input as the picture `now` over the canvas `before`, covering the
    // frame's rectangle.
    void writeFrame(std::size_t index, const image::Bitmap& before, const image::Bitmap& now, const OutputFrame& frame);
    // The trailing blocks, the musical extension data when there is any, and the trailer.
    std::vector<std::uint8_t> finish(std::span<const std::uint8_t> extensionData);

    bool cropping() const { return m_crop; }

    // The ways to spend free choices that every frame tries (see the .cpp).
    static constexpr std::size_t VariantCount = 5;

private:
    void flushPending();
    bool placeBackground(ColourTable& t, image::Argb background);
    bool fits(const ColourTable& table, int tableEntries, const image::Bitmap& before, const image::Bitmap& now,
              const ScreenRect& r, bool declare, int& transparent) const;
    ColourTable localTable(const image::Bitmap& before, const image::Bitmap& now, const ScreenRect& r,
                           bool declare) const;

    player::TTolvex& m_input;
    bool m_loopBlock = false;
    bool m_crop = true;
    Unchanged m_unchanged = Unchanged::Either;
    ColourTable m_global;
    bool m_hasGlobal = false;
    bool m_globalShared = false; // built from the colours of all frames (else the input's own table)
    std::uint8_t m_backgroundIndex = 0;
    core::ByteWriter m_out;
    std::array<std::vector<std::uint8_t>, VariantCount> m_trials;
    std::array<LzwChoiceTable, VariantCount> m_tables;
    std::vector<std::uint8_t> m_first;
    std::vector<std::int16_t> m_second;
    // The frame being finished in the background. The job uses the members above, so it is declared
    // last: destroying it waits for the job before they go.
    std::vector<std::uint8_t> m_pendingHeader;
    std::vector<std::uint8_t> m_pendingData;
    std::vector<std::uint8_t> m_pendingFirst;
    std::vector<std::int16_t> m_pendingSecond;
    LzwChoiceTable m_pendingTable;
    std::future<void> m_pending;
};

} // namespace tvx::tools
