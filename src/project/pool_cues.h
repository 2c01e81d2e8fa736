#pragma once

#include "project/tvx_file.h"

#include <cstddef>
#include <vector>

namespace tvx::project {

// A frame that starts a pool entry's sound, with the play mode of its reference.
struct PoolCue {
    std::size_t FrameIndex = 0; // from 0
    PlayMode Mode = PlayMode::Once;
};

// Every reference to pool entry `entry` (by MediaIndex), in frame order and, within a frame, in the order
// of its sounds. The musical GIF builder writes these as the sound's cues and the preview plays them, so
// a built file and the preview start each sound on the same frames.
std::vector<PoolCue> PoolEntryCues(const TTVXFile& project, std::size_t entry);

} // namespace tvx::project
