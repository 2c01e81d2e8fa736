#include "cli/cli_command.h"

#include "core/budget.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/interaction.h"
#include "core/temporary_file.h"
#include "core/version.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <unistd.h>

namespace tvx::cli {

namespace {

char** g_argv = nullptr;

std::vector<Command>& registry()
{
    static std::vector<Command> commands;
    return commands;
}

constexpr const char* ProgramOptions = "[--max-memory SIZE] [--max-pixels COUNT]";

void printUsage(std::ostream& out)
{
    out << "usage: tolvex-cli " << ProgramOptions << " COMMAND [ARGUMENTS] [--] [FILE...]\n"
        << "       tolvex-cli --version | --help | COMMAND --help\n\ncommands:\n";
    auto commands = registry();
    std::sort(commands.begin(), commands.end(),
              [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
    for (const auto& command : commands)
        out << "  " << command.name << ' ' << command.usage << '\n';
    out << "\noptions of every command:\n"
        << "  --max-memory SIZE   refuse work that would hold more than SIZE at once (MiB, or with K, M, G;\n"
        << "                      default 1G, the setting MaxMemory in MiB)\n"
        << "  --max-pixels COUNT  refuse pictures of more than COUNT pixels (or with K, M; default 128M, the\n"
        << "                      setting MaxPixels)\n"
        << "  --                  every argument after it is a file, even one that starts with \"-\"\n"
        << "  -                   as FILE of info and render: standard input\n";
}

void printVersion()
{
    const core::ProgramVersion version = core::VersionText();
    std::cout << "tolvex-cli " << version.text << " (build " << version.build << ")\n";
}

// A count with an optional binary suffix; unit is what a bare number counts.
std::optional<std::uint64_t> parseAmount(const std::string& text, std::uint64_t unit)
{
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0 || digits > 12)
        return std::nullopt;
    const std::uint64_t number = std::stoull(text.substr(0, digits));
    const std::string suffix = text.substr(digits);
    std::uint64_t scale = unit;
    if (suffix == "K" || suffix == "k")
        scale = std::uint64_t(1) << 10;
    else if (suffix == "M" || suffix == "m")
        scale = std::uint64_t(1) << 20;
    else if (suffix == "G" || suffix == "g")
        scale = std::uint64_t(1) << 30;
    else if (!suffix.empty())
        return std::nullopt;
    if (number == 0)
        return std::nullopt;
    return number * scale;
}

// Takes the budget options out of arguments (up to "--"), applying them; throws UsageError.
void takeBudgetOptions(std::vector<std::string>& arguments)
{
    std::optional<core::ResourceLimits> limits;
    for (std::size_t i = 0; i < arguments.size();) {
        const std::string& argument = arguments[i];
        if (argument == "--")
            break;
        const bool memory = argument == "--max-memory";
        if (!memory && argument != "--max-pixels") {
            ++i;
            continue;
        }
        if (i + 1 >= arguments.size())
            throw UsageError{argument + " needs a value"};
        const auto amount = parseAmount(arguments[i + 1], memory ? std::uint64_t(1) << 20 : 1);
        if (!amount)
            throw UsageError{argument + (memory ? " needs a size such as 2048 (MiB) or 4G"
                                                : " needs a pixel count such as 268435456 or 256M")};
        if (!limits)
            limits = core::CurrentResourceLimits();
        (memory ? limits->maxBytes : limits->maxPixels) = *amount;
        arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i),
                        arguments.begin() + static_cast<std::ptrdiff_t>(i + 2));
    }
    if (limits)
        core::SetResourceLimits(*limits);
}

// "--" ends the options: every argument after it is an operand, even "-x" or "-". The commands' own
// parsers know nothing of it, so such names are handed on as "./-x", which names the same file.
void endOptions(std::vector<std::string>& arguments)
{
    const auto end = std::find(arguments.begin(), arguments.end(), "--");
    if (end == arguments.end())
        return;
    const auto first = arguments.erase(end);
    for (auto it = first; it != arguments.end(); ++it)
        if (!it->empty() && (*it)[0] == '-')
            *it = "./" + *it;
}

// Commands that read standard input for a FILE of "-"; the others say that they do not, rather than take
// "-" for an option or a missing file. A "-" right after an option is that option's value.
void refuseStandardInput(const std::string& command, const std::vector<std::string>& arguments)
{
    if (command == "info" || command == "render")
        return;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--")
            return;
        const bool afterOption = i > 0 && arguments[i - 1].size() > 1 && arguments[i - 1][0] == '-';
        if (arguments[i] == "-" && !afterOption)
            throw UsageError{"\"-\" (standard input) is not supported by " + command +
                             "; name a file (./- for a file named \"-\")"};
    }
}

