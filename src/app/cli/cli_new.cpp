// tolvex-cli new: a project made from the command line, as a script of the editor's edits. Options are
// read in order: frame, sound and effect options act on the current frame (the last added, or the one
// picked with --select).

#include <charconv>
#include <filesystem>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "cli/cli_command.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/file_types.h"
#include "project/edit/edit.h"
#include "project/edit/frame_edits.h"
#include "project/edit/media_edits.h"
#include "project/edit/option_edits.h"
#include "project/effect_table.h"
#include "project/frame_import.h"
#include "project/tvx_file.h"

namespace tvx::cli {
namespace {

using project::TTVXFile;
namespace edit = project::edit;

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

// What the options have built so far. Every change to the project is an edit of one transaction, the
// same edits the editor makes; the transaction is committed only when the whole command line was read.
struct Script {
    TTVXFile project;
    edit::Transaction edits{project};
    std::string output;
    std::vector<std::string> comments;
    std::int16_t delay = project.DefaultDelay;
    bool sizeGiven = false;
    bool commentGiven = false;
    bool displayGiven = false;
    bool loopGiven = false;
    bool backgroundGiven = false;

    project::TTVXImage& currentFrame(const std::string& option)
    {
        if (project.CurrentImage() == nullptr)
            Fail(option + " needs a frame: give a picture first");
        return *project.CurrentImage();
    }
};

void AddFrames(Script& script, const std::string& picture)
{
    TTVXFile& project = script.project;
    const int code = core::FileTypeCode(picture);
    if (!TTVXFile::HasDecoder(code))
        Fail("frame \"" + picture + "\": expected a BMP or JPEG picture or a GIF");
    if (!std::filesystem::is_regular_file(picture))
        Fail("frame \"" + picture + "\": no such file");
    const bool first = project.Count() == 0;
    if (!project.DecodeFile(picture))
        throw core::TolvexException("Cannot read picture " + picture);
    auto frames = std::move(project.DecodeList);
    project.DecodeList.clear();
    for (auto& frame : frames) {
        frame->Text = picture;
        if (frame->GIF.Delay == 0 || code != core::GifFileCode)
            frame->GIF.Delay = script.delay;
    }
    const bool any = !frames.empty();
    script.edits.Do<edit::InsertFrames>(project.Count(), std::move(frames));
    if (!script.sizeGiven && first)
        script.edits.Do<edit::SetCanvasSize>(project.ImportWidth, project.ImportHeight);
    if (!script.loopGiven && first && code == core::GifFileCode)
        script.edits.Do(edit::SetOption(&TTVXFile::Loop, static_cast<std::uint16_t>(project.ImportLoop)));
    // A musical GIF's author, window options and background, unless the project or the command line has
    // its own; its sounds and effects came with its frames.
    project::ImportedSettings music = project.UnsetOnly(project.ImportMusic);
    if (script.backgroundGiven)
        music.BackgroundPicture.reset();
    if (!music.Empty())
        script.edits.Do<edit::TakeImportedSettings>(std::move(music));
    if (any)
        project.SetItemIndex(project.Count() - 1);
}

void AddEffect(Script& script, const std::string& option, const std::string& request)
{
    const project::FrameId frame = script.currentFrame(option).Id;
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
    script.edits.Do<edit::AddEffect>(frame, row->Id, project::EncodeParameters(parameters));
}

std::string AbsolutePath(const std::string& path)
{
    return std::filesystem::absolute(path).lexically_normal().string();
}

template <class T> void Set(Script& script, T TTVXFile::*field, std::type_identity_t<T> value)
{
    script.edits.Do(edit::SetOption(field, std::move(value)));
}

// One command-line option: its names, whether a value follows it, and what it does. A word that is not
// an option is a picture, as if --frame came before it.
struct Option {
    const char* name;
    const char* alias; // or nullptr
    bool takesValue;
    void (*apply)(Script& script, const std::string& option, const std::string& value);
};

const Option Options[] = {
    {"-o", "--output", true, [](Script& s, const std::string&, const std::string& v) { s.output = v; }},
    {"--frame", nullptr, true, [](Script& s, const std::string&, const std::string& v) { AddFrames(s, v); }},
    // GIF frames given after it become whole-screen pictures, whatever the GIFAsBitmap setting says.
    {"--gif-as-bitmap", nullptr, false,
     [](Script& s, const std::string&, const std::string&) {
         s.project.GifImport = project::GifImportMode::FullCanvas;
     }},
    {"--delay", nullptr, true,
     [](Script& s, const std::string& o, const std::string& v) {
         s.delay = static_cast<std::int16_t>(ParseInteger(o, v, 0, 32767));
         Set(s, &TTVXFile::DefaultDelay, s.delay);
     }},
    {"--at", nullptr, true,
     [](Script& s, const std::string& o, const std::string& v) {
         const auto [x, y] = ParsePair(o, v, ',', std::numeric_limits<std::int32_t>::min(),
                                       std::numeric_limits<std::int32_t>::max(), "X,Y");
         s.edits.Do<edit::SetFramePosition>(s.currentFrame(o).Id, static_cast<std::int32_t>(x),
                                            static_cast<std::int32_t>(y));
     }},
    {"--select", nullptr, true,
     [](Script& s, const std::string& o, const std::string& v) {
         const auto number = ParseInteger(o, v, 1, std::max(1, s.project.Count()));
         if (s.project.Count() == 0)
             Fail("--select needs a frame: give a picture first");
         s.project.SetItemIndex(static_cast<std::int32_t>(number - 1));
     }},
    {"--size", nullptr, true,
     [](Script& s, const std::string& o, const std::string& v) {
         const auto [w, h] = ParsePair(o, v, 'x', 1, 65535, "WxH");
         s.edits.Do<edit::SetCanvasSize>(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h));
         s.sizeGiven = true;
     }},
    {"--loop", nullptr, true,
     [](Script& s, const std::string& o, const std::string& v) {
         Set(s, &TTVXFile::Loop, static_cast<std::uint16_t>(ParseInteger(o, v, 0, 65535)));
         s.loopGiven = true;
     }},
    {"--sound", nullptr, true,
     [](Script& s, const std::string& o, const std::string& v) {
         const project::FrameId frame = s.currentFrame(o).Id;
         if (project::MediaFlagForFile(v) == 0)
             Fail("--sound \"" + v + "\": expected a MID, WAV, MP3, MOD, ITZ, S3M, XM or MPP file");
         if (!std::filesystem::is_regular_file(v))
             Fail("--sound \"" + v + "\": no such file");
         s.edits.Do<edit::AttachSound>(frame, AbsolutePath(v), project::PlayMode::Once);
     }},
    {"--play-mode", nullptr, true,
     [](Script& s, const std::string& o, const std::string& v) {
         const project::PlayMode mode = ParsePlayMode(v);
         const project::TTVXImage& frame = s.currentFrame(o);
         if (frame.Sounds.empty())
             Fail("--play-mode follows a --sound on the same frame");
         s.edits.Do<edit::SetSoundPlayMode>(frame.Id, static_cast<int>(frame.Sounds.size()) - 1, mode);
     }},
    {"--effect", nullptr, true, [](Script& s, const std::string& o, const std::string& v) { AddEffect(s, o, v); }},
    {"--background-color", nullptr, true,
     [](Script& s, const std::string&, const std::string& v) {
         Set(s, &TTVXFile::BackgroundColor, ParseColor(v));
         Set(s, &TTVXFile::BackgroundStyle, project::BackgroundStyle::Color);
         s.backgroundGiven = true;
     }},
    {"--background-image", nullptr, true,
     [](Script& s, const std::string&, const std::string& v) {
         int code = core::FileTypeCode(v);
         if (core::UpperExtension(v) == ".JPEG")
             code = core::JpgFileCode;
         if (code != core::GifFileCode && code != core::BmpFileCode && code != core::JpgFileCode)
             Fail("--background-image \"" + v + "\": expected a GIF, BMP or JPEG picture");
         Set(s, &TTVXFile::BackgroundData, core::ReadWholeFile(v));
         Set(s, &TTVXFile::BackgroundKind, static_cast<std::uint8_t>(code));
         Set(s, &TTVXFile::BackgroundImage, AbsolutePath(v));
         Set(s, &TTVXFile::BackgroundStyle, project::BackgroundStyle::Picture);
         s.backgroundGiven = true;
     }},
    {"--background-display", nullptr, true,
     [](Script& s, const std::string&, const std::string& v) {
         Set(s, &TTVXFile::BackgroundDisplay, ParseDisplay(v));
         s.displayGiven = true;
     }},
    {"--fullscreen", nullptr, false,
     [](Script& s, const std::string&, const std::string&) { Set(s, &TTVXFile::FullScreen, true); }},
    {"--close-on-end", nullptr, false,
     [](Script& s, const std::string&, const std::string&) { Set(s, &TTVXFile::CloseOnEnd, true); }},
    {"--no-border", nullptr, false,
     [](Script& s, const std::string&, const std::string&) { Set(s, &TTVXFile::ShowBorder, false); }},
    {"--no-menu", nullptr, false,
     [](Script& s, const std::string&, const std::string&) { Set(s, &TTVXFile::ShowMenu, false); }},
    {"--no-fit", nullptr, false,
     [](Script& s, const std::string&, const std::string&) { Set(s, &TTVXFile::FitToScreen, false); }},
    {"--author", nullptr, true,
     [](Script& s, const std::string&, const std::string& v) { Set(s, &TTVXFile::Author, v); }},
    {"--url", nullptr, true, [](Script& s, const std::string&, const std::string& v) { Set(s, &TTVXFile::URL, v); }},
    {"--comment", nullptr, true,
     [](Script& s, const std::string&, const std::string& v) {
         s.comments.push_back(v);
         s.commentGiven = true;
     }},
    {"--title", nullptr, true,
     [](Script& s, const std::string&, const std::string& v) { Set(s, &TTVXFile::WindowTitle, v); }},
    {"--window", nullptr, true,
     [](Script& s, const std::string& o, const std::string& v) {
         const auto [w, h] = ParsePair(o, v, 'x', 0, 65535, "WxH");
         Set(s, &TTVXFile::WindowWidth, static_cast<std::uint16_t>(w));
         Set(s, &TTVXFile::WindowHeight, static_cast<std::uint16_t>(h));
     }},
};

const Option* FindOption(const std::string& name)
{
    for (const Option& option : Options) {
        if (name == option.name || (option.alias != nullptr && name == option.alias))
            return &option;
    }
    return nullptr;
}

int RunNew(const std::vector<std::string>& arguments)
{
    Script script;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word.empty() || word[0] != '-') {
            AddFrames(script, word);
            continue;
        }
        const Option* option = FindOption(word);
        if (option == nullptr)
            Fail("unknown option \"" + word + "\"");
        if (option->takesValue && i + 1 >= arguments.size())
            Fail(word + " expects a value");
        option->apply(script, word, option->takesValue ? arguments[++i] : std::string());
    }
    if (script.output.empty())
        Fail("-o PROJECT.tvx is required");
    if (script.displayGiven && script.project.BackgroundStyle != project::BackgroundStyle::Picture)
        Fail("--background-display goes with --background-image");
    Set(script, &TTVXFile::Comments,
        script.commentGiven ? script.comments : std::vector<std::string>{"Add any string here"});
    script.project.SetItemIndex(script.project.Count() > 0 ? 0 : -1);
    script.edits.Commit();
    return script.project.SaveToFile(script.output) ? 0 : 1;
}

} // namespace
} // namespace tvx::cli

TVX_CLI_COMMAND(new_project, "new", tvx::cli::Usage, tvx::cli::RunNew)
