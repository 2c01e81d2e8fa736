#include "core/settings_file.h"

#include "core/number_format.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace tvx::core {
namespace {

struct ParseFailure {};

char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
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

std::string FoldedName(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded)
        c = FoldCase(c);
    return folded;
}

// Where each section and value of the store being parsed sits, by folded name. A file may hold
// millions of lines; looking each one up by walking the store would make reading it quadratic.
class StoreIndex {
public:
    explicit StoreIndex(SettingsStore& store) : m_store(store) {}

    std::size_t section(const std::string& path)
    {
        const auto [at, added] = m_sections.try_emplace(FoldedName(path), m_store.sections.size());
        if (added) {
            m_store.sections.push_back({path, {}});
            m_values.emplace_back();
        }
        return at->second;
    }

    void put(std::size_t sectionIndex, SettingsValue value)
    {
        auto& values = m_store.sections[sectionIndex].values;
        const auto [at, added] = m_values[sectionIndex].try_emplace(FoldedName(value.name), values.size());
        if (added) {
            values.push_back(std::move(value));
            return;
        }
        value.name = values[at->second].name; // the spelling first stored is kept
        values[at->second] = std::move(value);
    }

private:
    SettingsStore& m_store;
    std::unordered_map<std::string, std::size_t> m_sections;
    std::vector<std::unordered_map<std::string, std::size_t>> m_values;
};

SettingsStore ParseStore(std::span<const std::uint8_t> bytes)
{
    SettingsStore store;
    StoreIndex index(store);
    std::size_t current = index.section("");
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
            current = index.section(SectionPathFromHeader(std::string_view(line).substr(1, line.size() - 2)));
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos || line.size() < equals + 3 || line[equals + 2] != ':')
            throw ParseFailure{};
        SettingsValue value;
        value.name = Unescape(std::string_view(line).substr(0, equals));
        const char type = line[equals + 1];
        const auto payload = std::string_view(line).substr(equals + 3);
        if (type == 's') {
            value.text = Unescape(payload);
        } else if (type == 'i') {
            const auto number = ParsePlainDecimal(payload);
            if (!number)
                throw ParseFailure{};
            value.isInteger = true;
            value.number = *number;
        } else {
            throw ParseFailure{};
        }
        index.put(current, std::move(value));
    }
    return store;
}

} // namespace

bool SameSettingsName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

SettingsSection& SectionFor(SettingsStore& store, const std::string& path)
{
    for (auto& section : store.sections)
        if (SameSettingsName(section.path, path))
            return section;
    store.sections.push_back({path, {}});
    return store.sections.back();
}

const SettingsSection* FindSection(const SettingsStore& store, const std::string& path)
{
    for (const auto& section : store.sections)
        if (SameSettingsName(section.path, path))
            return &section;
    return nullptr;
}

void PutValue(SettingsSection& section, SettingsValue value)
{
    for (auto& existing : section.values) {
        if (SameSettingsName(existing.name, value.name)) {
            value.name = existing.name;
            existing = std::move(value);
            return;
        }
    }
    section.values.push_back(std::move(value));
}

std::optional<SettingsStore> ReadSettingsFile(std::span<const std::uint8_t> bytes)
{
    try {
        return ParseStore(bytes);
    } catch (const ParseFailure&) {
        return std::nullopt;
    }
}

std::string WriteSettingsFile(const SettingsStore& store)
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

} // namespace tvx::core
