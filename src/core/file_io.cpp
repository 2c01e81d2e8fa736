#include "core/file_io.h"

#include "core/budget.h"
#include "core/errors.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tvx::core {
namespace {

constexpr std::size_t ReadPiece = 1 << 16;

std::uintmax_t effectiveLimit(std::uintmax_t maxBytes)
{
    return maxBytes != 0 ? maxBytes : CurrentResourceLimits().maxBytes;
}

const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return std::strerror(EISDIR);
    if (S_ISFIFO(mode))
        return "is a FIFO, not a regular file";
    if (S_ISCHR(mode))
        return "is a character device, not a regular file";
    if (S_ISBLK(mode))
        return "is a block device, not a regular file";
    if (S_ISSOCK(mode))
        return "is a socket, not a regular file";
    return "is not a regular file";
}

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

std::vector<std::uint8_t> readAll(int fd, const std::string& name, std::uintmax_t limit, std::uintmax_t expected)
{
    std::vector<std::uint8_t> data;
    data.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(expected, limit)));
    // Once the buffer is full, the next read goes to a small piece on the stack: for a file whose size was
    // known, that read only finds the end, and growing the buffer for it would double the peak (and the copy
    // that gives the spare room back would cost a third buffer).
    std::array<std::uint8_t, ReadPiece> piece;
    for (;;) {
        const std::size_t at = data.size();
        const bool full = data.capacity() == at;
        if (!full)
            data.resize(data.capacity());
        const ssize_t got =
            full ? ::read(fd, piece.data(), piece.size()) : ::read(fd, data.data() + at, data.size() - at);
        const int error = errno;
        // Only the bytes read count; resize never moves the buffer down, so nothing is copied.
        data.resize(at + static_cast<std::size_t>(std::max<ssize_t>(got, 0) * !full));
        if (got < 0 && error == EINTR)
            continue;
        if (got < 0)
            throw TolvexException(WithReason("Cannot read file " + name, error));
        if (got == 0)
            break;
        if (at + static_cast<std::size_t>(got) > limit)
            throw TolvexException("File too large " + name);
        if (full) {
            data.reserve(std::max(at * 2, at + ReadPiece));
            data.insert(data.end(), piece.begin(), piece.begin() + got);
        }
    }
    // Give back spare room only where it is worth a copy: a file that grew while it was read, or a stream.
    if (data.capacity() - data.size() > data.size() / 4)
        data.shrink_to_fit();
    return data;
}

// --- Part files and the signals that remove them ---

constexpr std::size_t MaxParts = 64;

struct PartSlot {
    std::atomic<bool> used{false};
    char path[PATH_MAX] = {};
};

std::array<PartSlot, MaxParts> g_parts;
std::atomic<bool> g_unnamedAllowed{true};
std::atomic<bool> g_handlersInstalled{false};

extern "C" void removePartsAndDie(int signal)
{
    for (auto& slot : g_parts)
        if (slot.used.load())
            ::unlink(slot.path);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    ::raise(signal);
}

// Only where nobody else handles the signal: a program with its own handler decides for itself.
void installHandlers()
{
    if (g_handlersInstalled.exchange(true))
        return;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
            continue;
        struct sigaction ours {};
        ours.sa_handler = removePartsAndDie;
        sigemptyset(&ours.sa_mask);
        ::sigaction(signal, &ours, nullptr);
    }
}

int registerPart(const std::filesystem::path& part)
{
    const std::string text = part.string();
    if (text.size() >= PATH_MAX)
        return -1;
    installHandlers();
    for (std::size_t i = 0; i < g_parts.size(); ++i) {
        bool expected = false;
        if (!g_parts[i].used.load() && g_parts[i].used.compare_exchange_strong(expected, true)) {
            // Filled while marked used: a signal now would unlink a name not yet made, which is harmless.
            std::memcpy(g_parts[i].path, text.c_str(), text.size() + 1);
            return static_cast<int>(i);
        }
    }
    return -1;
}

void forgetPart(int slot)
{
    if (slot >= 0)
        g_parts[static_cast<std::size_t>(slot)].used.store(false);
}

constexpr const char* PartTag = ".tolvex-";
constexpr const char* PartSuffix = ".part";

