// tolvex-cli build: a project or a picture into one output. Each output kind is a row of the table
// below: its option, and the function that builds it from the project and the shared options.

#include "builders/html/preview_page.h"
#include "cli/cli_command.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/file_types.h"
#include "project/tvx_file.h"
#include "tools/gif_builder.h"

#include <array>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace tvx::cli {
namespace {

constexpr const char* Usage =
    "PROJECT.tvx|PICTURE --gif OUT [--html PAGE] [--optimize 0-3] [--colors 8|16|32|64|128|256] [--no-extension]";

struct BuildOptions {
    int optimizeLevel = 0;
    int reductionBits = 8;
    bool noExtension = false;
};

using BuildFunction = std::vector<std::uint8_t> (*)(project::TTVXFile&, const BuildOptions&);

std::vector<std::uint8_t> buildGif(project::TTVXFile& project, const BuildOptions& options)
{
    // As the build dialog: the extension goes in whenever the project has sounds or effects.
    const bool include = !options.noExtension && project.HasMedia();
    std::vector<std::uint8_t> out;
    tools::BuildGIFOrThrow(project, out, include, *tools::GifOptimizeLevelAt(options.optimizeLevel),
                           options.reductionBits);
    return out;
}

struct OutputKind {
    const char* option;
    BuildFunction build;
};

constexpr std::array<OutputKind, 1> OutputKinds = {{{"--gif", buildGif}}};

int parseInt(const std::string& text, const std::string& option)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        throw UsageError{option + " needs a number, not \"" + text + "\""};
    return value;
}

// The browser preview page and its musical GIF beside it, named as the page with ".gif".
void writeHtmlPreview(project::TTVXFile& project, const BuildOptions& options, const std::string& page)
{
    const std::filesystem::path gif = std::filesystem::path(page).replace_extension(".gif");
    core::WriteFileAtomically(gif, buildGif(project, options));
    if (!builders::WritePreviewPage(project, gif.filename().string(), page))
        throw core::TolvexException("Cannot write file " + page);
    std::cout << "File " << gif.string() << " saved\nFile " << page << " saved\n";
}

void openProject(project::TTVXFile& project, const std::string& input)
{
    if (core::FileTypeCode(input) == 111) { // .TVX
        project.ReadProjectFile(core::ReadWholeFile(input));
        project.FileName = input;
        return;
    }
    if (!project.OpenPicture(input))
        throw core::TolvexException("Cannot open picture " + input);
}

int RunBuild(const std::vector<std::string>& arguments)
{
    std::string input;
    BuildOptions options;
    std::vector<std::pair<const OutputKind*, std::string>> outputs;
    std::vector<std::string> pages;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        const OutputKind* kind = nullptr;
        for (const auto& k : OutputKinds)
            if (a == k.option)
                kind = &k;
        if (kind) {
            outputs.emplace_back(kind, OptionValue(arguments, i));
        } else if (a == "--html") {
            pages.push_back(OptionValue(arguments, i));
        } else if (a == "--optimize") {
            options.optimizeLevel = parseInt(OptionValue(arguments, i), a);
            if (options.optimizeLevel < 0 || options.optimizeLevel > 3)
                throw UsageError{"--optimize takes 0 to 3"};
        } else if (a == "--colors") {
            const int colours = parseInt(OptionValue(arguments, i), a);
            int bits = 3;
            while (bits < 8 && (1 << bits) != colours)
                ++bits;
            if ((1 << bits) != colours)
                throw UsageError{"--colors takes 8, 16, 32, 64, 128 or 256"};
            options.reductionBits = bits;
        } else if (a == "--no-extension") {
            options.noExtension = true;
        } else if (!a.empty() && a[0] == '-') {
            throw UsageError{"unknown option " + a};
        } else if (input.empty()) {
            input = a;
        } else {
            throw UsageError{"more than one input"};
        }
    }
    if (input.empty())
        throw UsageError{"no project or picture given"};
    if (outputs.empty() && pages.empty())
        throw UsageError{"no output given"};

    project::TTVXFile project;
    openProject(project, input);
    for (const auto& [kind, path] : outputs) {
        const std::vector<std::uint8_t> bytes = kind->build(project, options);
        core::WriteFileAtomically(path, bytes);
        std::cout << "File " << path << " saved\n";
    }
    for (const auto& page : pages)
        writeHtmlPreview(project, options, page);
    return 0;
}

} // namespace
} // namespace tvx::cli

TVX_CLI_COMMAND(build_outputs, "build", tvx::cli::Usage, tvx::cli::RunBuild)
