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

// Where an attached sound's file comes from: a file of the user's, or a temporary copy the project made
// (a converted sound), which is deleted with the pool entry; size is the sound data's byte size.
struct AttachedFile {
    bool temporary = false;
    std::int32_t size = 0;
};

// A sound reference appended to the frame's sounds.
class AttachSound final : public Edit {
public:
    AttachSound(FrameId frame, std::string fileName, PlayMode mode, AttachedFile file = {})
        : m_frame(frame), m_fileName(std::move(fileName)), m_mode(mode), m_file(file)
    {
    }

protected:
    void onApply(TTVXFile& project) override;
    void onRevert(TTVXFile& project) override;

private:
    FrameId m_frame;
    std::string m_fileName;
    PlayMode m_mode;
    AttachedFile m_file;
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

// New parameters (a tagged stream) for the effect at index; its Values follow. With an effect id the
// effect also becomes that row's (its name and kind follow). EditError for an id the table does not have.
class ChangeEffect final : public Edit {
public:
    ChangeEffect(FrameId frame, int index, std::vector<std::uint8_t> parameters,
                 std::optional<std::uint16_t> effectId = {})
        : m_frame(frame), m_index(index), m_new(std::move(parameters)), m_newId(effectId)
    {
    }

protected:
    void onApply(TTVXFile& project) override;
    void onRevert(TTVXFile& project) override;

private:
    FrameId m_frame;
    int m_index;
    std::vector<std::uint8_t> m_new;
    std::optional<std::uint16_t> m_newId;
    std::vector<std::uint8_t> m_old;
    std::array<std::int32_t, MaxEffectParameters> m_oldValues{};
    std::uint16_t m_oldId = 0;
    std::string m_oldName;
    std::uint8_t m_oldKind = 0;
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
