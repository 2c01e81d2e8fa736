#pragma once

#include "core/byte_io.h"
#include "player/ttolvex.h"

#include <memory>
#include <vector>

namespace tvx::player {

// The file being read one frame at a time.
struct TTolvex::Progressive {
    std::shared_ptr<const std::vector<std::uint8_t>> data;
    core::ByteReader reader;
    int framesRead = 0;

    explicit Progressive(std::shared_ptr<const std::vector<std::uint8_t>> bytes)
        : data(std::move(bytes)), reader(*data, "Out of stream")
    {
    }
};

} // namespace tvx::player
