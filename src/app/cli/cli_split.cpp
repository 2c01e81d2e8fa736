// tolvex-cli split: the frame splitter without its window.

#include "cli/cli_command.h"
#include "core/errors.h"
#include "tools/frame_splitter.h"

#include <iostream>
#include <string>
#include <vector>

namespace tvx::cli {
namespace {

constexpr const char* Usage = "GIF [-o DIR | DIR] [--zero]";

int RunSplit(const std::vector<std::string>& arguments)
{
    std::string input;
    std::string folder;
    auto zeros = tools::TrailingZeros::Off;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "-o") {
            folder = OptionValue(arguments, i);
        } else if (a == "--zero") {
            zeros = tools::TrailingZeros::On;
        } else if (!a.empty() && a[0] == '-') {
            throw UsageError{"unknown option " + a};
        } else if (input.empty()) {
            input = a;
        } else if (folder.empty()) {
            folder = a;
        } else {
            throw UsageError{"more than one GIF"};
        }
    }
    if (input.empty())
        throw UsageError{"no GIF given"};
    if (folder.empty())
        folder = ".";
    if (!std::filesystem::is_directory(folder))
        throw core::TolvexException("No folder " + folder);

    const tools::SplitResult result = tools::SplitGifFrames(input, folder, zeros);
    for (const auto& file : result.written)
        std::cout << file.string() << '\n';
    if (!result.error.empty())
        throw core::TolvexException("Error occured: " + result.error);
    return result.cancelled ? 1 : 0;
}

} // namespace
} // namespace tvx::cli

TVX_CLI_COMMAND(split_frames, "split", tvx::cli::Usage, tvx::cli::RunSplit)
