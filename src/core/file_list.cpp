#include "core/file_list.h"

#include "core/errors.h"
#include "core/file_types.h"
#include "core/interaction.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace tvx::core {
namespace {

std::vector<std::string> FilterParts(const std::string& filter)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto bar = filter.find('|', start);
        parts.push_back(AsciiUpper(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
        if (bar == std::string::npos)
            return parts;
        start = bar + 1;
    }
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

std::int32_t TFileList::Load(const std::string& folder)
{
    FileCount = FolderCount = SkippedCount = 0;
    TotalSize = 0;
    m_items.clear();
    Folder = folder;
    // One trailing separator goes, but the root keeps its own.
    if (Folder.size() > 1 && Folder.back() == '/')
        Folder.pop_back();

    try {
        std::unique_ptr<DIR, DirCloser> dir(::opendir(Folder.empty() ? "." : Folder.c_str()));
        if (!dir)
            throw TolvexException("Cannot open folder " + Folder + ": " + std::strerror(errno));
        const auto accepted = Filter.empty() ? std::vector<std::string>{} : FilterParts(Filter);
        const std::string prefix = Folder == "/" ? "/" : Folder + "/";
        errno = 0;
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string name = entry->d_name;
            if (name == "." || (name[0] == '.' && name != ".."))
                continue;
            struct stat info {};
            const std::string path = prefix + name;
            // A link counts as what it points to; a broken one as an empty file.
            if (::stat(path.c_str(), &info) != 0 && ::lstat(path.c_str(), &info) != 0)
                continue;
            TFileListItem item;
            item.Name = name;
            if (S_ISDIR(info.st_mode)) {
                item.IsFolder = 1;
                ++FolderCount;
            } else {
                if (!Filter.empty() &&
                    std::find(accepted.begin(), accepted.end(), UpperExtension(name)) == accepted.end()) {
                    ++SkippedCount;
                    continue;
                }
                item.Size = S_ISREG(info.st_mode) ? static_cast<std::int64_t>(info.st_size) : 0;
                item.Kind = FileTypeCode(name);
                ++FileCount;
            }
            TotalSize += item.Size;
            m_items.push_back(std::move(item));
            errno = 0;
        }
        if (errno != 0)
            throw TolvexException("Cannot read folder " + Folder + ": " + std::strerror(errno));
    } catch (const TolvexException& error) {
        ShowMessage(error.what(), MessageKind::Error);
        throw;
    }

    std::sort(m_items.begin(), m_items.end(), [](const TFileListItem& a, const TFileListItem& b) {
        if (a.IsFolder != b.IsFolder)
            return a.IsFolder > b.IsFolder;
        // The way up stays on top, whatever the names around it start with.
        if ((a.Name == "..") != (b.Name == ".."))
            return a.Name == "..";
        const std::string ua = AsciiUpper(a.Name);
        const std::string ub = AsciiUpper(b.Name);
        return ua != ub ? ua < ub : a.Name < b.Name;
    });
    return Count();
}

const TFileListItem* TFileList::item(std::int32_t index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return &m_items[static_cast<std::size_t>(index)];
}

std::string TFileList::Names(std::int32_t index) const
{
    const auto* entry = item(index);
    return entry ? entry->Name : "";
}

std::int64_t TFileList::Sizes(std::int32_t index) const
{
    const auto* entry = item(index);
    return entry ? entry->Size : -1;
}

std::int32_t TFileList::IsFolders(std::int32_t index) const
{
    const auto* entry = item(index);
    return entry ? entry->IsFolder : -1;
}

std::int32_t TFileList::Kinds(std::int32_t index) const
{
    const auto* entry = item(index);
    return entry ? entry->Kind : -1;
}

} // namespace tvx::core
