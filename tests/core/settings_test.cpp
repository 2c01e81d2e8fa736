#include "core/errors.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "support/test_support.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace tvx::core {
namespace {

std::string ReadText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void WriteText(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The value lines of the store, comments left out, as the file holds them.
std::vector<std::string> StoredLines()
{
    std::vector<std::string> lines;
    std::istringstream in(ReadText(SettingsFilePath()));
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != ';')
            lines.push_back(line);
    return lines;
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ResetSettingsStore();
        DefaultTerminalInteraction().clearTranscript();
    }
    void TearDown() override { UseSettingsScope(SettingsScope::Editor); }

    static const std::vector<std::string>& Said() { return DefaultTerminalInteraction().transcript(); }
};

TEST_F(SettingsTest, FirstStartStoresExactlyTheDefaultsAndASecondStartChangesNothing)
{
    InitializeSettings();
    const auto program = ExecutableFolder().string();
    std::map<std::string, std::string> values;
    for (const auto& line : StoredLines()) {
        const auto equals = line.find('=');
        ASSERT_NE(equals, std::string::npos) << line;
        ASSERT_EQ(line.substr(equals + 1, 2), "s:") << line;
        values[line.substr(0, equals)] = line.substr(equals + 3);
    }
    const std::string temporary = values["TemporaryFolder"];
    EXPECT_EQ(values, (std::map<std::string, std::string>{{"DefHeight", "200"},
                                                          {"DefWidth", "200"},
                                                          {"LastDir", program},
                                                          {"ProjectDir", program + "/PROJECT"},
                                                          {"SMTPHost", DefaultSMTPHost},
                                                          {"SMTPPort", "25"},
                                                          {"TemporaryFolder", temporary}}));
    ASSERT_FALSE(temporary.empty());
    EXPECT_EQ(temporary.back(), '/');
    EXPECT_TRUE(std::filesystem::is_directory(temporary));
    EXPECT_TRUE(Said().empty());

    const std::string before = ReadText(SettingsFilePath());
    InitializeSettings();
    EXPECT_EQ(ReadText(SettingsFilePath()), before);
}

TEST_F(SettingsTest, StartUpKeepsStoredValuesAndCreatesAStoredTemporaryFolder)
{
    test::ScratchDir scratch;
    const auto folder = (scratch / "deep" / "temp").string(); // no trailing separator
    SetString("TemporaryFolder", folder);
    SetString("DefWidth", "640");
    InitializeSettings();
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(GetFolder("TemporaryFolder"), folder + "/");
    EXPECT_EQ(GetString("DefWidth", ""), "640");
}

TEST_F(SettingsTest, ProjectorScopeHasItsOwnStoreAndStartUpWritesNothing)
{
    UseSettingsScope(SettingsScope::Projector);
    const auto projectorFile = SettingsFilePath();
    EXPECT_EQ(projectorFile.filename(), "Tolvex PRO Projector.ini");
    InitializeSettings();
    EXPECT_FALSE(std::filesystem::exists(projectorFile));
    test::ScratchDir scratch;
    SetString("TemporaryFolder", (scratch / "projector-temp").string());
    InitializeSettings();
    EXPECT_TRUE(std::filesystem::is_directory(scratch / "projector-temp"));
    SetString("DeleteList", "x");

    UseSettingsScope(SettingsScope::Editor);
    EXPECT_EQ(SettingsFilePath().filename(), "Tolvex PRO.ini");
    EXPECT_EQ(SettingsFilePath().parent_path(), projectorFile.parent_path());
    EXPECT_FALSE(std::filesystem::exists(SettingsFilePath()));
    EXPECT_EQ(GetString("DeleteList", "none"), "none");
}

TEST_F(SettingsTest, AnyByteStringRoundTripsInValuesAndNames)
{
    std::string everyByte;
    for (int c = 0; c < 256; ++c)
        everyByte += static_cast<char>(c);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Plain", "C:\\Program Files/x y"},
        {"Empty", ""},
        {"EveryByte", everyByte},
        {"Lines", "one\ntwo\r\nthree\r"},
        {"LooksLikeSyntax", "[Section]\nName=i:1\n%41%"},
        {"  spaced  ", "  spaced  "},
        {"odd=name", "v"},
        {";comment", "v"},
        {"#hash", "v"},
        {"[bracket]", "v"},
        {"%41", "percent"},
        {std::string("nul\0name", 8), std::string("a\0b", 3)},
    };
    for (const auto& [name, value] : cases)
        SetString(name, value);
    for (const auto& [name, value] : cases)
        EXPECT_EQ(GetString(name, "missing"), value) << name;
    EXPECT_EQ(GetString("A", "missing"), "missing"); // "%41" stays its own name
    for (const auto& line : StoredLines())
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
}

