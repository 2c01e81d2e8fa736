// The player stub that projectors (and, built with TVX_STUB_SCREENSAVER=1, screen savers) are made
// from: it plays what the builder appended to its own file. Run on its own it opens an empty window.
#include "app/stub/ui/tfm_creator.h"
#include "builders/projector/icon_image.h"
#include "builders/projector/projector_window_logic.h"
#include "core/file_io.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "core/temporary_file.h"
#include "gui/common/qt_interaction.h"
#include "gui/common/tolvex_application.h"
#include "gui/common/ui_thread.h"

#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef TVX_STUB_SCREENSAVER
#define TVX_STUB_SCREENSAVER 0
#endif

// The window icon, in a section of its own where the builder finds it through the section headers and
// repaints it in the copies it makes.
[[gnu::section(".MAINICON"), gnu::used]] const tvx::builders::IconImage MainIcon = tvx::builders::DefaultIconImage();

namespace {

using namespace tvx;

constexpr const char* ScreenSaverUsage =
    "usage: SCREENSAVER [-root | -window-id ID | /s | /c | /p ID]\n"
    "  -root, /s         play on the whole screen until a key, a click or the mouse moves\n"
    "                    (inside xscreensaver's window when XSCREENSAVER_WINDOW is set)\n"
    "  -window-id ID     play inside the window ID\n"
    "  /c                the about window (there are no settings)\n"
    "  /p ID             a silent preview inside the window ID\n";

int signalPipe[2] = {-1, -1};

// xscreensaver ends its savers with SIGTERM: the window closes as for any other end, so the files taken
// out of the data go with it.
void onTerminate(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto ignored = ::write(signalPipe[1], &byte, 1);
}

bool hasDisplay()
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

int run(const std::vector<std::string>& arguments)
{
    app::StubOptions options;
    if (TVX_STUB_SCREENSAVER) {
        options.Role = app::StubRole::ScreenSaver;
        const char* window = std::getenv("XSCREENSAVER_WINDOW");
        const auto start = builders::ParseScreenSaverArguments(arguments, window ? window : "");
        if (!start.Unknown.empty()) {
            std::fprintf(stderr, "Not understood: %s\n%s", start.Unknown.c_str(), ScreenSaverUsage);
            return 2;
        }
        options.Run = start.Run;
        options.WindowId = start.WindowId;
    }
    if (!hasDisplay()) {
        std::fputs("This player needs a display (DISPLAY or WAYLAND_DISPLAY is not set).\n", stderr);
        return 2;
    }
    core::UseSettingsScope(core::SettingsScope::Projector);
    core::InitializeSettings();
    core::TemporaryFiles();

    // Qt sees only the program name: the arguments are the screen saver's.
    static int qtArgc = 1;
    static char programName[] = "tolvex-projector";
    static char* qtArgv[] = {programName, nullptr};
    gui::TolvexApplication application(qtArgc, qtArgv);
    QApplication::setApplicationName(builders::ProjectorApplicationTitle);
    QApplication::setApplicationDisplayName(builders::ProjectorApplicationTitle);
    core::SetDispatcher(&gui::UiDispatcher());
    gui::QtInteraction interaction;
    core::SetInteraction(&interaction);

    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &application);
        QObject::connect(notifier, &QSocketNotifier::activated, &application, [] { QApplication::quit(); });
        std::signal(SIGTERM, onTerminate);
        std::signal(SIGINT, onTerminate);
    }

    int result = 0;
    {
        std::vector<std::uint8_t> ownFile;
        try {
            ownFile = core::ReadWholeFile("/proc/self/exe");
        } catch (const std::exception& error) {
            // An empty window says the rest: there is nothing to play.
            core::ShowMessage(error.what(), core::MessageKind::Error);
        }
        app::TfmCreator window(ownFile, options);
        ownFile.clear();
        ownFile.shrink_to_fit();
        if (options.Run == builders::ScreenSaverRun::Settings) {
            window.ShowAbout();
        } else {
            window.showAsPlanned();
            result = QApplication::exec();
        }
    }
    core::SetInteraction(nullptr);
    core::SetDispatcher(nullptr);
    gui::UiDispatcher().shutdown();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
