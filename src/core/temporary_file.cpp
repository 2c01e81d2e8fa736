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
#include <set>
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
    const int usualError = errno;
    // Someone else holds our usual name (or it is a link): use a numbered one that is ours.
    for (int n = 1; n < 100; ++n) {
        const std::string other = mine + "-" + std::to_string(n);
        if (MakePrivateFolder(other))
            return other + "/";
        if (errno == EACCES || errno == EROFS || errno == ENOSPC)
            break; // the folder takes no new folder at all; more names will not help
    }
    std::string pattern = mine + "-XXXXXX";
    if (::mkdtemp(pattern.data()) && IsPrivateFolder(pattern))
        return pattern + "/";
    throw TolvexException("Cannot create a private temporary folder in " + base + ": " +
                          std::strerror(usualError != 0 ? usualError : errno));
}

bool IsOwnPrivateFolderName(const std::string& folder)
{
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::string leaf = std::filesystem::path(path).filename().string();
    const std::string prefix = "tolvex-" + std::to_string(::geteuid());
    if (!leaf.starts_with(prefix))
        return false;
    const std::string rest = leaf.substr(prefix.size());
    if (rest.empty())
        return true;
    if (rest[0] != '-' || rest.size() < 2)
        return false;
    for (std::size_t i = 1; i < rest.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(rest[i])))
            return false;
    return true;
}

std::string TemporaryFolderSetting()
{
    std::string folder;
    try {
        folder = GetFolder("TemporaryFolder");
    } catch (const std::exception&) {
        folder.clear();
    }
    // Fault fixed: a first start stores the private folder it made; when TMPDIR later points elsewhere
    // that stored path was re-created below the old folder. Our own folder names follow TMPDIR instead.
    if (folder.empty() || IsOwnPrivateFolderName(folder))
        return TempFolder();
    return folder;
}

std::string TemporaryFolderProblem()
{
    std::string folder;
    try {
        folder = TemporaryFolderSetting();
    } catch (const std::exception& error) {
        return error.what();
    }
    std::string probe = folder + ".probe-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return "Cannot write in the temporary folder " + folder + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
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
        // A store that never held a list (a reset just now, say) gets none written, and a list that
        // stays as it was is not written again: a run that made no file leaves the store untouched.
        if (!remaining.empty() || HasSetting("DeleteList")) {
            if (GetString("DeleteList", "") != remaining)
                SetString("DeleteList", remaining);
        }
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
    const TemporaryFileRequest request{ext, data};
    return CreateFiles(std::span(&request, 1)).front();
}

std::vector<std::string> TTemporaryFile::CreateFiles(std::span<const TemporaryFileRequest> files)
{
    std::vector<std::string> paths(files.size());
    if (files.empty())
        return paths;
    std::string failure;
    try {
        // Names first, all listed with one write: the settings file is rewritten whole on every change,
        // so a change per file made a load of N sounds cost N rewrites of a list N long.
        std::vector<std::string> names;
        names.reserve(files.size());
        std::set<std::string> drawn;
        for (const auto& file : files) {
            // No file exists yet, so the existence test alone would let one batch draw a name twice.
            std::string name = NewName(file.ext);
            for (int attempt = 0; attempt < MaxNameAttempts && !drawn.insert(name).second; ++attempt)
                name = NewName(file.ext);
            names.push_back(name);
        }
        // A folder that takes no files lists nothing.
        const std::string folder = std::filesystem::path(names.front()).parent_path().string();
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            ::access(folder.c_str(), W_OK | X_OK) != 0) {
            const int error = ::stat(folder.c_str(), &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EACCES : ENOTDIR;
            throw TolvexException("Cannot create file " + names.front() + ": " + std::strerror(error));
        }
        std::string added;
        for (const auto& name : names)
            added += (added.empty() ? "" : DeleteListSeparator) + name;
        // The files are good even when the note cannot be written; the person is told once that files of
        // an interrupted run would be left behind.
        std::string list;
        try {
            list = GetString("DeleteList", "");
        } catch (const std::exception&) {
            list.clear();
        }
        WriteSetting("DeleteList", list.empty() ? added : list + DeleteListSeparator + added);
        for (std::size_t i = 0; i < files.size(); ++i) {
            int error = CreateExclusive(names[i], files[i].data);
            // The existence test and the exclusive creation are two steps: a name taken in between is
            // drawn again, and that rare one is listed on its own.
            for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
                names[i] = NewName(files[i].ext);
                error = CreateExclusive(names[i], files[i].data);
                if (error == 0) {
                    try {
                        SetString("DeleteList", GetString("DeleteList", "") + DeleteListSeparator + names[i]);
                    } catch (const std::exception&) {
                    }
                }
            }
            if (error != 0) {
                if (failure.empty())
                    failure = "Cannot create file " + names[i] + ": " + std::strerror(error);
                continue;
            }
            paths[i] = names[i];
        }
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!failure.empty())
        ShowError(TolvexException(failure), "Error creating temporary file");
    return paths;
}

TTemporaryFile& TemporaryFiles()
{
    static TTemporaryFile instance;
    return instance;
}

} // namespace tvx::core
