#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::project {

// One row of the fixed effect definition table.
struct TPlugInCode {
    const char* Name;
    // One character per parameter: '2' int, '5' bool, '6' int choice ('3', '4' are known kinds no
    // row uses).
    const char* ParamKinds;
    std::array<const char*, 5> Defaults;
    std::uint8_t Kind;
    std::uint16_t Id;
    // One label per parameter separated by ';'; "Caption|Choice|Choice" names a choice list.
    const char* Labels;
};

inline constexpr std::size_t MaxEffectParameters = 5;

// The ten rows in their fixed order (ids 0, 2..10; id 1 is unused).
std::span<const TPlugInCode> PlugInCodes();
const TPlugInCode* FindPlugInCode(std::uint16_t effectId);
// Case-insensitive match on Name, also accepting the name with spaces removed ("FadeIn", "fade-in").
const TPlugInCode* FindPlugInCodeByName(std::string_view name);

// The tag byte that stands for a parameter-kind character; 0 for an unknown character.
std::uint8_t ParameterTag(char kind);
// Tags 1, 2 and 5 carry an i32, tags 3 and 4 a u8; 0 for an unknown tag.
std::size_t ParameterValueSize(std::uint8_t tag);

struct EffectParameter {
    std::uint8_t tag = 0;
    std::int32_t value = 0;
};

// The default parameters of a row, in order.
std::vector<EffectParameter> DefaultParameters(const TPlugInCode& row);
// The parameters of a row with values given in order (missing ones take the defaults); throws
// TolvexException when more values are given than the row has parameters, or a u8 value is out of
// range.
std::vector<EffectParameter> RowParameters(const TPlugInCode& row, std::span<const std::int32_t> values);

// The tagged parameter stream: per parameter a tag byte and its value.
std::vector<std::uint8_t> EncodeParameters(std::span<const EffectParameter> parameters);
// Walks the whole stream; throws core::FormatError on an unknown tag or a value cut short.
std::vector<EffectParameter> DecodeParameters(std::span<const std::uint8_t> stream);

// Label of parameter index of a row, and its choices when it is a choice list.
struct ParameterLabel {
    std::string caption;
    std::vector<std::string> choices;
};
std::vector<ParameterLabel> ParameterLabels(const TPlugInCode& row);

} // namespace tvx::project
