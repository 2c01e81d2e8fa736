#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tvx::core {

// Reads a whole regular file. A directory, FIFO, device or socket is refused at once, before a byte is
// read (a FIFO would block, /dev/zero never ends). Throws TolvexException with the reason: "Cannot open
// file <name>: <why>", "File too large <name>" past maxBytes (0: the budget's memory limit), "Cannot read
// file <name>: <why>".
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& file, std::uintmax_t maxBytes = 0);
// The same for an open descriptor (standard input, say) that may be a pipe; name is for messages.
std::vector<std::uint8_t> ReadWholeDescriptor(int fd, const std::string& name, std::uintmax_t maxBytes = 0);

// "<name>: <why>" for the errno of a failed call on a file, the way messages name their reason.
std::string WithReason(const std::string& text, int error);

// path with a trailing "/" added when it lacks one; the empty path stays empty (it must not turn into
// the root folder).
std::string WithBackslash(const std::string& path);

// A file written whole or not at all. The bytes go to an unnamed file in the target's folder (O_TMPFILE)
// that is linked into place by Commit, so nothing is left behind even after kill -9; where the file
// system has no unnamed files, to a hidden part file that SIGINT and SIGTERM remove and the next save of
// the same target removes when its writer is gone.
//
// Saving over a file keeps what the file was: its mode (without set-user and set-group bits), its owner
// and group where the process may set them (a group it cannot keep loses the group's rights, so no other
// group gains them), and a symbolic link stays a link whose target is written. Other hard links of the
// file keep its old contents: the name is given a new file, the old one is not rewritten.
class AtomicFile {
public:
    // Throws TolvexException "Cannot write file <name>: <why>" (a folder that is missing or read-only,
    // a target that is not a regular file).
    explicit AtomicFile(const std::filesystem::path& target);
    ~AtomicFile(); // without Commit, nothing of the new file remains
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void Write(std::span<const std::uint8_t> data);
    // Flushes the bytes and puts the file in place of the target.
    void Commit();

    // The file actually written: the target with its symbolic links followed.
    const std::filesystem::path& WrittenPath() const { return m_final; }

private:
    [[noreturn]] void fail(int error);
    void discard();

    std::filesystem::path m_target;
    std::filesystem::path m_final;
    std::filesystem::path m_part; // empty for an unnamed file
    int m_fd = -1;
    int m_slot = -1; // the part file's place in the signal handler's list
    bool m_committed = false;
};

// Writes bytes through AtomicFile: the target is replaced only once every byte was written and flushed;
// on any failure target is left as it was and TolvexException is thrown ("Cannot write file <name>: <why>").
void WriteFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> data);

// Creates a new file (never through an existing name) and writes data, without the flush a save waits
// for: for the files of a folder that is itself put in place whole. Throws "Cannot write file <name>: <why>".
void WriteNewFile(const std::filesystem::path& file, std::span<const std::uint8_t> data);
// The same for a file made of pieces, written one after the other.
void WriteNewFile(const std::filesystem::path& file, std::span<const std::span<const std::uint8_t>> pieces);

// Whether saves may use unnamed files (true unless set otherwise). Off, every save takes the named-part
// road, as on a file system without them; tests use it to try that road on any machine.
void SetUnnamedFilesAllowed(bool allowed);

// Removes the part files that interrupted saves of target left in its folder: ours by their name, and
// only when no running save holds them. Called by every save; public for tests.
void RemoveStaleParts(const std::filesystem::path& target);

} // namespace tvx::core
