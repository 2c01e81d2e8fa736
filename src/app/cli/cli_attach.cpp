// tolvex-cli attach: gives a GIF that another tool rewrote (and so stripped of its musical extension)
// the sounds, cues, effects and window options of the musical GIF it came from.

#include "cli/cli_command.h"
#include "core/file_io.h"
#include "tools/optimizer/gif_layout.h"

#include <iostream>
#include <string>
#include <vector>

namespace tvx::cli {
namespace {

constexpr const char* Usage = "SOURCE.gif TARGET.gif -o OUT.gif";

int RunAttach(const std::vector<std::string>& arguments)
{
    std::vector<std::string> files;
    std::string output;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "-o")
            output = OptionValue(arguments, i);
        else if (!a.empty() && a[0] == '-')
            throw UsageError{"unknown option " + a};
        else
            files.push_back(a);
    }
    if (files.size() != 2)
        throw UsageError{"give the musical GIF and the GIF to attach its sounds to"};
    if (output.empty())
        throw UsageError{"no output named (-o OUT.gif)"};
    const auto source = core::ReadWholeFile(files[0]);
    const auto target = core::ReadWholeFile(files[1]);
    core::WriteFileAtomically(output, tools::AttachMusicalExtension(source, target));
    std::cout << "File " << output << " saved\n";
    return 0;
}

} // namespace
} // namespace tvx::cli

TVX_CLI_COMMAND(attach_extension, "attach", tvx::cli::Usage, tvx::cli::RunAttach)
