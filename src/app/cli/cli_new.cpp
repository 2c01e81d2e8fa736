// tolvex-cli new: a project made from the command line. Options are read in order: frame options act on
// the frame added last, sound and effect options on the current frame (the last added, or the one
// picked with --select).

#include <charconv>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "cli/cli_command.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/file_types.h"
#include "player/frame_import.h"
#include "project/effect_table.h"
#include "project/tvx_file.h"

namespace tvx::cli {
namespace {

using project::TTVXFile;

constexpr const char* Usage =
    "-o PROJECT.tvx [--gif-as-bitmap] [PICTURE | --frame PICTURE]... [--delay N] [--at X,Y] [--select N] [--size WxH] "
    "[--loop N] [--sound FILE [--play-mode once|restart|continuous]] [--effect NAME|ID[=V,V...]] "
    "[--background-color RRGGBB | --background-image PICTURE [--background-display tile|stretch|center]] "
    "[--fullscreen] [--close-on-end] [--no-border] [--no-menu] [--no-fit] [--author TEXT] [--url TEXT] "
    "[--comment TEXT]... [--title TEXT] [--window WxH]";

[[noreturn]] void Fail(const std::string& message)
{
    throw UsageError{message};
}

std::int64_t ParseInteger(const std::string& option, const std::string& text, std::int64_t low, std::int64_t high)
{
    std::int64_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (text.empty() || error != std::errc() || end != last || value < low || value > high) {
        Fail(option + " expects a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
             ", not \"" + text + "\"");
    }
    return value;
}

std::pair<std::int64_t, std::int64_t> ParsePair(const std::string& option, const std::string& text, char separator,
                                                std::int64_t low, std::int64_t high, const char* shape)
{
    const auto at = text.find(separator);
    if (at == std::string::npos)
        Fail(option + " expects " + shape + ", not \"" + text + "\"");
    return {ParseInteger(option, text.substr(0, at), low, high), ParseInteger(option, text.substr(at + 1), low, high)};
}

project::PlayMode ParsePlayMode(const std::string& text)
{
    if (text == "once" || text == "1")
        return project::PlayMode::Once;
    if (text == "restart" || text == "2")
        return project::PlayMode::RestartWithAnimation;
    if (text == "continuous" || text == "3")
        return project::PlayMode::Continuous;
    Fail("--play-mode expects once, restart or continuous (or 1, 2, 3), not \"" + text + "\"");
}

project::BackgroundDisplay ParseDisplay(const std::string& text)
{
    if (text == "tile" || text == "1")
        return project::BackgroundDisplay::Tile;
    if (text == "stretch" || text == "2")
        return project::BackgroundDisplay::Stretch;
    if (text == "center" || text == "centre" || text == "3")
        return project::BackgroundDisplay::Centre;
    Fail("--background-display expects tile, stretch or center, not \"" + text + "\"");
}

project::TColor ParseColor(const std::string& text)
{
    std::string digits = text;
    if (!digits.empty() && digits.front() == '#')
        digits.erase(0, 1);
    std::uint32_t rgb = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), rgb, 16);
    if (digits.size() != 6 || error != std::errc() || end != digits.data() + digits.size())
        Fail("--background-color expects six hexadecimal digits RRGGBB, not \"" + text + "\"");
    // Stored colours are 0x00BBGGRR.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

std::string EffectNames()
{
    std::string names;
    for (const auto& row : project::PlugInCodes())
        names += std::string(names.empty() ? "" : ", ") + "\"" + row.Name + "\" (" + std::to_string(row.Id) + ")";
    return names;
}

void AddEffect(TTVXFile& tvx, const std::string& request)
{
    const auto equals = request.find('=');
    const std::string name = request.substr(0, equals);
    const project::TPlugInCode* row = nullptr;
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
        if (name.size() <= 5)
            row = project::FindPlugInCode(static_cast<std::uint16_t>(std::stoi(name)));
    } else {
        row = project::FindPlugInCodeByName(name);
    }
    if (row == nullptr)
        Fail("--effect: unknown effect \"" + name + "\"; expected one of " + EffectNames());

