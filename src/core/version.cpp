#include "core/version.h"

namespace tvx::core {

ProgramVersion VersionText()
{
    ProgramVersion version;
    version.text = std::to_string(TVX_VERSION_MAJOR) + "." + std::to_string(TVX_VERSION_MINOR);
    if (TVX_VERSION_RELEASE != 0)
        version.text += std::to_string(TVX_VERSION_RELEASE);
    version.build = std::to_string(TVX_VERSION_BUILD);
    return version;
}

} // namespace tvx::core
