#include "gui/browser/browser_logic.h"

#include "core/file_types.h"
#include "core/number_format.h"

#include <cstdio>

namespace tvx::gui {

void FolderHistory::Enter(const std::string& folder)
{
    if (m_position >= 0 && m_entries[static_cast<std::size_t>(m_position)] == folder)
        return;
    m_entries.resize(static_cast<std::size_t>(m_position + 1));
    m_entries.push_back(folder);
    m_position = static_cast<int>(m_entries.size()) - 1;
}

std::string FolderHistory::Back()
{
    if (!CanGoBack())
        return {};
    --m_position;
    return m_entries[static_cast<std::size_t>(m_position)];
}

std::string FolderHistory::Forward()
{
    if (!CanGoForward())
        return {};
    ++m_position;
    return m_entries[static_cast<std::size_t>(m_position)];
}

const std::string& FolderHistory::Current() const
{
    static const std::string none;
    return m_position >= 0 ? m_entries[static_cast<std::size_t>(m_position)] : none;
}

std::string ParentFolder(const std::string& folder)
{
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return path;
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string ChildFolder(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

RowIcon IconOf(const core::TFileListItem& item, bool hasAuthor)
{
    if (item.IsFolder)
        return item.Name == ".." ? RowIcon::Up : RowIcon::Folder;
    switch (item.Kind) {
    case core::GifFileCode:
        return hasAuthor ? RowIcon::MusicalGif : RowIcon::Gif;
    case core::BmpFileCode:
        return RowIcon::Bmp;
    case core::JpgFileCode:
        return RowIcon::Jpeg;
    case core::SwfFileCode:
        return RowIcon::Swf;
    default:
        return RowIcon::None;
    }
}

std::string NameCell(const core::TFileListItem& item)
{
    return item.IsFolder ? "[" + item.Name + "]" : item.Name;
}

std::string SizeCell(const core::TFileListItem& item)
{
    return item.IsFolder ? "<DIR>" : core::FormatThousands(item.Size);
}

std::string AuthorCell(const std::string& author)
{
    // The extension's info text keeps the author in a fixed 30-character field, padded with blanks
    // (or zeros): the padding is not part of the name.
    std::string name = author.substr(0, 30);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0'))
        name.pop_back();
    return name.empty() ? "-" : name;
}

std::string DimensionCell(int width, int height, int colours)
{
    std::string text = std::to_string(width) + "x" + std::to_string(height);
    if (colours >= 0)
        text += "x" + std::to_string(colours);
    return text;
}

std::string SwfFactsText(int version, double frameRate, int frameCount)
{
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", frameRate);
    return "Flash movie " + std::to_string(version) + ", " + rate + " fps, " + std::to_string(frameCount) +
           (frameCount == 1 ? " frame" : " frames");
}

ColumnWidths GridColumnWidths(int gridWidth, int sizeWidth, int dimensionWidth)
{
    ColumnWidths widths;
    widths.size = sizeWidth;
    widths.dimension = dimensionWidth;
    // The two fixed columns and 10 pixels of lines and margins; the name leaves room for a scroll bar.
    const int rest = gridWidth - (sizeWidth + dimensionWidth + 10);
    widths.name = rest / 2 - 16;
    widths.author = rest / 2;
    return widths;
}

FileActionState FileActionsFor(const core::TFileListItem* item)
{
    FileActionState state;
    if (!item || item->IsFolder)
        return state;
    switch (item->Kind) {
    case core::GifFileCode:
        state.gifTools = true;
        [[fallthrough]];
    case core::BmpFileCode:
    case core::JpgFileCode:
        state.fileActions = true;
        state.editPicture = true;
        break;
    case core::SwfFileCode:
        state.fileActions = true;
        break;
    default:
        break;
    }
    return state;
}

std::string FileCountText(std::int32_t fileCount, std::int64_t totalSize)
{
    return std::to_string(fileCount) + " file(s) " + core::FormatSize(totalSize);
}

std::string EntryStatusName(const core::TFileListItem& item)
{
    if (item.IsFolder)
        return item.Name;
    const std::string extension = core::FileExtension(item.Name);
    return item.Name.substr(0, item.Name.size() - extension.size());
}

std::string DeleteQuestion(const std::string& path)
{
    return "   Delete file " + path + " ?";
}

std::string AddFavoriteHint(const std::string& folder)
{
    return "Add \"" + folder + "\" into my favorite folder";
}

std::vector<std::string> SplitFavorites(const std::string& stored)
{
    std::vector<std::string> folders;
    std::size_t start = 0;
    while (start <= stored.size()) {
        const auto end = stored.find(';', start);
        const std::string part = stored.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty())
            folders.push_back(part);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return folders;
}

std::string JoinFavorites(const std::vector<std::string>& folders)
{
    std::string stored;
    for (const std::string& folder : folders) {
        if (!stored.empty())
            stored += ';';
        stored += folder;
    }
    return stored;
}

PreviewMode PreviewModeFromSetting(std::int32_t value)
{
    return value >= 0 && value <= 3 ? static_cast<PreviewMode>(value) : PreviewMode::Auto;
}

} // namespace tvx::gui
