#include "app/editor/conversion.h"

#include "app/editor/conversion_plan.h"
#include "builders/projector/build_exe.h"
#include "builders/swf/build_swf.h"
#include "core/file_io.h"
#include "core/file_types.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "project/tvx_file.h"

#include <filesystem>
#include <string>

namespace tvx::app {

namespace {

bool sameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    if (std::filesystem::equivalent(a, b, error))
        return true;
    return std::filesystem::absolute(a, error).lexically_normal() ==
           std::filesystem::absolute(b, error).lexically_normal();
}

// A projector or screen saver of the picture, or of the Flash movie in a window of that name.
bool buildExecutable(const PlannedBuild& planned, const core::CommandLineState& state)
{
    project::TTVXFile project;
    try {
        if (planned.swfSource.empty()) {
            // A musical GIF opens with its sounds, effects and background.
            if (!project.OpenPicture(state.InputFile))
                return false;
            project.WindowWidth = project.Width();
            project.WindowHeight = project.Height();
        }
    } catch (const std::exception& error) {
        core::ShowError(error, "Failed to create file");
        return false;
    }
    project.WindowTitle = planned.windowTitle;
    project.FitToScreen = true;
    project.ShowBorder = true;
    project.ShowMenu = true;
    builders::BuildEXEOptions options;
    options.Output = planned.output;
    options.SWFSource = planned.swfSource;
    options.Stub = planned.stub;
    return builders::BuildEXE(project, options);
}

// The picture as a Flash movie: protected, the first quality setting, the first frame format.
bool buildMovie(const PlannedBuild& planned, const core::CommandLineState& state)
{
    project::TTVXFile project;
    try {
        if (!project.OpenPicture(state.InputFile))
            return false;
    } catch (const std::exception& error) {
        core::ShowError(error, builders::SWFExportErrorText);
        return false;
    }
    return builders::BuildSWF(project, planned.output, true, 0, 0);
}

bool build(const PlannedBuild& planned, const core::CommandLineState& state)
{
    switch (planned.kind) {
    case BuildKind::Projector:
    case BuildKind::ScreenSaver:
        return buildExecutable(planned, state);
    case BuildKind::SWF:
        return buildMovie(planned, state);
    }
    return false;
}

} // namespace

bool RunConversions(const core::CommandLineState& state)
{
    // Without a picture there is nothing to convert; saying how to call the editor beats a build that
    // fails on an empty file name.
    if (state.InputFile.empty()) {
        core::ShowMessage(core::UsageText(), core::MessageKind::Error);
        return false;
    }
    bool ok = true;
    for (const PlannedBuild& planned : PlanConversions(state, core::ExecutableFolder())) {
        // Writing the result over the picture it is made from would lose the picture.
        if (sameFile(planned.output, state.InputFile)) {
            core::ShowMessage("The output file " + planned.output + " is the picture being converted",
                              core::MessageKind::Error);
            ok = false;
            continue;
        }
        if (!build(planned, state)) {
            ok = false;
            continue;
        }
        if (planned.reportSuccess)
            core::ShowMessage("File created on " + planned.output);
    }
    return ok;
}

} // namespace tvx::app
