#include "tools/desktop_integration.h"

#include "core/errors.h"
#include "core/file_io.h"
#include "core/file_types.h"
#include "tools/desktop_files.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

namespace tvx::tools {

namespace fs = std::filesystem;

namespace {

constexpr ConversionVerb Verbs[] = {
    {"TolvexEXE", "Convert to Executable", "-EXE", true},
    {"TolvexSCR", "Convert to Screen Saver", "-SCR", true},
    {"TolvexSWF", "Convert to Flash", "-SWF", false},
};

std::vector<fs::path> splitPaths(const char* text)
{
    std::vector<fs::path> paths;
    std::string list = text ? text : "";
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        if (end > start)
            paths.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool sameContent(const fs::path& file, const std::string& content)
{
    std::error_code error;
    if (!fs::is_regular_file(file, error) || fs::file_size(file, error) != content.size())
        return false;
    return readFile(file) == content;
}

void writeFile(const IntegrationFile& file)
{
    std::error_code error;
    fs::create_directories(file.path.parent_path(), error);
    if (error)
        throw core::TolvexException("Cannot create folder " + file.path.parent_path().string());
    core::WriteFileAtomically(file.path, std::vector<std::uint8_t>(file.content.begin(), file.content.end()));
    const auto mode = file.executable ? fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec
                                      : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                            fs::perms::others_read;
    fs::permissions(file.path, mode, error);
}

std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The freedesktop.org file-manager actions (read by PCManFM, Caja and the FileManager-Actions extension).
fs::path actionFile(const fs::path& dataHome, const ConversionVerb& verb)
{
    return dataHome / "file-manager/actions" / (std::string(DesktopId) + "." + verb.id + ".desktop");
}

std::string mimeList(const std::vector<std::string>& types)
{
    std::string list;
    for (const auto& t : types)
        list += t + ";";
    return list;
}

} // namespace

XdgDataPaths XdgDataPaths::FromEnvironment()
{
    XdgDataPaths paths;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home && *home == '/') {
        paths.dataHome = home;
    } else {
        const char* user = std::getenv("HOME");
        paths.dataHome = fs::path(user && *user ? user : "/") / ".local" / "share";
    }
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    paths.dataDirs = splitPaths(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    return paths;
}

DesktopIntegration::DesktopIntegration(std::string editorPath, XdgDataPaths paths)
    : m_editorPath(std::move(editorPath)), m_paths(std::move(paths))
{
}

std::string DesktopIntegration::ExecProgram(const std::string& editorPath)
{
    // Desktop Entry Specification, "The Exec key": inside double quotes the characters " ` $ \ are
    // escaped with a backslash, and the value's own escaping then doubles every backslash; "%" is a
    // field code unless doubled.
    std::string out = "\"";
    for (const char c : editorPath) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            throw core::TolvexException("The program's path cannot be named in a desktop entry: " + editorPath);
        if (c == '"' || c == '`' || c == '$')
            out += "\\\\";
        if (c == '\\')
            out += "\\\\\\";
        if (c == '%')
            out += '%';
        out += c;
    }
    return out + "\"";
}

std::string DesktopIntegration::MimeTypeOf(const std::string& extension) const
{
    const std::string wanted = "*" + lowerAscii(extension);
    std::string best;
    int bestWeight = -1;
    std::vector<fs::path> folders = {m_paths.dataHome};
    folders.insert(folders.end(), m_paths.dataDirs.begin(), m_paths.dataDirs.end());
    for (const auto& folder : folders) {
        std::istringstream lines(readFile(folder / "mime" / "globs2"));
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || line[0] == '#')
                continue;
            // weight:type:glob[:flags]
            const auto first = line.find(':');
            const auto second = line.find(':', first + 1);
            if (first == std::string::npos || second == std::string::npos)
                continue;
            const auto third = line.find(':', second + 1);
            const std::string glob = line.substr(second + 1, third == std::string::npos ? third : third - second - 1);
            const bool caseSensitive = third != std::string::npos && line.find("cs", third) != std::string::npos;
            if ((caseSensitive ? glob : lowerAscii(glob)) != wanted)
                continue;
            const int weight = std::atoi(line.substr(0, first).c_str());
            if (weight > bestWeight) {
                bestWeight = weight;
                best = line.substr(first + 1, second - first - 1);
            }
        }
    }
    return best;
}

