#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tvx::cli {

// One sub-command of tolvex-cli. run() gets the arguments after the command name and returns the exit
// code; it reports errors by throwing (one line on stderr, exit 1) or by returning non-zero.
struct Command {
    const char* name;
    const char* usage; // one line, without the program name
    int (*run)(const std::vector<std::string>& arguments);
};

// Registers at static-initialisation time; see TVX_CLI_COMMAND.
bool RegisterCommand(const Command& command);
const std::vector<Command>& Commands();

// Raised for a wrong command line: printed with the command's usage.
struct UsageError {
    std::string message;
};

// The value that follows the option at arguments[i]; i moves onto it. A UsageError when there is none.
const std::string& OptionValue(const std::vector<std::string>& arguments, std::size_t& i);

// Runs this command line in the program with every command and never returns. tolvex-cli starts as a
// small program that holds the reading commands alone, so that they start in a few milliseconds instead of
// loading the hundred and more libraries that sound, video and mail bring; the rest goes on in the program
// beside it. Throws when that program cannot be started.
[[noreturn]] void RunInFullProgram();

// The whole input file of a command; "-" reads standard input (a pipe or a redirected file).
std::vector<std::uint8_t> ReadInputFile(const std::string& fileName);

} // namespace tvx::cli

#define TVX_CLI_COMMAND(id, name, usage, fn)                                                                           \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool registered_##id = ::tvx::cli::RegisterCommand({name, usage, fn});                      \
    }
