#pragma once

#include "project/tvx_file.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tvx::builders {

// A projector made from a musical GIF plays what the GIF carries: after its frames were opened into the
// project (OpenPicture), this adds the GIF's sounds with their cues and play modes, its effects, its
// background picture, its window options and its author text. The sounds become temporary files of the
// project (deleted by its Clear). A GIF without the extension changes nothing; warnings are what the
// extension reader lived with. Throws core::TolvexException when a sound cannot be written.
std::vector<std::string> ImportMusicalExtension(project::TTVXFile& project, std::span<const std::uint8_t> gif);

} // namespace tvx::builders
