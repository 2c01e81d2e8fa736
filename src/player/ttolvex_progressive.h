#pragma once

#include "image/gif/gif_stream.h"
#include "player/ttolvex.h"

#include <memory>
#include <vector>

namespace tvx::player {

// The file being read one frame at a time: the stream its reader fills, drained into the player after
// each frame.
struct TTolvex::Progressive {
    gif::GifStream stream;
    gif::GifReader reader;

    Progressive(std::shared_ptr<const std::vector<std::uint8_t>> data, gif::GifReadOptions options)
        : reader(std::move(data), stream, std::move(options))
    {
    }
};

} // namespace tvx::player
