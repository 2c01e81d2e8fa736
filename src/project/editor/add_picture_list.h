#pragma once

// The Add Picture dialog's list without its window: one entry per chosen picture with the delay it was
// added with, kept in the order the user arranges, and the selection that the buttons act on.

#include <string>
#include <vector>

#include "project/editor/editor_session.h"

namespace tvx::project::editor {

class AddPictureList {
public:
    // "C&lear", and what the editor does each time it opens the dialog.
    void Clear();
    // "&Add File" and "&Add Folder": the files sorted by path (ignoring case) and appended, each with the
    // delay the "Delay" field holds now (a text that is not a number counts as 0).
    void AddFiles(std::vector<std::string> paths, const std::string& delay);
    // -1 for none; an index outside the list selects nothing.
    void Select(int index);
    int Selected() const { return m_selected; }
    // Swap the selected entry with its neighbour; the selection moves with it. Nothing at the ends.
    void MoveUp();
    void MoveDown();
    // "&Remove": the selected entry goes; nothing stays selected.
    void Remove();
    // "&Sort": by full path, ignoring case; every entry keeps its delay, the selected position stays.
    void Sort();

    const std::vector<PictureEntry>& Entries() const { return m_entries; }
    // The file names without folder, as the list shows them.
    std::vector<std::string> DisplayNames() const;
    // The selected entry's full path (the list's hint), empty without a selection.
    std::string SelectedPath() const;

private:
    std::vector<PictureEntry> m_entries;
    int m_selected = -1;
};

// "Insert After" as the dialog opens: the number of the selected frame, so the pictures follow it.
std::string InitialInsertAfter(int itemIndex);

} // namespace tvx::project::editor
