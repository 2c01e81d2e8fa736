#include "core/number_format.h"

namespace tvx::core {

std::optional<std::int32_t> ParsePlainDecimal(std::string_view text)
{
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        i = 1;
    if (i == text.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > std::int64_t(INT32_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::string FormatThousands(std::int64_t n)
{
    // Magnitude as unsigned so that the most negative value has one too.
    std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

std::string FormatSize(std::int64_t n)
{
    if (n >= 1000000001)
        return std::to_string(n / 1000000000) + " gb";
    if (n >= 1000001) {
        std::string thousands = std::to_string((n % 1000000) / 1000);
        thousands.insert(0, 3 - thousands.size(), '0');
        return std::to_string(n / 1000000) + "." + thousands + " mb";
    }
    if (n <= 1000)
        return FormatThousands(n);
    return std::to_string(n / 1000) + " kb";
}

std::int32_t ParseNumber(std::string_view text)
{
    return ParsePlainDecimal(text).value_or(0);
}

std::int32_t ParseNumberStrict(std::string_view text)
{
    return ParsePlainDecimal(text).value_or(0);
}

std::string DigitsOrZero(std::string_view text)
{
    if (text.empty())
        return "0";
    for (const char c : text)
        if (c < '0' || c > '9')
            return "0";
    return std::string(text);
}

} // namespace tvx::core
