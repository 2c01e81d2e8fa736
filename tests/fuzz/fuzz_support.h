#pragma once

// Shared start of the fuzz targets whose inputs reach code that writes settings and temporary files.

#include "core/budget.h"
#include "core/interaction.h"
#include "core/settings.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace tvx::fuzz {

// Settings and temporary files of the runs stay in a folder of their own, whoever starts the target, and
// the terminal interaction stays quiet.
inline void IsolateRun(const char* name)
{
    static std::string root;
    root = (std::filesystem::temp_directory_path() / (std::string("tvx-fuzz-") + name + "-XXXXXX")).string();
    if (::mkdtemp(root.data()) == nullptr)
        std::abort();
    ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    ::setenv("TMPDIR", root.c_str(), 1);
    core::DefaultTerminalInteraction().setQuiet(true);
    core::UseSettingsScope(core::SettingsScope::Editor);
    // What a target may hold at once stays well inside the fuzzer's own memory limit.
    core::SetResourceLimits({core::DefaultMaxPixels, std::uint64_t(256) << 20});
}

} // namespace tvx::fuzz
