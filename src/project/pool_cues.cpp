#include "project/pool_cues.h"

namespace tvx::project {

std::vector<PoolCue> PoolEntryCues(const TTVXFile& project, std::size_t entry)
{
    std::vector<PoolCue> cues;
    const auto& frames = project.ImageList();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        for (const auto& reference : frames[i]->Sounds) {
            if (reference->MediaIndex >= 0 && static_cast<std::size_t>(reference->MediaIndex) == entry)
                cues.push_back({i, reference->PlayMode});
        }
    }
    return cues;
}

} // namespace tvx::project
