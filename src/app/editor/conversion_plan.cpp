#include "app/editor/conversion_plan.h"

#include "core/file_types.h"

namespace tvx::app {

namespace {

// The new extension takes the case of the one it replaces, letter by letter (picture.gif gives
// picture.exe, PICTURE.GIF gives PICTURE.EXE): the name the person typed keeps its look. Every picture
// extension the scan accepts has three letters.
std::string withExtension(const std::string& picture, const char* extension)
{
    std::string result = picture.substr(0, picture.size() - 3);
    for (std::size_t i = 0; i < 3; ++i) {
        const char old = picture[picture.size() - 3 + i];
        const char upper = extension[i];
        result += old >= 'a' && old <= 'z' ? static_cast<char>(upper - 'A' + 'a') : upper;
    }
    return result;
}

// path with its extension (if any) replaced, in the case of the old one.
std::string replaceExtension(const std::string& path, const char* extension)
{
    const std::string old = core::FileExtension(path);
    if (old.size() == 4)
        return withExtension(path, extension);
    return path.substr(0, path.size() - old.size()) + "." + extension;
}

} // namespace

std::vector<PlannedBuild> PlanConversions(const core::CommandLineState& state,
                                          const std::filesystem::path& programFolder)
{
    std::vector<PlannedBuild> builds;
    if (state.InputFile.size() < 4)
        return builds;
    const bool flash = core::FileTypeCode(state.InputFile) == core::SwfFileCode;

    std::string executableOutput;
    if (state.OptEXE || state.OptSCR) {
        PlannedBuild build;
        build.kind = state.OptEXE ? BuildKind::Projector : BuildKind::ScreenSaver;
        const bool projector = build.kind == BuildKind::Projector;
        build.output =
            !state.OutputFile.empty() ? state.OutputFile : withExtension(state.InputFile, projector ? "EXE" : "SCR");
        build.stub = (programFolder / "Plug-ins" / (projector ? "Tolvex.VXL" : "TolvexSCR.VXL")).string();
        build.swfSource = flash ? state.InputFile : std::string();
        build.windowTitle = flash ? "Tolvex PRO Flash Viewer" : "Tolvex PRO";
        build.reportSuccess = !state.OptNoDialog;
        executableOutput = build.output;
        builds.push_back(build);
    }
    if (state.OptSWF) {
        PlannedBuild build;
        build.kind = BuildKind::SWF;
        build.output = !state.OutputFile.empty() ? state.OutputFile : withExtension(state.InputFile, "SWF");
        // One output name for two builds would have the movie overwrite the projector just made; the
        // movie takes the name with its own extension instead.
        if (build.output == executableOutput)
            build.output = replaceExtension(build.output, "SWF");
        build.reportSuccess = !state.OptNoDialog;
        builds.push_back(build);
    }
    return builds;
}

} // namespace tvx::app
