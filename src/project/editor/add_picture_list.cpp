#include "project/editor/add_picture_list.h"

#include <algorithm>
#include <filesystem>

#include "core/file_types.h"
#include "core/number_format.h"

namespace tvx::project::editor {

namespace {

void sortByPath(std::vector<PictureEntry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const PictureEntry& a, const PictureEntry& b) {
        return core::AsciiUpper(a.path) < core::AsciiUpper(b.path);
    });
}

} // namespace

void AddPictureList::Clear()
{
    m_entries.clear();
    m_selected = -1;
}

void AddPictureList::AddFiles(std::vector<std::string> paths, const std::string& delay)
{
    std::vector<PictureEntry> added;
    const std::string value = std::to_string(core::ParseNumber(delay));
    for (std::string& path : paths)
        added.push_back({std::move(path), value});
    sortByPath(added);
    m_entries.insert(m_entries.end(), added.begin(), added.end());
}

void AddPictureList::Select(int index)
{
    m_selected = index >= 0 && index < static_cast<int>(m_entries.size()) ? index : -1;
}

void AddPictureList::MoveUp()
{
    if (m_selected <= 0)
        return;
    std::swap(m_entries[static_cast<std::size_t>(m_selected)], m_entries[static_cast<std::size_t>(m_selected - 1)]);
    --m_selected;
}

void AddPictureList::MoveDown()
{
    if (m_selected < 0 || m_selected + 1 >= static_cast<int>(m_entries.size()))
        return;
    std::swap(m_entries[static_cast<std::size_t>(m_selected)], m_entries[static_cast<std::size_t>(m_selected + 1)]);
    ++m_selected;
}

void AddPictureList::Remove()
{
    if (m_selected < 0)
        return;
    m_entries.erase(m_entries.begin() + m_selected);
    m_selected = -1;
}

void AddPictureList::Sort()
{
    if (m_entries.empty())
        return;
    sortByPath(m_entries);
}

std::vector<std::string> AddPictureList::DisplayNames() const
{
    std::vector<std::string> names;
    for (const PictureEntry& entry : m_entries)
        names.push_back(std::filesystem::path(entry.path).filename().string());
    return names;
}

std::string AddPictureList::SelectedPath() const
{
    return m_selected >= 0 ? m_entries[static_cast<std::size_t>(m_selected)].path : std::string();
}

std::string InitialInsertAfter(int itemIndex)
{
    return std::to_string(std::max(itemIndex, -1) + 1);
}

} // namespace tvx::project::editor
