// tolvex-cli optimize: the GIF size optimiser without its window. With no option box named, the
// window's defaults hold ("Two-Pass Optimation" and the four boxes checked); naming any of them checks
// exactly those.

#include "cli/cli_command.h"
#include "core/file_io.h"
#include "core/interaction.h"
#include "tools/optimizer/gif_optimizer.h"

#include <array>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace tvx::cli {
namespace {

constexpr const char* Usage =
    "GIF [-o OUT] [--crop] [--merge] [--cleanup] [--colormap] [--two-pass] [--reduction none|quantize|netscape|"
    "quantize-windows] [--dither nearest|floyd-steinberg|stucki|sierra|jarvis|stevenson-arce|burkes] [--lossy N] "
    "[--threads N]";

// The dialog's lists, in their order.
constexpr std::array<const char*, 4> ReductionNames = {"none", "quantize", "netscape", "quantize-windows"};
constexpr std::array<const char*, 7> DitherNames = {"nearest", "floyd-steinberg", "stucki", "sierra",
                                                    "jarvis",  "stevenson-arce",  "burkes"};

template <std::size_t N>
int listIndex(const std::array<const char*, N>& names, const std::string& value, const char* option)
{
    for (std::size_t i = 0; i < N; ++i)
        if (value == names[i])
            return static_cast<int>(i);
    throw UsageError{std::string("unknown ") + option + " \"" + value + "\""};
}

int numberIn(const std::string& text, const std::string& option, int low, int high)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        throw UsageError{option + " takes a number from " + std::to_string(low) + " to " + std::to_string(high)};
    return value;
}

bool isSameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

int RunOptimize(const std::vector<std::string>& arguments)
{
    std::string input;
    std::string output;
    tools::OptimizerChoice choice;
    tools::OptimizerChoice named;
    int threads = 0;
    named.twoPass = named.crop = named.merge = named.cleanup = named.colorMap = false;
    bool anyNamed = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "-o")
            output = OptionValue(arguments, i);
        else if (a == "--crop")
            named.crop = anyNamed = true;
        else if (a == "--merge")
            named.merge = anyNamed = true;
        else if (a == "--cleanup")
            named.cleanup = anyNamed = true;
        else if (a == "--colormap")
            named.colorMap = anyNamed = true;
        else if (a == "--two-pass")
            named.twoPass = anyNamed = true;
        else if (a == "--reduction")
            choice.reduction =
                tools::OptimizerListReduction(listIndex(ReductionNames, OptionValue(arguments, i), "reduction"));
        else if (a == "--dither")
            choice.dither = static_cast<image::DitherMode>(listIndex(DitherNames, OptionValue(arguments, i), "dither"));
        else if (a == "--lossy")
            choice.lossy = numberIn(OptionValue(arguments, i), a, 0, 441); // 441: black to white
        else if (a == "--threads")
            threads = numberIn(OptionValue(arguments, i), a, 0, 1024);
        else if (!a.empty() && a[0] == '-')
            throw UsageError{"unknown option " + a};
        else if (input.empty())
            input = a;
        else
            throw UsageError{"more than one GIF"};
    }
    if (input.empty())
        throw UsageError{"no GIF given"};
    if (anyNamed) {
        const auto reduction = choice.reduction;
        const auto dither = choice.dither;
        const int lossy = choice.lossy;
        choice = named;
        tools::SetTwoPass(choice, named.twoPass);
        choice.reduction = reduction;
        choice.dither = dither;
        choice.lossy = lossy;
    }
    choice.threads = threads;

    const std::vector<std::uint8_t> bytes = core::ReadWholeFile(input);
    // Progress on stderr, a line per frame written, as the builder's.
    bool progressOpen = false;
    choice.progress = [&](std::size_t done, std::size_t total) {
        if (!progressOpen)
            core::ProgressStart(static_cast<int>(total));
        progressOpen = true;
        core::ProgressStep("Optimizing frame " + std::to_string(done) + " of " + std::to_string(total));
        if (done == total) {
            core::ProgressClose();
            progressOpen = false;
        }
        return !core::ProgressCancelled();
    };
    const tools::OptimizerRun run = tools::RunOptimizer(bytes, choice);
    std::cout << run.message << '\n';
    // A script can rely on OUT: it holds the input's bytes when nothing was gained. The input itself is
    // rewritten only with a smaller file.
    if (run.improved)
        core::WriteFileAtomically(output.empty() ? input : output, run.result);
    else if (!output.empty() && !isSameFile(input, output))
        core::WriteFileAtomically(output, bytes);
    return 0;
}

} // namespace
} // namespace tvx::cli

TVX_CLI_COMMAND(optimize_gif, "optimize", tvx::cli::Usage, tvx::cli::RunOptimize)