bool asksFor(const std::vector<std::string>& arguments, const char* option)
{
    for (const auto& argument : arguments) {
        if (argument == "--")
            return false;
        if (argument == option)
            return true;
    }
    return false;
}

const Command* findCommand(const std::string& name)
{
    const auto& commands = registry();
    const auto found = std::find_if(commands.begin(), commands.end(), [&](const Command& c) { return name == c.name; });
    return found == commands.end() ? nullptr : &*found;
}

} // namespace

bool RegisterCommand(const Command& command)
{
    registry().push_back(command);
    return true;
}

const std::string& OptionValue(const std::vector<std::string>& arguments, std::size_t& i)
{
    if (i + 1 >= arguments.size())
        throw UsageError{arguments[i] + " needs a value"};
    return arguments[++i];
}

const std::vector<Command>& Commands()
{
    return registry();
}

void RunInFullProgram()
{
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    const auto full = (error ? std::filesystem::path(g_argv[0]).parent_path() : self.parent_path()) / "tolvex-cli-full";
    std::cout.flush();
    ::execv(full.c_str(), g_argv);
    throw core::TolvexException(core::WithReason("Cannot start " + full.string(), errno));
}

std::vector<std::uint8_t> ReadInputFile(const std::string& fileName)
{
    if (fileName == "-")
        return core::ReadWholeDescriptor(0, "standard input");
    return core::ReadWholeFile(fileName);
}

} // namespace tvx::cli

int main(int argc, char** argv)
{
    using namespace tvx;
    cli::g_argv = argv;
#ifdef TVX_CLI_FRONT
    // Everything but describing a file on disk goes on in the program that has every command.
    const bool describes =
        argc > 2 && std::strcmp(argv[1], "info") == 0 && std::none_of(argv + 2, argv + argc, [](const char* a) {
            return std::strcmp(a, "-") == 0 || std::strcmp(a, "--help") == 0;
        });
    const bool version = argc == 2 && std::strcmp(argv[1], "--version") == 0;
    // Optimising a GIF and attach stay here too: they need nothing the full program adds.
    const bool optimizes = argc > 2 && (std::strcmp(argv[1], "optimize") == 0 || std::strcmp(argv[1], "attach") == 0);
    if (!describes && !version && !optimizes) {
        try {
            cli::RunInFullProgram();
        } catch (const std::exception& error) {
            std::cerr << "tolvex-cli: " << error.what() << '\n';
            return 1;
        }
    }
#endif
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string name;
    const cli::Command* command = nullptr;
    try {
        cli::takeBudgetOptions(arguments);
        if (arguments.empty()) {
            cli::printUsage(std::cerr);
            return 2;
        }
        name = arguments.front();
        if (name == "--help" || name == "-h") {
            cli::printUsage(std::cout);
            return 0;
        }
        if (name == "--version") {
            cli::printVersion();
            return 0;
        }
        command = cli::findCommand(name);
        if (!command) {
            std::cerr << "tolvex-cli: unknown command \"" << name << "\"\n";
            cli::printUsage(std::cerr);
            return 2;
        }
        arguments.erase(arguments.begin());
        if (cli::asksFor(arguments, "--help") || cli::asksFor(arguments, "-h")) {
            std::cout << "usage: tolvex-cli " << command->name << ' ' << command->usage << '\n';
            return 0;
        }
        if (cli::asksFor(arguments, "--version")) {
            cli::printVersion();
            return 0;
        }
        cli::refuseStandardInput(name, arguments);
        cli::endOptions(arguments);
    } catch (const cli::UsageError& error) {
        std::cerr << "tolvex-cli: " << error.message << '\n';
        cli::printUsage(std::cerr);
        return 2;
    }
    try {
        // No settings are written here: a command that only reads leaves the store as it found it. The
        // temporary-file manager starts so that files an interrupted run left are deleted at the end.
        core::TemporaryFiles();
        return command->run(arguments);
    } catch (const cli::UsageError& error) {
        std::cerr << "tolvex-cli " << command->name << ": " << error.message << "\nusage: tolvex-cli " << command->name
                  << ' ' << command->usage << '\n';
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "tolvex-cli " << command->name << ": " << error.what() << '\n';
        return 1;
    }
}
