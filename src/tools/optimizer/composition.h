#pragma once

#include "image/bitmap.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <span>

namespace tvx::player {
class TTolvex;
struct TTolvexFrame;
} // namespace tvx::player

// The optimiser's view of an animation: the pictures a viewer shows after each frame, composed on a
// transparent screen, and the rectangles where one picture differs from the next.
namespace tvx::tools {

// "Nothing drawn here": the background a viewer adds shows through.
inline constexpr image::Argb TransparentPixel = 0;

inline bool IsTransparent(image::Argb p)
{
    return (p >> 24) == 0;
}

// A rectangle of the screen, x1 and y1 exclusive.
struct ScreenRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    std::size_t area() const { return empty() ? 0 : std::size_t(width()) * std::size_t(height()); }
    ScreenRect united(const ScreenRect& o) const
    {
        if (empty())
            return o;
        if (o.empty())
            return *this;
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
};

// What the reader does not report: whether the file had a loop block at all (a missing one means "play
// once" to other viewers, while the player's LoopCount reads 0 either way).
bool HasLoopBlock(std::span<const std::uint8_t> data);

// Reads data into player and refuses, with DamagedGifMessage, anything the reader could only read in
// part; a screen larger than MaxScreenPixels is refused before anything of its size is allocated. The
// frames' image data is read, not decoded: DecodeFramePicture decodes and checks it.
void LoadChecked(player::TTolvex& player, std::span<const std::uint8_t> data);

// The picture of a frame read from a GIF, as the player builds it from the frame's image data (none for
// a frame without image data). Image data the reader would warn about (damaged, ending early) throws
// with DamagedGifMessage. Frames of one animation may be decoded on different threads at once.
std::optional<image::Bitmap> DecodeFramePicture(const player::TTolvex& player, const player::TTolvexFrame& frame);

// Composes the frames one after the other on a transparent screen, so that every pixel of a shown
// picture is either a colour a frame drew or "nothing drawn here", whatever background a viewer adds.
class Composer {
public:
    explicit Composer(player::TTolvex& player);
    bool done() const;
    // The picture shown after the next frame, given that frame's picture (from DecodeFramePicture); valid
    // until the next call.
    const image::Bitmap& next(std::optional<image::Bitmap> picture);
    std::size_t index() const { return m_next; } // frames composed so far

private:
    player::TTolvex& m_player;
    std::size_t m_next = 0;
};

// The first exception of a oneTBB pipeline's stages, kept until the pipeline has wound down: an
// exception thrown through the pipeline would leave the items in flight undestroyed.
class PipelineFailure {
public:
    // Runs fn, unless a stage has failed already; an exception is kept instead of thrown.
    template <typename Fn> void run(Fn&& fn)
    {
        if (failed())
            return;
        try {
            fn();
        } catch (...) {
            keep(std::current_exception());
        }
    }
    bool failed() const { return m_failed.load(std::memory_order_acquire); }
    // Throws the kept exception, if any.
    void rethrow();

private:
    void keep(std::exception_ptr error);
    std::mutex m_mutex;
    std::exception_ptr m_error;
    std::atomic<bool> m_failed = false;
};

// Composes the frames in order with each picture decoded on the threads of the calling task arena ahead
// of its turn (at most `ahead` frames in flight: memory stays flat in the number of frames), and hands
// shown(index, picture) each shown picture in order until it returns false.
void ComposeInOrder(player::TTolvex& player, std::size_t ahead,
                    const std::function<bool(std::size_t, const image::Bitmap&)>& shown);

// The smallest rectangle holding every pixel in which a and b (of one size) differ; empty when none.
ScreenRect ChangedRect(const image::Bitmap& a, const image::Bitmap& b);
// Pixels that are transparent now but were drawn before: only a "restore to background" disposal of
// the previous frame can take them back.
ScreenRect ClearedRect(const image::Bitmap& now, const image::Bitmap& before);
void ClearRect(image::Bitmap& b, const ScreenRect& r);

} // namespace tvx::tools
