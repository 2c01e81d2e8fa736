#pragma once

#include "project/tvx_file.h"

#include <cstdint>
#include <vector>

namespace tvx::test {

// An effect record with its first Values set, as AddEffect leaves it after walking a parameter stream.
inline project::TEffectConfig Effect(std::uint16_t id, const std::vector<std::int32_t>& values)
{
    project::TEffectConfig effect;
    effect.EffectId = id;
    for (std::size_t i = 0; i < values.size() && i < effect.Values.size(); ++i)
        effect.Values[i] = values[i];
    return effect;
}

} // namespace tvx::test
