#include "project/edit/undo_history.h"

namespace tvx::project::edit {

bool UndoHistory::Record(UndoKind kind, std::int32_t frameIndex, EditBatch edits)
{
    const auto number = static_cast<std::int32_t>(kind);
    if (number < static_cast<std::int32_t>(UndoKind::Delay) || number > static_cast<std::int32_t>(UndoKind::Added)) {
        m_records.clear();
        return false;
    }
    if (kind == UndoKind::Position && !m_records.empty() && m_records.back().Kind == UndoKind::Position)
        return false;
    m_records.push_back({kind, frameIndex, std::move(edits)});
    return true;
}

std::optional<UndoneStep> UndoHistory::Undo(TTVXFile& project)
{
    if (m_records.empty())
        return std::nullopt;
    UndoRecord record = std::move(m_records.back());
    m_records.pop_back();
    record.Edits.Revert(project);
    return UndoneStep{record.Kind, record.FrameIndex};
}

} // namespace tvx::project::edit
