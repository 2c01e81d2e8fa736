// tolvex-cli build: a project or a picture into one output. Each output kind is a row of the table
// below: its option, and the function that builds it from the project and the shared options.

#include "builders/html/preview_page.h"
#include "builders/projector/build_exe.h"
#include "builders/projector/stub_trailer.h"
#include "builders/swf/build_swf.h"
#include "cli/cli_command.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/file_types.h"
#include "core/settings.h"
#include "project/tvx_file.h"
#include "tools/gif_builder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace tvx::cli {
namespace {

constexpr const char* Usage =
    "PROJECT.tvx|PICTURE --gif OUT [--html PAGE] [--optimize 0-3] [--colors 8|16|32|64|128|256] [--min-delay N] "
    "[--no-extension]\n"
    "       PROJECT.tvx|PICTURE|MOVIE.swf --exe|--scr OUT [--stub FILE]\n"
    "       PROJECT.tvx|PICTURE --swf OUT [--protect] [--format 256|truecolor|jpeg] [--quality N] "
    "[--loading first|splash FILE [--top-left]|nothing]";

// The SWF export's choices, as its window collects them.
struct SwfOptions {
    builders::SWFExportOptions exportOptions;
    // Empty: the project's own loading choice.
    std::string loading;
    std::string splashFile;
    bool topLeft = false;
};

struct BuildOptions {
    // A user expects a small GIF: "Very High" unless told otherwise (--optimize 0 for the writer's own).
    tools::GifOptimizeLevel optimizeLevel = tools::GifOptimizeLevel::VeryHigh;
    int reductionBits = 8;
    bool noExtension = false;
    std::string input;
    std::string stub; // --exe, --scr: the player stub; empty for the one in Plug-ins
    tools::GifBuildExtras extras;
    SwfOptions swf;
};

using BuildFunction = std::vector<std::uint8_t> (*)(project::TTVXFile&, const BuildOptions&);

std::vector<std::uint8_t> buildGif(project::TTVXFile& project, const BuildOptions& options)
{
    // As the build dialog: the extension goes in whenever the project has sounds or effects.
    const bool include = !options.noExtension && project.HasMedia();
    std::vector<std::uint8_t> out;
    tools::BuildGIFOrThrow(project, out, include, options.optimizeLevel, options.reductionBits, options.extras);
    const std::string warning =
        tools::ShortDelayWarning(tools::ShortDelayFrames(tools::BuiltDelays(project, options.extras)));
    if (!warning.empty())
        std::cerr << "warning: " << warning << "; --min-delay 2 writes at least 2\n";
    return out;
}

// Projectors and screen savers: the stub found in Plug-ins beside this program, or (in the build tree,
// where this program sits two folders below the editor) beside the editor.
std::string stubPath(const BuildOptions& options, builders::StubKind kind)
{
    if (!options.stub.empty())
        return options.stub;
    const char* file =
        kind == builders::StubKind::Projector ? builders::ProjectorStubFile : builders::ScreenSaverStubFile;
    std::filesystem::path folder = core::ExecutableFolder();
    for (int up = 0; up < 3 && !folder.empty(); ++up, folder = folder.parent_path()) {
        std::error_code error;
        if (std::filesystem::is_regular_file(folder / "Plug-ins" / file, error))
            return (folder / "Plug-ins" / file).string();
    }
    throw core::TolvexException(std::string("No ") + file +
                                " in a Plug-ins folder beside tolvex-cli; name one with --stub");
}

std::vector<std::uint8_t> buildExecutable(project::TTVXFile& project, const BuildOptions& options,
                                          builders::StubKind kind)
{
    builders::BuildEXEOptions exe;
    exe.Stub = stubPath(options, kind);
    if (core::FileTypeCode(options.input) == core::SwfFileCode) {
        exe.SWFSource = options.input;
        if (project.WindowTitle.empty())
            project.WindowTitle = "Tolvex PRO Flash Viewer";
    } else if (core::FileTypeCode(options.input) != core::TvxFileCode) {
        project.WindowTitle = "Tolvex PRO";
    }
    // A window of no size shows nothing: a picture, or a project that never set one, gets its canvas.
    if (project.WindowWidth == 0 || project.WindowHeight == 0) {
        project.WindowWidth = project.Width();
        project.WindowHeight = project.Height();
    }
    return builders::BuildEXEImageOrThrow(project, exe);
}

std::vector<std::uint8_t> buildExe(project::TTVXFile& project, const BuildOptions& options)
{
    return buildExecutable(project, options, builders::StubKind::Projector);
}

std::vector<std::uint8_t> buildScr(project::TTVXFile& project, const BuildOptions& options)
{
    return buildExecutable(project, options, builders::StubKind::ScreenSaver);
}

std::vector<std::uint8_t> buildSwf(project::TTVXFile& project, const BuildOptions& options)
{
    const SwfOptions& swf = options.swf;
    // What the export window copies into the project before it builds.
    if (!swf.loading.empty()) {
        project.SWFLoadingMode = swf.loading == "first" ? 0 : swf.loading == "splash" ? 1 : 2;
        project.SWFLoadingText = swf.loading == "splash" ? swf.splashFile : "";
        if (swf.loading == "splash")
            project.SWFLoadingPosition = swf.topLeft ? 4 : 3;
    }
    std::vector<std::uint8_t> out;
    if (!builders::BuildSWFOrThrow(project, out, swf.exportOptions))
        throw core::TolvexException(builders::SWFProcessCanceledText);
    return out;
}

// Options of the SWF export; false when the argument is none of them.
bool parseSwfOption(const std::vector<std::string>& arguments, std::size_t& i, SwfOptions& swf)
{
    const std::string& a = arguments[i];
    if (a == "--protect") {
        swf.exportOptions.protect = true;
    } else if (a == "--format") {
        const std::string& value = OptionValue(arguments, i);
        if (value == "256")
            swf.exportOptions.frameFormat = builders::SWFFrameFormat::Colors256;
        else if (value == "truecolor")
            swf.exportOptions.frameFormat = builders::SWFFrameFormat::TrueColor;
        else if (value == "jpeg")
            swf.exportOptions.frameFormat = builders::SWFFrameFormat::Jpeg;
        else
            throw UsageError{"--format takes 256, truecolor or jpeg"};
    } else if (a == "--quality") {
        const std::string& value = OptionValue(arguments, i);
        int quality = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), quality);
        if (error != std::errc() || end != value.data() + value.size() || quality < 1 || quality > 100)
            throw UsageError{"--quality takes 1 to 100"};
        swf.exportOptions.quality = quality;
    } else if (a == "--loading") {
        swf.loading = OptionValue(arguments, i);
        if (swf.loading == "splash")
            swf.splashFile = OptionValue(arguments, i);
        else if (swf.loading != "first" && swf.loading != "nothing")
            throw UsageError{"--loading takes first, splash FILE or nothing"};
    } else if (a == "--top-left") {
        swf.topLeft = true;
    } else {
        return false;
    }
    return true;
}

