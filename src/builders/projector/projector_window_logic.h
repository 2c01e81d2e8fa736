#pragma once

// The projector's and screen saver's window rules, without a window: what the window looks like for the
// data it carries, how a screen saver was asked to run, and which inputs end it.

#include "builders/projector/load_from_executable.h"
#include "project/tvx_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tvx::builders {

inline constexpr const char* ProjectorApplicationTitle = "Tolvex PRO Projector";
inline constexpr const char* ProjectorDefaultCaption = "Tolvex Executable";
// The window's designed outer size, kept when the data names no size.
inline constexpr int ProjectorDefaultWidth = 330;
inline constexpr int ProjectorDefaultHeight = 311;
inline constexpr const char* MakerHomePage = "https://www.tolvex.example";

enum class PictureFit { Scaled, OwnSize };

struct ProjectorWindowPlan {
    std::string Caption = ProjectorDefaultCaption;
    // The picture area; 0 x 0 keeps the window's designed size.
    int ClientWidth = 0;
    int ClientHeight = 0;
    bool Menu = true;
    bool Border = true;
    bool FullScreen = false;
    // A Flash movie's window: one fixed size, only the system menu and minimise buttons.
    bool FixedFrame = false;
    bool RestartEnabled = true;
    bool CloseOnEnd = false;
    PictureFit Fit = PictureFit::Scaled;

    bool operator==(const ProjectorWindowPlan&) const = default;
};

// The window for what LoadFromExecutable found. movieWidth/movieHeight: the movie's own frame size,
// taken when the data names no window size (0 when unknown). A screen saver always fills the screen.
ProjectorWindowPlan PlanProjectorWindow(const project::TTVXFile& project, ExecutableContentKind kind,
                                        int movieWidth = 0, int movieHeight = 0, bool screenSaver = false);

// How a screen saver was started: by xscreensaver (-root with XSCREENSAVER_WINDOW, -window-id ID) or
// by hand (-root alone), and the conventions of the other desktop's savers (/s run, /c settings, /p ID
// preview; "/p:ID" and "/c:ID" too, any case; and "--root", "--window-id" as xscreensaver 6 writes them).
enum class ScreenSaverRun {
    FullScreen, // its own full-screen window, ended by a key, a click or moving the mouse
    InWindow,   // drawn into a window it was given; whoever gave it ends it
    Preview,    // a small silent picture in a window it was given
    Settings,   // the settings window (there are none: the about window)
};

struct ScreenSaverStart {
    ScreenSaverRun Run = ScreenSaverRun::FullScreen;
    std::uint64_t WindowId = 0;
    // A word it did not understand, for the message that says how to call it.
    std::string Unknown;

    bool operator==(const ScreenSaverStart&) const = default;
};

// xscreensaverWindow: the XSCREENSAVER_WINDOW variable (empty when unset). Window ids are decimal or
// 0x-hexadecimal; an id that does not read is a word not understood.
ScreenSaverStart ParseScreenSaverArguments(const std::vector<std::string>& arguments,
                                           const std::string& xscreensaverWindow);

// Whether the pointer has moved far enough from where it was first seen to end a screen saver: a
// desk's small shake or the pointer event every window gets when it appears does not count.
inline constexpr int ScreenSaverMoveThreshold = 5;
bool PointerMoveEndsScreenSaver(int fromX, int fromY, int toX, int toY);

// The home page of the about window is opened only when it is a web address: the data of a file from
// anywhere must not make the desktop open a local file or another program's link.
bool MayOpenHomePage(const std::string& url);

} // namespace tvx::builders
