// The per-user settings store: one INI file of our own per scope (layout in settings_file.h), read and
// written whole on every call. The store keeps nothing open between calls, so two programs of the same
// user see each other's values at their next call. A file we did not write is set aside as
// "<file>.bad" and the defaults take its place.
#include "core/settings.h"

#include "core/errors.h"
#include "core/file_io.h"
#include "core/interaction.h"
#include "core/settings_file.h"
#include "core/temporary_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tvx::core {
namespace {

// A settings file far beyond anything the program writes is not ours.
constexpr std::uintmax_t MaxSettingsFileSize = 16u << 20;

class UnreadableStore : public TolvexException {
public:
    using TolvexException::TolvexException;
};

std::recursive_mutex& StoreMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

SettingsScope g_scope = SettingsScope::Editor;
std::optional<std::filesystem::path> g_cachedPath;
bool g_resetRequested = false;
// A store that cannot be written fails every write the same way; the person hears of it once per
// family of operations (the error dialog, the message box), not once per value.
enum WriteFamily { ReportedFamily, SimpleFamily, FamilyCount };
bool g_writeFailureShown[FamilyCount] = {};

bool FirstWriteFailure(WriteFamily family)
{
    std::lock_guard lock(StoreMutex());
    return !std::exchange(g_writeFailureShown[family], true);
}

// Value-name splitting: every part before a backslash moves into the key path. Empty parts (a leading,
// doubled or trailing backslash) name no key and are dropped.
struct SplitName {
    std::string section;
    std::string name;
};

SplitName SplitValueName(const std::string& full)
{
    SplitName result;
    std::string rest = full;
    for (auto slash = rest.find('\\'); slash != std::string::npos; slash = rest.find('\\')) {
        const std::string part = rest.substr(0, slash);
        if (!part.empty()) {
            if (!result.section.empty())
                result.section += '\\';
            result.section += part;
        }
        rest.erase(0, slash + 1);
    }
    result.name = rest;
    return result;
}

std::filesystem::path HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

std::filesystem::path ComputeSettingsPath()
{
    std::filesystem::path base;
    // The XDG rule: a relative or empty XDG_CONFIG_HOME is ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        base = config;
    else
        base = HomeFolder() / ".config";
    return base / "tolvex" / (g_scope == SettingsScope::Editor ? "Tolvex PRO.ini" : "Tolvex PRO Projector.ini");
}

// Keeps the unreadable file for the person who wants to look at it, and starts again from the defaults.
void SetAsideBadFile(const std::filesystem::path& path)
{
    const auto bad = std::filesystem::path(path.string() + ".bad");
    if (std::rename(path.c_str(), bad.c_str()) != 0) {
        if (errno == ENOENT)
            return; // another program of ours set it aside a moment ago
        throw TolvexException("Cannot replace the damaged settings file " + path.string());
    }
    ShowMessage("The settings file \"" + path.string() + "\" could not be read. It was kept as \"" + bad.string() +
                    "\" and the default settings are used.",
                MessageKind::Warning);
    InitializeSettings();
}

// The whole store; an empty one when the file does not exist yet. Throws UnreadableStore when the file
// exists but cannot be read (the registry's "key cannot be opened").
SettingsStore Load()
{
    const auto path = SettingsFilePath();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        throw UnreadableStore("Cannot open file " + path.string() + ": " + std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode))
        throw UnreadableStore("Cannot open file " + path.string() + ": not a regular file");
    std::vector<std::uint8_t> bytes;
    try {
        bytes = ReadWholeFile(path, MaxSettingsFileSize);
    } catch (const TolvexException& error) {
        if (std::string(error.what()).starts_with("File too large")) {
            SetAsideBadFile(path);
            return Load();
        }
        throw UnreadableStore(error.what());
    }
    if (auto store = ReadSettingsFile(bytes))
        return *std::move(store);
    SetAsideBadFile(path);
    return Load();
}

