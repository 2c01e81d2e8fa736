#include "tools/optimizer_config_logic.h"

#include <exception>
#include <string>

#include "core/settings.h"

namespace tvx::tools {

namespace {

int readInteger(const char* name, int fallback)
{
    try {
        return core::HasSetting(name) ? core::GetInteger(name, fallback) : fallback;
    } catch (const std::exception&) {
        // A value of another type (written by hand) shows the default; OK stores a good one.
        return fallback;
    }
}

// An index the list does not have shows the default item.
int itemIndex(int value, std::size_t items, int fallback)
{
    return value >= 0 && static_cast<std::size_t>(value) < items ? value : fallback;
}

} // namespace

OptimizerConfigValues OptimizerConfigLogic::Load()
{
    OptimizerConfigValues values;
    values.Optimized = readInteger("ColorOptimized", 1) == 1;
    // The depth is stored as its item's number from 1; 0 and missing both show "256 Colors".
    values.DepthIndex = itemIndex(readInteger("ColorDepth", 0) - 1, DepthItems.size(), 5);
    values.ReductionIndex = itemIndex(readInteger("ColorReduction", 0), ReductionItems.size(), 0);
    values.DitherIndex = itemIndex(readInteger("ColorDither", 0), DitherItems.size(), 0);
    values.OptimizePalette = readInteger("OptimizePalette", 1) == 1;
    values.Crop = readInteger("Crop", 1) == 1;
    values.Merge = readInteger("Merge", 1) == 1;
    return values;
}

void OptimizerConfigLogic::Store(const OptimizerConfigValues& values)
{
    core::SetInteger("ColorOptimized", values.Optimized ? 1 : 0);
    core::SetInteger("ColorDepth", values.DepthIndex + 1);
    core::SetInteger("ColorReduction", values.ReductionIndex);
    core::SetInteger("ColorDither", values.DitherIndex);
    core::SetInteger("OptimizePalette", values.OptimizePalette ? 1 : 0);
    core::SetInteger("Crop", values.Crop ? 1 : 0);
    core::SetInteger("Merge", values.Merge ? 1 : 0);
}

} // namespace tvx::tools
