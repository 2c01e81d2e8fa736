#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::core {

// The settings file, one INI file of our own per store:
//   ; comment lines start with ';' or '#'
//   Name=s:text          a string value of the main key
//   Count=i:-12          a 32-bit integer value
//   [A\B]                the subkey A\B of the main key; the values below belong to it
// Section and value names compare without regard to ASCII case; the spelling first stored is kept.
// Strings are bytes: '%', the bytes below 0x20 and 0x7F are written as %HH, and in names also
// '=', '[', ']', '\', ';' and '#', so any byte string survives a round trip.

struct SettingsValue {
    std::string name;
    bool isInteger = false;
    std::string text;
    std::int32_t number = 0;
};

struct SettingsSection {
    std::string path; // "" for the main key, else parts joined by '\'
    std::vector<SettingsValue> values;
};

struct SettingsStore {
    std::vector<SettingsSection> sections;
};

bool SameSettingsName(std::string_view a, std::string_view b);
// The section, added at the end when missing.
SettingsSection& SectionFor(SettingsStore& store, const std::string& path);
const SettingsSection* FindSection(const SettingsStore& store, const std::string& path);
// Replaces the value of the same name (keeping the stored spelling) or adds it.
void PutValue(SettingsSection& section, SettingsValue value);

// nullopt for bytes that are not a settings file of ours.
std::optional<SettingsStore> ReadSettingsFile(std::span<const std::uint8_t> bytes);
std::string WriteSettingsFile(const SettingsStore& store);

} // namespace tvx::core