void CreateStoreFolder()
{
    std::error_code error;
    const auto folder = SettingsFilePath().parent_path();
    if (!std::filesystem::is_directory(folder, error)) {
        std::filesystem::create_directories(folder, error);
        // Our own folder below the configuration home: only its owner reads it.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    }
}

std::atomic<std::uint64_t> g_writes{0};

void Save(const SettingsStore& store)
{
    ++g_writes;
    const auto path = SettingsFilePath();
    CreateStoreFolder();
    const std::string text = WriteSettingsFile(store);
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    WriteFileAtomically(path, bytes);
}

const SettingsValue* FindValue(const SettingsStore& store, const SplitName& name)
{
    const SettingsSection* section = FindSection(store, name.section);
    if (!section)
        return nullptr;
    for (const auto& value : section->values)
        if (SameSettingsName(value.name, name.name))
            return &value;
    return nullptr;
}

// Two programs of the same user (two editors, say) read, change and rewrite the same file; holding a
// lock on its folder over the three steps keeps one from undoing the other's change.
// Taken under StoreMutex; nested uses (the defaults written while a damaged file is replaced) share the
// outer lock, since a second flock of the same process would wait for itself.
class StoreFolderLock {
public:
    StoreFolderLock()
    {
        if (s_depth++ > 0)
            return;
        const auto folder = SettingsFilePath().parent_path();
        s_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (s_fd >= 0)
            ::flock(s_fd, LOCK_EX);
    }
    ~StoreFolderLock()
    {
        if (--s_depth > 0 || s_fd < 0)
            return;
        ::close(s_fd); // releases the lock
        s_fd = -1;
    }
    StoreFolderLock(const StoreFolderLock&) = delete;
    StoreFolderLock& operator=(const StoreFolderLock&) = delete;

private:
    static inline int s_depth = 0;
    static inline int s_fd = -1;
};

void StoreValue(const std::string& fullName, SettingsValue value)
{
    std::lock_guard lock(StoreMutex());
    CreateStoreFolder();
    StoreFolderLock fileLock;
    const auto name = SplitValueName(fullName);
    SettingsStore store = Load();
    value.name = name.name;
    PutValue(SectionFor(store, name.section), std::move(value));
    Save(store);
}

SettingsValue StringValue(const std::string& text)
{
    SettingsValue value;
    value.text = text;
    return value;
}

SettingsValue IntegerValue(std::int32_t number)
{
    SettingsValue value;
    value.isInteger = true;
    value.number = number;
    return value;
}

// The value, or nullopt when it is missing; throws for a read error or a value of the other type.
std::optional<SettingsValue> LookUp(const std::string& fullName)
{
    std::lock_guard lock(StoreMutex());
    const SettingsStore store = Load();
    const SettingsValue* value = FindValue(store, SplitValueName(fullName));
    if (!value)
        return std::nullopt;
    return *value;
}

std::optional<std::string> LookUpString(const std::string& name)
{
    const auto value = LookUp(name);
    if (!value)
        return std::nullopt;
    if (value->isInteger)
        throw TolvexException("Invalid data type for '" + name + "'");
    return value->text;
}

std::optional<std::int32_t> LookUpInteger(const std::string& name)
{
    const auto value = LookUp(name);
    if (!value)
        return std::nullopt;
    if (!value->isInteger)
        throw TolvexException("Invalid data type for '" + name + "'");
    return value->number;
}

} // namespace

void UseSettingsScope(SettingsScope scope)
{
    std::lock_guard lock(StoreMutex());
    g_scope = scope;
    g_cachedPath.reset();
    g_resetRequested = false;
    std::fill(std::begin(g_writeFailureShown), std::end(g_writeFailureShown), false);
}

SettingsScope CurrentSettingsScope()
{
    std::lock_guard lock(StoreMutex());
    return g_scope;
}

std::filesystem::path SettingsFilePath()
{
    std::lock_guard lock(StoreMutex());
    if (!g_cachedPath)
        g_cachedPath = ComputeSettingsPath();
    return *g_cachedPath;
}

void WriteSetting(const std::string& name, const std::string& text)
{
    try {
        StoreValue(name, StringValue(text));
    } catch (const std::exception& error) {
        if (FirstWriteFailure(ReportedFamily))
            ShowError(error, "Error saving string key " + name);
    }
}

std::string ReadSetting(const std::string& name, const std::string& defaultValue)
{
    try {
        return LookUpString(name).value_or(defaultValue);
    } catch (const std::exception& error) {
        ShowError(error, "Error loading string " + name);
        return defaultValue;
    }
}

void WriteSettingSimple(const std::string& name, const std::string& text)
{
    try {
        StoreValue(name, StringValue(text));
    } catch (const std::exception&) {
        if (FirstWriteFailure(SimpleFamily))
            ShowMessage("Error writing registry", MessageKind::Error);
    }
}

std::string ReadSettingSimple(const std::string& name, const std::string& defaultValue)
{
    try {
        return LookUpString(name).value_or(defaultValue);
    } catch (const std::exception&) {
        ShowMessage("Error reading registry", MessageKind::Error);
        return defaultValue;
    }
}

std::int32_t ReadIntegerSimple(const std::string& name, std::int32_t defaultValue)
{
    try {
        return LookUpInteger(name).value_or(defaultValue);
    } catch (const std::exception&) {
        ShowMessage("Error reading registry", MessageKind::Error);
        return defaultValue;
    }
}

void SetString(const std::string& name, const std::string& text)
{
    StoreValue(name, StringValue(text));
}

void SetInteger(const std::string& name, std::int32_t value)
{
    StoreValue(name, IntegerValue(value));
}