std::vector<IntegrationFile> DesktopIntegration::Files() const
{
    const fs::path home = m_paths.dataHome;
    const std::string exec = ExecProgram(m_editorPath);
    std::vector<IntegrationFile> files;
    files.push_back({home / "mime/packages/tolvex.xml", MimePackageText});
    files.push_back({home / "icons/hicolor/scalable/mimetypes/application-x-tolvex-project.svg", IconSvgText});
    files.push_back({home / "icons/hicolor/scalable/apps" / (std::string(DesktopId) + ".svg"), IconSvgText});

    // The installed entry, naming this program by its full path rather than by the PATH.
    std::string entry = DesktopEntryText;
    const auto replaceLine = [&entry](const std::string& key, const std::string& value) {
        const auto at = entry.find("\n" + key + "=");
        if (at == std::string::npos)
            return;
        const auto end = entry.find('\n', at + 1);
        entry.replace(at + 1, end - at - 1, key + "=" + value);
    };
    replaceLine("Exec", exec + " %f");
    // TryExec is a plain string, not a command line: only its backslashes are escaped.
    std::string tryExec;
    for (const char c : m_editorPath)
        tryExec += c == '\\' ? std::string("\\\\") : std::string(1, c);
    replaceLine("TryExec", tryExec);
    files.push_back({home / "applications" / (std::string(DesktopId) + ".desktop"), entry});

    const std::string gif = MimeTypeOf(".gif");
    const std::string swf = MimeTypeOf(".swf");
    for (const auto& verb : Verbs) {
        std::vector<std::string> types;
        if (!gif.empty())
            types.push_back(gif);
        if (verb.forSwf && !swf.empty())
            types.push_back(swf);
        if (types.empty())
            continue;
        // A file-manager action rather than an "Open With" entry: an application entry naming the GIF type
        // is one of its handlers, and where no default is set it became the one a double click runs, so
        // opening a GIF built a projector beside it. File managers quote what %f stands for themselves.
        const std::string text = "[Desktop Entry]\n"
                                 "Type=Action\n"
                                 "Name=" +
                                 std::string(verb.name) +
                                 "\n"
                                 "Tooltip=Tolvex PRO builds it beside the picture\n"
                                 "Icon=" +
                                 DesktopId +
                                 "\n"
                                 "Profiles=tolvex;\n"
                                 "\n"
                                 "[X-Action-Profile tolvex]\n"
                                 "MimeTypes=" +
                                 mimeList(types) + "\nExec=" + exec + " " + verb.option + " -NODIALOG %f\n";
        files.push_back({actionFile(home, verb), text, false, true});
    }
    // Context-menu actions of the file managers that read service menus, one file per file type since
    // an action cannot be limited to one of a menu's types.
    for (const auto& [type, extension] : {std::pair{gif, "gif"}, std::pair{swf, "swf"}}) {
        if (type.empty())
            continue;
        std::string actions;
        std::string groups;
        for (const auto& verb : Verbs) {
            if (std::string(extension) == "swf" && !verb.forSwf)
                continue;
            actions += std::string(verb.id) + ";";
            groups += "\n[Desktop Action " + std::string(verb.id) + "]\nName=" + verb.name + "\nIcon=" + DesktopId +
                      "\nExec=" + exec + " " + verb.option + " -NODIALOG %f\n";
        }
        const std::string text = "[Desktop Entry]\nType=Service\nMimeType=" + type +
                                 ";\nX-KDE-ServiceTypes=KonqPopupMenu/Plugin\nActions=" + actions + "\n" + groups;
        files.push_back(
            {home / "kio/servicemenus" / (std::string(DesktopId) + "." + extension + ".desktop"), text, true, true});
    }
    return files;
}

fs::path DesktopIntegration::RecordFile() const
{
    return m_paths.dataHome / "tolvex" / "integration.list";
}

std::vector<fs::path> DesktopIntegration::Install()
{
    std::vector<fs::path> written;
    for (const auto& file : Files()) {
        if (sameContent(file.path, file.content))
            continue;
        writeFile(file);
        written.push_back(file.path);
    }
    // Each path once, however often the integration is switched on.
    std::string record = readFile(RecordFile());
    std::set<std::string> listed;
    std::istringstream lines(record);
    for (std::string line; std::getline(lines, line);)
        listed.insert(line);
    bool changed = false;
    for (const auto& file : Files()) {
        if (listed.insert(file.path.string()).second) {
            if (!record.empty() && record.back() != '\n')
                record += '\n';
            record += file.path.string() + "\n";
            changed = true;
        }
    }
    if (changed) {
        writeFile({RecordFile(), record});
        written.push_back(RecordFile());
    }
    return written;
}

std::vector<fs::path> DesktopIntegration::RemoveVerbs()
{
    std::set<std::string> listed;
    std::istringstream lines(readFile(RecordFile()));
    for (std::string line; std::getline(lines, line);)
        listed.insert(line);
    // Every conversion file we could have written, whatever the database says today.
    std::vector<fs::path> candidates;
    for (const auto& verb : Verbs) {
        candidates.push_back(actionFile(m_paths.dataHome, verb));
        // Where an earlier version put the conversions, as "Open With" entries.
        candidates.push_back(m_paths.dataHome / "applications" / (std::string(DesktopId) + "." + verb.id + ".desktop"));
    }
    for (const char* extension : {"gif", "swf"})
        candidates.push_back(m_paths.dataHome / "kio/servicemenus" /
                             (std::string(DesktopId) + "." + extension + ".desktop"));
    std::vector<fs::path> removed;
    for (const auto& file : candidates) {
        if (!listed.count(file.string()))
            continue;
        std::error_code error;
        if (fs::remove(file, error))
            removed.push_back(file);
        else if (error)
            throw core::TolvexException("Cannot remove " + file.string());
    }
    return removed;
}

std::vector<std::vector<std::string>> DesktopIntegration::RefreshCommands() const
{
    return {{"update-mime-database", (m_paths.dataHome / "mime").string()},
            {"update-desktop-database", (m_paths.dataHome / "applications").string()}};
}

} // namespace tvx::tools
