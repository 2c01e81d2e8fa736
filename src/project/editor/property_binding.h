#pragma once

// The editor's property controls and the project, both ways, without the window: what the General tab and
// the frame box show for a project (GetImage, the frame box of OnSelect), and the write-back of what they
// hold (SetImage) as edits. The window copies its controls into these values and back.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "project/edit/undo_history.h"
#include "project/tvx_file.h"

namespace tvx::project::editor {

// The animation-wide controls of the General tab.
struct GeneralValues {
    std::string loopText = "0";
    bool infinite = false;
    bool loopEnabled = true; // the loop spin edit
    std::string author;
    std::string url = "http://";
    std::vector<std::string> comments;
    bool fullScreen = false;
    bool closeOnEnd = false;
    // "Bitmap Files" chosen in the background style; "Fill Color" otherwise.
    bool bitmapBackground = false;
    TColor backgroundColor = 0;
    std::string backgroundImage;
    // The display list's index (0 "Tile", 1 "Stretch", 2 "Center"), -1 with nothing chosen.
    int displayIndex = -1;

    bool operator==(const GeneralValues&) const = default;
};

// The frame box: delay, left and top as their spin edits hold them, and the disposal list's index.
struct FrameValues {
    std::string delay = "10";
    std::string left = "0";
    std::string top = "0";
    int disposal = 0;
    bool transparent = false;
    TColor transparentColor = 0;

    bool operator==(const FrameValues&) const = default;
};

// The control a write-back comes from (SetImage's sender): the frame's spin edits and disposal list make
// an undo record of their kind; a radio button makes the controls show the project again afterwards.
enum class WriteBackSender { Other, Delay, Left, Top, Disposal, RadioButton };

// The General tab for a project (GetImage). The display index is the project's display value less one
// when that value is 1..3; otherwise `shownDisplayIndex`, what the list showed before.
GeneralValues ShowProject(const TTVXFile& project, int shownDisplayIndex = -1);
FrameValues ShowFrame(const TTVXImage& frame);

// The loop spin edit's text as the write-back leaves it: a text that is not made of decimal digits alone
// becomes "0", and "0" becomes "1" unless "Infinite" is checked; Infinite always stores 0.
struct LoopText {
    std::string text;
    std::uint16_t value = 0;
};
LoopText NormalisedLoop(const std::string& text, bool infinite);

// What a write-back did, for the window to show and to record.
struct WriteBackResult {
    // The controls as they stand after the write-back (loop text, Infinite, a background that fell back to
    // a colour); the window shows them.
    GeneralValues shown;
    // The frame edits, for the undo history when the sender asked for a record; empty when the frame box
    // held what the frame already had.
    edit::EditBatch frameEdits;
    std::optional<edit::UndoKind> recordKind;
    std::int32_t frameIndex = -1;
    bool frameChanged = false;
    bool projectChanged = false;
    // A radio button was the sender: the controls show the project again (GetImage).
    bool showProjectAgain = false;
};

// SetImage: writes the General tab and the frame box into the project as edits, in the order the
// editor has always used. Only values that differ are written, so a write-back that changes nothing
// leaves the project unmodified. The frame edits come back apart from the rest so that an undo record of
// the sender's kind puts back exactly what its control changed; the other edits are not undoable.
//
// Two rules differ from a literal reading of the old order, because the literal order lost data:
// - "Close window on end" sets the loop text to 1 before the loop is stored, so the loop saved is the one
//   shown (it used to be stored one write-back late, and a save in between kept the old count);
// - a background picture whose file is not on this machine (one that came inside a project or a musical
//   GIF, MediaFlags 0x20) keeps its stored bytes while its name is unchanged, instead of falling back to a
//   colour and losing the picture on the first write-back after loading.
WriteBackResult WriteBack(TTVXFile& project, const GeneralValues& controls, const FrameValues* frame,
                          WriteBackSender sender);

// The disposal list's items, for disposal 0 to 3.
inline constexpr const char* DisposalItems[] = {"None spesified", "Do not remove", "Background", "Previous"};
inline constexpr const char* DisplayItems[] = {"Tile", "Stretch", "Center"};

// Status bar texts: "X:<left>  Y:<top>" and "<count> frame(s)".
std::string PositionText(int left, int top);
std::string FrameCountText(int count);

} // namespace tvx::project::editor