std::filesystem::path partName(const std::filesystem::path& final)
{
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char tag[32];
    std::snprintf(tag, sizeof tag, "%s%016llx", PartTag, static_cast<unsigned long long>(random()));
    return final.parent_path() / ("." + final.filename().string() + tag + PartSuffix);
}

// One of ours: ".NAME.tolvex-<hex>.part", or ".NAME.<digits>.part" as earlier versions named them.
bool isOurPart(const std::string& entry, const std::string& fileName)
{
    const std::string prefix = "." + fileName + ".";
    if (entry.size() <= prefix.size() + std::strlen(PartSuffix) || !entry.starts_with(prefix) ||
        !entry.ends_with(PartSuffix))
        return false;
    std::string middle = entry.substr(prefix.size(), entry.size() - prefix.size() - std::strlen(PartSuffix));
    if (middle.starts_with(PartTag + 1))
        middle.erase(0, std::strlen(PartTag) - 1);
    if (middle.empty())
        return false;
    for (const char c : middle)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// The target with every symbolic link followed (a link to a link included), so that the link stays and
// its target is written. A target that does not exist yet is itself.
std::filesystem::path followLinks(const std::filesystem::path& target)
{
    std::filesystem::path path = target;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::vector<char> buffer(static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)) + PATH_MAX);
        const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size() - 1);
        if (length < 0)
            return path;
        const std::filesystem::path link(std::string(buffer.data(), static_cast<std::size_t>(length)));
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    throw TolvexException(WithReason("Cannot write file " + target.string(), ELOOP));
}

} // namespace

std::string WithReason(const std::string& text, int error)
{
    return text + ": " + std::strerror(error);
}

std::string WithBackslash(const std::string& path)
{
    if (path.empty() || path.back() == '/')
        return path;
    return path + "/";
}

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& file, std::uintmax_t maxBytes)
{
    // "-" is standard input where a command takes it (it reads it itself); anywhere else it is said
    // plainly rather than read as a file that is almost never there.
    if (file == "-")
        throw TolvexException("Cannot open file -: standard input is not read here; name a file (./- for a file "
                              "named \"-\")");
    // Non-blocking, so that opening a FIFO does not wait for a writer before it can be refused.
    const Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        const int error = errno;
        throw TolvexException(WithReason("Cannot open file " + file.string(), error));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        const int error = errno;
        throw TolvexException(WithReason("Cannot open file " + file.string(), error));
    }
    if (!S_ISREG(info.st_mode))
        throw TolvexException("Cannot open file " + file.string() + ": " + kindOf(info.st_mode));
    const std::uintmax_t limit = effectiveLimit(maxBytes);
    if (static_cast<std::uintmax_t>(info.st_size) > limit)
        throw TolvexException("File too large " + file.string());
    return readAll(fd.get(), file.string(), limit, static_cast<std::uintmax_t>(info.st_size));
}

std::vector<std::uint8_t> ReadWholeDescriptor(int fd, const std::string& name, std::uintmax_t maxBytes)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        throw TolvexException(WithReason("Cannot read file " + name, error));
    }
    if (S_ISDIR(info.st_mode))
        throw TolvexException("Cannot read file " + name + ": " + kindOf(info.st_mode));
    const std::uintmax_t limit = effectiveLimit(maxBytes);
    const std::uintmax_t expected = S_ISREG(info.st_mode) ? static_cast<std::uintmax_t>(info.st_size) : 0;
    if (expected > limit)
        throw TolvexException("File too large " + name);
    return readAll(fd, name, limit, expected);
}

void SetUnnamedFilesAllowed(bool allowed)
{
    g_unnamedAllowed.store(allowed);
}

