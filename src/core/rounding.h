#pragma once

#include <cmath>
#include <cstdint>

namespace tvx::core {

// Scaled sizes, positions and alphas round to the nearest integer with halves going to the even one
// (2.5 -> 2, 3.5 -> 4), the rounding the stored files were made with. Every such rounding goes through
// here so that the rule is written once.
inline std::int64_t RoundHalfEven(double value)
{
    const double floor = std::floor(value);
    const double fraction = value - floor;
    auto result = static_cast<std::int64_t>(floor);
    if (fraction > 0.5 || (fraction == 0.5 && (result % 2 != 0)))
        ++result;
    return result;
}

} // namespace tvx::core
