#include "project/editor/text_frame.h"

#include <algorithm>
#include <filesystem>

#include "core/file_types.h"
#include "core/number_format.h"
#include "core/settings.h"
#include "image/bmp_codec.h"
#include "project/edit/edit.h"
#include "project/edit/frame_edits.h"
#include "project/edit/frame_text_edit.h"

namespace tvx::project::editor {

namespace {

constexpr std::int16_t TextFrameDelay = 10;
constexpr std::size_t StyleFields = 7; // colour, face, size and the four styles, before the text

bool isBlank(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

const char* flag(bool on)
{
    return on ? "1" : "0";
}

// The GIF settings of a text frame: its delay, and the background colour keyed out so that the text
// stands on whatever is behind it.
TGIFSettings textFrameSettings(TGIFSettings settings, TColor background)
{
    settings.Delay = TextFrameDelay;
    settings.Transparent = 1;
    settings.TransparentColor = background;
    return settings;
}

} // namespace

std::string TrimText(std::string_view text)
{
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    return first < last ? std::string(first, last) : std::string();
}

std::string SingleLine(std::string_view text)
{
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        line += text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
    }
    return line;
}

std::string FormatTextFrameSpec(const TextFrameSpec& spec)
{
    return std::string(TextFramePrefix) + std::to_string(spec.Colour) + ";" + spec.FontName + ";" +
           std::to_string(spec.Size) + ";" + flag(spec.Bold) + ";" + flag(spec.Italic) + ";" + flag(spec.Underline) +
           ";" + flag(spec.StrikeOut) + ";" + spec.Text;
}

std::optional<TextFrameSpec> ParseTextFrameSpec(std::string_view text)
{
    if (!text.starts_with(TextFramePrefix))
        return std::nullopt;
    text.remove_prefix(TextFramePrefix.size());
    std::vector<std::string_view> fields;
    while (fields.size() < StyleFields) {
        const auto end = text.find(';');
        if (end == std::string_view::npos)
            return std::nullopt;
        fields.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    TextFrameSpec spec;
    spec.Colour = static_cast<TColor>(core::ParseNumber(fields[0]));
    spec.FontName = std::string(fields[1]);
    spec.Size = core::ParseNumber(fields[2]);
    spec.Bold = fields[3] == "1";
    spec.Italic = fields[4] == "1";
    spec.Underline = fields[5] == "1";
    spec.StrikeOut = fields[6] == "1";
    spec.Text = std::string(text);
    return spec;
}

bool IsTextFrame(const TTVXImage& frame)
{
    return frame.Text.starts_with(TextFramePrefix);
}

int ApplyTextFrame(TTVXFile& project, edit::UndoHistory& history, const TextFrameSpec& spec, image::Bitmap picture)
{
    TextFrameSpec stored = spec;
    stored.Text = TrimText(spec.Text);
    const std::string description = FormatTextFrameSpec(stored);
    const TTVXImage* selected = project.CurrentImage();
    int index = std::max(project.ItemIndex(), 0);

    if (selected != nullptr && IsTextFrame(*selected)) {
        const FrameId id = selected->Id;
        const TGIFSettings settings = textFrameSettings(selected->GIF, project.BackgroundColor);
        // Redrawn in place, as it always was, without an undo step.
        edit::RunCommand(project, [&](edit::Transaction& t) {
            t.Do<edit::SetFramePicture>(id, std::move(picture));
            t.Do<edit::SetFrameText>(id, description);
            t.Do<edit::SetFrameGIFSettings>(id, settings);
        });
    } else {
        auto frame = TTVXFile::NewImage();
        frame->Bitmap = std::move(picture);
        frame->Data = image::WriteBmp(frame->Bitmap);
        frame->Text = description;
        frame->HasGIFInfo = 1;
        frame->GIF = textFrameSettings(frame->GIF, project.BackgroundColor);
        ApplyTransparency(*frame);
        const std::int32_t before = project.ItemIndex();
        edit::EditBatch batch =
            edit::RunCommand(project, [&](edit::Transaction& t) { t.Do<edit::InsertFrames>(index, std::move(frame)); });
        history.Record(edit::UndoKind::Added, before, std::move(batch));
    }
    for (const auto& frame : project.ImageList())
        frame->Dirty = 1;
    project.SetItemIndex(index);
    return index;
}

FolderImportChoice LoadFolderImportChoice()
{
    FolderImportChoice choice;
    choice.Folder = core::GetString("AddFolderDir", "");
    choice.Jpg = core::GetInteger("AddFolderJPG", 0) == 0;
    choice.Bmp = core::GetInteger("AddFolderBMP", 0) == 0;
    choice.Gif = core::GetInteger("AddFolderGIF", 0) == 0;
    return choice;
}

std::vector<std::string> ImportFolder(const FolderImportChoice& choice)
{
    std::vector<std::string> files;
    if (choice.Folder.empty())
        return files;
    const struct {
        bool wanted;
        const char* extension;
        const char* setting;
    } kinds[] = {{choice.Jpg, ".JPG", "AddFolderJPG"},
                 {choice.Bmp, ".BMP", "AddFolderBMP"},
                 {choice.Gif, ".GIF", "AddFolderGIF"}};
    for (const auto& kind : kinds) {
        if (kind.wanted) {
            std::error_code error;
            for (std::filesystem::directory_iterator it(choice.Folder, error), end; !error && it != end;
                 it.increment(error)) {
                std::error_code ignored;
                // Extensions are compared without regard to case: pictures come from Windows machines as
                // often as not.
                if (it->is_regular_file(ignored) &&
                    core::UpperExtension(it->path().filename().string()) == kind.extension)
                    files.push_back(it->path().string());
            }
        }
        core::SetInteger(kind.setting, kind.wanted ? 0 : 1);
    }
    core::SetString("AddFolderDir", choice.Folder);
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        const std::string ua = core::AsciiUpper(a);
        const std::string ub = core::AsciiUpper(b);
        return ua != ub ? ua < ub : a < b;
    });
    return files;
}

} // namespace tvx::project::editor
