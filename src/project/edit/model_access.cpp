#include "project/edit/model_access.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "core/temporary_file.h"

namespace tvx::project::edit {

DetachedSounds::~DetachedSounds()
{
    for (const Held& held : m_held) {
        // Only our own extracted copies are deleted, never a file the user picked.
        if (held.entry->IsTemporary == 0 || !core::IsInsideTemporaryFolder(held.entry->FileName))
            continue;
        std::error_code ignored;
        std::filesystem::remove(held.entry->FileName, ignored);
    }
}

void DetachedSounds::DetachUnused(TTVXFile& project)
{
    if (!m_held.empty())
        throw std::logic_error("Pool entries detached twice");
    ModelAccess::PoolSounds(project);
    auto& pool = project.MediaPool();
    std::vector<std::unique_ptr<TTVXMediaStream>> kept;
    for (std::size_t i = 0; i < pool.size(); ++i) {
        if (pool[i]->UseCount == 0)
            m_held.push_back({i, std::move(pool[i])});
        else
            kept.push_back(std::move(pool[i]));
    }
    pool = std::move(kept);
    if (!m_held.empty())
        ModelAccess::PoolSounds(project);
}

void DetachedSounds::Restore(TTVXFile& project)
{
    auto& pool = project.MediaPool();
    for (Held& held : m_held) {
        const std::size_t at = std::min(held.index, pool.size());
        pool.insert(pool.begin() + static_cast<std::ptrdiff_t>(at), std::move(held.entry));
    }
    m_held.clear();
    ModelAccess::PoolSounds(project);
}

} // namespace tvx::project::edit
