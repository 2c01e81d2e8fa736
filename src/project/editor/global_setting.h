#pragma once

// "Global Setting" without its window: up to four changes made to every frame in one pass. It cannot be
// undone: running it empties the undo history.

#include <string>
#include <utility>
#include <vector>

#include "project/edit/undo_history.h"
#include "project/tvx_file.h"

namespace tvx::project::editor {

struct GlobalSettingRequest {
    bool SetDelay = false;
    std::string DelayText = "15"; // as it stands in the box; a text that is not a number gives 0
    bool NoTransparency = false;
    bool Trim = false;
    bool SetPosition = false;
    int Position = 0; // CBPosition's index
};

// CBPosition's nine anchors, by index.
std::vector<std::string> AnchorItems();
// Where a w x h picture goes on a W x H canvas for an anchor (halves truncated toward zero); negative when
// the picture is larger than the canvas.
std::pair<int, int> AnchorPosition(int anchor, int width, int height, int canvasWidth, int canvasHeight);

// OK: every frame in turn takes the new delay, loses its transparency, is cut to the canvas and is moved
// to the anchor, in that order (a trimmed frame is placed with its trimmed size); every frame is marked
// changed even when nothing was asked for. Progress "Processing frame <i> of <n>". The current frame
// stays selected.
void ApplyGlobalSetting(TTVXFile& project, edit::UndoHistory& history, const GlobalSettingRequest& request);

} // namespace tvx::project::editor
