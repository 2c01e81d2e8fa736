#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tvx::core {

// Which per-user store this process uses: the editor's "Software\Tolvex PRO" or the projector stub's
// "SOFTWARE\Tolvex PRO Projector". Each is its own INI file under $XDG_CONFIG_HOME/tolvex/.
enum class SettingsScope { Editor, Projector };

// Selects the store for the rest of the process (the editor's by default) and forgets any cached state.
// Tests call it after pointing XDG_CONFIG_HOME somewhere new.
void UseSettingsScope(SettingsScope scope);
SettingsScope CurrentSettingsScope();
std::filesystem::path SettingsFilePath();

// The operations of the settings store. Names may hold backslashes: "A\B\Name" is the value Name in
// section A\B (for every operation). Strings are stored as bytes; a value keeps its type, and reading a
// string as an integer or the other way round is an error ("Invalid data type for '<name>'").
// Read/WriteSetting report errors in the error dialog, the *Simple ones in a message box
// ("Error reading registry" / "Error writing registry"), both returning the default; the rest throw.
void WriteSetting(const std::string& name, const std::string& text);
std::string ReadSetting(const std::string& name, const std::string& defaultValue);
void WriteSettingSimple(const std::string& name, const std::string& text);
std::string ReadSettingSimple(const std::string& name, const std::string& defaultValue);
std::int32_t ReadIntegerSimple(const std::string& name, std::int32_t defaultValue);
void SetString(const std::string& name, const std::string& text);
void SetInteger(const std::string& name, std::int32_t value);
// The string value, or defaultValue when it is missing; errors reach the caller.
std::string GetString(const std::string& name, const std::string& defaultValue);
// The string value with a trailing separator added when it is not empty and lacks one.
std::string GetFolder(const std::string& name);
std::int32_t GetInteger(const std::string& name, std::int32_t defaultValue);
bool HasSetting(const std::string& name);
// How often this process has rewritten the store, for tests that count writes.
std::uint64_t SettingsWriteCount();

// Start-up initialisation: defaults of the settings and the temporary folder. In the editor's scope a
// first start stores TemporaryFolder, ProjectDir, LastDir, DefWidth, DefHeight, SMTPHost and SMTPPort;
// the projector's scope only creates its temporary folder.
void InitializeSettings();

// The outgoing mail server proposed on a first start.
inline constexpr const char* DefaultSMTPHost = "localhost";

// The numbered warning dialog: true when confirmed, or at once when the setting "Err<number>" says the
// warning is not to be shown again. Ticking "Do not show this warning again" and confirming stores 1.
bool ShowWarning(int number);
// The text of a numbered warning; empty for numbers without one.
std::string WarningText(int number);

// A reset asked for while the program runs is carried out at exit: the whole store is deleted and only
// "ProgDir" is written back.
void RequestSettingsReset();
bool SettingsResetRequested();
void PerformSettingsResetIfRequested();

// The folder that holds the running executable, without a trailing separator.
std::filesystem::path ExecutableFolder();

} // namespace tvx::core
