// The per-user settings store: one INI file of our own per scope, read and written whole on every call
// (the store keeps nothing open between calls, so two programs of the same user see each other's values
// at their next call).
//
// File layout:
//   ; comment lines start with ';' or '#'
//   Name=s:text          a string value of the main key
//   Count=i:-12          a 32-bit integer value
//   [A\B]                the subkey A\B of the main key; the values below belong to it
// Section and value names compare without regard to ASCII case; the spelling first stored is kept.
// Strings are bytes: '%', the bytes below 0x20 and 0x7F are written as %HH, and in names also
// '=', '[', ']', '\', ';' and '#', so any byte string survives a round trip. Anything else is a file
// we did not write: it is set aside as "<file>.bad" and the defaults take its place.
#include "core/settings.h"

#include "core/errors.h"
#include "core/file_io.h"
#include "core/interaction.h"
#include "core/temporary_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tvx::core {
namespace {

// A settings file far beyond anything the program writes is not ours.
constexpr std::uintmax_t MaxSettingsFileSize = 16u << 20;

struct StoredValue {
    std::string name;
    bool isInteger = false;
    std::string text;
    std::int32_t number = 0;
};

struct Section {
    std::string path; // "" for the main key, else parts joined by '\'
    std::vector<StoredValue> values;
};

struct Store {
    std::vector<Section> sections;
};

class UnreadableStore : public TolvexException {
public:
    using TolvexException::TolvexException;
};

struct ParseFailure {};

std::recursive_mutex& StoreMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

SettingsScope g_scope = SettingsScope::Editor;
std::optional<std::filesystem::path> g_cachedPath;
bool g_resetRequested = false;

char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldCase(x) == FoldCase(y); });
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

bool NeedsEscape(unsigned char c, bool inName)
{
    if (c < 0x20 || c == 0x7F || c == '%')
        return true;
    return inName && (c == '=' || c == '[' || c == ']' || c == '\\' || c == ';' || c == '#');
}

std::string Escape(std::string_view text, bool inName)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (NeedsEscape(c, inName)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string Unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            throw ParseFailure{};
        const int high = HexDigit(text[i + 1]);
        const int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0)
            throw ParseFailure{};
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::optional<std::int32_t> ParseInt32(std::string_view text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    if (i == text.size() || text.size() - i > 11)
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

Section& SectionFor(Store& store, const std::string& path)
{
    for (auto& section : store.sections)
        if (SameName(section.path, path))
            return section;
    store.sections.push_back({path, {}});
    return store.sections.back();
}

const Section* FindSection(const Store& store, const std::string& path)
{
    for (const auto& section : store.sections)
        if (SameName(section.path, path))
            return &section;
    return nullptr;
}

void PutValue(Section& section, StoredValue value)
{
    for (auto& existing : section.values) {
        if (SameName(existing.name, value.name)) {
            value.name = existing.name;
            existing = std::move(value);
            return;
        }
    }
    section.values.push_back(std::move(value));
}

std::string SectionPathFromHeader(std::string_view header)
{
    std::string path;
    std::size_t start = 0;
    while (start <= header.size()) {
        auto end = header.find('\\', start);
        if (end == std::string_view::npos)
            end = header.size();
        const std::string part = Unescape(header.substr(start, end - start));
        if (!part.empty()) {
            if (!path.empty())
                path += '\\';
            path += part;
        }
        start = end + 1;
    }
    return path;
}

Store Parse(const std::vector<std::uint8_t>& bytes)
{
    Store store;
    Section* current = &SectionFor(store, "");
    std::size_t start = 0;
    while (start < bytes.size()) {
        auto end = start;
        while (end < bytes.size() && bytes[end] != '\n')
            ++end;
        std::string line(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                         bytes.begin() + static_cast<std::ptrdiff_t>(end));
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            if (line.back() != ']' || line.size() < 2)
                throw ParseFailure{};
            current = &SectionFor(store, SectionPathFromHeader(std::string_view(line).substr(1, line.size() - 2)));
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos || line.size() < equals + 3 || line[equals + 2] != ':')
            throw ParseFailure{};
        StoredValue value;
        value.name = Unescape(std::string_view(line).substr(0, equals));
        const char type = line[equals + 1];
        const auto payload = std::string_view(line).substr(equals + 3);
        if (type == 's') {
            value.text = Unescape(payload);
        } else if (type == 'i') {
            const auto number = ParseInt32(payload);
            if (!number)
                throw ParseFailure{};
            value.isInteger = true;
            value.number = *number;
        } else {
            throw ParseFailure{};
        }
        PutValue(*current, std::move(value));
    }
    return store;
}

