#pragma once

#include "core/command_line.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tvx::app {

enum class BuildKind { Projector, ScreenSaver, SWF };

// One build of a command-line conversion, worked out before anything is built.
struct PlannedBuild {
    BuildKind kind = BuildKind::Projector;
    std::string output;        // where the result goes
    std::string stub;          // projector and screen saver: the player stub to copy
    std::string swfSource;     // projector around a Flash movie: the movie; else empty
    std::string windowTitle;   // projector and screen saver: the window caption
    bool reportSuccess = true; // "File created on " unless -NODIALOG

    bool operator==(const PlannedBuild&) const = default;
};

// The builds the options ask for, in the order they run: the executable first (a projector when both
// -EXE and -SCR were given), then the SWF movie. programFolder holds the editor and its Plug-ins folder.
std::vector<PlannedBuild> PlanConversions(const core::CommandLineState& state,
                                          const std::filesystem::path& programFolder);

} // namespace tvx::app
