#include "core/file_io.h"
#include "core/file_types.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "core/temporary_file.h"
#include "support/test_support.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tvx::core {
namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& file, const std::string& text = "x")
{
    std::ofstream(file, std::ios::binary) << text;
}

std::string Contents(const fs::path& file)
{
    const auto bytes = ReadWholeFile(file);
    return {bytes.begin(), bytes.end()};
}

class TemporaryFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ResetSettingsStore();
        InitializeSettings();
        DefaultTerminalInteraction().clearTranscript();
        m_folder = TemporaryFolderSetting();
    }

    std::string m_folder;
};

// Points TMPDIR at a scratch folder for one test.
class SystemTemporaryFolder {
public:
    explicit SystemTemporaryFolder(const fs::path& folder) : m_old(std::getenv("TMPDIR"))
    {
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~SystemTemporaryFolder() { ::setenv("TMPDIR", m_old.c_str(), 1); }

private:
    std::string m_old;
};

TEST_F(TemporaryFileTest, ThePrivateFolderIsOursAndClosedToOthers)
{
    test::ScratchDir scratch;
    SystemTemporaryFolder system(scratch.path());
    const auto usual = scratch / ("tolvex-" + std::to_string(::geteuid()));

    // A link where our folder should be, pointing somewhere else, is never used.
    fs::create_directory(scratch / "elsewhere");
    fs::create_directory_symlink(scratch / "elsewhere", usual);
    const std::string chosen = TempFolder();
    EXPECT_EQ(chosen.back(), '/');
    EXPECT_NE(fs::path(chosen).parent_path(), usual);
    EXPECT_NE(fs::canonical(chosen), fs::canonical(scratch / "elsewhere"));
    struct stat info {};
    ASSERT_EQ(::lstat(fs::path(chosen).parent_path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());

    // Our own folder with a loose mode is closed again.
    fs::remove(usual);
    fs::create_directory(usual);
    fs::permissions(usual, fs::perms::all);
    EXPECT_EQ(TempFolder(), usual.string() + "/");
    ASSERT_EQ(::lstat(usual.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST_F(TemporaryFileTest, OurStoredFolderFollowsTmpdirAndAChosenOneStays)
{
    test::ScratchDir oldBase;
    test::ScratchDir newBase;
    std::string first;
    {
        SystemTemporaryFolder system(oldBase.path());
        test::ResetSettingsStore();
        InitializeSettings(); // a first start stores its private folder
        first = GetFolder("TemporaryFolder");
        EXPECT_EQ(fs::path(first).parent_path().parent_path(), oldBase.path());
    }
    fs::remove_all(oldBase.path());
    SystemTemporaryFolder system(newBase.path());
    InitializeSettings();
    const std::string now = TemporaryFolderSetting();
    EXPECT_EQ(fs::path(now).parent_path().parent_path(), newBase.path());
    EXPECT_EQ(GetFolder("TemporaryFolder"), now);
    EXPECT_FALSE(fs::exists(oldBase.path())) << "the old folder was made again";

    // A folder the person chose is no default of ours: it is kept, and made when missing.
    const std::string chosen = (newBase / "mine").string() + "/";
    SetString("TemporaryFolder", chosen);
    InitializeSettings();
    EXPECT_EQ(TemporaryFolderSetting(), chosen);
    EXPECT_TRUE(fs::is_directory(chosen));
}

TEST_F(TemporaryFileTest, CreatedFilesAreNamedInTheFolderAndListedForDeletion)
{
    TTemporaryFile files;
    const std::vector<std::uint8_t> data = {'R', 'I', 'F', 'F', 0, 255};
    const std::string first = files.CreateFile("WAV", data);
    const std::string second = files.CreateFile(".XM", {});
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_TRUE(test::NumberBetween(first, m_folder + "0_", ".WAV")) << first;
    EXPECT_LE(std::stoi(first.substr(m_folder.size() + 2)), 65534);
    EXPECT_EQ(second.substr(second.size() - 4), "..XM");
    EXPECT_EQ(FileTypeCode(second), XmFileCode);
    EXPECT_EQ(Contents(first), std::string("RIFF\0\xff", 6));
    EXPECT_EQ(fs::file_size(second), 0u);
    EXPECT_EQ(GetString("DeleteList", ""), first + ";%;" + second);
    EXPECT_TRUE(IsInsideTemporaryFolder(first));

    // An extension from a file cannot lead the name out of the folder.
    const std::string escaped = files.CreateFile("/../../x", data);
    ASSERT_FALSE(escaped.empty());
    EXPECT_EQ(fs::path(escaped).parent_path().string() + "/", m_folder);
}

TEST_F(TemporaryFileTest, ABatchIsListedWithOneWriteBeforeItsFilesExist)
{
    TTemporaryFile files;
    const std::vector<std::uint8_t> data = {7};
    std::vector<TemporaryFileRequest> requests(50, TemporaryFileRequest{"WAV", data});
    requests[3].ext = "MID";
    const auto writes = SettingsWriteCount();
    const auto paths = files.CreateFiles(requests);
    // One rewrite of the store for the whole batch (a write per file made loading N sounds quadratic).
    EXPECT_EQ(SettingsWriteCount() - writes, 1u);
    ASSERT_EQ(paths.size(), 50u);
    std::string expected;
    for (const auto& path : paths) {
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(Contents(path), "\7");
        expected += (expected.empty() ? "" : ";%;") + path;
    }
    EXPECT_EQ(paths[3].substr(paths[3].size() - 4), ".MID");
    EXPECT_EQ(GetString("DeleteList", ""), expected);
}

TEST_F(TemporaryFileTest, StartPicksUpOnlyExistingFilesInsideTheFolder)
{
    test::ScratchDir outside;
    const std::string kept = m_folder + "0_1.wav";
    const std::string alsoKept = m_folder + "0_2.mid";
    const std::string outsideFile = (outside / "precious.txt").string();
    const std::string throughParent = m_folder + "../" + fs::path(outsideFile).filename().string();
    Touch(kept);
    Touch(alsoKept);
    Touch(outsideFile);
    Touch(fs::path(m_folder).parent_path().parent_path() / "precious.txt");
    // A link inside the folder that points outside: the link goes, its target stays.
    const std::string link = m_folder + "0_3.lnk";
    fs::create_symlink(outsideFile, link);

    SetString("DeleteList", ";%;" + m_folder + "0_missing.wav;%;" + kept + ";%;;%;" + outsideFile + ";%;" +
                                throughParent + ";%;relative.wav;%;" + alsoKept + ";%;" + link);
    {
        TTemporaryFile files;
        EXPECT_EQ(files.PendingFiles(), (std::vector<std::string>{kept, alsoKept, link}));
    }
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(alsoKept));
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(Contents(outsideFile), "x");
    EXPECT_TRUE(fs::exists(fs::path(m_folder).parent_path().parent_path() / "precious.txt"));
    EXPECT_EQ(GetString("DeleteList", "missing"), "");
}

// The list is a value of a per-user file that may hold anything; a huge one is checked part by part
// without going back to the store for each (that took hours for a list of 100,000 parts).
TEST_F(TemporaryFileTest, AHugeListOfForeignPathsIsDroppedQuickly)
{
    test::ScratchDir outside;
    const std::string foreign = (outside / "precious.txt").string();
    Touch(foreign);
    const std::string kept = m_folder + "0_7.wav";
    Touch(kept);
    std::string list;
    for (int i = 0; i < 100000; ++i)
        list += foreign + ";%;";
    SetString("DeleteList", list + kept);
    const auto started = std::chrono::steady_clock::now();
    {
        TTemporaryFile files;
        EXPECT_EQ(files.PendingFiles(), std::vector<std::string>{kept});
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_EQ(Contents(foreign), "x");
}

TEST_F(TemporaryFileTest, AFileThatCannotBeDeletedStaysListedAndThisRunsFilesAreDropped)
{
    // unlink cannot remove a non-empty folder, whoever runs the test.
    const std::string stuck = m_folder + "0_9.wav";
    fs::create_directory(stuck);
    Touch(fs::path(stuck) / "inside");
    const std::string gone = m_folder + "0_10.wav";
    Touch(gone);
    SetString("DeleteList", stuck + ";%;" + gone);
    {
        TTemporaryFile files;
        ASSERT_EQ(files.PendingFiles().size(), 2u);
        EXPECT_FALSE(files.CreateFile("mp3", std::vector<std::uint8_t>{1}).empty());
    }
    EXPECT_EQ(GetString("DeleteList", ""), ";%;" + stuck);
    EXPECT_TRUE(fs::exists(fs::path(stuck) / "inside"));
    EXPECT_FALSE(fs::exists(gone));
    fs::remove_all(stuck);
}

TEST_F(TemporaryFileTest, ExclusiveCreationNeverWritesThroughAnExistingNameOrLink)
{
    test::ScratchDir scratch;
    const std::vector<std::uint8_t> data = {1, 2, 3};
    const auto existing = scratch / "existing";
    Touch(existing, "old");
    EXPECT_FALSE(CreateExclusiveFile(existing.string(), data));
    EXPECT_EQ(Contents(existing), "old");

    const auto target = scratch / "target";
    const auto link = scratch / "link";
    fs::create_symlink(target, link); // dangling: creation through it would make target
    EXPECT_FALSE(CreateExclusiveFile(link.string(), data));
    EXPECT_FALSE(fs::exists(target));

    const auto fresh = scratch / "fresh";
    EXPECT_TRUE(CreateExclusiveFile(fresh.string(), data));
    EXPECT_EQ(Contents(fresh), std::string("\1\2\3"));
    struct stat info {};
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u);
    EXPECT_FALSE(CreateExclusiveFile((scratch / "no" / "folder").string(), data));
}

TEST_F(TemporaryFileTest, AFolderThatCannotTakeFilesGivesAnEmptyNameAndOneError)
{
    test::ScratchDir scratch;
    Touch(scratch / "plain-file");
    SetString("TemporaryFolder", (scratch / "plain-file").string());
    TTemporaryFile files;
    EXPECT_EQ(files.CreateFile("wav", std::vector<std::uint8_t>{1}), "");
    const auto& said = DefaultTerminalInteraction().transcript();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("Error creating temporary file"), std::string::npos);
    EXPECT_FALSE(HasSetting("DeleteList"));
}

TEST_F(TemporaryFileTest, WhileAnotherProgramRunsNothingListedIsDeleted)
{
    const std::string listed = m_folder + "0_5.wav";
    Touch(listed);
    SetString("DeleteList", listed);
    auto running = std::make_unique<TTemporaryFile>(); // the program that made the file, still at work
    {
        TTemporaryFile second;
        EXPECT_EQ(second.PendingFiles(), std::vector<std::string>{listed});
    }
    EXPECT_TRUE(fs::exists(listed));
    EXPECT_EQ(GetString("DeleteList", ""), listed);
    running.reset(); // the last one to end cleans up
    EXPECT_FALSE(fs::exists(listed));
    EXPECT_EQ(GetString("DeleteList", "missing"), "");
}

TEST_F(TemporaryFileTest, TheProcessWideInstanceCleansUpAtExitAndAfterAResetWritesNoList)
{
    const std::string leftOver = m_folder + "0_77.wav";
    Touch(leftOver);
    SetString("DeleteList", leftOver);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool made = !TemporaryFiles().CreateFile("wav", std::vector<std::uint8_t>{1}).empty();
        RequestSettingsReset();
        PerformSettingsResetIfRequested();
        std::exit(made ? 0 : 1); // static destructors run: the instance is destroyed here
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(leftOver));
    EXPECT_FALSE(HasSetting("DeleteList"));
    EXPECT_TRUE(HasSetting("ProgDir"));
}

TEST(TemporaryFolderPaths, InsideMeansBelowTheResolvedFolder)
{
    test::ResetSettingsStore();
    InitializeSettings();
    const std::string folder = TemporaryFolderSetting();
    const std::string name = fs::path(folder).parent_path().filename().string();
    const std::vector<std::pair<std::string, bool>> cases = {
        {folder + "0_1.wav", true},
        {folder + "sub/0_1.wav", false}, // its folder does not exist
        {folder + "./0_1.wav", true},
        {folder + "../" + name + "/0_1.wav", true},
        {folder + "../0_1.wav", false},
        {folder + "..", false},
        {folder, false},
        {"/etc/passwd", false},
        {"0_1.wav", false},
        {"", false},
    };
    for (const auto& [path, inside] : cases)
        EXPECT_EQ(IsInsideTemporaryFolder(path), inside) << path;
}

} // namespace
} // namespace tvx::core
