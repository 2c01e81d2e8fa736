// The player stub that projectors (and, built with TVX_STUB_SCREENSAVER=1, screen savers) are made
// from. The stub on its own carries no animation; for now it says what it is and ends.
#include "builders/projector/icon_image.h"

#include <cstdio>

#ifndef TVX_STUB_SCREENSAVER
#define TVX_STUB_SCREENSAVER 0
#endif

// The window icon, in a section of its own where the builder finds it through the section headers and
// repaints it in the copies it makes.
[[gnu::section(".MAINICON"), gnu::used]] const tvx::builders::IconImage MainIcon = tvx::builders::DefaultIconImage();

namespace {

#if TVX_STUB_SCREENSAVER
constexpr const char* UsageText =
    "TolvexSCR.VXL - the Tolvex PRO screen-saver player.\n"
    "Tolvex copies this program and appends an animation to it to make a screen saver; the copy plays\n"
    "that animation. Run on its own it has nothing to play.\n"
    "\n"
    "usage: SCREENSAVER [-root | -window-id ID | /s | /c | /p ID]\n"
    "  -root, /s         play on the whole screen\n"
    "  -window-id ID     play inside the window ID (also taken from XSCREENSAVER_WINDOW)\n"
    "  /c                settings (there are none)\n"
    "  /p ID             preview inside the window ID\n";
#else
constexpr const char* UsageText =
    "Tolvex.VXL - the Tolvex PRO projector player.\n"
    "Tolvex copies this program and appends an animation to it to make a projector; the copy plays that\n"
    "animation in a window. Run on its own it has nothing to play.\n"
    "\n"
    "usage: PROJECTOR\n";
#endif

} // namespace

int main()
{
    std::fputs(UsageText, stdout);
    return 0;
}
