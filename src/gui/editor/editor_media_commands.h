#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace tvx::gui {

struct EditorDialogs;
class TfmEditForm;

// The sound files the editor takes, in the open dialog's form (extensions in either case).
extern const char* const MediaFileFilter;
// A folder kept as a setting ("MediaDir", "GIFDir", ...), empty when unreadable; and a chosen file's folder
// stored under such a name (a failure is said).
QString SettingFolder(const char* name);
void StoreFolder(const char* name, const QString& file);

// The editor's commands that come with its dialogs: the sound list, the effect list, text frames, the
// global setting, folder import, the new-animation wizard and "Animated Musical GIF". Each works on the
// editor's selected frame through the project's commands (project/editor/) and shows its errors.
void AddSoundCommand(TfmEditForm& form);
void SoundPropertiesCommand(TfmEditForm& form);
void RemoveSoundCommand(TfmEditForm& form);
void PlaySoundCommand(TfmEditForm& form);
void AddEffectCommand(TfmEditForm& form);
void EditEffectCommand(TfmEditForm& form);
void RemoveEffectCommand(TfmEditForm& form);
void MoveEffectCommand(TfmEditForm& form, int direction);
void AddTextCommand(TfmEditForm& form);
void GlobalSettingCommand(TfmEditForm& form);
void BuildGifCommand(TfmEditForm& form);

// The small choice window of sounds that are not WAVs ("Play properties"): the item chosen, nothing after
// Cancel. Tests put their own.
std::function<std::optional<int>(QWidget* parent)>& PlayPropertiesChooser();
std::optional<int> ChoosePlayProperties(QWidget* parent);

// Every entry above, the wizard and the Add Folder dialog, put into the editor's table.
void ConnectEditorDialogs(EditorDialogs& table);

} // namespace tvx::gui