std::string Serialize(const Store& store)
{
    std::string out = "; Tolvex settings, rewritten whole by the program.\n"
                      "; Name=s:text is a string, Name=i:123 a 32-bit integer, [A\\B] a subkey; %HH is a byte.\n";
    bool first = true;
    for (const auto& section : store.sections) {
        if (section.path.empty() && section.values.empty())
            continue;
        if (!section.path.empty()) {
            if (!first)
                out += '\n';
            out += '[';
            std::size_t begin = 0;
            while (begin <= section.path.size()) {
                auto end = section.path.find('\\', begin);
                if (end == std::string::npos)
                    end = section.path.size();
                if (begin != 0)
                    out += '\\';
                out += Escape(std::string_view(section.path).substr(begin, end - begin), true);
                begin = end + 1;
            }
            out += "]\n";
        }
        for (const auto& value : section.values) {
            out += Escape(value.name, true);
            out += value.isInteger ? "=i:" + std::to_string(value.number) : "=s:" + Escape(value.text, false);
            out += '\n';
        }
        first = false;
    }
    return out;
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
    if (std::rename(path.c_str(), bad.c_str()) != 0)
        throw TolvexException("Cannot replace the damaged settings file " + path.string());
    ShowMessage("The settings file \"" + path.string() + "\" could not be read. It was kept as \"" + bad.string() +
                    "\" and the default settings are used.",
                MessageKind::Warning);
    InitializeSettings();
}

// The whole store; an empty one when the file does not exist yet. Throws UnreadableStore when the file
// exists but cannot be read (the registry's "key cannot be opened").
Store Load()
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
    try {
        return Parse(bytes);
    } catch (const ParseFailure&) {
        SetAsideBadFile(path);
        return Load();
    }
}

void Save(const Store& store)
{
    const auto path = SettingsFilePath();
    std::error_code error;
    const auto folder = path.parent_path();
    if (!std::filesystem::is_directory(folder, error)) {
        std::filesystem::create_directories(folder, error);
        // Our own folder below the configuration home: only its owner reads it.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    }
    const std::string text = Serialize(store);
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    WriteFileAtomically(path, bytes);
}

const StoredValue* FindValue(const Store& store, const SplitName& name)
{
    const Section* section = FindSection(store, name.section);
    if (!section)
        return nullptr;
    for (const auto& value : section->values)
        if (SameName(value.name, name.name))
            return &value;
    return nullptr;
}

void StoreValue(const std::string& fullName, StoredValue value)
{
    std::lock_guard lock(StoreMutex());
    const auto name = SplitValueName(fullName);
    Store store = Load();
    value.name = name.name;
    PutValue(SectionFor(store, name.section), std::move(value));
    Save(store);
}

StoredValue StringValue(const std::string& text)
{
    StoredValue value;
    value.text = text;
    return value;
}

StoredValue IntegerValue(std::int32_t number)
{
    StoredValue value;
    value.isInteger = true;
    value.number = number;
    return value;
}

// The value, or nullopt when it is missing; throws for a read error or a value of the other type.
std::optional<StoredValue> LookUp(const std::string& fullName)
{
    std::lock_guard lock(StoreMutex());
    const Store store = Load();
    const StoredValue* value = FindValue(store, SplitValueName(fullName));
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

std::string WithSeparator(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace

void UseSettingsScope(SettingsScope scope)
{
    std::lock_guard lock(StoreMutex());
    g_scope = scope;
    g_cachedPath.reset();
    g_resetRequested = false;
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
    return WithSeparator(LookUpString(name).value_or(""));
}

std::int32_t GetInteger(const std::string& name, std::int32_t defaultValue)
{
    try {
        return LookUpInteger(name).value_or(defaultValue);
    } catch (const UnreadableStore&) {
        return 0;
    }
}

bool HasSetting(const std::string& name)
{
    return LookUp(name).has_value();
}

void InitializeSettings()
{
    std::lock_guard lock(StoreMutex());
    const bool editor = g_scope == SettingsScope::Editor;

    std::string folder = ReadSetting("TemporaryFolder", "");
    if (!folder.empty()) {
        folder = WithSeparator(folder);
    } else {
        folder = TempFolder();
        // Only the editor keeps its temporary folder in the store; the projector writes nothing here.
        if (editor)
            WriteSetting("TemporaryFolder", folder);
    }
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);

    if (!editor)
        return;
    const std::string programFolder = ExecutableFolder().string();
    if (ReadSetting("ProjectDir", "").empty())
        WriteSetting("ProjectDir", WithSeparator(programFolder) + "PROJECT");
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
        Store store;
        StoredValue progDir = StringValue(ExecutableFolder().string());
        progDir.name = "ProgDir";
        SectionFor(store, "").values.push_back(progDir);
        // Writing the new store over the old one deletes every value and subkey in one step, and a
        // failure leaves the old settings whole.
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
