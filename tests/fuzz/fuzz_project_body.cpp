// link: tvx_project tvx_image tvx_core
// A project body from anywhere (what projectors carry), read as the current and the archived version,
// and the same bytes as a whole project file. Whatever loads must hold together: references point into
// the pool, and every temporary sound file goes with the project.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "core/errors.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "core/temporary_file.h"
#include "fuzz_support.h"
#include "project/project_file.h"
#include "project/tvx_file.h"

namespace {

void CheckConsistent(const tvx::project::TTVXFile& project)
{
    for (int f = 0; f < project.Count(); ++f) {
        const auto* frame = project.Images(f);
        if (frame->Index != f)
            __builtin_trap();
        for (const auto& sound : frame->Sounds)
            if (sound->MediaIndex < 0 || static_cast<std::size_t>(sound->MediaIndex) >= project.MediaPool().size())
                __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tvx::fuzz::IsolateRun("project");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using tvx::project::TTVXFile;
    const std::span<const std::uint8_t> bytes(data, size);
    for (const std::uint16_t version : {std::uint16_t(0x8805), std::uint16_t(0x8804)}) {
        TTVXFile project;
        try {
            project.LoadFromStream(bytes, version);
            project.RebuildMediaPool();
            CheckConsistent(project);
        } catch (const tvx::core::TolvexException&) {
        }
    }
    bool loaded = false;
    {
        TTVXFile project;
        try {
            project.LoadFromFileOrThrow(bytes);
            CheckConsistent(project);
            loaded = true;
        } catch (const tvx::core::TolvexException&) {
        }
    }
    {
        // A description reads the same records without decoding them: whatever loads describes too.
        TTVXFile project;
        tvx::project::ProjectDescription told;
        try {
            project.DescribeFromFileOrThrow(bytes, told);
            if (told.frames.size() != static_cast<std::size_t>(project.Count()) ||
                told.sounds.size() != project.MediaPool().size())
                __builtin_trap();
        } catch (const tvx::core::TolvexException&) {
            if (loaded)
                __builtin_trap();
        }
    }
    tvx::core::DefaultTerminalInteraction().clearTranscript();
    return 0;
}
