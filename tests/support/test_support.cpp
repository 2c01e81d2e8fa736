#include "test_support.h"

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

} // namespace tvx::test
