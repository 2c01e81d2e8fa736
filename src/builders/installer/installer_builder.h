#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The installer builder: a projector or screen saver built into a work folder, a setup script written
// for it, the outside setup compiler run over the script, and its Setup.exe copied to the chosen file.
namespace tvx::builders {

enum class InstallerMode { Projector = 1, ScreenSaver = 2 };

// The texts of the "Installer/Uninstaller Creator" dialog.
struct InstallerFields {
    std::string AppName;
    std::string PublisherName = "My Company";
    std::string Website = "http://";
    std::string ProgramGroup = "My Screen Saver";
    std::string LicenseFile;
    std::string InstallerName;
};

// What the dialog holds besides its edits: the files to install (the built program first), the lines of
// the script, and the text of the script's run entry.
class TInstallerBuilder {
public:
    InstallerFields Fields;
    std::vector<std::string> Files;
    std::vector<std::string> Script;
    std::string RunTarget;
    std::string RunDescription;
    // How a path of ours is written into the script: as it is, or as the compiler's own system names it
    // (a Windows compiler under wine sees "/" as "Z:\").
    std::function<std::string(const std::string& path)> ScriptPath;

    // The dialog's creation: each field from its setting when that is not empty; the setup file name
    // otherwise proposes "Installer" in the program's folder.
    void LoadSettings();
    // The dialog's destruction: the six fields into their settings.
    void SaveSettings() const;
    // OK is offered only with an application name.
    bool OkEnabled() const { return !Fields.AppName.empty(); }

    // Fills Script from the fields, Files, RunTarget and RunDescription, then clears RunTarget; nothing
    // happens when Files is empty. A license file that is named but missing is said ("... doesn't exist")
    // and left out. Line breaks in any value are removed, so no value can add a line to the script.
    void BuildScript();
    // The script as the compiler reads it: lines ended by CR LF, with a UTF-8 byte-order mark when a
    // value holds characters beyond ASCII.
    std::string ScriptText() const;
};

// The setup compiler and how it is started.
struct InstallerCompiler {
    std::string program;                       // what is started
    std::vector<std::string> leadingArguments; // before the script (the compiler itself, under wine)
    bool windowsPaths = false;                 // the script names files as the compiler's system does
};

// The compiler to use: the setting "InstallerCompiler" when set, else ISCC.exe in Plug-ins/Installer
// beside the program, else "iscc" on the PATH. A Windows program is run through wine. None when there
// is none, with the reason in why.
std::optional<InstallerCompiler> FindInstallerCompiler(std::string& why);

struct ProgramRun {
    bool started = false;
    int exitCode = -1;
    std::string error; // why it did not start, when it did not and the runner has not said so itself
};
// Starts a program with an argument list (never through a shell) in a folder and waits for it to end.
using ProgramRunner = std::function<ProgramRun(const std::string& program, const std::vector<std::string>& arguments,
                                               const std::string& workingFolder)>;

struct InstallerBuildRequest {
    InstallerMode mode = InstallerMode::Projector;
    std::string windowTitle; // the projector window's title (the screen saver's file name)
    std::string outputPath;  // where Setup.exe goes
    // Builds the projector or screen saver into the file (the executable builder, without screen-saver
    // installation or success message); false when it failed and has said why.
    std::function<bool(const std::string& file)> buildFile;
};

// The installer build. The work folder is a new private folder of our own below the temporary folder
// (the program's folder may not be writable), removed when the build ends; without a compiler it stays,
// holding the script and the built program, and a message says where. True when the installer was
// copied to the output path.
bool BuildInstaller(TInstallerBuilder& builder, const InstallerBuildRequest& request, const ProgramRunner& run);

} // namespace tvx::builders
