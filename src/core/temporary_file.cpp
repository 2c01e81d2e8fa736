#include "core/temporary_file.h"

#include "core/errors.h"
#include "core/interaction.h"
#include "core/settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tvx::core {
namespace {

constexpr const char* DeleteListSeparator = ";%;";
// Names are drawn from 65535 numbers; past this many tries the folder is full of our names.
constexpr int MaxNameAttempts = 1 << 20;

std::mt19937& RandomGenerator()
{
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

std::string SystemTemporaryFolder()
{
    if (const char* folder = std::getenv("TMPDIR"); folder && *folder == '/') {
        struct stat info {};
        if (::stat(folder, &info) == 0 && S_ISDIR(info.st_mode))
            return folder;
    }
    return "/tmp";
}

// A folder we may keep private files in: a real directory (not a link), owned by us, closed to others.
// A directory of ours with a looser mode is tightened; anything else is somebody else's.
bool IsPrivateFolder(const std::string& folder)
{
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        return false;
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & 07777) == 0700;
}

bool MakePrivateFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return IsPrivateFolder(folder);
}

std::vector<std::string> SplitDeleteList(const std::string& list)
{
    std::vector<std::string> parts;
    const std::string separator = DeleteListSeparator;
    std::size_t start = 0;
    for (;;) {
        const auto at = list.find(separator, start);
        parts.push_back(list.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            break;
        start = at + separator.size();
    }
    return parts;
}

bool PathExists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// An extension comes from project files; it may not lead the name out of the folder.
std::string SafeExtension(const std::string& ext)
{
    std::string safe = ext;
    for (char& c : safe)
        if (c == '/' || c == '\0')
            c = '_';
    return safe;
}

// The file's creation, reporting why it failed (errno) so that a lost race for a name can be retried.
int CreateExclusive(const std::string& path, std::span<const std::uint8_t> data)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    std::size_t written = 0;
    int failure = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failure = n < 0 ? errno : EIO;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure != 0)
        ::unlink(path.c_str());
    return failure;
}

} // namespace

std::string TempFolder()
{
    const std::string base = SystemTemporaryFolder();
    const std::string mine = base + "/tolvex-" + std::to_string(::geteuid());
    if (MakePrivateFolder(mine))
        return mine + "/";
    // Someone else holds our usual name (or it is a link): use a numbered one that is ours.
    for (int n = 1; n < 100; ++n) {
        const std::string other = mine + "-" + std::to_string(n);
        if (MakePrivateFolder(other))
            return other + "/";
    }
    std::string pattern = mine + "-XXXXXX";
    if (::mkdtemp(pattern.data()) && IsPrivateFolder(pattern))
        return pattern + "/";
    throw TolvexException("Cannot create a private temporary folder in " + base);
}

std::string TemporaryFolderSetting()
{
    std::string folder;
    try {
        folder = GetFolder("TemporaryFolder");
    } catch (const std::exception&) {
        folder.clear();
    }
    return folder.empty() ? TempFolder() : folder;
}

namespace {

// The temporary folder with links and ".." resolved; empty when there is none.
std::filesystem::path ResolvedTemporaryFolder()
{
    std::error_code error;
    try {
        auto folder = std::filesystem::canonical(TemporaryFolderSetting(), error);
        return error ? std::filesystem::path() : folder;
    } catch (const std::exception&) {
        return {}; // no temporary folder: nothing is inside it
    }
}

bool IsInsideFolder(const std::string& path, const std::filesystem::path& folder)
{
    if (folder.empty() || path.empty() || path.back() == '/')
        return false;
    const std::filesystem::path file(path);
    const std::string leaf = file.filename().string();
    if (leaf.empty() || leaf == "." || leaf == ".." || !file.is_absolute())
        return false;
    std::error_code error;
    // The folders are resolved (links, "..") but not the file itself: unlink removes a link, never
    // what it points to.
    const auto parent = std::filesystem::canonical(file.parent_path(), error);
    if (error)
        return false;
    auto p = parent.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (p == parent.end() || *p != *f)
            return false;
    }
    return true;
}

} // namespace

bool IsInsideTemporaryFolder(const std::string& path)
{
    return IsInsideFolder(path, ResolvedTemporaryFolder());
}

