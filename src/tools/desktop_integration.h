#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The editor's place on the desktop: the project file type with its icon and the editor as its program,
// and the conversions offered on GIF and SWF files in file managers ("Convert to Executable", "Convert
// to Screen Saver", "Convert to Flash"), which run the editor's command-line conversion. Written as the
// freedesktop.org specifications ask, into the user's data folder.
namespace tvx::tools {

// $XDG_DATA_HOME (default ~/.local/share) and $XDG_DATA_DIRS (default /usr/local/share:/usr/share).
struct XdgDataPaths {
    std::filesystem::path dataHome;
    std::vector<std::filesystem::path> dataDirs;

    static XdgDataPaths FromEnvironment();
};

struct IntegrationFile {
    std::filesystem::path path; // below the data home
    std::string content;
    bool executable = false; // file managers run only service menus that are
    bool verb = false;       // one of the conversions, which switching off removes
};

// What each conversion is called and which option of the editor it runs.
struct ConversionVerb {
    const char* id;     // "TolvexEXE"
    const char* name;   // "Convert to Executable"
    const char* option; // "-EXE"
    bool forSwf;        // SWF files get no "Convert to Flash"
};

class DesktopIntegration {
public:
    DesktopIntegration(std::string editorPath, XdgDataPaths paths);

    // The MIME type that the shared-mime-info database gives files named "*<extension>" (".gif"),
    // highest weight first; empty when no database names one (that type then gets no conversions).
    std::string MimeTypeOf(const std::string& extension) const;

    // Every file of the integration, in the order they are written: the project type, its icons, the
    // editor's desktop entry, then the conversions of the file types the database knows.
    std::vector<IntegrationFile> Files() const;

    // Writes each file whose content differs from what is there (so a second run writes nothing) and
    // adds to the record every written path it does not hold yet. Returns the files written. Throws
    // core::TolvexException when a file cannot be written or the editor's path cannot be put in a
    // desktop entry.
    std::vector<std::filesystem::path> Install();

    // Removes the conversions this integration wrote (those the record lists); the project type and the
    // editor's entry stay. Returns the files removed.
    std::vector<std::filesystem::path> RemoveVerbs();

    // The record of what the integration wrote, one path a line.
    std::filesystem::path RecordFile() const;

    // The desktop's caches to refresh after a change (programs with their arguments, each run only when
    // it is installed): the MIME database and the desktop entry cache of the data home.
    std::vector<std::vector<std::string>> RefreshCommands() const;

    // The Exec line's start for the editor: its path quoted as a desktop entry needs. Throws for a path
    // holding control characters, which no desktop entry can carry.
    static std::string ExecProgram(const std::string& editorPath);

private:
    std::string m_editorPath;
    XdgDataPaths m_paths;
};

} // namespace tvx::tools
