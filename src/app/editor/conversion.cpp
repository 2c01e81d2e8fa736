#include "app/editor/conversion.h"

#include "app/editor/conversion_plan.h"
#include "core/interaction.h"
#include "core/settings.h"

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

bool notAvailable(const std::string& what)
{
    core::ShowMessage("Building " + what + " is not available in this build", core::MessageKind::Error);
    return false;
}

// The builders plug in here.
bool build(const PlannedBuild& planned, const core::CommandLineState& /*state*/)
{
    switch (planned.kind) {
    case BuildKind::Projector:
        return notAvailable("a projector");
    case BuildKind::ScreenSaver:
        return notAvailable("a screen saver");
    case BuildKind::SWF:
        return notAvailable("a Flash movie");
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
