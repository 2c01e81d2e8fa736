#pragma once

namespace tvx::app {

// How this run can talk to a person.
struct DisplayChoice {
    bool screen = false;    // a real screen: windows and dialogs are shown
    bool offscreen = false; // no screen, but windows were asked for on Qt's offscreen or minimal platform
    bool canOpenWindows() const { return screen || offscreen; }
};

// From DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM.
DisplayChoice ChooseDisplay();

} // namespace tvx::app
