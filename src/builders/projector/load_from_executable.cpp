#include "builders/projector/load_from_executable.h"

#include "builders/projector/projector_data.h"
#include "builders/projector/stub_trailer.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/temporary_file.h"

namespace tvx::builders {

namespace {

std::string extract(project::TTVXFile& project, const std::string& extension, std::span<const std::uint8_t> bytes)
{
    // The project's names are random; a name taken meanwhile is simply drawn again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string path = project.TempFileName(extension);
        if (core::CreateExclusiveFile(path, bytes)) {
            project.TempFiles.push_back(path);
            return path;
        }
    }
    throw core::TolvexException("Cannot write the temporary file for the " + extension + " data");
}

void applyFlash(project::TTVXFile& project, const FlashRecord& flash, ExecutableContent& content)
{
    project.Author = flash.Author;
    project.URL = flash.URL;
    project.WindowTitle = flash.WindowTitle;
    project.WindowWidth = flash.Width;
    project.WindowHeight = flash.Height;
    project.ShowBorder = (flash.Flags & FlashShowBorder) != 0;
    project.ShowMenu = (flash.Flags & FlashShowMenu) != 0;
    project.FitToScreen = (flash.Flags & FlashFitToScreen) != 0;
    content.FlashMovie = extract(project, "SWF", flash.Movie);
    if (flash.SoundKind != 0) {
        project.FlashSound = extract(project, FlashSoundExtension(flash.SoundKind), flash.Sound);
        project.FlashSoundMode = flash.SoundLoop;
    }
}

} // namespace

ExecutableContent LoadFromExecutable(project::TTVXFile& project, std::span<const std::uint8_t> file)
{
    ExecutableContent content;
    project.Clear();
    project.FlashSound.clear();
    project.FlashSoundMode = 0;
    // The stub on its own ends in its trailer, whose last bytes point nowhere useful.
    if (!FindCompressedBlock(file) && ReadStubTrailer(file))
        return content;
    try {
        const ProjectorData data = ReadDataBlock(InflateDataBlock(file));
        // The whole block read before anything is extracted, so damage leaves no file behind.
        if (!data.Body.empty())
            project.LoadFromStream(data.Body, DataBlockBodyVersion);
        if (data.Flash) {
            applyFlash(project, *data.Flash, content);
            content.Kind = ExecutableContentKind::Flash;
        } else {
            content.Kind = data.Body.empty() ? ExecutableContentKind::None : ExecutableContentKind::Project;
        }
    } catch (const std::exception& error) {
        project.Clear();
        project.FlashSound.clear();
        project.FlashSoundMode = 0;
        content = ExecutableContent{};
        content.Kind = ExecutableContentKind::Damaged;
        content.Message = DamagedProjectorText + std::string(error.what());
    }
    return content;
}

ExecutableContent LoadFromExecutable(project::TTVXFile& project, const std::filesystem::path& path)
{
    try {
        return LoadFromExecutable(project, core::ReadWholeFile(path));
    } catch (const std::exception& error) {
        project.Clear();
        ExecutableContent content;
        content.Kind = ExecutableContentKind::Damaged;
        content.Message = DamagedProjectorText + std::string(error.what());
        return content;
    }
}

} // namespace tvx::builders
