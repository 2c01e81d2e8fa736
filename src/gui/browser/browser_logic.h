#pragma once

// The file browser's rules that need no window: folder history, paths, the grid's texts, the enabling
// of the file actions and the status texts. The main window only maps its controls to these.

#include "core/file_list.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tvx::gui {

// The extensions the browser lists.
inline constexpr const char* BrowserFilter = ".GIF|.SWF|.BMP|.JPG";

// Back and Forward over the folders visited.
class FolderHistory {
public:
    // A folder other than the current one drops what lies after the position and becomes the last entry.
    void Enter(const std::string& folder);
    bool CanGoBack() const { return m_position > 0; }
    bool CanGoForward() const { return m_position + 1 < static_cast<int>(m_entries.size()); }
    // The folder to go to, and the position moved to it; empty when there is none.
    std::string Back();
    std::string Forward();
    const std::string& Current() const;
    const std::vector<std::string>& Entries() const { return m_entries; }
    int Position() const { return m_position; }

private:
    std::vector<std::string> m_entries;
    int m_position = -1;
};

// "/a/b" -> "/a", "/a" -> "/", and the root stays the root.
std::string ParentFolder(const std::string& folder);
std::string ChildFolder(const std::string& folder, const std::string& name);
// The folder of a file path (the root for a file in it).
std::string FolderOf(const std::string& path);
std::string FileNameOf(const std::string& path);

// Row icons by entry kind.
enum class RowIcon { Up = 0, Folder = 1, Gif = 2, MusicalGif = 3, Bmp = 4, Jpeg = 5, Swf = 6, None = -1 };
RowIcon IconOf(const core::TFileListItem& item, bool hasAuthor);

// Grid texts: "[name]" and "<DIR>" for folders ("[..]" the way up), the name and "1,234" for files.
std::string NameCell(const core::TFileListItem& item);
std::string SizeCell(const core::TFileListItem& item);
// The Author cell once a musical GIF was found: at most 30 characters without the field's padding,
// "-" for none.
std::string AuthorCell(const std::string& author);
// "320x240x256" for a GIF (screen and global colour count), "640x480" otherwise.
std::string DimensionCell(int width, int height, int colours = -1);

// "Flash movie 6, 12 fps, 1 frame": what an SWF header says, for a movie that is shown still.
std::string SwfFactsText(int version, double frameRate, int frameCount);

// Column widths for a grid of the given width: Size and Dimension fixed (60 and 70 pixels, or wider
// when the font needs it), Name and Author sharing the rest.
struct ColumnWidths {
    int name = 0;
    int size = 60;
    int author = 0;
    int dimension = 70;
};
ColumnWidths GridColumnWidths(int gridWidth, int sizeWidth = 60, int dimensionWidth = 70);

// The nine file actions (view, properties, edit, send, delete, copy and the three conversions) and the
// two that need a GIF (optimiser, splitter), for the selected entry.
struct FileActionState {
    bool fileActions = false;
    bool editPicture = false;
    bool gifTools = false;
};
FileActionState FileActionsFor(const core::TFileListItem* item);

// Status bar: "12 file(s) 1.050 mb", and the entry's name without the extension of a picture.
std::string FileCountText(std::int32_t fileCount, std::int64_t totalSize);
std::string EntryStatusName(const core::TFileListItem& item);

std::string DeleteQuestion(const std::string& path);
std::string AddFavoriteHint(const std::string& folder);

// Favourites are stored joined with ";"; empty parts are dropped.
std::vector<std::string> SplitFavorites(const std::string& stored);
std::string JoinFavorites(const std::vector<std::string>& folders);

// Preview sizes as stored in "Preview".
enum class PreviewMode { Auto = 0, Full = 1, Half = 2, Off = 3 };
PreviewMode PreviewModeFromSetting(std::int32_t value);

// Bits of "Visible".
inline constexpr std::int32_t VisibleDirectory = 1;
inline constexpr std::int32_t VisibleFavorites = 2;
inline constexpr std::int32_t VisiblePreview = 4;
inline constexpr std::int32_t VisibleFileList = 8;

} // namespace tvx::gui
