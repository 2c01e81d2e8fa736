#pragma once

// Text frames and folder import without their windows. A text frame is an ordinary bitmap frame whose Text
// holds what it was drawn from:
//   "FONT:" colour ";" face ";" size ";" bold ";" italic ";" underline ";" strike-out ";" text
// (colour as a decimal 0x00BBGGRR value, the styles "1" or "0", the text last so that it may hold ";").
// Drawing the text needs a font engine, so the window renders the picture and hands it in.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/bitmap.h"
#include "project/edit/undo_history.h"
#include "project/tvx_file.h"

namespace tvx::project::editor {

inline constexpr std::string_view TextFramePrefix = "FONT:";

struct TextFrameSpec {
    TColor Colour = 0;
    std::string FontName = "Arial";
    int Size = 16;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    std::string Text;

    bool operator==(const TextFrameSpec&) const = default;
};

// The text without blanks and line breaks at either end.
std::string TrimText(std::string_view text);
// The text as one line: every line break inside it becomes a space.
std::string SingleLine(std::string_view text);
std::string FormatTextFrameSpec(const TextFrameSpec& spec);
// Nothing for a text that does not begin with the prefix or lacks one of its fields.
std::optional<TextFrameSpec> ParseTextFrameSpec(std::string_view text);
bool IsTextFrame(const TTVXImage& frame);

// "&OK" of the text dialog: a new frame in the selected frame's place (recorded as an addition, so undo
// removes it), or, when the selected frame is a text frame, that frame redrawn in place (no undo step;
// its position stays). The frame gets the picture, delay 10, and the background colour as its
// transparent colour; every frame is then marked for redrawing. Returns the frame's index.
int ApplyTextFrame(TTVXFile& project, edit::UndoHistory& history, const TextFrameSpec& spec, image::Bitmap picture);

// --- Folder import ---

// The "Add Folder" dialog's choices: the folder and which kinds of picture it takes.
struct FolderImportChoice {
    std::string Folder;
    bool Jpg = true;
    bool Bmp = true;
    bool Gif = true;
};
// The choices as the settings hold them ("AddFolderDir"; "AddFolderJPG", "AddFolderBMP", "AddFolderGIF",
// 0 for a checked box, 1 for an unchecked one, missing as 0).
FolderImportChoice LoadFolderImportChoice();
// "&OK": the files of the chosen kinds in the folder (not its subfolders), by kind first and then sorted by
// full path ignoring case; the choices are stored. Empty for an empty folder name.
std::vector<std::string> ImportFolder(const FolderImportChoice& choice);

} // namespace tvx::project::editor
