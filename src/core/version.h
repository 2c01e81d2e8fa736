#pragma once

#include <string>

namespace tvx::core {

struct ProgramVersion {
    // major "." minor, followed directly by the release number when it is not 0 ("1.0", "2.13").
    std::string text;
    // The build number on its own.
    std::string build;
};

// The version of the running program, from the project's version.
ProgramVersion VersionText();

} // namespace tvx::core
