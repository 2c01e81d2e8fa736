#pragma once

// Small reversible changes to a project. An edit holds the old and the new values of what it changes and
// finds its frame by id, not by position, so it still applies after other frames have moved. Edits are
// made inside a Transaction, which rolls back unless it is committed; a committed transaction is an
// EditBatch, which the undo history (undo_history.h) keeps as one step. An editor command is one
// transaction of edits.

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "project/tvx_file.h"

namespace tvx::project::edit {

// An edit that cannot find what it changes (its frame is no longer in the project, an index beyond a
// list). The project is as it was before the edit was tried.
class EditError : public core::TolvexException {
public:
    using core::TolvexException::TolvexException;
};

class Edit {
public:
    virtual ~Edit() = default;
    Edit(const Edit&) = delete;
    Edit& operator=(const Edit&) = delete;

    // The first Apply notes the old values; after a Revert, Apply puts the new ones back. Both throw
    // EditError and leave the project unchanged when the edit's frame or item is gone.
    void Apply(TTVXFile& project);
    void Revert(TTVXFile& project);
    bool Applied() const { return m_applied; }

protected:
    Edit() = default;
    virtual void onApply(TTVXFile& project) = 0;
    virtual void onRevert(TTVXFile& project) = 0;

private:
    bool m_applied = false;
};

// Applied edits, oldest first, reverted and applied again as one: when one of them fails, those already
// handled are put back, so the project is either wholly before or wholly after the batch.
class EditBatch {
public:
    EditBatch() = default;
    EditBatch(EditBatch&&) noexcept = default;
    EditBatch& operator=(EditBatch&&) noexcept = default;

    void Revert(TTVXFile& project);
    void Apply(TTVXFile& project);
    bool Empty() const { return m_edits.empty(); }
    std::size_t Size() const { return m_edits.size(); }
    const std::vector<std::unique_ptr<Edit>>& Edits() const { return m_edits; }

private:
    friend class Transaction;
    std::vector<std::unique_ptr<Edit>> m_edits;
};

class Transaction {
public:
    explicit Transaction(TTVXFile& project) : m_project(project) {}
    // Rolls back whatever is not committed; a failure there is swallowed (the edits are freed).
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Applies the edit and keeps it. When it throws, it is not kept; the edits before it stay applied
    // until Commit, Rollback or the end of the transaction.
    Edit& Do(std::unique_ptr<Edit> edit);
    template <class E, class... Args> E& Do(Args&&... args)
    {
        return static_cast<E&>(Do(std::make_unique<E>(std::forward<Args>(args)...)));
    }

    // The applied edits as one batch; the transaction is empty afterwards.
    EditBatch Commit();
    // Reverts the applied edits, newest first; throws when one of them cannot be reverted.
    void Rollback();
    bool Empty() const { return m_batch.Empty(); }
    TTVXFile& Project() const { return m_project; }

private:
    TTVXFile& m_project;
    EditBatch m_batch;
};

// Runs body(transaction) and commits; when body throws, its edits are rolled back and the error goes on.
template <class Body> EditBatch RunCommand(TTVXFile& project, Body&& body)
{
    Transaction transaction(project);
    std::forward<Body>(body)(transaction);
    return transaction.Commit();
}

// The frame with this id and its position; EditError when it is not in the project.
TTVXImage& FrameOf(TTVXFile& project, FrameId id);
int PositionOf(const TTVXFile& project, FrameId id);

} // namespace tvx::project::edit