void RemoveStaleParts(const std::filesystem::path& target)
{
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    const std::string fileName = target.filename().string();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!isOurPart(name, fileName))
            continue;
        const std::filesystem::path part = folder / name;
        struct stat info {};
        if (::lstat(part.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        // A save in progress holds its part locked; one whose writer is gone holds nothing.
        const int fd = ::open(part.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(part.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

AtomicFile::AtomicFile(const std::filesystem::path& target) : m_target(target)
{
    if (target == "-")
        throw TolvexException("Cannot write file -: standard output is not written here; name a file (./- for a "
                              "file named \"-\")");
    m_final = followLinks(target);
    const std::filesystem::path folder = m_final.has_parent_path() ? m_final.parent_path() : ".";
    if (!m_final.has_parent_path())
        m_final = folder / m_final;

    struct stat old {};
    const bool exists = ::stat(m_final.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        throw TolvexException("Cannot write file " + target.string() + ": " + kindOf(old.st_mode));

    RemoveStaleParts(m_final);
    if (g_unnamedAllowed.load()) {
        m_fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            fail(errno);
    }
    if (m_fd < 0) {
        // No unnamed files here: a named part, locked while it is written and removed on the way out.
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            m_part = partName(m_final);
            m_slot = registerPart(m_part);
            m_fd = ::open(m_part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (m_fd < 0) {
                const int error = errno;
                forgetPart(m_slot);
                m_slot = -1;
                if (error != EEXIST)
                    fail(error);
            }
        }
        if (m_fd < 0)
            fail(EEXIST);
        ::flock(m_fd, LOCK_EX | LOCK_NB);
    }
    if (exists) {
        // What the file was stays what it is: owner and group where we may set them, then the mode.
        mode_t mode = old.st_mode & 01777;
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            if (::fchown(m_fd, old.st_uid, old.st_gid) != 0 && ::fchown(m_fd, static_cast<uid_t>(-1), old.st_gid) != 0)
                mode &= ~static_cast<mode_t>(070); // our own group must not gain what another group had
        }
        if (::fchmod(m_fd, mode) != 0)
            fail(errno);
    }
}

AtomicFile::~AtomicFile()
{
    if (!m_committed)
        discard();
}

void AtomicFile::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_part.empty()) {
        ::unlink(m_part.c_str());
        forgetPart(m_slot);
        m_slot = -1;
        m_part.clear();
    }
}

void AtomicFile::fail(int error)
{
    discard();
    throw TolvexException(WithReason("Cannot write file " + m_target.string(), error));
}

void AtomicFile::Write(std::span<const std::uint8_t> data)
{
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(m_fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(n < 0 ? errno : EIO);
        written += static_cast<std::size_t>(n);
    }
}

void AtomicFile::Commit()
{
    if (::fsync(m_fd) != 0)
        fail(errno);
    if (m_part.empty()) {
        // Linked under a part name first: link cannot replace a file, rename can. Only a kill in the
        // moment between the two leaves that name, and the next save removes it.
        m_part = partName(m_final);
        m_slot = registerPart(m_part);
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, m_part.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
            ::linkat(m_fd, "", AT_FDCWD, m_part.c_str(), AT_EMPTY_PATH) != 0) {
            const int error = errno;
            forgetPart(m_slot);
            m_slot = -1;
            m_part.clear();
            fail(error);
        }
    }
    if (std::rename(m_part.c_str(), m_final.c_str()) != 0)
        fail(errno);
    forgetPart(m_slot);
    m_slot = -1;
    m_part.clear();
    const int fd = m_fd;
    m_fd = -1;
    m_committed = true;
    if (::close(fd) != 0)
        throw TolvexException(WithReason("Cannot write file " + m_target.string(), errno));
}

void WriteNewFile(const std::filesystem::path& file, std::span<const std::uint8_t> data)
{
    const std::span<const std::uint8_t> pieces[] = {data};
    WriteNewFile(file, pieces);
}

void WriteNewFile(const std::filesystem::path& file, std::span<const std::span<const std::uint8_t>> pieces)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        const int error = errno;
        throw TolvexException(WithReason("Cannot write file " + file.string(), error));
    }
    int error = 0;
    for (const auto& data : pieces) {
        std::size_t written = 0;
        while (written < data.size() && error == 0) {
            const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                error = n < 0 ? errno : EIO;
            else
                written += static_cast<std::size_t>(n);
        }
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(file.c_str());
        throw TolvexException(WithReason("Cannot write file " + file.string(), error));
    }
}

void WriteFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> data)
{
    AtomicFile file(target);
    file.Write(data);
    file.Commit();
}

} // namespace tvx::core
