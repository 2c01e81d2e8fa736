#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tvx::core {

// The private temporary folder (mode 0700, below the system temporary folder), created when missing,
// with a trailing separator. The setting "TemporaryFolder" overrides it.
std::string TempFolder();
// The folder temporary files go to: the setting "TemporaryFolder" when set, else TempFolder(); always
// with a trailing separator.
std::string TemporaryFolderSetting();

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