bool CreateExclusiveFile(const std::string& path, std::span<const std::uint8_t> data)
{
    return CreateExclusive(path, data) == 0;
}

TTemporaryFile::TTemporaryFile()
{
    // Every running program of this store holds a shared lock on one file in the temporary folder, so
    // that the last to end can tell it is alone (see the destructor).
    try {
        const std::string lockFile = TemporaryFolderSetting() + ".instances-" +
                                     (CurrentSettingsScope() == SettingsScope::Editor ? "editor" : "projector") +
                                     ".lock";
        m_instanceLock = ::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_instanceLock >= 0 && ::flock(m_instanceLock, LOCK_SH | LOCK_NB) != 0) {
            ::close(m_instanceLock);
            m_instanceLock = -1;
        }
    } catch (const std::exception&) {
        m_instanceLock = -1;
    }

    std::string list;
    try {
        list = GetString("DeleteList", "");
    } catch (const std::exception&) {
        list.clear();
    }
    // Resolved once: the list comes from a file that may hold millions of parts.
    const auto folder = ResolvedTemporaryFolder();
    for (const auto& part : SplitDeleteList(list)) {
        // Safety: the list is only a note in a per-user file, so it may name only our own temporary
        // files; anything outside the temporary folder is dropped, never deleted.
        if (part.empty() || !PathExists(part) || !IsInsideFolder(part, folder))
            continue;
        m_pendingFiles.push_back(part);
    }
}

TTemporaryFile::~TTemporaryFile()
{
    // Fault fixed: the list of an earlier run is shared by every program of the store, and on this
    // system a file in use can still be unlinked. While another program of the store runs, the files
    // it made (listed too) may still be in use by it, so this one deletes nothing and leaves the list
    // to the last one to end.
    if (m_instanceLock >= 0) {
        const bool alone = ::flock(m_instanceLock, LOCK_EX | LOCK_NB) == 0;
        ::close(m_instanceLock);
        if (!alone)
            return;
    }
    std::string remaining;
    const auto folder = ResolvedTemporaryFolder();
    for (const auto& file : m_pendingFiles) {
        if (!IsInsideFolder(file, folder))
            continue; // the folder changed since the start: not ours to delete any more
        if (::unlink(file.c_str()) != 0 && errno != ENOENT)
            remaining += DeleteListSeparator + file;
    }
    try {
        // A store that never held a list (a reset just now, say) gets none written.
        if (!remaining.empty() || HasSetting("DeleteList"))
            SetString("DeleteList", remaining);
    } catch (...) {
        // Destroy runs at process end with nobody left to tell; the list is retried next start.
    }
}

std::string TTemporaryFile::NewName(const std::string& ext)
{
    const std::string folder = TemporaryFolderSetting();
    const std::string suffix = "." + SafeExtension(ext);
    std::uniform_int_distribution<int> number(0, 65534);
    for (int attempt = 0; attempt < MaxNameAttempts; ++attempt) {
        std::string name = folder + "0_" + std::to_string(number(RandomGenerator())) + suffix;
        if (!PathExists(name))
            return name;
    }
    throw TolvexException("No free temporary file name in " + folder);
}

std::string TTemporaryFile::CreateFile(const std::string& ext, std::span<const std::uint8_t> data)
{
    try {
        std::string path;
        int failure = EEXIST;
        // The existence test and the exclusive creation are two steps; a name taken in between is
        // simply drawn again.
        for (int attempt = 0; attempt < 100 && failure == EEXIST; ++attempt) {
            path = NewName(ext);
            failure = CreateExclusive(path, data);
        }
        if (failure != 0)
            throw TolvexException("Cannot create file " + path + ": " + std::strerror(failure));
        try {
            const std::string list = GetString("DeleteList", "");
            SetString("DeleteList", list.empty() ? path : list + DeleteListSeparator + path);
        } catch (const std::exception&) {
            // The file is good; only the note for an interrupted run is missing.
        }
        return path;
    } catch (const std::exception& error) {
        ShowError(error, "Error creating temporary file");
        return "";
    }
}

TTemporaryFile& TemporaryFiles()
{
    static TTemporaryFile instance;
    return instance;
}

} // namespace tvx::core
