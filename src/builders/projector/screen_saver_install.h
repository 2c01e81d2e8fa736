#pragma once

// Making a built screen saver the current one. On this system that is xscreensaver's: its per-user
// file ~/.xscreensaver lists the savers under "programs:" and names the one in use with "mode: one"
// and "selected: N". xscreensaver notices the changed file by itself.

#include <filesystem>
#include <string>

namespace tvx::builders {

// The command line xscreensaver runs for the saver: the path quoted for the shell it goes through,
// then -root (xscreensaver passes its window in XSCREENSAVER_WINDOW).
std::string ScreenSaverCommand(const std::filesystem::path& saver);

// The configuration text with the saver listed (once: an entry with the same command is reused and
// switched on) and chosen as the only one shown. Every other line stays as it was.
std::string RegisterInXScreenSaverConfig(const std::string& config, const std::filesystem::path& saver);

struct ScreenSaverInstallResult {
    bool Registered = false;
    // What to tell the person when there was nothing to register with.
    std::string Advice;
};

// Registers the saver in the user's xscreensaver file when there is one (configFile; empty for
// ~/.xscreensaver). Never throws: where it cannot register, Advice says how to use the saver.
ScreenSaverInstallResult InstallScreenSaver(const std::filesystem::path& saver,
                                            const std::filesystem::path& configFile = {});

} // namespace tvx::builders
