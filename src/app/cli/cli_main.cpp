#include "cli/cli_command.h"

#include "core/errors.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "core/temporary_file.h"
#include "player/frame_import.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <iostream>

namespace tvx::cli {

namespace {
std::vector<Command>& registry()
{
    static std::vector<Command> commands;
    return commands;
}

void printUsage(std::ostream& out)
{
    out << "usage: tolvex-cli COMMAND [ARGUMENTS]\n\ncommands:\n";
    auto commands = registry();
    std::sort(commands.begin(), commands.end(),
              [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
    for (const auto& command : commands)
        out << "  " << command.name << ' ' << command.usage << '\n';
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

} // namespace tvx::cli

int main(int argc, char** argv)
{
    using namespace tvx;
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        cli::printUsage(argc < 2 ? std::cerr : std::cout);
        return argc < 2 ? 2 : 0;
    }
    const std::string name = argv[1];
    const auto& commands = cli::Commands();
    const auto found =
        std::find_if(commands.begin(), commands.end(), [&](const cli::Command& c) { return name == c.name; });
    if (found == commands.end()) {
        std::cerr << "tolvex-cli: unknown command \"" << name << "\"\n";
        cli::printUsage(std::cerr);
        return 2;
    }
    std::vector<std::string> arguments(argv + 2, argv + argc);
    try {
        core::InitializeSettings();
        core::TemporaryFiles();
        player::RegisterGifImport();
        return found->run(arguments);
    } catch (const cli::UsageError& error) {
        std::cerr << "tolvex-cli " << found->name << ": " << error.message << "\nusage: tolvex-cli " << found->name
                  << ' ' << found->usage << '\n';
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "tolvex-cli " << found->name << ": " << error.what() << '\n';
        return 1;
    }
}
