#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tvx::core {

struct TFileListItem {
    std::string Name;      // without folder
    std::int64_t Size = 0; // 0 for folders
    std::uint8_t IsFolder = 0;
    std::uint16_t Kind = 0; // FileTypeCode of a file; 0 for folders
};

// One folder's listing for the file browser: folders (".." included) first, then the files the filter
// accepts, each group by name without regard to case.
class TFileList {
public:
    // Accepted extensions with their dots, separated by "|" (".GIF|.SWF"); empty accepts every file.
    std::string Filter;
    // The folder last listed, without a trailing separator.
    std::string Folder;
    std::int32_t FileCount = 0;
    std::int32_t FolderCount = 0;
    std::int32_t SkippedCount = 0;
    // Sizes are 64-bit: a folder of large videos passes 2 GB.
    std::int64_t TotalSize = 0;

    // Lists folder and returns the number of items. Hidden entries (a name starting with ".", except
    // "..") and "." are skipped without being counted. An unreadable folder is reported in a message
    // box and thrown as TolvexException.
    std::int32_t Load(const std::string& folder);

    std::int32_t Count() const { return static_cast<std::int32_t>(m_items.size()); }
    const std::vector<TFileListItem>& Items() const { return m_items; }

    // By index; out of range they give "", -1, -1, -1.
    std::string Names(std::int32_t index) const;
    std::int64_t Sizes(std::int32_t index) const;
    std::int32_t IsFolders(std::int32_t index) const;
    std::int32_t Kinds(std::int32_t index) const;

private:
    const TFileListItem* item(std::int32_t index) const;

    std::vector<TFileListItem> m_items;
};

} // namespace tvx::core