TEST_F(SettingsTest, BackslashNamesNameSectionsAndAllNamesIgnoreCase)
{
    SetString("Tools\\Optimizer\\Level", "3");
    SetInteger("tools\\OPTIMIZER\\Count", 7);
    SetString("\\Lead", "root");
    SetString("projectdir", "a");
    SetString("PROJECTDIR", "b");
    EXPECT_EQ(StoredLines(), (std::vector<std::string>{"Lead=s:root", "projectdir=s:b", "[Tools\\Optimizer]",
                                                       "Level=s:3", "Count=i:7"}));
    EXPECT_EQ(GetString("TOOLS\\optimizer\\level", ""), "3");
    EXPECT_EQ(ReadSetting("ProjectDir", ""), "b");
    EXPECT_EQ(GetInteger("Tools\\Optimizer\\COUNT", 0), 7);
    EXPECT_FALSE(HasSetting("Level"));
    EXPECT_FALSE(HasSetting("Tools\\Level"));
    EXPECT_TRUE(HasSetting("tools\\optimizer\\level"));
}

TEST_F(SettingsTest, ValuesKeepTheirType)
{
    SetInteger("Big", INT32_MAX);
    SetInteger("Small", INT32_MIN);
    SetString("Text", "12");
    EXPECT_EQ(GetInteger("Big", 0), INT32_MAX);
    EXPECT_EQ(GetInteger("Small", 0), INT32_MIN);
    EXPECT_EQ(GetInteger("ShowStartup", 1), 1);
    EXPECT_EQ(ReadIntegerSimple("Missing", 65535), 65535);
    EXPECT_TRUE(Said().empty());

    EXPECT_THROW(GetInteger("Text", 5), TolvexException);
    EXPECT_THROW(GetString("Big", ""), TolvexException);
    EXPECT_EQ(ReadIntegerSimple("Text", 9), 9);
    EXPECT_EQ(ReadSettingSimple("Big", "d"), "d");
    ASSERT_EQ(Said().size(), 2u);
    EXPECT_EQ(Said()[0], "Error: Error reading registry");
    EXPECT_EQ(ReadSetting("Big", "d"), "d");
    ASSERT_EQ(Said().size(), 3u);
    EXPECT_NE(Said()[2].find("Error loading string Big"), std::string::npos);
}

TEST_F(SettingsTest, FolderValuesGetOneTrailingSeparator)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/a/b", "/a/b/"}, {"/a/b/", "/a/b/"}, {"/", "/"}, {"", ""}};
    for (const auto& [stored, folder] : cases) {
        SetString("GIFDir", stored);
        EXPECT_EQ(GetFolder("GIFDir"), folder) << stored;
    }
    EXPECT_EQ(GetFolder("NeverStored"), "");
}

TEST_F(SettingsTest, AnUnparsableFileIsSetAsideOnceAndTheDefaultsTakeItsPlace)
{
    const std::vector<std::string> badFiles = {
        "garbage without an equals sign\n",
        "Name=x:unknown type\n",
        "Name=i:99999999999\n",
        "Name=i:12a\n",
        "Name=s:%zz\n",
        "Name=s:%4\n",
        "[unterminated\nName=s:a\n",
        std::string(3, '\0'),
    };
    bool writeFirst = false;
    for (const auto& bad : badFiles) {
        SetUp();
        writeFirst = !writeFirst;
        const auto file = SettingsFilePath();
        const auto setAside = std::filesystem::path(file.string() + ".bad");
        WriteText(setAside, "an older damaged file");
        WriteText(file, bad);

        // The first call after the damage may read or write; either recovers the same way.
        if (writeFirst) {
            SetInteger("Probe", 1);
            EXPECT_EQ(GetInteger("Probe", 0), 1);
        }
        EXPECT_EQ(GetString("DefWidth", "none"), "200") << bad;
        EXPECT_EQ(ReadText(setAside), bad);
        EXPECT_EQ(Said().size(), 1u) << bad;
        EXPECT_EQ(GetString("SMTPPort", ""), "25");
        EXPECT_EQ(Said().size(), 1u) << bad;
    }
}

