// link: tvx_core
// The settings file comes from disk and may be anything: reading must never crash, and what it reads
// must write back to text that reads the same.
#include "core/settings_file.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto store = tvx::core::ReadSettingsFile(std::span(data, size));
    if (!store)
        return 0;
    const std::string written = tvx::core::WriteSettingsFile(*store);
    const std::vector<std::uint8_t> bytes(written.begin(), written.end());
    const auto again = tvx::core::ReadSettingsFile(bytes);
    if (!again || tvx::core::WriteSettingsFile(*again) != written)
        std::abort();
    return 0;
}
