// Reading files that may be anything, and saves that keep what they replace and leave nothing behind.
#include "core/errors.h"
#include "core/file_io.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tvx::core {
namespace {

namespace fs = std::filesystem;

std::string ErrorOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const TolvexException& error) {
        return error.what();
    }
    return "no error";
}

std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Text(const fs::path& file)
{
    const auto bytes = ReadWholeFile(file);
    return {bytes.begin(), bytes.end()};
}

TEST(ReadWholeFile, RefusesWhatIsNoRegularFileAtOnceAndSaysWhy)
{
    test::ScratchDir scratch;
    const auto fifo = scratch / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Each would block or never end if it were read: the refusal comes from what the file is.
    const std::vector<std::pair<fs::path, std::string>> cases = {
        {fifo, "Cannot open file " + fifo.string() + ": is a FIFO, not a regular file"},
        {"/dev/zero", "Cannot open file /dev/zero: is a character device, not a regular file"},
        {scratch.path(), "Cannot open file " + scratch.path().string() + ": Is a directory"},
        {scratch / "absent", "Cannot open file " + (scratch / "absent").string() + ": No such file or directory"},
        {scratch / "absent" / "x",
         "Cannot open file " + (scratch / "absent" / "x").string() + ": No such file or directory"},
    };
    for (const auto& [path, message] : cases)
        EXPECT_EQ(ErrorOf([&] { ReadWholeFile(path); }), message);

    std::ofstream(scratch / "four") << "1234";
    EXPECT_EQ(ErrorOf([&] { ReadWholeFile(scratch / "four", 3); }), "File too large " + (scratch / "four").string());
    EXPECT_EQ(Text(scratch / "four"), "1234");
}

TEST(ReadWholeFile, AnOpenPipeReadsToItsEnd)
{
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const std::string text(200000, 'p'); // more than a pipe holds at once
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::close(pipeEnds[0]);
        std::size_t done = 0;
        while (done < text.size())
            done += static_cast<std::size_t>(::write(pipeEnds[1], text.data() + done, text.size() - done));
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    const auto bytes = ReadWholeDescriptor(pipeEnds[0], "standard input");
    ::close(pipeEnds[0]);
    ::waitpid(writer, nullptr, 0);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
}

class AtomicSave : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { SetUnnamedFilesAllowed(GetParam()); }
    void TearDown() override { SetUnnamedFilesAllowed(true); }
    test::ScratchDir scratch;
};