TEST_F(SettingsTest, AFileFarLargerThanOursIsSetAsideWithoutReadingItAll)
{
    const auto file = SettingsFilePath();
    WriteText(file, "");
    std::filesystem::resize_file(file, std::uintmax_t(1) << 30); // sparse: reads as a gigabyte of zeros
    EXPECT_EQ(GetString("SMTPPort", ""), "25");
    EXPECT_EQ(std::filesystem::file_size(file.string() + ".bad"), std::uintmax_t(1) << 30);
    EXPECT_EQ(Said().size(), 1u);
    std::filesystem::remove(file.string() + ".bad");
}

TEST_F(SettingsTest, AStoreThatCannotBeReadReportsPerFamilyAndIsNotSetAside)
{
    std::filesystem::create_directories(SettingsFilePath()); // a folder where the file should be
    EXPECT_EQ(ReadSetting("LastDir", "d"), "d");
    ASSERT_EQ(Said().size(), 1u);
    EXPECT_NE(Said()[0].find("Error loading string LastDir"), std::string::npos);
    WriteSetting("LastDir", "x");
    ASSERT_EQ(Said().size(), 2u);
    EXPECT_NE(Said()[1].find("Error saving string key LastDir"), std::string::npos);
    WriteSetting("ProjectDir", "x"); // the same failure again: told once is enough
    ASSERT_EQ(Said().size(), 2u);
    WriteSettingSimple("LastDir", "x");
    EXPECT_EQ(Said().back(), "Error: Error writing registry");
    WriteSettingSimple("ProjectDir", "x");
    EXPECT_EQ(Said().size(), 3u);
    EXPECT_EQ(GetInteger("ShowStartup", 1), 0); // the key cannot be opened
    EXPECT_THROW(SetString("LastDir", "x"), TolvexException);
    EXPECT_THROW(GetString("LastDir", ""), TolvexException);
    EXPECT_TRUE(std::filesystem::is_directory(SettingsFilePath()));
    EXPECT_FALSE(std::filesystem::exists(SettingsFilePath().string() + ".bad"));
}

TEST_F(SettingsTest, ResetLeavesOnlyProgDir)
{
    InitializeSettings();
    SetString("Sub\\Key\\Value", "x");
    SetInteger("Err1", 1);
    PerformSettingsResetIfRequested();
    EXPECT_TRUE(HasSetting("Err1")); // nothing asked for yet

    RequestSettingsReset();
    EXPECT_TRUE(SettingsResetRequested());
    PerformSettingsResetIfRequested();
    EXPECT_FALSE(SettingsResetRequested());
    EXPECT_EQ(StoredLines(), std::vector<std::string>{"ProgDir=s:" + ExecutableFolder().string()});
}

TEST_F(SettingsTest, TwoProgramsWritingAtOnceLoseNoValue)
{
    SetString("Start", "x");
    constexpr int PerProgram = 40;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    const std::string prefix = child == 0 ? "Child" : "Parent";
    for (int i = 0; i < PerProgram; ++i)
        SetInteger(prefix + std::to_string(i), i);
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (int i = 0; i < PerProgram; ++i) {
        EXPECT_EQ(GetInteger("Child" + std::to_string(i), -1), i);
        EXPECT_EQ(GetInteger("Parent" + std::to_string(i), -1), i);
    }
}

class ScriptedWarnings : public TerminalInteraction {
public:
    WarningAnswer answer;
    std::vector<int> shown;

protected:
    WarningAnswer onWarning(int number, const std::string& text) override
    {
        shown.push_back(number);
        EXPECT_EQ(text, WarningText(number));
        return answer;
    }
};

TEST_F(SettingsTest, WarningsHonourTheirDoNotShowAgainSetting)
{
    ScriptedWarnings dialog;
    SetInteraction(&dialog);

    SetInteger("Err1", 1);
    EXPECT_TRUE(ShowWarning(1));
    EXPECT_TRUE(dialog.shown.empty());

    dialog.answer = {false, true}; // Cancel with the box ticked stores nothing
    EXPECT_FALSE(ShowWarning(2));
    EXPECT_FALSE(HasSetting("Err2"));

    dialog.answer = {true, false};
    EXPECT_TRUE(ShowWarning(8));
    EXPECT_FALSE(HasSetting("Err8"));

    dialog.answer = {true, true};
    EXPECT_TRUE(ShowWarning(9));
    EXPECT_EQ(GetInteger("Err9", 0), 1);
    dialog.answer = {false, false};
    EXPECT_TRUE(ShowWarning(9));
    EXPECT_EQ(dialog.shown, (std::vector<int>{2, 8, 9}));
    EXPECT_TRUE(ShowWarning(5)); // unused numbers have nothing to show
    EXPECT_EQ(dialog.shown.size(), 3u);
    SetInteraction(nullptr);
}

} // namespace
} // namespace tvx::core
