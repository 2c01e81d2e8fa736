// link: tvx_tools tvx_player tvx_project tvx_image tvx_core
// What a file manager's thumbnailer meets in a folder: any bytes as a file, read as a project or a
// (musical) GIF. It must not crash, must fit the size asked for, and must leave no temporary file behind
// (it unpacks nothing).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "core/errors.h"
#include "core/file_io.h"
#include "core/interaction.h"
#include "core/temporary_file.h"
#include "fuzz_support.h"
#include "tools/thumbnailer.h"

namespace {
std::filesystem::path g_input;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tvx::fuzz::IsolateRun("thumbnail");
    g_input = std::filesystem::path(std::getenv("TMPDIR")) / "input";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tvx::core::WriteFileAtomically(g_input, std::span<const std::uint8_t>(data, size));
    try {
        const auto thumbnail = tvx::tools::MakeThumbnail(g_input, 64);
        if (thumbnail.width() > 64 || thumbnail.height() > 64)
            __builtin_trap();
    } catch (const tvx::core::TolvexException&) {
    }
    const std::filesystem::path temporary = tvx::core::TemporaryFolderSetting();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(temporary, error))
        if (entry.path().filename().string().rfind("0_", 0) == 0)
            __builtin_trap(); // a sound was unpacked
    tvx::core::DefaultTerminalInteraction().clearTranscript();
    return 0;
}
