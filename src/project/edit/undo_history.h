#pragma once

// The editor's undo history: a stack of committed commands, each tagged with the kind of edit it was and
// the current frame when it was made. Undo is strictly last in, first out; there is no redo.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "project/edit/edit.h"
#include "project/tvx_file.h"

namespace tvx::project::edit {

// The kinds of undo record, with the editor's numbers. CanvasResized and GlobalSetting are never kept:
// recording them empties the history.
enum class UndoKind : std::int32_t {
    Delay = 1,
    Position = 2,
    MovedRight = 3,
    MovedLeft = 4,
    Disposal = 5,
    Transparency = 6,
    Deleted = 7,
    Pasted = 8,
    Added = 9,
    CanvasResized = 10,
    GlobalSetting = 11,
};

struct UndoRecord {
    UndoKind Kind = UndoKind::Delay;
    std::int32_t FrameIndex = -1; // the project's ItemIndex when the record was made
    EditBatch Edits;
};

// What an undo put back, for the editor to select and refresh after it.
struct UndoneStep {
    UndoKind Kind = UndoKind::Delay;
    std::int32_t FrameIndex = -1;
};

class UndoHistory {
public:
    // Keeps a committed command as one undo step, with these rules:
    // - a position record is not kept when the newest record is a position record too (of any frame):
    //   consecutive position edits undo in one step, back to where the first of them began;
    // - any kind outside Delay..Added (CanvasResized, GlobalSetting among them) empties the history;
    //   its edits stay in the project.
    // Returns whether the record was kept.
    bool Record(UndoKind kind, std::int32_t frameIndex, EditBatch edits);

    // Reverts the newest record's edits, newest first, removes it and returns what it was; nothing with an
    // empty history. When the record cannot be reverted (EditError), the project is left as it was, the
    // record is dropped (it would fail again) and the error is thrown.
    std::optional<UndoneStep> Undo(TTVXFile& project);

    // Closing the project empties the history too.
    void Clear() { m_records.clear(); }
    bool Empty() const { return m_records.empty(); }
    std::size_t Size() const { return m_records.size(); }
    const UndoRecord* Newest() const { return m_records.empty() ? nullptr : &m_records.back(); }

private:
    std::vector<UndoRecord> m_records;
};

} // namespace tvx::project::edit
