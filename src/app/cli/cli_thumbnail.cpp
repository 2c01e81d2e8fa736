// tolvex-cli thumbnail: a file manager's thumbnail of a project or a (musical) GIF.

#include "cli/cli_command.h"
#include "core/budget.h"
#include "image/png_writer.h"
#include "tools/thumbnailer.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

namespace tvx::cli {
namespace {

constexpr const char* Usage = "FILE OUT.png [--size N]";

// A file manager runs this on every file of a folder it shows: tighter than the program's own limits
// unless the command line asked for less.
constexpr std::uint64_t ThumbnailMaxPixels = std::uint64_t(64) << 20;
constexpr std::uint64_t ThumbnailMaxBytes = std::uint64_t(256) << 20;

int RunThumbnail(const std::vector<std::string>& arguments)
{
    std::vector<std::string> files;
    int size = 128;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--size") {
            const std::string& text = OptionValue(arguments, i);
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
            if (error != std::errc() || end != text.data() + text.size() || size < 1 || size > 4096)
                throw UsageError{"--size takes a number from 1 to 4096, not \"" + text + "\""};
        } else if (!a.empty() && a[0] == '-') {
            throw UsageError{"unknown option " + a};
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2)
        throw UsageError{"a file and the PNG to write are needed"};
    core::ResourceLimits limits = core::CurrentResourceLimits();
    limits.maxPixels = std::min(limits.maxPixels, ThumbnailMaxPixels);
    limits.maxBytes = std::min(limits.maxBytes, ThumbnailMaxBytes);
    core::SetResourceLimits(limits);
    image::WritePngFile(files[1], tools::MakeThumbnail(files[0], size));
    return 0;
}

} // namespace
} // namespace tvx::cli

TVX_CLI_COMMAND(thumbnail_file, "thumbnail", tvx::cli::Usage, tvx::cli::RunThumbnail)
