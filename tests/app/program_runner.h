#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tvx::test {

struct ProgramRun {
    bool finished = false; // false: still running at the deadline, then killed
    int exitCode = -1;     // -1 when killed by a signal
    std::string output;    // stdout and stderr together
};

// An environment of a user whose home, settings and temporary files are all in folder, with no audio
// device and the caller's PATH.
std::map<std::string, std::string> IsolatedEnvironment(const std::filesystem::path& folder);

// Runs program with exactly the given environment (nothing inherited) and waits up to timeout.
ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment, std::chrono::milliseconds timeout);

} // namespace tvx::test
