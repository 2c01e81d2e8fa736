#include "project/edit/edit.h"

#include <stdexcept>

namespace tvx::project::edit {

void Edit::Apply(TTVXFile& project)
{
    if (m_applied)
        throw std::logic_error("An edit is applied twice");
    onApply(project);
    m_applied = true;
}

void Edit::Revert(TTVXFile& project)
{
    if (!m_applied)
        throw std::logic_error("An edit is reverted without being applied");
    onRevert(project);
    m_applied = false;
}

void EditBatch::Revert(TTVXFile& project)
{
    std::size_t done = 0;
    try {
        for (auto edit = m_edits.rbegin(); edit != m_edits.rend(); ++edit, ++done)
            (*edit)->Revert(project);
    } catch (...) {
        // Forward again over what was reverted, oldest first, so the batch stays whole.
        for (std::size_t i = m_edits.size() - done; i < m_edits.size(); ++i)
            m_edits[i]->Apply(project);
        throw;
    }
}

void EditBatch::Apply(TTVXFile& project)
{
    std::size_t done = 0;
    try {
        for (; done < m_edits.size(); ++done)
            m_edits[done]->Apply(project);
    } catch (...) {
        while (done > 0)
            m_edits[--done]->Revert(project);
        throw;
    }
}

Transaction::~Transaction()
{
    try {
        Rollback();
    } catch (...) {
        // Nothing can be reported from here; the edits that stay applied are simply kept in the project.
    }
}

Edit& Transaction::Do(std::unique_ptr<Edit> edit)
{
    edit->Apply(m_project);
    m_batch.m_edits.push_back(std::move(edit));
    return *m_batch.m_edits.back();
}

EditBatch Transaction::Commit()
{
    EditBatch committed = std::move(m_batch);
    m_batch = EditBatch{};
    return committed;
}

void Transaction::Rollback()
{
    m_batch.Revert(m_project);
    m_batch = EditBatch{};
}

int PositionOf(const TTVXFile& project, FrameId id)
{
    const int index = project.IndexOf(id);
    if (index < 0)
        throw EditError("The frame is no longer in the animation");
    return index;
}

TTVXImage& FrameOf(TTVXFile& project, FrameId id)
{
    return *project.Images(PositionOf(project, id));
}

} // namespace tvx::project::edit
