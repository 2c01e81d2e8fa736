#include "builders/projector/executable_dialog_logic.h"

#include "core/file_types.h"
#include "core/rounding.h"
#include "core/settings.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace tvx::builders {

namespace {

// The extension in the case of the name it goes on: a name without small letters gets capitals.
std::string inCaseOf(const std::string& name, const std::string& extension)
{
    const std::string stem = std::filesystem::path(name).filename().string();
    const bool lower = std::any_of(stem.begin(), stem.end(), [](unsigned char c) { return std::islower(c) != 0; });
    std::string result = extension;
    if (lower)
        for (char& c : result)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

std::string lowerCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

bool ExecutableDialogLogic::Prepare(ExecutableBuildMode mode, const std::filesystem::path& stubFolder, int width,
                                    int height, bool flashSource, bool locked)
{
    m_mode = mode;
    m_output.clear();
    m_chosenStub = -1;
    m_caption = core::ReadSetting("WindowCaption", "");
    m_width = width;
    m_height = height;
    m_heightPerWidth = width > 0 ? double(height) / width : 0;
    m_widthPerHeight = height > 0 ? double(width) / height : 0;
    m_flashSource = flashSource;
    m_locked = locked;
    // "Fit to screen" keeps the value it was last given, as the dialog's other boxes do.
    if (mode == ExecutableBuildMode::Projector)
        m_install = false;
    if (m_install && m_createInstaller)
        m_createInstaller = false;
    m_stubs =
        StubCatalogue(stubFolder, mode == ExecutableBuildMode::Projector ? StubKind::Projector : StubKind::ScreenSaver);
    update();
    return !m_stubs.empty();
}

void ExecutableDialogLogic::SetCaption(const std::string& caption)
{
    m_caption = caption;
    update();
}

void ExecutableDialogLogic::SetWidth(int width)
{
    m_width = width;
    if (m_keepRatio)
        m_height = static_cast<int>(core::RoundHalfEven(width * m_heightPerWidth));
    update();
}

void ExecutableDialogLogic::SetHeight(int height)
{
    m_height = height;
    if (m_keepRatio)
        m_width = static_cast<int>(core::RoundHalfEven(height * m_widthPerHeight));
    update();
}

void ExecutableDialogLogic::SetScale(bool scale)
{
    m_scale = scale;
    update();
}

void ExecutableDialogLogic::SetInstall(bool install)
{
    m_install = install && !m_createInstaller && m_mode == ExecutableBuildMode::ScreenSaver;
    update();
}

void ExecutableDialogLogic::SetCreateInstaller(bool create)
{
    m_createInstaller = create && !m_install;
    update();
}

void ExecutableDialogLogic::update()
{
    ExecutableDialogControls c;
    const bool projector = m_mode == ExecutableBuildMode::Projector;
    c.Menu = projector;
    c.Border = projector;
    c.Caption = true;
    // A screen saver that fits the screen has no size of its own.
    c.Width = projector || !m_scale;
    c.Height = c.Width;
    c.Scale = true;
    c.IconLoad = true;
    c.Transparent = true;
    c.CreateInstaller = !m_install;
    c.Install = !projector && !m_createInstaller;
    c.InstallerSettings = m_createInstaller;
    c.FlashSettingVisible = m_flashSource;
    if (m_locked) {
        c.Menu = c.Border = c.Caption = c.Width = c.Height = c.Scale = false;
        c.IconLoad = c.Transparent = c.CreateInstaller = false;
    }
    // A screen saver is named after its caption; and a window of no size shows nothing.
    c.Ok = (projector || !m_caption.empty()) && m_width > 0 && m_height > 0;
    m_controls = c;
}

bool ExecutableDialogLogic::buildsExecutable() const
{
    return m_mode == ExecutableBuildMode::Projector || m_createInstaller;
}

OutputFileQuestion ExecutableDialogLogic::OutputQuestion() const
{
    OutputFileQuestion question;
    if (buildsExecutable()) {
        question.Filter = "Executable file (*.EXE)|*.EXE";
        question.FolderSetting = "EXEDir";
    } else {
        question.Filter = "Screen Saver file (*.SCR)|*.SCR";
        question.FolderSetting = "SCRDir";
        // The caption names the file; a slash in it would name a folder.
        question.ProposedName = m_caption;
        for (char& c : question.ProposedName)
            if (c == '/')
                c = '_';
    }
    question.Folder = core::ReadSetting(question.FolderSetting, "");
    return question;
}

std::string ExecutableDialogLogic::OutputName(const std::string& chosen) const
{
    std::filesystem::path path(chosen);
    if (buildsExecutable()) {
        if (core::UpperExtension(chosen) != ".EXE")
            path += inCaseOf(chosen, ".EXE");
    } else if (core::UpperExtension(chosen) != ".SCR") {
        path.replace_extension(inCaseOf(chosen, ".SCR"));
    }
    return path.string();
}

std::string ExecutableDialogLogic::AcceptOutput(const std::string& chosen, int stubIndex)
{
    const OutputFileQuestion question = OutputQuestion();
    const std::filesystem::path path(OutputName(chosen));
    core::WriteSetting("WindowCaption", m_caption);
    core::WriteSetting(question.FolderSetting, path.parent_path().string());
    m_output = path.string();
    m_chosenStub = stubIndex >= 0 && stubIndex < static_cast<int>(m_stubs.size()) ? stubIndex : -1;
    m_locked = false;
    update();
    return m_output;
}

FlashSettings LoadFlashSettings()
{
    FlashSettings settings;
    settings.Author = core::ReadSetting("DefAuthor", "");
    settings.Website = core::ReadSetting("DefHTTP", "");
    return settings;
}

void SaveFlashSettings(const FlashSettings& settings)
{
    core::WriteSetting("DefAuthor", settings.Author);
    core::WriteSetting("DefHTTP", settings.Website);
}

std::vector<std::string> FilterEntries(const std::string& filter)
{
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= filter.size()) {
        const auto bar = filter.find('|', at);
        parts.push_back(filter.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos)
            break;
        at = bar + 1;
    }
    std::vector<std::string> entries;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns;
        std::size_t from = 0;
        const std::string& list = parts[i + 1];
        while (from <= list.size()) {
            const auto semicolon = list.find(';', from);
            const std::string pattern =
                list.substr(from, semicolon == std::string::npos ? std::string::npos : semicolon - from);
            if (!pattern.empty()) {
                patterns += (patterns.empty() ? "" : " ") + pattern;
                if (lowerCase(pattern) != pattern)
                    patterns += " " + lowerCase(pattern);
            }
            if (semicolon == std::string::npos)
                break;
            from = semicolon + 1;
        }
        entries.push_back(parts[i] + " (" + patterns + ")");
    }
    return entries;
}

} // namespace tvx::builders
