#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tvx::core {

// The private temporary folder (mode 0700, below the system temporary folder: TMPDIR, else /tmp),
// created when missing, with a trailing separator. The setting "TemporaryFolder" overrides it. Throws
// TolvexException with the reason when no private folder can be made there.
std::string TempFolder();
// The folder temporary files go to: the setting "TemporaryFolder" when set, else TempFolder(); always
// with a trailing separator. A stored value that names one of our own private folders is not a choice
// of the user's but the default of an earlier run: it follows the system temporary folder when that
// has moved, instead of bringing back a folder below the old one.
std::string TemporaryFolderSetting();
// True for a path whose last part is a private folder name of ours ("tolvex-<uid>", "-<n>" and
// mkdtemp forms), with or without a trailing separator.
bool IsOwnPrivateFolderName(const std::string& folder);
// "" when temporary files can be made in TemporaryFolderSetting(); otherwise what is wrong, as one line
// ("Cannot write in the temporary folder /x/: Permission denied").
std::string TemporaryFolderProblem();

// One file of a batch: its extension and its bytes.
struct TemporaryFileRequest {
    std::string ext;
    std::span<const std::uint8_t> data;
};

// Unique temporary files, remembered in "DeleteList" so that an interrupted run's files are deleted at
// the next start. One instance per process.
class TTemporaryFile {
public:
    TTemporaryFile();  // Create
    ~TTemporaryFile(); // Destroy
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    std::string NewName(const std::string& ext);
    // Creates the file exclusively and writes the bytes; the path, or "" after an error (reported).
    std::string CreateFile(const std::string& ext, std::span<const std::uint8_t> data);
    // Creates many files with one change of "DeleteList": the names are listed before any file exists,
    // so a run killed part-way leaves only files the next start deletes, and a load of N files costs N
    // file writes and one settings write. The paths in request order, "" for a file that could not be
    // made (all failures reported in one error).
    std::vector<std::string> CreateFiles(std::span<const TemporaryFileRequest> files);

    const std::vector<std::string>& PendingFiles() const { return m_pendingFiles; }

private:
    std::vector<std::string> m_pendingFiles;
    int m_instanceLock = -1; // shared while this program runs
};

// The process-wide instance; created by the program's start-up.
TTemporaryFile& TemporaryFiles();

// True when path names a file inside the temporary folder (after resolving "..", links of the folder).
bool IsInsideTemporaryFolder(const std::string& path);

// Creates a new file exclusively (never through an existing name or link) and writes data; false on
// any failure, leaving nothing behind.
bool CreateExclusiveFile(const std::string& path, std::span<const std::uint8_t> data);

} // namespace tvx::core
