#pragma once

#include "core/command_line.h"

namespace tvx::app {

// The command-line builds: the projector or screen saver first, then the SWF movie, each only when its
// option was given. True when every requested build succeeded.
bool RunConversions(const core::CommandLineState& state);

} // namespace tvx::app
