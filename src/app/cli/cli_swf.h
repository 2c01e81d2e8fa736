#pragma once

// SWF movies in the reading commands: what info says of one, and render playing one.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace tvx::cli {

// True when the bytes are an SWF movie (signature FWS or CWS).
bool IsSWF(std::span<const std::uint8_t> bytes);
// The same for the start of a file; false when it cannot be read.
bool IsSWFFile(const std::filesystem::path& fileName);

// tolvex-cli info on a movie: one JSON object or a few lines of text on stdout.
int InfoSWF(const std::string& fileName, std::span<const std::uint8_t> bytes, bool asJson);

struct SWFRenderOptions {
    std::string input;
    std::filesystem::path output;
    int passes = 1;
    int maxTicks = 100000;
    int maxSeconds = 900;
};

// tolvex-cli render on a movie: a PNG per frame shown, the mixed sound and timeline.json, as for GIFs.
int RenderSWF(const SWFRenderOptions& options);

} // namespace tvx::cli
