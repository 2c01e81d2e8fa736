// Desktop integration against a temporary data home: what is written, switching on, off and on again,
// the file types the MIME database knows, and the outside tools that read what we write.

#include "core/errors.h"
#include "core/file_io.h"
#include "test_support.h"
#include "tools/desktop_integration.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace tvx::tools {
namespace {

namespace fs = std::filesystem;

const std::string Editor = "/opt/my tools/tolvex";

struct DesktopIntegrationTest : ::testing::Test {
    void SetUp() override
    {
        paths.dataHome = dir / "home";
        paths.dataDirs = {dir / "system"};
        // The database names GIF files by a type of its own, so the test sees that it is asked.
        fs::create_directories(dir / "system/mime");
        test::WriteTextFile(dir / "system/mime/globs2", "# comment\n"
                                                        "50:image/x-test-gif:*.gif\n"
                                                        "50:application/vnd.adobe.flash.movie:*.swf\n"
                                                        "40:text/plain:*.txt\n");
    }

    // Every file below the data home with its content.
    std::map<std::string, std::string> snapshot() const
    {
        std::map<std::string, std::string> files;
        if (!fs::exists(paths.dataHome))
            return files;
        for (const auto& entry : fs::recursive_directory_iterator(paths.dataHome))
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), paths.dataHome).string()] = test::ReadTextFile(entry.path());
        return files;
    }

    test::ScratchDir dir;
    XdgDataPaths paths;
};

