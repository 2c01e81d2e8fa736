// link: tvx_builders tvx_player tvx_sound tvx_project tvx_image tvx_core
// What a projector reads from its own file: the input as the whole file, and the input as the data
// block inside an otherwise well-formed file (so the fuzzer need not get past zlib to reach the
// records and the body). Whatever loads must leave nothing behind once the project is cleared; the
// icon finder reads the same bytes as an ELF file.
#include "builders/projector/icon_section.h"
#include "builders/projector/load_from_executable.h"
#include "builders/projector/projector_data.h"
#include "core/temporary_file.h"
#include "fuzz_support.h"
#include "project/tvx_file.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace {

std::size_t TemporaryFileCount()
{
    std::size_t count = 0;
    std::error_code error;
    // Names starting with a dot are the temporary-file manager's own.
    for (const auto& entry : std::filesystem::directory_iterator(tvx::core::TemporaryFolderSetting(), error))
        count += entry.path().filename().string().front() != '.';
    return count;
}

void Load(std::span<const std::uint8_t> file)
{
    const std::size_t before = TemporaryFileCount();
    {
        tvx::project::TTVXFile project;
        const auto content = tvx::builders::LoadFromExecutable(project, file);
        if (content.Kind == tvx::builders::ExecutableContentKind::Damaged && project.Count() != 0)
            __builtin_trap();
        project.Clear();
        if (std::filesystem::exists(project.FlashSound))
            __builtin_trap();
    }
    if (TemporaryFileCount() != before)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tvx::fuzz::IsolateRun("projector");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    Load(bytes);
    static const std::vector<std::uint8_t> stub = {'s', 't', 'u', 'b'};
    Load(tvx::builders::AppendDataBlock(stub, stub.size(), bytes));
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    tvx::builders::PatchIcon(copy, copy.size(), tvx::image::Bitmap(2, 2, 0xFF000000u),
                             tvx::builders::IconTransparency::Black);
    tvx::core::DefaultTerminalInteraction().clearTranscript();
    return 0;
}
