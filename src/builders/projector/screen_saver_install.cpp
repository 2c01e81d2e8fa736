#include "builders/projector/screen_saver_install.h"

#include "core/file_io.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace tvx::builders {

namespace {

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// An entry of the programs list without its "-" (switched off) and "visual:" prefixes.
std::string entryCommand(std::string entry)
{
    entry = trimmed(entry);
    if (startsWith(entry, "-"))
        entry = trimmed(entry.substr(1));
    const auto colon = entry.find(':');
    const auto space = entry.find_first_of(" \t");
    // "GL:" and other visuals come before the command and hold no blank.
    if (colon != std::string::npos && (space == std::string::npos || colon < space))
        entry = trimmed(entry.substr(colon + 1));
    return entry;
}

// The logical value of a resource that starts on lines[first]: continued while a line ends in a
// backslash. Sets last to the index of its final line.
std::string joinedValue(const std::vector<std::string>& lines, std::size_t first, std::size_t& last)
{
    std::string value;
    last = first;
    std::string line = lines[first].substr(lines[first].find(':') + 1);
    while (true) {
        const bool continued = !line.empty() && line.back() == '\\';
        value += continued ? line.substr(0, line.size() - 1) : line;
        if (!continued || last + 1 >= lines.size())
            break;
        line = lines[++last];
    }
    return value;
}

// Entries of the programs value, split at its "\n" escapes.
std::vector<std::string> programEntries(const std::string& value)
{
    std::vector<std::string> entries;
    std::size_t at = 0;
    while (at <= value.size()) {
        const auto end = value.find("\\n", at);
        const std::string entry = trimmed(value.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (!entry.empty())
            entries.push_back(entry);
        if (end == std::string::npos)
            break;
        at = end + 2;
    }
    return entries;
}

void setResource(std::vector<std::string>& lines, const std::string& name, const std::string& value)
{
    for (std::string& line : lines) {
        if (startsWith(line, name + ":")) {
            line = name + ":\t\t" + value;
            return;
        }
    }
    lines.push_back(name + ":\t\t" + value);
}

} // namespace

std::string ScreenSaverCommand(const std::filesystem::path& saver)
{
    // The list's commands go through /bin/sh: single quotes keep every byte of the path as it is.
    std::string quoted = "'";
    for (const char c : saver.string()) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "' -root";
}

std::string RegisterInXScreenSaverConfig(const std::string& config, const std::filesystem::path& saver)
{
    std::vector<std::string> lines = splitLines(config);
    const std::string command = ScreenSaverCommand(saver);
    std::vector<std::string> entries;
    std::size_t first = lines.size();
    std::size_t last = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (startsWith(lines[i], "programs:")) {
            first = i;
            entries = programEntries(joinedValue(lines, i, last));
            break;
        }
    }
    std::size_t selected = entries.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entryCommand(entries[i]) == command) {
            selected = i;
            break;
        }
    }
    if (selected == entries.size())
        entries.push_back(command);
    else if (startsWith(trimmed(entries[selected]), "-"))
        entries[selected] = trimmed(trimmed(entries[selected]).substr(1));

    std::vector<std::string> block{"programs:\t\t\t\t\t\t\t\t      \\"};
    for (const std::string& entry : entries)
        block.push_back("\t\t\t\t" + entry + "\t\t\t\t    \\n\\");
    block.push_back("");
    if (first < lines.size()) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first),
                    lines.begin() + static_cast<std::ptrdiff_t>(std::min(last + 1, lines.size())));
        // The blank line that closed the old list is the one the new list ends with.
        if (first < lines.size() && trimmed(lines[first]).empty())
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first));
    } else {
        first = lines.size();
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(first), block.begin(), block.end());
    setResource(lines, "mode", "one");
    setResource(lines, "selected", std::to_string(selected));

    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

ScreenSaverInstallResult InstallScreenSaver(const std::filesystem::path& saver, const std::filesystem::path& configFile)
{
    ScreenSaverInstallResult result;
    std::filesystem::path file = configFile;
    if (file.empty()) {
        const char* home = std::getenv("HOME");
        if (home != nullptr && *home != '\0')
            file = std::filesystem::path(home) / ".xscreensaver";
    }
    const std::filesystem::path absolute = std::filesystem::absolute(saver);
    std::error_code error;
    const bool exists = !file.empty() && std::filesystem::is_regular_file(file, error);
    if (exists) {
        try {
            const std::vector<std::uint8_t> bytes = core::ReadWholeFile(file, std::uintmax_t(1) << 24);
            const std::string text = RegisterInXScreenSaverConfig(std::string(bytes.begin(), bytes.end()), absolute);
            core::WriteFileAtomically(file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
            result.Registered = true;
            return result;
        } catch (const std::exception&) {
            // Left to the advice below.
        }
    }
    result.Advice = "The screen saver " + absolute.string() + " could not be made the current one: " +
                    (exists ? "the xscreensaver settings file " + file.string() + " could not be changed; "
                            : std::string("there is no xscreensaver settings file (~/.xscreensaver). Start "
                                          "xscreensaver-settings once to make one and build again, or ")) +
                    "add this line to its programs list:\r" + ScreenSaverCommand(absolute) +
                    "\rIt also plays on its own: with -root on the whole screen, or with -window-id ID inside a "
                    "window.";
    return result;
}

} // namespace tvx::builders