    std::vector<std::int32_t> values;
    if (equals != std::string::npos) {
        std::string rest = request.substr(equals + 1);
        std::size_t start = 0;
        while (start <= rest.size()) {
            const auto comma = rest.find(',', start);
            const std::string item = rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            values.push_back(static_cast<std::int32_t>(ParseInteger("--effect " + std::string(row->Name), item,
                                                                    std::numeric_limits<std::int32_t>::min(),
                                                                    std::numeric_limits<std::int32_t>::max())));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    std::vector<project::EffectParameter> parameters;
    try {
        parameters = project::RowParameters(*row, values);
    } catch (const core::TolvexException& error) {
        const auto labels = project::ParameterLabels(*row);
        std::string expected;
        for (const auto& label : labels)
            expected += (expected.empty() ? "" : ", ") + label.caption;
        Fail(std::string("--effect: ") + error.what() + (expected.empty() ? "" : " (" + expected + ")"));
    }
    project::TTVXImage* frame = tvx.CurrentImage();
    tvx.AddEffect(row->Id);
    auto& effect = *frame->Effects.back();
    effect.Parameters = project::EncodeParameters(parameters);
    for (std::size_t i = 0; i < parameters.size(); ++i)
        effect.Values[i] = parameters[i].value;
}

int RunNew(const std::vector<std::string>& arguments)
{
    TTVXFile tvx;
    tvx.Comments.clear();
    std::string output;
    bool sizeGiven = false;
    bool commentGiven = false;
    bool backgroundDisplayGiven = false;
    bool loopGiven = false;
    std::int16_t delay = tvx.DefaultDelay;

    const auto requireFrame = [&](const std::string& option) -> project::TTVXImage& {
        if (tvx.CurrentImage() == nullptr)
            Fail(option + " needs a frame: give a picture first");
        return *tvx.CurrentImage();
    };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const auto next = [&]() -> const std::string& {
            if (i + 1 >= arguments.size())
                Fail(option + " expects a value");
            return arguments[++i];
        };
        if (option == "-o" || option == "--output") {
            output = next();
        } else if (option == "--frame" || (option.empty() || option[0] != '-')) {
            const std::string picture = option == "--frame" ? next() : option;
            const int code = core::FileTypeCode(picture);
            if (!TTVXFile::HasDecoder(code))
                Fail("frame \"" + picture + "\": expected a BMP or JPEG picture" +
                     std::string(TTVXFile::HasDecoder(core::GifFileCode) ? " or a GIF" : ""));
            if (!std::filesystem::is_regular_file(picture))
                Fail("frame \"" + picture + "\": no such file");
            const int before = tvx.Count();
            tvx.DefaultDelay = delay;
            if (!tvx.AddFromFile(picture))
                throw core::TolvexException("Cannot read picture " + picture);
            for (int f = before; f < tvx.Count(); ++f) {
                tvx.Images(f)->Text = picture;
                if (tvx.Images(f)->GIF.Delay == 0 || code != core::GifFileCode)
                    tvx.Images(f)->GIF.Delay = delay;
            }
            if (!sizeGiven && before == 0) {
                tvx.SetWidth(tvx.ImportWidth);
                tvx.SetHeight(tvx.ImportHeight);
            }
            if (!loopGiven && before == 0 && code == core::GifFileCode)
                tvx.Loop = static_cast<std::uint16_t>(tvx.ImportLoop);
            if (tvx.Count() > before)
                tvx.SetItemIndex(tvx.Count() - 1);
        } else if (option == "--gif-as-bitmap") {
            // GIF frames given after it become whole-screen pictures, whatever the GIFAsBitmap setting says.
            player::RegisterGifImport(player::GifImportMode::FullCanvas);
        } else if (option == "--delay") {
            delay = static_cast<std::int16_t>(ParseInteger(option, next(), 0, 32767));
            tvx.DefaultDelay = delay;
        } else if (option == "--at") {
            const auto [x, y] = ParsePair(option, next(), ',', std::numeric_limits<std::int32_t>::min(),
                                          std::numeric_limits<std::int32_t>::max(), "X,Y");
            auto& frame = requireFrame(option);
            frame.Left = static_cast<std::int32_t>(x);
            frame.Top = static_cast<std::int32_t>(y);
        } else if (option == "--select") {
            const auto number = ParseInteger(option, next(), 1, std::max(1, tvx.Count()));
            if (tvx.Count() == 0)
                Fail("--select needs a frame: give a picture first");
            tvx.SetItemIndex(static_cast<std::int32_t>(number - 1));
        } else if (option == "--size") {
            const auto [w, h] = ParsePair(option, next(), 'x', 1, 65535, "WxH");
            tvx.SetWidth(static_cast<std::uint16_t>(w));
            tvx.SetHeight(static_cast<std::uint16_t>(h));
            sizeGiven = true;
        } else if (option == "--loop") {
            tvx.Loop = static_cast<std::uint16_t>(ParseInteger(option, next(), 0, 65535));
            loopGiven = true;
        } else if (option == "--sound") {
            const std::string sound = next();
            requireFrame(option);
            if (project::MediaFlagForFile(sound) == 0)
                Fail("--sound \"" + sound + "\": expected a MID, WAV, MP3, MOD, ITZ, S3M, XM or MPP file");
            if (!std::filesystem::is_regular_file(sound))
                Fail("--sound \"" + sound + "\": no such file");
            tvx.AddSound(std::filesystem::absolute(sound).lexically_normal().string(), project::PlayMode::Once);
        } else if (option == "--play-mode") {
            const project::PlayMode mode = ParsePlayMode(next());
            auto& frame = requireFrame(option);
            if (frame.Sounds.empty())
                Fail("--play-mode follows a --sound on the same frame");
            frame.Sounds.back()->PlayMode = mode;
        } else if (option == "--effect") {
            const std::string request = next();
            requireFrame(option);
            AddEffect(tvx, request);
        } else if (option == "--background-color") {
            tvx.SetBackgroundColor(ParseColor(next()));
        } else if (option == "--background-image") {
            const std::string picture = next();
            int code = core::FileTypeCode(picture);
            if (core::UpperExtension(picture) == ".JPEG")
                code = core::JpgFileCode;
            if (code != core::GifFileCode && code != core::BmpFileCode && code != core::JpgFileCode)
                Fail("--background-image \"" + picture + "\": expected a GIF, BMP or JPEG picture");
            tvx.BackgroundData = core::ReadWholeFile(picture);
            tvx.BackgroundKind = static_cast<std::uint8_t>(code);
            tvx.SetBackgroundImage(std::filesystem::absolute(picture).lexically_normal().string());
        } else if (option == "--background-display") {
            tvx.BackgroundDisplay = ParseDisplay(next());
            backgroundDisplayGiven = true;
        } else if (option == "--fullscreen") {
            tvx.FullScreen = true;
        } else if (option == "--close-on-end") {
            tvx.CloseOnEnd = true;
        } else if (option == "--no-border") {
            tvx.ShowBorder = false;
        } else if (option == "--no-menu") {
            tvx.ShowMenu = false;
        } else if (option == "--no-fit") {
            tvx.FitToScreen = false;
        } else if (option == "--author") {
            tvx.Author = next();
        } else if (option == "--url") {
            tvx.URL = next();
        } else if (option == "--comment") {
            tvx.Comments.push_back(next());
            commentGiven = true;
        } else if (option == "--title") {
            tvx.WindowTitle = next();
        } else if (option == "--window") {
            const auto [w, h] = ParsePair(option, next(), 'x', 0, 65535, "WxH");
            tvx.WindowWidth = static_cast<std::uint16_t>(w);
            tvx.WindowHeight = static_cast<std::uint16_t>(h);
        } else {
            Fail("unknown option \"" + option + "\"");
        }
    }
    if (output.empty())
        Fail("-o PROJECT.tvx is required");
    if (backgroundDisplayGiven && tvx.BackgroundStyle != project::BackgroundStyle::Picture)
        Fail("--background-display goes with --background-image");
    if (!commentGiven)
        tvx.Comments.assign(1, "Add any string here");
    tvx.SetItemIndex(tvx.Count() > 0 ? 0 : -1);
    return tvx.SaveToFile(output) ? 0 : 1;
}

} // namespace
} // namespace tvx::cli

TVX_CLI_COMMAND(new_project, "new", tvx::cli::Usage, tvx::cli::RunNew)
