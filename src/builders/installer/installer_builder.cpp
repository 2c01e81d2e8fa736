#include "builders/installer/installer_builder.h"

#include "builders/line_breaks.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "core/temporary_file.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace tvx::builders {

namespace fs = std::filesystem;

namespace {

constexpr const char* ScriptName = "Setup.iss";
constexpr const char* CompilerResult = "Output/Setup.exe";

std::string oneLine(const std::string& value)
{
    return WithoutLineBreaks(value);
}

// Inside a quoted parameter the compiler reads two double quotes as one; a single one would end it.
std::string scriptQuoted(const std::string& value)
{
    std::string out;
    for (const char c : oneLine(value)) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out;
}

// A title or file name made into one file name inside the work folder: a "/" would lead out of it.
std::string safeFileName(const std::string& name)
{
    std::string out;
    for (const char c : oneLine(name))
        out += (c == '/' || c == '\0') ? '_' : c;
    if (out == "." || out == "..")
        out.insert(0, "_");
    return out;
}

bool fileExists(const std::string& path)
{
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

std::optional<std::string> findOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::string folder = list.substr(start, end - start);
        start = end + 1;
        if (folder.empty())
            continue;
        const std::string candidate = folder + "/" + name;
        if (fileExists(candidate) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

bool isWindowsProgram(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    char magic[2] = {};
    return in.read(magic, 2) && magic[0] == 'M' && magic[1] == 'Z';
}

std::string windowsPath(const std::string& path)
{
    // Wine's drive Z: is the root of the file system.
    std::string out = "Z:";
    for (const char c : path)
        out += c == '/' ? '\\' : c;
    return out;
}

std::string makeWorkFolder()
{
    std::string pattern = core::TemporaryFolderSetting() + "installer-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw core::TolvexException("Cannot create a work folder in " + core::TemporaryFolderSetting());
    return pattern;
}

} // namespace

void TInstallerBuilder::LoadSettings()
{
    const auto load = [](const char* name, std::string& field) {
        const std::string value = core::ReadSetting(name, "");
        if (!value.empty())
            field = value;
    };
    load("DefaultPublisher", Fields.PublisherName);
    load("DefaultPublisherWebSite", Fields.Website);
    load("DefaultProgramGroup", Fields.ProgramGroup);
    load("DefaultLicenseFile", Fields.LicenseFile);
    Fields.InstallerName = core::ReadSetting("DefaultInstallerName", "");
    if (Fields.InstallerName.empty())
        Fields.InstallerName = (core::ExecutableFolder() / "Installer").string();
}

void TInstallerBuilder::SaveSettings() const
{
    core::WriteSetting("DefaultAppName", Fields.AppName);
    core::WriteSetting("DefaultPublisher", Fields.PublisherName);
    core::WriteSetting("DefaultPublisherWebSite", Fields.Website);
    core::WriteSetting("DefaultProgramGroup", Fields.ProgramGroup);
    core::WriteSetting("DefaultLicenseFile", Fields.LicenseFile);
    core::WriteSetting("DefaultInstallerName", Fields.InstallerName);
}

void TInstallerBuilder::BuildScript()
{
    if (Files.empty())
        return;
    const auto path = [this](const std::string& file) { return ScriptPath ? ScriptPath(file) : file; };
    const std::string app = oneLine(Fields.AppName);
    const std::string website = oneLine(Fields.Website);
    const std::string group = oneLine(Fields.ProgramGroup);
    Script.clear();
    Script.push_back("[Setup]");
    Script.push_back("AppName=" + app);
    Script.push_back("AppVerName=" + app);
    Script.push_back("AppPublisher=" + oneLine(Fields.PublisherName));
    Script.push_back("AppPublisherURL=" + website);
    Script.push_back("AppSupportURL=" + website);
    Script.push_back("AppUpdatesURL=" + website);
    Script.push_back("DefaultDirName={pf}\\" + group);
    Script.push_back("DefaultGroupName=" + group);
    Script.push_back("DisableProgramGroupPage=no");
    if (fileExists(Fields.LicenseFile))
        Script.push_back("LicenseFile=" + oneLine(path(Fields.LicenseFile)));
    else if (!Fields.LicenseFile.empty())
        core::ShowMessage(Fields.LicenseFile + " doesn't exist", core::MessageKind::Warning);
    Script.push_back("AlwaysCreateUninstallIcon=yes");
    Script.push_back("");
    Script.push_back("[Files]");
    for (const auto& file : Files)
        Script.push_back("Source: \"" + scriptQuoted(path(file)) + "\"; DestDir: \"{app}\"; CopyMode: alwaysoverwrite");
    Script.push_back("");
    Script.push_back("[Icons]");
    Script.push_back("Name: \"{group}\\" + scriptQuoted(app) + "\"; Filename: \"{app}\\" +
                     scriptQuoted(fs::path(Files.front()).filename().string()) + "\"");
    if (!RunTarget.empty()) {
        Script.push_back("");
        Script.push_back("[Run]");
        // RunTarget is already in the script's quoting: for a screen saver it carries its parameter.
        Script.push_back("Filename: \"{app}\\" + oneLine(RunTarget) + "\"; WorkingDir: \"{app}\"; Description: \"" +
                         scriptQuoted(RunDescription) + "\"; Flags: nowait postinstall skipifsilent");
    }
    RunTarget.clear();
}

std::string TInstallerBuilder::ScriptText() const
{
    std::string text;
    for (const auto& line : Script)
        text += line + "\r\n";
    // Without the mark the compiler reads the script in the Windows code page, and UTF-8 names would
    // arrive garbled.
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return "\xEF\xBB\xBF" + text;
    return text;
}

std::optional<InstallerCompiler> FindInstallerCompiler(std::string& why)
{
    std::string program = core::ReadSetting("InstallerCompiler", "");
    if (!program.empty()) {
        if (program.find('/') == std::string::npos) {
            if (const auto found = findOnPath(program))
                program = *found;
        }
        if (!fileExists(program)) {
            why = "The installer compiler " + program + " cannot be found";
            return std::nullopt;
        }
    } else {
        const std::string shipped = (core::ExecutableFolder() / "Plug-ins" / "Installer" / "ISCC.exe").string();
        if (fileExists(shipped)) {
            program = shipped;
        } else if (const auto found = findOnPath("iscc")) {
            program = *found;
        } else {
            why = "No installer compiler is set (the setting InstallerCompiler names one)";
            return std::nullopt;
        }
    }
    if (!isWindowsProgram(program))
        return InstallerCompiler{program, {}, false};
    const auto wine = findOnPath("wine");
    if (!wine) {
        why = "The installer compiler " + program + " is a Windows program, and wine is not installed";
        return std::nullopt;
    }
    return InstallerCompiler{*wine, {program}, true};
}

bool BuildInstaller(TInstallerBuilder& builder, const InstallerBuildRequest& request, const ProgramRunner& run)
{
    std::string work;
    bool keepWork = false;
    bool made = false;
    try {
        builder.Files.clear();
        std::string why;
        const auto compiler = FindInstallerCompiler(why);
        builder.ScriptPath = {};
        if (compiler && compiler->windowsPaths)
            builder.ScriptPath = windowsPath;
        work = makeWorkFolder();

        std::string name;
        if (request.mode == InstallerMode::ScreenSaver) {
            if (builder.Fields.AppName.empty())
                builder.Fields.AppName = request.windowTitle;
            name = safeFileName(request.windowTitle) + ".scr";
            builder.RunTarget = scriptQuoted(name) + "\"; Parameters: \"-install";
            builder.RunDescription = "Install as default screen saver";
        } else {
            const std::string file = fs::path(request.outputPath).filename().string();
            if (builder.Fields.AppName.empty())
                builder.Fields.AppName = file;
            name = safeFileName(file);
            builder.RunTarget = scriptQuoted(name);
            builder.RunDescription = "Run program";
        }
        builder.Files.push_back(work + "/" + name);

        if (request.buildFile && request.buildFile(builder.Files.front())) {
            builder.BuildScript();
            const std::string text = builder.ScriptText();
            const std::string script = work + "/" + ScriptName;
            core::WriteFileAtomically(script, std::vector<std::uint8_t>(text.begin(), text.end()));
            if (!compiler) {
                keepWork = true;
                core::ShowMessage(why + ": the setup script was written to " + script, core::MessageKind::Warning);
            } else {
                std::vector<std::string> arguments = compiler->leadingArguments;
                arguments.push_back(compiler->windowsPaths ? windowsPath(script) : script);
                const ProgramRun outcome = run(compiler->program, arguments, work);
                const std::string result = work + "/" + CompilerResult;
                if (!outcome.started) {
                    if (!outcome.error.empty())
                        core::ShowMessage(outcome.error, core::MessageKind::Error);
                } else if (fileExists(result)) {
                    core::WriteFileAtomically(request.outputPath, core::ReadWholeFile(result));
                    made = true;
                    core::ShowMessage("An Installer for your project has been created on " + request.outputPath);
                } else {
                    // Said, rather than left silent: the person would otherwise look for a file that is
                    // not there.
                    core::ShowMessage("The installer compiler made no " + std::string(CompilerResult) + " (exit code " +
                                          std::to_string(outcome.exitCode) + ")",
                                      core::MessageKind::Error);
                }
            }
        }
    } catch (const std::exception& error) {
        core::ShowError(error, "Error creating installer");
    }
    if (!work.empty() && !keepWork) {
        std::error_code ignored;
        fs::remove_all(work, ignored);
    }
    return made;
}

} // namespace tvx::builders
