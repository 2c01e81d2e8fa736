// tolvex-cli export: the playback as a video with its sound, or a web page that plays it with sound.

#include "builders/offline_playback.h"
#include "builders/video/video_export.h"
#include "builders/video/web_page.h"
#include "cli/cli_command.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "image/gif/gif_blocks.h"
#include "project/tvx_file.h"
#include "tools/gif_builder.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace tvx::cli {
namespace {

constexpr const char* Usage = "FILE --video OUT.mp4|OUT.webm|OUT.mkv [--passes N] [--seconds N] [--size WxH] "
                              "[--quality 1-100] [--rate N] [--quiet]\n"
                              "       FILE --web DIR [--format mp4|webm] [the same options]";

struct Options {
    std::string input;
    std::filesystem::path video;
    std::filesystem::path web;
    bool quiet = false;
    builders::VideoExportOptions exportOptions;
    bool formatGiven = false;
};

int WholeNumber(const std::string& option, const std::string& text, int least, int most)
{
    std::size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (text.empty() || used != text.size() || value < least || value > most)
        throw UsageError{option + " needs a whole number from " + std::to_string(least) + " to " +
                         std::to_string(most)};
    return static_cast<int>(value);
}

void ParseSize(const std::string& text, builders::VideoExportOptions& options)
{
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        throw UsageError{"--size needs WIDTHxHEIGHT, such as 640x480"};
    options.width = WholeNumber("--size", text.substr(0, x), 2, 16384);
    options.height = WholeNumber("--size", text.substr(x + 1), 2, 16384);
}

Options ParseOptions(const std::vector<std::string>& arguments)
{
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--video")
            options.video = OptionValue(arguments, i);
        else if (argument == "--web")
            options.web = OptionValue(arguments, i);
        else if (argument == "--passes")
            options.exportOptions.passes = WholeNumber(argument, OptionValue(arguments, i), 1, 100000);
        else if (argument == "--seconds")
            options.exportOptions.seconds =
                WholeNumber(argument, OptionValue(arguments, i), 1, builders::MaxVideoSeconds);
        else if (argument == "--size")
            ParseSize(OptionValue(arguments, i), options.exportOptions);
        else if (argument == "--quality")
            options.exportOptions.quality = WholeNumber(argument, OptionValue(arguments, i), 1, 100);
        else if (argument == "--rate")
            options.exportOptions.frameRate = WholeNumber(argument, OptionValue(arguments, i), 1, 1000);
        else if (argument == "--format") {
            const std::string& format = OptionValue(arguments, i);
            if (format == "mp4")
                options.exportOptions.format = builders::VideoFormat::Mp4;
            else if (format == "webm")
                options.exportOptions.format = builders::VideoFormat::WebM;
            else
                throw UsageError{"--format is mp4 or webm"};
            options.formatGiven = true;
        } else if (argument == "--quiet")
            options.quiet = true;
        else if (!argument.empty() && argument[0] == '-')
            throw UsageError{"unknown option \"" + argument + "\""};
        else if (options.input.empty())
            options.input = argument;
        else
            throw UsageError{"one FILE only"};
    }
    if (options.input.empty())
        throw UsageError{"FILE is required"};
    if (options.video.empty() == options.web.empty())
        throw UsageError{"one of --video OUT or --web DIR is required"};
    if (!options.video.empty()) {
        if (options.formatGiven)
            throw UsageError{"--format goes with --web; --video takes the format from the file name"};
        const auto format = builders::VideoFormatOfFile(options.video);
        if (!format)
            throw UsageError{"--video needs a name ending in .mp4, .webm or .mkv"};
        options.exportOptions.format = *format;
    }
    return options;
}

std::string ClockText(std::int64_t ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld s", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000));
    return text;
}

// Progress on stderr: a line redrawn in place on a terminal, a line at every tenth elsewhere (a log).
class Progress {
public:
    explicit Progress(bool quiet) : m_quiet(quiet), m_terminal(isatty(STDERR_FILENO) == 1) {}
    ~Progress() { end(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    bool operator()(std::int64_t done, std::int64_t total)
    {
        if (m_quiet || total <= 0)
            return true;
        const int percent = static_cast<int>(std::min<std::int64_t>(100, done * 100 / total));
        const int step = m_terminal ? percent : percent / 10 * 10;
        if (step == m_shown)
            return true;
        m_shown = step;
        std::cerr << (m_terminal ? "\r" : "") << "export: " << step << "% (" << ClockText(done) << " of "
                  << ClockText(total) << ")" << (m_terminal ? "" : "\n") << std::flush;
        return true;
    }
    void end()
    {
        if (m_terminal && m_shown >= 0)
            std::cerr << "\n";
        m_shown = -1;
    }

private:
    bool m_quiet;
    bool m_terminal;
    int m_shown = -1;
};

// The musical GIF the web page shows first: a GIF is itself; a project builds one; a movie has none.
std::vector<std::uint8_t> PosterGif(const std::string& input)
{
    if (builders::IsSWFFile(input))
        return {};
    auto bytes = core::ReadWholeFile(input);
    if (image::gif::HeaderOffset(bytes))
        return bytes;
    project::TTVXFile project;
    project.FileName = input;
    project.LoadFromFileOrThrow(bytes);
    std::vector<std::uint8_t> gif;
    // Quick to build and as the animation is: the page's GIF is seen while the video loads.
    tools::BuildGIFOrThrow(project, gif, project.HasMedia(), tools::GifOptimizeLevel::Standard, 8);
    return gif;
}

void Report(const builders::VideoExportResult& result, const std::filesystem::path& file, builders::VideoFormat format)
{
    for (const std::string& warning : result.warnings)
        std::cerr << "warning: " << warning << "\n";
    std::cout << "File " << file.string() << " saved (" << builders::VideoFormatName(format) << ", " << result.width
              << " x " << result.height << ", " << ClockText(result.durationMs) << ", " << result.frames << " frames, "
              << (result.hasSound ? "with sound" : "no sound") << ")\n";
}

int RunExport(const std::vector<std::string>& arguments)
{
    const Options options = ParseOptions(arguments);
    const auto playback =
        builders::OfflinePlayback::Open(options.input, builders::VideoPlaybackLimits(options.exportOptions));
    Progress progress(options.quiet);
    const auto report = [&progress](std::int64_t done, std::int64_t total) { return progress(done, total); };
    if (!options.video.empty()) {
        const auto result = builders::ExportVideo(*playback, options.video, options.exportOptions, report);
        progress.end();
        Report(result, options.video, options.exportOptions.format);
        return 0;
    }
    const std::vector<std::uint8_t> gif = PosterGif(options.input);
    const auto result =
        builders::ExportWebPage(*playback, options.web, std::filesystem::path(options.input).stem().string(), gif,
                                options.exportOptions, report);
    progress.end();
    Report(result.videoResult, result.video, options.exportOptions.format);
    std::cout << "File " << result.poster.string() << " saved\nFile " << result.page.string() << " saved\n";
    return 0;
}

} // namespace
} // namespace tvx::cli

TVX_CLI_COMMAND(export, "export", tvx::cli::Usage, tvx::cli::RunExport)
