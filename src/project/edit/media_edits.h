#pragma once

// Edits of a frame's sounds and effects. A sound joins the pool by its name (ignoring case) as AddSound
// does; a pool entry that no reference names any more leaves the pool with the edit that emptied it and
// comes back with its undo.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "project/edit/edit.h"
#include "project/edit/model_access.h"
#include "project/tvx_file.h"

namespace tvx::project::edit {

// A sound reference appended to the frame's sounds.
class AttachSound final : public Edit {
public:
    AttachSound(FrameId frame, std::string fileName, PlayMode mode)
        : m_frame(frame), m_fileName(std::move(fileName)), m_mode(mode)
    {
    }

protected:
    void onApply(TTVXFile& project) override;
    void onRevert(TTVXFile& project) override;

private:
    FrameId m_frame;
    std::string m_fileName;
    PlayMode m_mode;
    std::unique_ptr<TTVXMedia> m_reference; // held while reverted
    const TTVXMedia* m_attached = nullptr;
    DetachedSounds m_sounds;
};

class RemoveSound final : public Edit {
public:
    RemoveSound(FrameId frame, int index) : m_frame(frame), m_index(index) {}

protected:
    void onApply(TTVXFile& project) override;
    void onRevert(TTVXFile& project) override;

private:
    FrameId m_frame;
    int m_index;
    std::unique_ptr<TTVXMedia> m_removed;
    DetachedSounds m_sounds;
};

class SetSoundPlayMode final : public Edit {
public:
    SetSoundPlayMode(FrameId frame, int index, PlayMode mode) : m_frame(frame), m_index(index), m_new(mode) {}

protected:
    void onApply(TTVXFile& project) override;
    void onRevert(TTVXFile& project) override;

private:
    FrameId m_frame;
    int m_index;
    PlayMode m_new;
    PlayMode m_old = PlayMode::Once;
};

// An effect of the definition table appended to the frame's effects, with the row's default parameters or
// the given tagged stream. EditError for an id the table does not have or a stream that does not decode.
class AddEffect final : public Edit {
public:
    AddEffect(FrameId frame, std::uint16_t effectId, std::optional<std::vector<std::uint8_t>> parameters = {})
        : m_frame(frame), m_effectId(effectId), m_parameters(std::move(parameters))
    {
    }

protected:
    void onApply(TTVXFile& project) override;
    void onRevert(TTVXFile& project) override;

private:
    FrameId m_frame;
    std::uint16_t m_effectId;
    std::optional<std::vector<std::uint8_t>> m_parameters;
    std::unique_ptr<TEffectConfig> m_effect; // held while reverted
    const TEffectConfig* m_added = nullptr;
};

// New parameters (a tagged stream) for the effect at index; its Values follow.
class ChangeEffect final : public Edit {
public:
    ChangeEffect(FrameId frame, int index, std::vector<std::uint8_t> parameters)
        : m_frame(frame), m_index(index), m_new(std::move(parameters))
    {
    }

protected:
    void onApply(TTVXFile& project) override;
    void onRevert(TTVXFile& project) override;

private:
    FrameId m_frame;
    int m_index;
    std::vector<std::uint8_t> m_new;
    std::vector<std::uint8_t> m_old;
    std::array<std::int32_t, MaxEffectParameters> m_oldValues{};
};

// The effect at `from` put at `to` (clamped), the others closing up: the order in which they run.
class MoveEffect final : public Edit {
public:
    MoveEffect(FrameId frame, int from, int to) : m_frame(frame), m_from(from), m_to(to) {}

protected:
    void onApply(TTVXFile& project) override;
    void onRevert(TTVXFile& project) override;

private:
    FrameId m_frame;
    int m_from;
    int m_to;
    int m_placed = 0;
};

class RemoveEffect final : public Edit {
public:
    RemoveEffect(FrameId frame, int index) : m_frame(frame), m_index(index) {}

protected:
    void onApply(TTVXFile& project) override;
    void onRevert(TTVXFile& project) override;

private:
    FrameId m_frame;
    int m_index;
    std::unique_ptr<TEffectConfig> m_removed;
};

} // namespace tvx::project::edit