TEST_P(AtomicSave, KeepsModeOwnerGroupAndLinksOfWhatItReplaces)
{
    const auto target = scratch / "private.gif";
    std::ofstream(target) << "old";
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // A group of ours that is not our first one, when there is such a group, shows the group is kept.
    gid_t group = ::getegid();
    std::vector<gid_t> groups(64);
    const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<std::size_t>(i)] != ::getegid())
            group = groups[static_cast<std::size_t>(i)];
    if (::geteuid() == 0)
        group = 1; // root may give any group
    ASSERT_EQ(::chown(target.c_str(), static_cast<uid_t>(-1), group), 0);

    WriteFileAtomically(target, std::vector<std::uint8_t>{'n', 'e', 'w'});
    struct stat info {};
    ASSERT_EQ(::lstat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(info.st_gid, group);
    EXPECT_EQ(Text(target), "new");

    // Through a chain of two links, one of them relative: both links stay, the file they name changes.
    fs::create_directory(scratch / "real");
    const auto real = scratch / "real" / "file.tvx";
    std::ofstream(real) << "old";
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    fs::create_symlink("real/file.tvx", scratch / "link1");
    fs::create_symlink(scratch / "link1", scratch / "link2");
    WriteFileAtomically(scratch / "link2", std::vector<std::uint8_t>{'v', '2'});
    EXPECT_TRUE(fs::is_symlink(scratch / "link1"));
    EXPECT_TRUE(fs::is_symlink(scratch / "link2"));
    EXPECT_EQ(Text(real), "v2");
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // A hard link keeps the old contents: the name gets a new file (written down in the README).
    fs::create_hard_link(target, scratch / "hard");
    WriteFileAtomically(target, std::vector<std::uint8_t>{'3'});
    EXPECT_EQ(Text(target), "3");
    EXPECT_EQ(Text(scratch / "hard"), "new");

    // A new file gets the usual mode; set-user and set-group bits never survive a save.
    const mode_t mask = ::umask(022);
    WriteFileAtomically(scratch / "fresh", std::vector<std::uint8_t>{'f'});
    ::umask(mask);
    ASSERT_EQ(::stat((scratch / "fresh").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    ASSERT_EQ(::chmod(target.c_str(), 04755), 0);
    WriteFileAtomically(target, std::vector<std::uint8_t>{'4'});
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);

    EXPECT_EQ(Entries(scratch.path()),
              (std::vector<std::string>{"fresh", "hard", "link1", "link2", "private.gif", "real"}));
}

TEST_P(AtomicSave, FailuresSayWhyAndLeaveTheOldFile)
{
    const auto target = scratch / "kept";
    std::ofstream(target) << "old";
    EXPECT_EQ(ErrorOf([&] { WriteFileAtomically(scratch / "missing" / "x", std::vector<std::uint8_t>{1}); }),
              "Cannot write file " + (scratch / "missing" / "x").string() + ": No such file or directory");
    ASSERT_EQ(::mkfifo((scratch / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(ErrorOf([&] { WriteFileAtomically(scratch / "fifo", std::vector<std::uint8_t>{1}); }),
              "Cannot write file " + (scratch / "fifo").string() + ": is a FIFO, not a regular file");
    {
        AtomicFile abandoned(target);
        abandoned.Write(std::vector<std::uint8_t>{'n', 'e', 'w'});
    } // never committed
    EXPECT_EQ(Text(target), "old");
    EXPECT_EQ(Entries(scratch.path()), (std::vector<std::string>{"fifo", "kept"}));
}

// A save killed half-way: with unnamed files nothing is left even by kill -9; with named parts SIGTERM
// removes the part, and what kill -9 leaves the next save of the same file removes.
TEST_P(AtomicSave, AnInterruptedSaveLeavesNoDebris)
{
    const auto target = scratch / "movie.gif";
    std::ofstream(target) << "old";
    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            AtomicFile file(target);
            file.Write(std::vector<std::uint8_t>(1 << 20, 'x'));
            const char go = 'g';
            (void)::write(ready[1], &go, 1);
            ::pause();
            ::_exit(0);
        }
        char go = 0;
        ASSERT_EQ(::read(ready[0], &go, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        ::kill(child, signal);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(Text(target), "old");
        const auto left = Entries(scratch.path());
        if (GetParam() || signal == SIGTERM)
            EXPECT_EQ(left, std::vector<std::string>{"movie.gif"});
        else
            EXPECT_EQ(left.size(), 2u); // the part of a save killed outright, until the next save
    }
    WriteFileAtomically(target, std::vector<std::uint8_t>{'n'});
    EXPECT_EQ(Entries(scratch.path()), std::vector<std::string>{"movie.gif"});
}

TEST_P(AtomicSave, OnlyPartsOfOursWithoutAWriterAreRemoved)
{
    const auto target = scratch / "a.tvx";
    const std::vector<std::string> stale = {".a.tvx.123456.part", ".a.tvx.tolvex-00ff00ff00ff00ff.part"};
    const std::vector<std::string> others = {".a.tvx.notes.part", ".b.tvx.123.part", "a.tvx.123.part", ".a.tvx.part"};
    for (const auto& name : stale)
        std::ofstream(scratch / name) << "x";
    for (const auto& name : others)
        std::ofstream(scratch / name) << "x";
    // A save at work elsewhere holds its part locked.
    const auto live = scratch / ".a.tvx.tolvex-0123456789abcdef.part";
    std::ofstream(live) << "x";
    const int lock = ::open(live.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const pid_t child = ::fork(); // a lock of another process, as a second program would hold it
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    ::close(lock);

    WriteFileAtomically(target, std::vector<std::uint8_t>{'1'});
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    std::vector<std::string> expected = others;
    expected.push_back("a.tvx");
    expected.push_back(live.filename().string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(scratch.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, AtomicSave, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "Unnamed" : "NamedParts"; });

} // namespace
} // namespace tvx::core
