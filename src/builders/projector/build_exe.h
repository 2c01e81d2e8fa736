#pragma once

#include "builders/projector/icon_section.h"
#include "builders/projector/projector_data.h"
#include "image/bitmap.h"
#include "project/tvx_file.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tvx::builders {

struct BuildEXEOptions {
    std::string Output;
    // The Flash movie a projector shows; empty when the animation is the project itself.
    std::string SWFSource;
    // Make the result the current screen saver (only for a name ending in .scr, in any case).
    bool InstallAsScreenSaver = false;
    IconTransparency Transparency = IconTransparency::None;
    // Painted into the copy's icon when given.
    std::optional<image::Bitmap> Icon;
    // "File created succesfully on " and the output path.
    bool ReportSuccess = false;
    std::string Stub;
    // Where the player libraries are looked for; empty for the editor's own folder.
    std::filesystem::path LibraryFolder;
};

inline constexpr const char* BuildEXESuccessText = "File created succesfully on ";

// The data block for the project (no SWF source) or for the movie with the project's window settings,
// author, home page and background sound. Library records are added only for library files that
// exist in libraryFolder: the player decodes MP3 and modules itself, so their absence costs nothing.
ProjectorData MakeProjectorData(project::TTVXFile& project, const std::string& swfSource,
                                const std::filesystem::path& libraryFolder);

// The whole built file in memory: the stub up to its trailer, the icon repainted, the data appended.
std::vector<std::uint8_t> BuildEXEImageOrThrow(project::TTVXFile& project, const BuildEXEOptions& options);

// Builds the projector or screen saver and writes it over options.Output (mode 755, whole or not at
// all). A file that may not be replaced (read-only, a folder) gives "Cannot create file ..." and false
// with the file left as it was; other failures are reported once as "Failed to create file". True
// when the file was written.
bool BuildEXE(project::TTVXFile& project, const BuildEXEOptions& options);
// The same without any message; throws core::TolvexException. Returns what the person must be told
// about the screen-saver installation (how to use it where it could not be registered), else "".
std::string BuildEXEOrThrow(project::TTVXFile& project, const BuildEXEOptions& options);

// The text shown when the output may not be replaced.
std::string CannotCreateText(const std::string& output);

} // namespace tvx::builders
