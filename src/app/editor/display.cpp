#include "app/editor/display.h"

#include <cstdlib>
#include <string_view>

namespace tvx::app {

namespace {
std::string_view environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}
} // namespace

DisplayChoice ChooseDisplay()
{
    DisplayChoice choice;
    const std::string_view platform = environment("QT_QPA_PLATFORM");
    if (platform.starts_with("offscreen") || platform.starts_with("minimal")) {
        choice.offscreen = true;
        return choice;
    }
    // Any other platform named explicitly (vnc, eglfs, linuxfb...) is the user's screen.
    choice.screen = !platform.empty() || !environment("DISPLAY").empty() || !environment("WAYLAND_DISPLAY").empty();
    return choice;
}

} // namespace tvx::app