struct OutputKind {
    const char* option;
    BuildFunction build;
    bool executable = false; // written with mode 755
    bool readsMovie = false; // also takes an SWF movie as its input
};

constexpr std::array<OutputKind, 4> OutputKinds = {
    {{"--gif", buildGif}, {"--exe", buildExe, true, true}, {"--scr", buildScr, true, true}, {"--swf", buildSwf}}};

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
        project.LoadFromFileOrThrow(input);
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
            const auto level = tools::GifOptimizeLevelAt(parseInt(OptionValue(arguments, i), a));
            if (!level)
                throw UsageError{"--optimize takes 0 to 3"};
            options.optimizeLevel = *level;
        } else if (a == "--min-delay") {
            options.extras.minDelay = parseInt(OptionValue(arguments, i), a);
            if (options.extras.minDelay < 0 || options.extras.minDelay > 65535)
                throw UsageError{"--min-delay takes 0 to 65535 (1/100 s)"};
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
        } else if (a == "--stub") {
            options.stub = OptionValue(arguments, i);
        } else if (parseSwfOption(arguments, i, options.swf)) {
            // taken by the SWF export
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

    options.input = input;
    project::TTVXFile project;
    // A movie is no picture to open: only the outputs that carry it whole take it.
    if (core::FileTypeCode(input) == core::SwfFileCode) {
        for (const auto& output : outputs)
            if (!output.first->readsMovie)
                throw UsageError{std::string(output.first->option) + " does not take an SWF movie"};
        if (!pages.empty())
            throw UsageError{"--html does not take an SWF movie"};
    } else {
        // A musical GIF opens with what it carries (sounds, effects, background, window options), so
        // every output of it plays them.
        openProject(project, input);
    }
    for (const auto& [kind, path] : outputs) {
        const std::vector<std::uint8_t> bytes = kind->build(project, options);
        core::WriteFileAtomically(path, bytes);
        if (kind->executable)
            std::filesystem::permissions(path, std::filesystem::perms(0755));
        std::cout << "File " << path << " saved\n";
    }
    for (const auto& page : pages)
        writeHtmlPreview(project, options, page);
    return 0;
}

} // namespace
} // namespace tvx::cli

TVX_CLI_COMMAND(build_outputs, "build", tvx::cli::Usage, tvx::cli::RunBuild)
