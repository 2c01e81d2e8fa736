#include "test_support.h"

#include "core/file_io.h"
#include "core/settings.h"

#include <cstdlib>
#include <stdexcept>

namespace tvx::test {

std::filesystem::path SharedDir()
{
    return TVX_SHARED_DIR;
}

std::filesystem::path SourceDir()
{
    return TVX_SOURCE_DIR;
}

std::filesystem::path BinaryDir()
{
    return TVX_BINARY_DIR;
}

ScratchDir::ScratchDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tvx-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void ResetSettingsStore()
{
    static int generation = 0;
    const char* base = std::getenv("TVX_TEST_ROOT");
    const auto folder = std::filesystem::path(base ? base : "/tmp") / ("config-" + std::to_string(++generation));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    core::UseSettingsScope(core::SettingsScope::Editor);
}

std::string ReadTextFile(const std::filesystem::path& file)
{
    const auto bytes = core::ReadWholeFile(file);
    return std::string(bytes.begin(), bytes.end());
}

void WriteTextFile(const std::filesystem::path& file, const std::string& text)
{
    core::WriteFileAtomically(file, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::optional<long> NumberBetween(const std::string& text, const std::string& prefix, const std::string& suffix)
{
    if (text.size() < prefix.size() + suffix.size() + 1 || text.compare(0, prefix.size(), prefix) != 0 ||
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    const std::string digits = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    if (digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stol(digits);
}

} // namespace tvx::test
