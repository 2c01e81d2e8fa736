#include "project/editor/media_list_commands.h"

#include <algorithm>
#include <filesystem>

#include "core/errors.h"
#include "core/file_types.h"
#include "core/temporary_file.h"
#include "project/edit/edit.h"
#include "project/edit/media_edits.h"

namespace tvx::project::editor {

namespace {

TTVXImage* selectedFrame(const TTVXFile& project)
{
    return project.CurrentImage();
}

template <class T> bool validRow(const std::vector<std::unique_ptr<T>>& list, int row)
{
    return row >= 0 && static_cast<std::size_t>(row) < list.size();
}

PlayMode modeOfItem(int item)
{
    return PlayModeFromByte(static_cast<std::uint8_t>(std::clamp(item, 0, 2) + 1));
}

} // namespace

std::vector<std::string> PlayPropertyItems()
{
    return {PlayModeName(PlayMode::Once), PlayModeName(PlayMode::RestartWithAnimation),
            PlayModeName(PlayMode::Continuous)};
}

void AddSoundToFrame(TTVXFile& project, const std::string& fileName)
{
    const TTVXImage* frame = selectedFrame(project);
    if (frame == nullptr)
        return;
    const FrameId id = frame->Id;
    edit::RunCommand(project, [&](edit::Transaction& t) { t.Do<edit::AttachSound>(id, fileName, PlayMode::Once); });
    project.ImageChanged();
}

const TTVXMedia* SoundAt(const TTVXFile& project, int row)
{
    const TTVXImage* frame = selectedFrame(project);
    if (frame == nullptr || !validRow(frame->Sounds, row))
        return nullptr;
    return frame->Sounds[static_cast<std::size_t>(row)].get();
}

std::string SoundPath(const TTVXFile& project, int row)
{
    const TTVXMedia* sound = SoundAt(project, row);
    if (sound == nullptr)
        return {};
    const auto& pool = project.MediaPool();
    if (sound->MediaIndex >= 0 && static_cast<std::size_t>(sound->MediaIndex) < pool.size())
        return pool[static_cast<std::size_t>(sound->MediaIndex)]->FileName;
    return sound->FileName;
}

bool IsWavSound(const TTVXMedia& sound)
{
    return core::FileTypeCode(sound.FileName) == core::WavFileCode;
}

std::string RemoveSoundQuestion(const std::string& displayName)
{
    return "Are you sure want to delete sound " + displayName;
}

bool RemoveSoundAt(TTVXFile& project, int row)
{
    const TTVXImage* frame = selectedFrame(project);
    if (frame == nullptr || !validRow(frame->Sounds, row))
        return false;
    const FrameId id = frame->Id;
    edit::RunCommand(project, [&](edit::Transaction& t) { t.Do<edit::RemoveSound>(id, row); });
    project.ImageChanged();
    return true;
}

void ApplyPlayPropertyChoice(TTVXFile& project, int row, std::optional<int> item)
{
    project.Modified = true;
    const TTVXImage* frame = selectedFrame(project);
    if (frame == nullptr || !validRow(frame->Sounds, row) || !item)
        return;
    const FrameId id = frame->Id;
    edit::RunCommand(project, [&](edit::Transaction& t) { t.Do<edit::SetSoundPlayMode>(id, row, modeOfItem(*item)); });
    project.Select(-1);
}

void ApplyWavPropertiesResult(TTVXFile& project, int row, int item, std::span<const std::uint8_t> converted)
{
    const TTVXImage* frame = selectedFrame(project);
    if (frame == nullptr || !validRow(frame->Sounds, row))
        return;
    const FrameId id = frame->Id;
    const PlayMode mode = modeOfItem(item);
    if (converted.empty()) {
        edit::RunCommand(project, [&](edit::Transaction& t) { t.Do<edit::SetSoundPlayMode>(id, row, mode); });
    } else {
        // The file is made first: when it cannot be, the old sound stays where it was.
        const std::string file = core::TemporaryFiles().CreateFile("WAV", converted);
        if (file.empty())
            throw core::TolvexException("The converted sound could not be written to the temporary folder");
        try {
            edit::RunCommand(project, [&](edit::Transaction& t) {
                t.Do<edit::RemoveSound>(id, row);
                t.Do<edit::AttachSound>(id, file, mode,
                                        edit::AttachedFile{true, static_cast<std::int32_t>(converted.size())});
            });
        } catch (...) {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
            throw;
        }
    }
    project.RefreshTransparency(project.ItemIndex());
}

std::string EffectCaption(std::uint16_t effectId)
{
    const TPlugInCode* row = FindPlugInCode(effectId);
    return row != nullptr ? row->Name : "";
}

std::string RemoveEffectQuestion(const std::string& caption)
{
    return "Are you sure want to delete effect " + caption;
}

void AddEffectToFrame(TTVXFile& project, std::uint16_t effectId, std::span<const std::uint8_t> parameters)
{
    const TTVXImage* frame = selectedFrame(project);
    if (frame == nullptr)
        return;
    const FrameId id = frame->Id;
    std::vector<std::uint8_t> stream(parameters.begin(), parameters.end());
    edit::RunCommand(project, [&](edit::Transaction& t) { t.Do<edit::AddEffect>(id, effectId, std::move(stream)); });
    project.ImageChanged();
}

bool ChangeEffectAt(TTVXFile& project, int row, std::uint16_t effectId, std::span<const std::uint8_t> parameters)
{
    const TTVXImage* frame = selectedFrame(project);
    if (frame == nullptr || !validRow(frame->Effects, row))
        return false;
    const FrameId id = frame->Id;
    std::vector<std::uint8_t> stream(parameters.begin(), parameters.end());
    edit::RunCommand(project,
                     [&](edit::Transaction& t) { t.Do<edit::ChangeEffect>(id, row, std::move(stream), effectId); });
    project.ImageChanged();
    return true;
}

bool RemoveEffectAt(TTVXFile& project, int row)
{
    const TTVXImage* frame = selectedFrame(project);
    if (frame == nullptr || !validRow(frame->Effects, row))
        return false;
    const FrameId id = frame->Id;
    edit::RunCommand(project, [&](edit::Transaction& t) { t.Do<edit::RemoveEffect>(id, row); });
    project.ImageChanged();
    return true;
}

std::optional<int> MoveEffectAt(TTVXFile& project, int row, int direction)
{
    const TTVXImage* frame = selectedFrame(project);
    if (frame == nullptr || !validRow(frame->Effects, row) || (direction != -1 && direction != 1))
        return std::nullopt;
    const int to = row + direction;
    if (!validRow(frame->Effects, to))
        return std::nullopt;
    const FrameId id = frame->Id;
    edit::RunCommand(project, [&](edit::Transaction& t) { t.Do<edit::MoveEffect>(id, row, to); });
    project.ImageChanged();
    return to;
}

} // namespace tvx::project::editor
