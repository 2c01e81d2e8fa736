#include "project/edit/media_edits.h"

#include <algorithm>
#include <string>

#include "project/effect_table.h"

namespace tvx::project::edit {

namespace {

template <class T> void requireIndex(const std::vector<std::unique_ptr<T>>& list, int index, const char* what)
{
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        throw EditError(std::string("The frame has no ") + what + " " + std::to_string(index + 1));
}

template <class T> std::unique_ptr<T> takeAt(std::vector<std::unique_ptr<T>>& list, std::size_t index)
{
    auto item = std::move(list[index]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    return item;
}

template <class T> void putAt(std::vector<std::unique_ptr<T>>& list, int index, std::unique_ptr<T> item)
{
    const auto at = static_cast<std::size_t>(std::clamp<int>(index, 0, static_cast<int>(list.size())));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
}

// Where an item this edit put in is now; EditError when something else took it out.
template <class T> std::size_t placeOf(const std::vector<std::unique_ptr<T>>& list, const T* item, const char* what)
{
    const auto found =
        std::find_if(list.begin(), list.end(), [item](const auto& entry) { return entry.get() == item; });
    if (found == list.end())
        throw EditError(std::string("The ") + what + " is no longer on its frame");
    return static_cast<std::size_t>(found - list.begin());
}

std::vector<EffectParameter> decodedParameters(std::span<const std::uint8_t> stream)
{
    try {
        return DecodeParameters(stream);
    } catch (const core::FormatError& error) {
        throw EditError(std::string("Effect parameters: ") + error.what());
    }
}

} // namespace

void AttachSound::onApply(TTVXFile& project)
{
    TTVXImage& frame = FrameOf(project, m_frame);
    if (!m_reference) {
        m_reference = std::make_unique<TTVXMedia>();
        // The name keeps its case: paths are case-sensitive here, and the pool compares ignoring case.
        m_reference->FileName = m_fileName;
        m_reference->PlayMode = m_mode;
        m_reference->IsTemporary = m_file.temporary ? 1 : 0;
        m_reference->Size = m_file.size;
    }
    m_sounds.Restore(project);
    m_attached = m_reference.get();
    frame.Sounds.push_back(std::move(m_reference));
    ModelAccess::PoolSounds(project);
    project.FrameChanged(frame.Index);
}

void AttachSound::onRevert(TTVXFile& project)
{
    TTVXImage& frame = FrameOf(project, m_frame);
    m_reference = takeAt(frame.Sounds, placeOf(frame.Sounds, m_attached, "sound"));
    m_sounds.DetachUnused(project);
    project.FrameChanged(frame.Index);
}

void RemoveSound::onApply(TTVXFile& project)
{
    TTVXImage& frame = FrameOf(project, m_frame);
    requireIndex(frame.Sounds, m_index, "sound");
    m_removed = takeAt(frame.Sounds, static_cast<std::size_t>(m_index));
    m_sounds.DetachUnused(project);
    project.FrameChanged(frame.Index);
}

void RemoveSound::onRevert(TTVXFile& project)
{
    TTVXImage& frame = FrameOf(project, m_frame);
    m_sounds.Restore(project);
    putAt(frame.Sounds, m_index, std::move(m_removed));
    ModelAccess::PoolSounds(project);
    project.FrameChanged(frame.Index);
}

void SetSoundPlayMode::onApply(TTVXFile& project)
{
    TTVXImage& frame = FrameOf(project, m_frame);
    requireIndex(frame.Sounds, m_index, "sound");
    TTVXMedia& sound = *frame.Sounds[static_cast<std::size_t>(m_index)];
    m_old = sound.PlayMode;
    sound.PlayMode = m_new;
    project.FrameChanged(frame.Index);
}

void SetSoundPlayMode::onRevert(TTVXFile& project)
{
    TTVXImage& frame = FrameOf(project, m_frame);
    requireIndex(frame.Sounds, m_index, "sound");
    frame.Sounds[static_cast<std::size_t>(m_index)]->PlayMode = m_old;
    project.FrameChanged(frame.Index);
}

void AddEffect::onApply(TTVXFile& project)
{
    TTVXImage& frame = FrameOf(project, m_frame);
    if (!m_effect) {
        const TPlugInCode* row = FindPlugInCode(m_effectId);
        if (row == nullptr)
            throw EditError("Unknown effect " + std::to_string(m_effectId));
        const auto parameters = m_parameters ? decodedParameters(*m_parameters) : DefaultParameters(*row);
        m_effect = MakeEffect(*row, parameters, frame.Index);
        // A stream given as it was stored stays byte for byte.
        if (m_parameters)
            m_effect->Parameters = *m_parameters;
    }
    m_added = m_effect.get();
    frame.Effects.push_back(std::move(m_effect));
    // Once set, the effects bit stays, as it does when effects are removed.
    project.MediaFlags |= MediaEffects;
    project.FrameChanged(frame.Index);
}

void AddEffect::onRevert(TTVXFile& project)
{
    TTVXImage& frame = FrameOf(project, m_frame);
    m_effect = takeAt(frame.Effects, placeOf(frame.Effects, m_added, "effect"));
    project.FrameChanged(frame.Index);
}

void ChangeEffect::onApply(TTVXFile& project)
{
    TTVXImage& frame = FrameOf(project, m_frame);
    requireIndex(frame.Effects, m_index, "effect");
    const auto parameters = decodedParameters(m_new);
    const TPlugInCode* row = m_newId ? FindPlugInCode(*m_newId) : nullptr;
    if (m_newId && row == nullptr)
        throw EditError("Unknown effect " + std::to_string(*m_newId));
    TEffectConfig& effect = *frame.Effects[static_cast<std::size_t>(m_index)];
    m_old = effect.Parameters;
    m_oldValues = effect.Values;
    m_oldId = effect.EffectId;
    m_oldName = effect.Name;
    m_oldKind = effect.Kind;
    if (row != nullptr) {
        effect.EffectId = row->Id;
        effect.Name = row->Name;
        effect.Kind = row->Kind;
    }
    effect.Parameters = m_new;
    effect.Values = {};
    for (std::size_t i = 0; i < parameters.size() && i < effect.Values.size(); ++i)
        effect.Values[i] = parameters[i].value;
    project.FrameChanged(frame.Index);
}

void ChangeEffect::onRevert(TTVXFile& project)
{
    TTVXImage& frame = FrameOf(project, m_frame);
    requireIndex(frame.Effects, m_index, "effect");
    TEffectConfig& effect = *frame.Effects[static_cast<std::size_t>(m_index)];
    effect.Parameters = m_old;
    effect.Values = m_oldValues;
    effect.EffectId = m_oldId;
    effect.Name = m_oldName;
    effect.Kind = m_oldKind;
    project.FrameChanged(frame.Index);
}

void MoveEffect::onApply(TTVXFile& project)
{
    TTVXImage& frame = FrameOf(project, m_frame);
    requireIndex(frame.Effects, m_from, "effect");
    auto effect = takeAt(frame.Effects, static_cast<std::size_t>(m_from));
    m_placed = std::clamp(m_to, 0, static_cast<int>(frame.Effects.size()));
    putAt(frame.Effects, m_placed, std::move(effect));
    project.FrameChanged(frame.Index);
}

void MoveEffect::onRevert(TTVXFile& project)
{
    TTVXImage& frame = FrameOf(project, m_frame);
    requireIndex(frame.Effects, m_placed, "effect");
    auto effect = takeAt(frame.Effects, static_cast<std::size_t>(m_placed));
    putAt(frame.Effects, m_from, std::move(effect));
    project.FrameChanged(frame.Index);
}

void RemoveEffect::onApply(TTVXFile& project)
{
    TTVXImage& frame = FrameOf(project, m_frame);
    requireIndex(frame.Effects, m_index, "effect");
    m_removed = takeAt(frame.Effects, static_cast<std::size_t>(m_index));
    project.FrameChanged(frame.Index);
}

void RemoveEffect::onRevert(TTVXFile& project)
{
    TTVXImage& frame = FrameOf(project, m_frame);
    putAt(frame.Effects, m_index, std::move(m_removed));
    project.FrameChanged(frame.Index);
}

} // namespace tvx::project::edit
