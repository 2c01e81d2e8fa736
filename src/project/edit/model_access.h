#pragma once

// The edits' way into the parts of TTVXFile that only they change: the frame list and the sound pool
// entries that a removal leaves without references. Not for use outside project/edit/.

#include <cstddef>
#include <memory>
#include <vector>

#include "project/tvx_file.h"

namespace tvx::project::edit {

struct ModelAccess {
    static void Insert(TTVXFile& project, int at, std::vector<std::unique_ptr<TTVXImage>> frames)
    {
        project.insertImages(at, std::move(frames));
    }
    static std::unique_ptr<TTVXImage> Take(TTVXFile& project, int index) { return project.takeImage(index); }
    static void Move(TTVXFile& project, int from, int to) { project.moveImage(from, to); }
    static void PoolSounds(TTVXFile& project) { project.poolSounds(); }
};

// Pool entries that an edit took out of the project because no reference named them any more. They go
// back where they were when the edit is reverted (or applied again). What is still held when the edit is
// freed is gone for good, and so are the temporary files among it, as the project would have deleted
// them.
class DetachedSounds {
public:
    DetachedSounds() = default;
    DetachedSounds(const DetachedSounds&) = delete;
    DetachedSounds& operator=(const DetachedSounds&) = delete;
    ~DetachedSounds();

    // Counts the references again and takes out every entry without one.
    void DetachUnused(TTVXFile& project);
    // Puts the held entries back at their places and counts the references again.
    void Restore(TTVXFile& project);

private:
    struct Held {
        std::size_t index = 0;
        std::unique_ptr<TTVXMediaStream> entry;
    };
    std::vector<Held> m_held; // in ascending index order
};

} // namespace tvx::project::edit
