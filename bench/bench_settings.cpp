// Reading a settings file of many distinct names: the time per name must not grow with the file (a store
// walked once per line took minutes on a hostile file near the size cap). Google Benchmark fits the
// complexity over the sizes; "O(N)" with a flat time per name is what is expected.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/settings_file.h"

namespace {

std::vector<std::uint8_t> ManyNames(int sections)
{
    constexpr int ValuesPerSection = 10;
    std::string text;
    for (int s = 0; s < sections; ++s) {
        text += "[S" + std::to_string(s) + "]\n";
        for (int v = 0; v < ValuesPerSection; ++v)
            text += "v" + std::to_string(s * ValuesPerSection + v) + "=i:" + std::to_string(v) + "\n";
    }
    return {text.begin(), text.end()};
}

void BM_SettingsFileOfManyNames(benchmark::State& state)
{
    const auto bytes = ManyNames(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto store = tvx::core::ReadSettingsFile(bytes);
        benchmark::DoNotOptimize(store);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SettingsFileOfManyNames)->RangeMultiplier(4)->Range(1000, 64000)->Complexity();

} // namespace
