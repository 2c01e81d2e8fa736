#pragma once

#include "image/bitmap.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tvx::test {

// Runs "python3 -c script args..." without a shell and returns its standard output, or nothing when
// python3 cannot run or the script fails.
std::optional<std::vector<std::uint8_t>> RunPython(const std::string& script, const std::vector<std::string>& args);

// The picture as Pillow reads it, as RGBA turned into ARGB pixels; nothing when Pillow is missing or
// cannot read the file.
std::optional<image::Bitmap> ReadWithPillow(const std::filesystem::path& file);

} // namespace tvx::test
