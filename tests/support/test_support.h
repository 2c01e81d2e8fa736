#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tvx::test {

// ../shared beside the repository (conformance corpus); may be missing on odd checkouts.
std::filesystem::path SharedDir();
std::filesystem::path SourceDir();
std::filesystem::path BinaryDir();

// A fresh folder for one test, removed when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Points XDG_CONFIG_HOME at a fresh folder and reselects the editor's settings store, so a test starts
// from a first start.
void ResetSettingsStore();

// A whole file as text, and text as a whole file (written atomically).
std::string ReadTextFile(const std::filesystem::path& file);
void WriteTextFile(const std::filesystem::path& file, const std::string& text);

// The number in text when text is prefix, one or more decimal digits, then suffix; nothing otherwise.
// Stands in for <regex>, which costs half a minute of build per test file.
std::optional<long> NumberBetween(const std::string& text, const std::string& prefix, const std::string& suffix);

} // namespace tvx::test