std::string GetString(const std::string& name, const std::string& defaultValue)
{
    return LookUpString(name).value_or(defaultValue);
}

std::string GetFolder(const std::string& name)
{
    return WithBackslash(LookUpString(name).value_or(""));
}

std::int32_t GetInteger(const std::string& name, std::int32_t defaultValue)
{
    try {
        return LookUpInteger(name).value_or(defaultValue);
    } catch (const UnreadableStore&) {
        return 0;
    }
}

std::uint64_t SettingsWriteCount()
{
    return g_writes.load();
}

bool HasSetting(const std::string& name)
{
    return LookUp(name).has_value();
}

void InitializeSettings()
{
    std::lock_guard lock(StoreMutex());
    const bool editor = g_scope == SettingsScope::Editor;

    const std::string stored = ReadSetting("TemporaryFolder", "");
    std::string folder;
    if (!stored.empty() && !IsOwnPrivateFolderName(stored)) {
        // A folder the person chose: used as it is, and made when missing.
        folder = WithBackslash(stored);
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
    } else {
        // Our own private folder follows the system temporary folder (TMPDIR): a value stored by an
        // earlier run is brought up to date rather than re-created below a folder that has moved.
        try {
            folder = TempFolder();
        } catch (const std::exception& error) {
            // The program can run on; each temporary file it tries to make will say why it failed.
            ShowError(error, "Error creating temporary folder");
        }
        // Only the editor keeps its temporary folder in the store; the projector writes nothing here.
        if (editor && !folder.empty() && folder != WithBackslash(stored))
            WriteSetting("TemporaryFolder", folder);
    }

    if (!editor)
        return;
    const std::string programFolder = ExecutableFolder().string();
    if (ReadSetting("ProjectDir", "").empty())
        WriteSetting("ProjectDir", WithBackslash(programFolder) + "PROJECT");
    if (ReadSetting("LastDir", "").empty())
        WriteSetting("LastDir", programFolder);
    if (ReadSetting("DefWidth", "").empty())
        WriteSetting("DefWidth", "200");
    if (ReadSetting("DefHeight", "").empty())
        WriteSetting("DefHeight", "200");
    if (ReadSetting("SMTPHost", "").empty())
        WriteSetting("SMTPHost", DefaultSMTPHost);
    if (ReadSetting("SMTPPort", "").empty())
        WriteSetting("SMTPPort", "25");
}

void RequestSettingsReset()
{
    std::lock_guard lock(StoreMutex());
    g_resetRequested = true;
}

bool SettingsResetRequested()
{
    std::lock_guard lock(StoreMutex());
    return g_resetRequested;
}

void PerformSettingsResetIfRequested()
{
    std::lock_guard lock(StoreMutex());
    if (!g_resetRequested)
        return;
    g_resetRequested = false;
    try {
        SettingsStore store;
        SettingsValue progDir = StringValue(ExecutableFolder().string());
        progDir.name = "ProgDir";
        SectionFor(store, "").values.push_back(progDir);
        // Writing the new store over the old one deletes every value and subkey in one step, and a
        // failure leaves the old settings whole.
        CreateStoreFolder();
        StoreFolderLock fileLock;
        Save(store);
    } catch (const std::exception& error) {
        ShowError(error, "Error saving string key ProgDir");
    }
}

std::filesystem::path ExecutableFolder()
{
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !program.has_parent_path())
        return std::filesystem::current_path(error);
    return program.parent_path();
}

std::string WarningText(int number)
{
    switch (number) {
    case 1:
        return "The Current version of Tolvex doesn't support MID and Scream Tracker sound format.";
    case 2:
        return "Macromedia SWF file only support WAV with sample per sec 5.5 khz, 11 khz, 22 khz, 44 khz. Use sound "
               "compression to change your WAV";
    case 8:
        return "You are opening older Tolvex Project File format, in this new version only GIF file are imported";
    case 9:
        return "There is no sound card installed on your system, it's really recommended that you have a sound card "
               "installed on your system";
    default:
        return "";
    }
}

bool ShowWarning(int number)
{
    const std::string setting = "Err" + std::to_string(number);
    std::int32_t hidden = 0;
    try {
        hidden = GetInteger(setting, 0);
    } catch (const std::exception&) {
        hidden = 0; // a value of the wrong type does not silence the warning
    }
    if (hidden != 0)
        return true;
    const std::string text = WarningText(number);
    // A number without a text has nothing to warn about.
    if (text.empty())
        return true;
    const WarningAnswer answer = CurrentInteraction().warning(number, text);
    if (answer.confirmed && answer.doNotShowAgain) {
        try {
            SetInteger(setting, 1);
        } catch (const std::exception& error) {
            ShowError(error, "Error saving string key " + setting);
        }
    }
    return answer.confirmed;
}

} // namespace tvx::core
