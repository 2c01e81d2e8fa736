#include "builders/projector/build_exe.h"

#include "builders/projector/screen_saver_install.h"
#include "builders/projector/stub_trailer.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/file_types.h"
#include "core/interaction.h"
#include "core/settings.h"

#include <system_error>
#include <unistd.h>

namespace tvx::builders {

namespace {

// Stubs are a few megabytes; a "stub" far beyond that is some other file picked by mistake.
constexpr std::uintmax_t MaxStubSize = std::uintmax_t(1) << 28;
constexpr std::uintmax_t MaxMovieSize = 0xFFFFFFFFu;

std::optional<LibraryRecord> libraryRecord(const std::filesystem::path& folder, std::uint8_t tag)
{
    const std::filesystem::path file = folder / (tag == Mp3LibraryTag ? Mp3LibraryFile : ModuleLibraryFile);
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return std::nullopt;
    return LibraryRecord{tag, core::ReadWholeFile(file, MaxMovieSize)};
}

void addLibrary(ProjectorData& data, const std::filesystem::path& folder, std::uint8_t tag)
{
    if (auto record = libraryRecord(folder, tag))
        data.Libraries.push_back(std::move(*record));
}

// The kind byte of a background sound: its file-type code, which for sounds reads as 'd'..'l'.
char soundKind(const std::string& fileName)
{
    const std::uint16_t code = core::FileTypeCode(fileName);
    const char kind = code >= core::MidFileCode && code <= core::MppFileCode ? static_cast<char>(code) : 0;
    if (!IsFlashSoundKind(kind))
        throw core::TolvexException("The background sound " + fileName + " is not a MIDI, WAV, MP3 or module file");
    return kind;
}

bool mayReplace(const std::string& output)
{
    std::error_code error;
    const auto status = std::filesystem::symlink_status(output, error);
    if (error || status.type() == std::filesystem::file_type::not_found)
        return true;
    if (std::filesystem::is_directory(output, error))
        return false;
    // A read-only file is one its owner chose to keep; the rename would replace it all the same, and
    // for root access() says yes whatever the mode, so the mode's write bits count too.
    using std::filesystem::perms;
    const perms mode = std::filesystem::status(output, error).permissions();
    if (error || (mode & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none)
        return false;
    return ::access(output.c_str(), W_OK) == 0;
}

} // namespace

ProjectorData MakeProjectorData(project::TTVXFile& project, const std::string& swfSource,
                                const std::filesystem::path& libraryFolder)
{
    ProjectorData data;
    if (swfSource.empty()) {
        project.RebuildMediaPool();
        core::ByteWriter body;
        project.SaveToStreamOrThrow(body);
        data.Body = body.take();
        if ((project.MediaFlags & project::MediaMp3) != 0)
            addLibrary(data, libraryFolder, Mp3LibraryTag);
        if ((project.MediaFlags & project::MediaModule) != 0)
            addLibrary(data, libraryFolder, ModuleLibraryTag);
        return data;
    }
    FlashRecord flash;
    flash.Movie = core::ReadWholeFile(swfSource, MaxMovieSize);
    flash.Flags = (project.ShowBorder ? FlashShowBorder : 0) | (project.ShowMenu ? FlashShowMenu : 0) |
                  (project.FitToScreen ? FlashFitToScreen : 0);
    flash.Width = project.WindowWidth;
    flash.Height = project.WindowHeight;
    flash.Author = project.Author;
    flash.URL = project.URL;
    flash.WindowTitle = project.WindowTitle;
    std::error_code error;
    if (!project.FlashSound.empty() && std::filesystem::is_regular_file(project.FlashSound, error)) {
        flash.SoundKind = soundKind(project.FlashSound);
        flash.SoundLoop = project.FlashSoundMode;
        flash.Sound = core::ReadWholeFile(project.FlashSound, MaxMovieSize);
        if (flash.SoundKind == 'f')
            addLibrary(data, libraryFolder, Mp3LibraryTag);
        else if (flash.SoundKind >= 'h')
            addLibrary(data, libraryFolder, ModuleLibraryTag);
    }
    data.Flash = std::move(flash);
    return data;
}

std::vector<std::uint8_t> BuildEXEImageOrThrow(project::TTVXFile& project, const BuildEXEOptions& options)
{
    const std::vector<std::uint8_t> stub = core::ReadWholeFile(options.Stub, MaxStubSize);
    const auto trailer = ReadStubTrailer(stub);
    if (!trailer)
        throw core::TolvexException(options.Stub + " is not a player stub");
    const std::filesystem::path libraries =
        options.LibraryFolder.empty() ? core::ExecutableFolder() : options.LibraryFolder;
    const std::vector<std::uint8_t> block = WriteDataBlock(MakeProjectorData(project, options.SWFSource, libraries));
    std::vector<std::uint8_t> image = AppendDataBlock(stub, trailer->Start, block);
    // A stub without an icon image keeps its own look; nothing else depends on it.
    if (options.Icon)
        PatchIcon(image, trailer->Start, *options.Icon, options.Transparency);
    return image;
}

std::string CannotCreateText(const std::string& output)
{
    return "Cannot create file " + output + " Try delete this file first or use another name";
}

std::string BuildEXEOrThrow(project::TTVXFile& project, const BuildEXEOptions& options)
{
    if (!mayReplace(options.Output))
        throw core::TolvexException(CannotCreateText(options.Output));
    const std::vector<std::uint8_t> image = BuildEXEImageOrThrow(project, options);
    core::WriteFileAtomically(options.Output, image);
    std::error_code error;
    std::filesystem::permissions(options.Output, std::filesystem::perms(0755), error);
    if (error)
        throw core::TolvexException("Cannot make " + options.Output + " executable");
    if (options.InstallAsScreenSaver && core::UpperExtension(options.Output) == ".SCR")
        return InstallScreenSaver(options.Output).Advice;
    return {};
}

bool BuildEXE(project::TTVXFile& project, const BuildEXEOptions& options)
{
    if (!mayReplace(options.Output)) {
        core::ShowMessage(CannotCreateText(options.Output), core::MessageKind::Error);
        return false;
    }
    std::string advice;
    try {
        advice = BuildEXEOrThrow(project, options);
    } catch (const std::exception& error) {
        core::ShowError(error, "Failed to create file");
        return false;
    }
    if (!advice.empty())
        core::ShowMessage(advice);
    if (options.ReportSuccess)
        core::ShowMessage(BuildEXESuccessText + options.Output);
    return true;
}

} // namespace tvx::builders
