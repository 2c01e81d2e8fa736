#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tvx::core {

// Decimal text of n with "," between groups of three digits and "-" in front of a negative number:
// 1234567 -> "1,234,567".
std::string FormatThousands(std::int64_t n);

// A file size for people: "2 gb" from 1000000001 bytes up, "1.050 mb" from 1000001 up, "1 kb" from 1001
// up, else the number itself through FormatThousands (1000 stays "1,000").
std::string FormatSize(std::int64_t n);

// The value of a plain decimal number with an optional leading "-"; anything else (the empty text, a
// lone "-", spaces, "+", other characters, a value outside 32 bits) gives 0.
std::int32_t ParseNumber(std::string_view text);
// The same rule, telling "not a number" apart from 0.
std::optional<std::int32_t> ParsePlainDecimal(std::string_view text);
std::int32_t ParseNumberStrict(std::string_view text);

// The text itself when it consists only of the digits 0-9, else "0" (the empty text included).
std::string DigitsOrZero(std::string_view text);

} // namespace tvx::core
