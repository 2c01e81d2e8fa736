#pragma once

// The facts of an SWF movie's file header, for windows that show what a file is without playing it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace tvx::builders {

struct SwfHeaderFacts {
    bool compressed = false; // "CWS": the rest of the file is a zlib stream
    int version = 0;
    std::uint32_t fileLength = 0;
    // The frame size in pixels (twips div 20).
    int width = 0;
    int height = 0;
    double frameRate = 0;
    int frameCount = 0;
};

// The header of an "FWS" or "CWS" movie; nothing for anything else or a header cut short. Reads only
// the first bytes of the file, whatever its length claims.
std::optional<SwfHeaderFacts> ReadSwfHeaderFacts(std::span<const std::uint8_t> fileStart);
std::optional<SwfHeaderFacts> ReadSwfHeaderFacts(const std::filesystem::path& file);

} // namespace tvx::builders