TEST_F(DesktopIntegrationTest, WritesTheProjectTypeTheEditorAndTheConversions)
{
    DesktopIntegration integration(Editor, paths);
    integration.Install();
    const auto files = snapshot();
    EXPECT_TRUE(files.count("mime/packages/tolvex.xml"));
    EXPECT_NE(files.at("mime/packages/tolvex.xml").find("<glob pattern=\"*.tvx\"/>"), std::string::npos);
    EXPECT_TRUE(files.count("icons/hicolor/scalable/mimetypes/application-x-tolvex-project.svg"));
    EXPECT_TRUE(files.count("icons/hicolor/scalable/apps/org.tolvex.Tolvex.svg"));
    const std::string& entry = files.at("applications/org.tolvex.Tolvex.desktop");
    EXPECT_NE(entry.find("\nExec=\"/opt/my tools/tolvex\" %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nTryExec=/opt/my tools/tolvex\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("application/x-tolvex-project;"), std::string::npos);

    struct Verb {
        const char* file;
        const char* exec;
        const char* types;
    };
    for (const Verb& v : {
             Verb{"org.tolvex.Tolvex.TolvexEXE.desktop", "-EXE", "image/x-test-gif;application/vnd.adobe.flash.movie;"},
             Verb{"org.tolvex.Tolvex.TolvexSCR.desktop", "-SCR", "image/x-test-gif;application/vnd.adobe.flash.movie;"},
             Verb{"org.tolvex.Tolvex.TolvexSWF.desktop", "-SWF", "image/x-test-gif;"},
         }) {
        SCOPED_TRACE(v.file);
        const std::string& text = files.at(std::string("file-manager/actions/") + v.file);
        EXPECT_EQ(text.rfind("[Desktop Entry]\nType=Action\n", 0), 0u) << text;
        EXPECT_NE(text.find("\nExec=\"/opt/my tools/tolvex\" " + std::string(v.exec) + " -NODIALOG %f\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("\nMimeTypes=" + std::string(v.types) + "\n"), std::string::npos) << text;
    }
    // No application entry but the editor's: one that names the GIF type is a handler of GIF files, and
    // the first handler is what a double click runs where no default is set.
    for (const auto& [name, text] : files) {
        if (name.rfind("applications/", 0) == 0) {
            EXPECT_EQ(name, "applications/org.tolvex.Tolvex.desktop");
        }
    }
    const std::string& gifMenu = files.at("kio/servicemenus/org.tolvex.Tolvex.gif.desktop");
    EXPECT_NE(gifMenu.find("Actions=TolvexEXE;TolvexSCR;TolvexSWF;"), std::string::npos);
    EXPECT_NE(gifMenu.find("Name=Convert to Flash"), std::string::npos);
    const std::string& swfMenu = files.at("kio/servicemenus/org.tolvex.Tolvex.swf.desktop");
    EXPECT_NE(swfMenu.find("Actions=TolvexEXE;TolvexSCR;\n"), std::string::npos);
    EXPECT_EQ(swfMenu.find("Convert to Flash"), std::string::npos); // SWF files get no "Convert to Flash"
    EXPECT_NE(swfMenu.find("Name=Convert to Screen Saver\nIcon=org.tolvex.Tolvex\nExec=\"/opt/my tools/tolvex\" "
                           "-SCR -NODIALOG %f"),
              std::string::npos)
        << swfMenu;
    // Service menus run only when they may be executed.
    const auto mode = fs::status(paths.dataHome / "kio/servicemenus/org.tolvex.Tolvex.gif.desktop").permissions();
    EXPECT_NE(mode & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(DesktopIntegrationTest, OnOffOnWritesTheSameFilesAndOffKeepsTheProjectType)
{
    DesktopIntegration integration(Editor, paths);
    EXPECT_FALSE(integration.Install().empty());
    const auto on = snapshot();
    // A second run writes nothing, the record included.
    EXPECT_TRUE(integration.Install().empty());

    EXPECT_EQ(integration.RemoveVerbs().size(), 5u);
    auto off = snapshot();
    EXPECT_TRUE(off.count("mime/packages/tolvex.xml"));
    EXPECT_TRUE(off.count("applications/org.tolvex.Tolvex.desktop"));
    for (const auto& [name, text] : off)
        EXPECT_EQ(name.find("TolvexEXE"), std::string::npos) << name;
    EXPECT_FALSE(off.count("kio/servicemenus/org.tolvex.Tolvex.gif.desktop"));
    EXPECT_EQ(off.size(), on.size() - 5);

    EXPECT_EQ(integration.Install().size(), 5u); // the five conversions, not the record
    EXPECT_EQ(snapshot(), on);
    // The record names each file once.
    const std::string record = test::ReadTextFile(integration.RecordFile());
    EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), static_cast<long>(on.size()) - 1);
}

TEST_F(DesktopIntegrationTest, FileTypesTheDatabaseDoesNotKnowGetNoConversions)
{
    test::WriteTextFile(dir / "system/mime/globs2", "50:IMAGE/GIF:*.GIF\n");
    DesktopIntegration gifOnly(Editor, paths);
    EXPECT_EQ(gifOnly.MimeTypeOf(".gif"), "IMAGE/GIF"); // globs match without regard to case
    EXPECT_EQ(gifOnly.MimeTypeOf(".swf"), "");
    gifOnly.Install();
    auto files = snapshot();
    EXPECT_FALSE(files.count("kio/servicemenus/org.tolvex.Tolvex.swf.desktop"));
    EXPECT_NE(files.at("file-manager/actions/org.tolvex.Tolvex.TolvexEXE.desktop").find("MimeTypes=IMAGE/GIF;\n"),
              std::string::npos);

    // The highest weight wins, from the data home as from the system folders.
    fs::create_directories(paths.dataHome / "mime");
    test::WriteTextFile(paths.dataHome / "mime/globs2", "80:image/x-mine:*.gif\n");
    EXPECT_EQ(gifOnly.MimeTypeOf(".gif"), "image/x-mine");

    fs::remove_all(dir / "system/mime");
    fs::remove_all(paths.dataHome);
    DesktopIntegration none(Editor, paths);
    none.Install();
    files = snapshot();
    EXPECT_TRUE(files.count("mime/packages/tolvex.xml"));
    for (const auto& [name, text] : files)
        EXPECT_EQ(name.find("Tolvex.Tolvex."), std::string::npos) << name;
}

TEST_F(DesktopIntegrationTest, SwitchingOffRemovesOnlyWhatItWrote)
{
    // A file at a conversion's name that the record does not list is somebody else's.
    fs::create_directories(paths.dataHome / "applications");
    fs::create_directories(paths.dataHome / "file-manager/actions");
    test::WriteTextFile(paths.dataHome / "applications/org.tolvex.Tolvex.TolvexSWF.desktop", "mine");
    test::WriteTextFile(paths.dataHome / "file-manager/actions/org.tolvex.Tolvex.TolvexSWF.desktop", "mine");
    DesktopIntegration integration(Editor, paths);
    EXPECT_TRUE(integration.RemoveVerbs().empty());
    EXPECT_EQ(test::ReadTextFile(paths.dataHome / "applications/org.tolvex.Tolvex.TolvexSWF.desktop"), "mine");

    // What an earlier version wrote as "Open With" entries goes with the rest when the record lists it.
    fs::create_directories(integration.RecordFile().parent_path());
    test::WriteTextFile(integration.RecordFile(),
                        (paths.dataHome / "applications/org.tolvex.Tolvex.TolvexSWF.desktop").string() + "\n");
    EXPECT_EQ(integration.RemoveVerbs().size(), 1u);
    EXPECT_FALSE(fs::exists(paths.dataHome / "applications/org.tolvex.Tolvex.TolvexSWF.desktop"));
}

// The words a command line gives, as the shell splits it; file managers split an Exec line by the same
// quoting rules once they have read the key (a doubled backslash is one) and put in its field codes.
std::string shellWords(const std::string& execValue)
{
    std::string line;
    for (std::size_t i = 0; i < execValue.size(); ++i) {
        line += execValue[i];
        if ((execValue[i] == '\\' || execValue[i] == '%') && i + 1 < execValue.size() &&
            execValue[i + 1] == execValue[i])
            ++i;
    }
    FILE* shell = ::popen(("printf '[%s]' " + line).c_str(), "r");
    std::string words;
    char buffer[256];
    for (std::size_t n; shell && (n = std::fread(buffer, 1, sizeof buffer, shell)) > 0;)
        words.append(buffer, n);
    if (shell)
        ::pclose(shell);
    return words;
}

TEST(DesktopIntegrationExec, QuotesThePathAsDesktopEntriesNeed)
{
    struct Case {
        const char* path;
        const char* exec;
    };
    for (const Case& c : {Case{"/usr/bin/tolvex", "\"/usr/bin/tolvex\""}, Case{"/a b/t", "\"/a b/t\""},
                          Case{"/a\"b/t", "\"/a\\\\\"b/t\""}, Case{"/a$HOME/t", "\"/a\\\\$HOME/t\""},
                          Case{"/a`x`/t", "\"/a\\\\`x\\\\`/t\""}, Case{"/a\\b/t", "\"/a\\\\\\\\b/t\""},
                          Case{"/100%/t", "\"/100%%/t\""}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(DesktopIntegration::ExecProgram(c.path), c.exec);
        EXPECT_EQ(shellWords(DesktopIntegration::ExecProgram(c.path) + " -EXE"), "[" + std::string(c.path) + "][-EXE]");
    }
    EXPECT_THROW(DesktopIntegration::ExecProgram("/a\nExec=evil"), core::TolvexException);
}

bool haveProgram(const char* name)
{
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(DesktopIntegrationTest, OutsideToolsAcceptWhatIsWritten)
{
    if (!haveProgram("desktop-file-validate") || !haveProgram("update-mime-database"))
        GTEST_SKIP() << "desktop-file-utils or shared-mime-info is not installed";
    DesktopIntegration integration(Editor, paths);
    integration.Install();
    for (const auto& entry : fs::directory_iterator(paths.dataHome / "applications")) {
        SCOPED_TRACE(entry.path().string());
        const std::string command = "desktop-file-validate '" + entry.path().string() + "' 2>&1";
        EXPECT_EQ(std::system((command + " >/dev/null").c_str()), 0) << command;
    }
    // The MIME database takes the package and names our type for *.tvx.
    for (const auto& command : integration.RefreshCommands()) {
        if (!haveProgram(command[0].c_str()))
            continue;
        ASSERT_EQ(std::system((command[0] + " '" + command[1] + "' >/dev/null 2>&1").c_str()), 0) << command[0];
    }
    EXPECT_NE(test::ReadTextFile(paths.dataHome / "mime/globs2").find("application/x-tolvex-project:*.tvx"),
              std::string::npos);
    EXPECT_EQ(DesktopIntegration(Editor, paths).MimeTypeOf(".tvx"), "application/x-tolvex-project");
    // The desktop's list of handlers names no conversion.
    if (fs::exists(paths.dataHome / "applications/mimeinfo.cache")) {
        EXPECT_EQ(test::ReadTextFile(paths.dataHome / "applications/mimeinfo.cache").find("Tolvex.Tolvex.Tolvex"),
                  std::string::npos);
    }
}

} // namespace
} // namespace tvx::tools
