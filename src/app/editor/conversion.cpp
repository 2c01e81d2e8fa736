#include "app/editor/conversion.h"

#include "core/interaction.h"

#include <string>

namespace tvx::app {

namespace {

bool notAvailable(const std::string& what)
{
    core::ShowMessage("Building " + what + " is not available in this build", core::MessageKind::Error);
    return false;
}

bool buildExecutable(const core::CommandLineState& state)
{
    // With both -EXE and -SCR a projector is built.
    return notAvailable(state.OptEXE ? "a projector" : "a screen saver");
}

bool buildSWF(const core::CommandLineState& /*state*/)
{
    return notAvailable("a Flash movie");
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
    if (state.OptEXE || state.OptSCR)
        ok = buildExecutable(state) && ok;
    if (state.OptSWF)
        ok = buildSWF(state) && ok;
    return ok;
}

} // namespace tvx::app
