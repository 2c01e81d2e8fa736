#include "core/file_io.h"

#include "core/errors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace tvx::core {

std::string WithBackslash(const std::string& path)
{
    if (path.empty() || path.back() == '/')
        return path;
    return path + "/";
}

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& file, std::uintmax_t maxBytes)
{
    std::FILE* handle = std::fopen(file.c_str(), "rb");
    if (!handle)
        throw TolvexException("Cannot open file " + file.string());
    std::vector<std::uint8_t> data;
    std::uint8_t chunk[65536];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, handle);
        if (got == 0)
            break;
        if (data.size() + got > maxBytes) {
            std::fclose(handle);
            throw TolvexException("File too large " + file.string());
        }
        data.insert(data.end(), chunk, chunk + got);
    }
    const bool failed = std::ferror(handle) != 0;
    std::fclose(handle);
    if (failed)
        throw TolvexException("Cannot read file " + file.string());
    return data;
}

void WriteFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> data)
{
    const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::random_device seed;
    std::mt19937 random(seed());
    int fd = -1;
    std::filesystem::path temporary;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder / ("." + target.filename().string() + "." + std::to_string(random() % 1000000) + ".part");
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw TolvexException("Cannot write file " + target.string());

    bool ok = true;
    std::size_t written = 0;
    while (ok && written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            written += static_cast<std::size_t>(n);
    }
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (ok && std::rename(temporary.c_str(), target.c_str()) != 0)
        ok = false;
    if (!ok) {
        ::unlink(temporary.c_str());
        throw TolvexException("Cannot write file " + target.string());
    }
}

} // namespace tvx::core
