#include "builders/projector/projector_window_logic.h"

#include "core/file_types.h"

#include <charconv>
#include <cstdlib>

namespace tvx::builders {

namespace {

std::optional<std::uint64_t> windowId(const std::string& text)
{
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
    if (error != std::errc() || end != last || first == last || value == 0)
        return std::nullopt;
    return value;
}

} // namespace

ProjectorWindowPlan PlanProjectorWindow(const project::TTVXFile& project, ExecutableContentKind kind, int movieWidth,
                                        int movieHeight, bool screenSaver)
{
    ProjectorWindowPlan plan;
    if (kind == ExecutableContentKind::None || kind == ExecutableContentKind::Damaged)
        return plan;
    if (!project.WindowTitle.empty())
        plan.Caption = project.WindowTitle;
    plan.ClientWidth = project.WindowWidth;
    plan.ClientHeight = project.WindowHeight;
    // A size of 0 would make a window nobody can see: the animation's canvas, or the movie's frame.
    if (plan.ClientWidth == 0 || plan.ClientHeight == 0) {
        plan.ClientWidth = kind == ExecutableContentKind::Flash ? movieWidth : project.Width();
        plan.ClientHeight = kind == ExecutableContentKind::Flash ? movieHeight : project.Height();
    }
    plan.Menu = project.ShowMenu;
    plan.Border = project.ShowBorder;
    plan.Fit = project.FitToScreen ? PictureFit::Scaled : PictureFit::OwnSize;
    if (kind == ExecutableContentKind::Flash) {
        plan.FixedFrame = true;
        plan.RestartEnabled = false;
        // The movie always fills its window, as the movie control did.
        plan.Fit = PictureFit::Scaled;
    } else {
        plan.FullScreen = project.FullScreen;
        plan.CloseOnEnd = project.CloseOnEnd;
    }
    if (plan.FullScreen || screenSaver) {
        plan.FullScreen = true;
        plan.Menu = false;
        plan.Border = false;
        plan.FixedFrame = false;
    }
    return plan;
}

ScreenSaverStart ParseScreenSaverArguments(const std::vector<std::string>& arguments,
                                           const std::string& xscreensaverWindow)
{
    ScreenSaverStart start;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // xscreensaver hands its savers "--root" for the "-root" of their command line.
        const std::string upper = core::AsciiUpper(argument.rfind("--", 0) == 0 ? argument.substr(1) : argument);
        // "/p:1234" carries its id after a colon, "/p 1234" in the next word.
        const std::string option = upper.substr(0, upper.find(':'));
        std::string value = upper.find(':') == std::string::npos ? std::string() : argument.substr(upper.find(':') + 1);
        const auto takeId = [&](ScreenSaverRun run) {
            if (value.empty() && i + 1 < arguments.size())
                value = arguments[++i];
            const auto id = windowId(value);
            if (!id) {
                start.Unknown = argument + (value.empty() ? "" : " " + value);
                return;
            }
            start.Run = run;
            start.WindowId = *id;
        };
        if (upper == "-ROOT" || option == "/S" || option == "-S") {
            start.Run = ScreenSaverRun::FullScreen;
        } else if (upper == "-WINDOW-ID") {
            takeId(ScreenSaverRun::InWindow);
        } else if (option == "/P" || option == "-P") {
            takeId(ScreenSaverRun::Preview);
        } else if (option == "/C" || option == "-C") {
            start.Run = ScreenSaverRun::Settings;
        } else if (start.Unknown.empty()) {
            start.Unknown = argument;
        }
        if (!start.Unknown.empty())
            return start;
    }
    // Started by xscreensaver, -root means its window, not a screen of our own.
    if (start.Run == ScreenSaverRun::FullScreen && !xscreensaverWindow.empty()) {
        const auto id = windowId(xscreensaverWindow);
        if (id) {
            start.Run = ScreenSaverRun::InWindow;
            start.WindowId = *id;
        }
    }
    return start;
}

bool PointerMoveEndsScreenSaver(int fromX, int fromY, int toX, int toY)
{
    return std::abs(toX - fromX) >= ScreenSaverMoveThreshold || std::abs(toY - fromY) >= ScreenSaverMoveThreshold;
}

bool MayOpenHomePage(const std::string& url)
{
    if (url.size() <= 7)
        return false;
    const std::string upper = core::AsciiUpper(url);
    return upper.rfind("HTTP://", 0) == 0 || upper.rfind("HTTPS://", 0) == 0;
}

} // namespace tvx::builders
