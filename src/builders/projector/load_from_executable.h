#pragma once

#include "project/tvx_file.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace tvx::builders {

enum class ExecutableContentKind {
    None,    // a stub without data: nothing to play, nothing to say
    Project, // the project's frames and sounds
    Flash,   // a Flash movie (the project holds only its window settings and background sound)
    Damaged, // data that does not read: the project is empty and Message says why
};

struct ExecutableContent {
    ExecutableContentKind Kind = ExecutableContentKind::None;
    // The extracted movie (a temporary file of the project) for Flash.
    std::string FlashMovie;
    std::string Message;
};

// The text a damaged file shows, before the reason.
inline constexpr const char* DamagedProjectorText = "This file's animation cannot be read: ";

// Rebuilds the project from the data a built file carries (file: the whole file's bytes): the project
// body, or a Flash movie with its window settings and background sound (project.FlashSound,
// FlashSoundMode). The movie and the sound become temporary files of the project, deleted by its Clear.
// Player libraries in the data are skipped: nothing is ever loaded from it. Reads hostile data: on any
// error the project is cleared (no file stays behind) and the result says Damaged.
ExecutableContent LoadFromExecutable(project::TTVXFile& project, std::span<const std::uint8_t> file);
// The same for the file at path (the running program's own file: /proc/self/exe).
ExecutableContent LoadFromExecutable(project::TTVXFile& project, const std::filesystem::path& path);

} // namespace tvx::builders
