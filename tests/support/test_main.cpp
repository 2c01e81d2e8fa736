// Every test program starts here: settings and temporary files go to a private folder of this run, no
// test ever talks to a real audio device, and the terminal interaction stays quiet.
#include "core/interaction.h"
#include "test_support.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    std::string root = (std::filesystem::temp_directory_path() / "tvx-run-XXXXXX").string();
    if (!::mkdtemp(root.data()))
        return 2;
    ::setenv("TVX_TEST_ROOT", root.c_str(), 1);
    ::setenv("TMPDIR", root.c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    tvx::test::ResetSettingsStore();
    tvx::core::DefaultTerminalInteraction().setQuiet(true);

    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return result;
}
