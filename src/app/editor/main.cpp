// The editor program: settings and temporary files first, then the command line decides between the
// main window, a viewing start and the command-line conversions.
#include "app/editor/conversion.h"
#include "app/editor/display.h"
#include "app/editor/window_wiring.h"

#include "core/command_line.h"
#include "core/file_types.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "core/temporary_file.h"
#include "core/version.h"
#include "gui/browser/tfm_tolvex20.h"
#include "gui/common/qt_interaction.h"
#include "gui/common/ui_thread.h"

#include "gui/common/tolvex_application.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tvx;

enum : int { ExitOk = 0, ExitFailed = 1, ExitNoDisplay = 2 };

class Editor {
public:
    explicit Editor(const app::DisplayChoice& display) : m_display(display)
    {
        if (m_display.canOpenWindows()) {
            // A display that is named but cannot be reached would make Qt abort; with offscreen as the
            // last choice Qt starts anyway and the editor carries on as on a terminal.
            const bool platformChosen = std::getenv("QT_QPA_PLATFORM") != nullptr;
            if (!platformChosen)
                ::setenv("QT_QPA_PLATFORM", std::getenv("WAYLAND_DISPLAY") ? "wayland;xcb;offscreen" : "xcb;offscreen",
                         1);
            // Qt sees only the program name: every argument is the editor's, even one that looks like a
            // Qt option (-style, -platform...).
            static int qtArgc = 1;
            static char programName[] = "tolvex";
            static char* qtArgv[] = {programName, nullptr};
            m_application = std::make_unique<gui::TolvexApplication>(qtArgc, qtArgv);
            if (!platformChosen)
                ::unsetenv("QT_QPA_PLATFORM"); // programs the editor starts choose their own
            QApplication::setApplicationName("Tolvex");
            const QString platform = QGuiApplication::platformName();
            if (m_display.screen && (platform == "offscreen" || platform == "minimal")) {
                m_display.screen = false;
                m_display.offscreen = false;
                m_unreachable = true;
            }
            m_dispatcher = &gui::UiDispatcher();
            core::SetDispatcher(m_dispatcher);
        }
        if (m_display.screen) {
            m_qtInteraction = std::make_unique<gui::QtInteraction>();
            core::SetInteraction(m_qtInteraction.get());
        } else {
            core::SetInteraction(nullptr); // the terminal: nothing waits for a click
        }
    }

    ~Editor()
    {
        core::SetInteraction(nullptr);
        core::SetDispatcher(nullptr);
        if (m_dispatcher)
            m_dispatcher->shutdown();
    }

    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // The main window with the shared dialogs, until it is closed. inputFile is the picture of a
    // viewing start, projectFile a project named on the command line; both empty for a normal start.
    int runMainWindow(const std::string& inputFile, const std::string& projectFile = {})
    {
        if (!m_display.canOpenWindows()) {
            std::fputs(
                m_unreachable
                    ? "tolvex: no display to open the main window on (the display named by DISPLAY or\n"
                      "WAYLAND_DISPLAY cannot be reached).\n"
                    : "tolvex: no display to open the main window on (DISPLAY and WAYLAND_DISPLAY are not set).\n",
                stderr);
            std::fputs("Set one of them, or QT_QPA_PLATFORM=offscreen to run the window without a screen;\n"
                       "the conversions -EXE, -SCR and -SWF need no display.\n",
                       stderr);
            return ExitNoDisplay;
        }
        // The program's title heads its message boxes. It is not Qt's display name, which would be added
        // to every window's own caption ("Tolvex Viewer - a.gif — Tolvex PRO").
        if (m_qtInteraction)
            m_qtInteraction->setCaption("Tolvex PRO");
        app::WireWindows();
        gui::TfmTolvex20 window;
        if (!inputFile.empty())
            window.setStartFile(QString::fromStdString(inputFile));
        if (!projectFile.empty())
            window.setStartProject(QString::fromStdString(projectFile));
        // The order in which a start makes its windows: the main window, then the shared dialogs.
        if (m_qtInteraction) {
            m_qtInteraction->createWarningDialog();
            m_qtInteraction->createProgressDialog();
            m_qtInteraction->createErrorDialog();
        }
        window.showAsSaved();
        QApplication::exec();
        return ExitOk;
    }

private:
    app::DisplayChoice m_display;
    bool m_unreachable = false;
    std::unique_ptr<gui::TolvexApplication> m_application;
    gui::QtDispatcher* m_dispatcher = nullptr;
    std::unique_ptr<gui::QtInteraction> m_qtInteraction;
};

int run(Editor& editor, const std::vector<std::string>& arguments)
{
    core::InitializeSettings();
    core::TemporaryFiles();
    const core::CommandLineScan scan = core::ScanCommandLine(arguments);
    // Each step runs even when one before it failed (a window without a display does not cancel the
    // conversion asked for after it); the exit code is the worst of them.
    int exitCode = ExitOk;
    for (const core::StartStep step : scan.steps) {
        int result = ExitOk;
        switch (step) {
        case core::StartStep::ViewingStart:
            result = editor.runMainWindow(scan.state.InputFile);
            break;
        case core::StartStep::NormalStart:
            // A project given as the only name: the normal start, then the project is opened.
            result = editor.runMainWindow(
                {}, core::FileTypeCode(scan.state.OutputFile) == core::TvxFileCode ? scan.state.OutputFile : "");
            break;
        case core::StartStep::Usage:
            core::ShowMessage(core::UsageText());
            return exitCode;
        case core::StartStep::Conversion:
            result = app::RunConversions(scan.state) ? ExitOk : ExitFailed;
            break;
        }
        exitCode = std::max(exitCode, result);
    }
    return exitCode;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // Before anything starts: a script asking which version it has gets it without settings or windows.
    if (arguments.size() == 1 && arguments[0] == "--version") {
        const core::ProgramVersion version = core::VersionText();
        std::printf("Tolvex %s (build %s)\n", version.text.c_str(), version.build.c_str());
        return 0;
    }
    Editor editor(app::ChooseDisplay());
    int exitCode = ExitOk;
    try {
        exitCode = run(editor, arguments);
    } catch (const std::exception& error) {
        core::ShowError(error, "Tolvex stopped because of an unexpected error");
        exitCode = ExitFailed;
    }
    // Every way out passes here, so a reset asked for in the preferences is never lost.
    try {
        core::PerformSettingsResetIfRequested();
    } catch (const std::exception& error) {
        core::ShowError(error, "Error resetting the settings");
        exitCode = ExitFailed;
    }
    return exitCode;
}
