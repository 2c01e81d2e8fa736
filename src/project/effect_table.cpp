#include "project/effect_table.h"

#include <algorithm>
#include <cctype>

#include "core/byte_io.h"
#include "core/errors.h"
#include "core/number_format.h"

namespace tvx::project {
namespace {

constexpr std::uint8_t EffectKind = 16;

constexpr std::array<TPlugInCode, 10> Table{{
    {"Fade In", "2", {"32", "", "", "", ""}, EffectKind, 0, "Frame Count"},
    {"Fade Out", "2", {"32", "", "", "", ""}, EffectKind, 2, "Frame Count"},
    {"Pause Animation", "2", {"10", "", "", "", ""}, EffectKind, 3, "Delay"},
    {"Appear", "2256", {"32", "5", "1", "0", ""}, EffectKind, 4, "Step;Delay;Transparent;From|Top|Right|Bottom|Left"},
    {"Disappear", "2256", {"32", "5", "1", "0", ""}, EffectKind, 5, "Step;Delay;Transparent;To|Top|Right|Bottom|Left"},
    {"Zoom In", "256", {"10", "1", "0", "", ""}, EffectKind, 6, "Delay;Transparent;Direction|Bigger|Smaller"},
    {"Zoom Out", "256", {"10", "1", "0", "", ""}, EffectKind, 7, "Delay;Transparent;Direction|Smaller|Bigger"},
    {"Clear Screen", "", {"", "", "", "", ""}, EffectKind, 8, ""},
    {"Split Horizontal", "25", {"32", "1", "", "", ""}, EffectKind, 9, "Count;Alpha"},
    {"Split Vertical", "25", {"32", "1", "", "", ""}, EffectKind, 10, "Count;Alpha"},
}};

std::string Simplified(std::string_view name)
{
    std::string result;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            result += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
}

std::vector<std::string> Split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return parts;
}

} // namespace

std::span<const TPlugInCode> PlugInCodes()
{
    return Table;
}

const TPlugInCode* FindPlugInCode(std::uint16_t effectId)
{
    for (const auto& row : Table) {
        if (row.Id == effectId)
            return &row;
    }
    return nullptr;
}

const TPlugInCode* FindPlugInCodeByName(std::string_view name)
{
    const auto wanted = Simplified(name);
    if (wanted.empty())
        return nullptr;
    for (const auto& row : Table) {
        if (Simplified(row.Name) == wanted)
            return &row;
    }
    return nullptr;
}

std::uint8_t ParameterTag(char kind)
{
    switch (kind) {
    case '2':
        return 1;
    case '4':
        return 2;
    case '3':
        return 3;
    case '5':
        return 4;
    case '6':
        return 5;
    default:
        return 0;
    }
}

std::size_t ParameterValueSize(std::uint8_t tag)
{
    switch (tag) {
    case 1:
    case 2:
    case 5:
        return 4;
    case 3:
    case 4:
        return 1;
    default:
        return 0;
    }
}

std::vector<EffectParameter> DefaultParameters(const TPlugInCode& row)
{
    std::vector<EffectParameter> parameters;
    const std::string_view kinds = row.ParamKinds;
    for (std::size_t i = 0; i < kinds.size() && i < MaxEffectParameters; ++i) {
        EffectParameter parameter;
        parameter.tag = ParameterTag(kinds[i]);
        const std::string_view fallback = row.Defaults[i];
        switch (kinds[i]) {
        case '2':
        case '6':
            parameter.value = core::ParseNumber(fallback);
            break;
        case '5':
            parameter.value = fallback == "1" ? 1 : 0;
            break;
        default:
            parameter.value = 0;
            break;
        }
        parameters.push_back(parameter);
    }
    return parameters;
}

std::vector<EffectParameter> RowParameters(const TPlugInCode& row, std::span<const std::int32_t> values)
{
    auto parameters = DefaultParameters(row);
    if (values.size() > parameters.size()) {
        throw core::TolvexException("Effect \"" + std::string(row.Name) + "\" takes " +
                                    std::to_string(parameters.size()) + " parameters, not " +
                                    std::to_string(values.size()));
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (ParameterValueSize(parameters[i].tag) == 1 && (values[i] < 0 || values[i] > 255)) {
            throw core::TolvexException("Parameter " + std::to_string(i + 1) + " of effect \"" + std::string(row.Name) +
                                        "\" must be 0 to 255");
        }
        parameters[i].value = values[i];
    }
    return parameters;
}

std::vector<std::uint8_t> EncodeParameters(std::span<const EffectParameter> parameters)
{
    core::ByteWriter writer;
    for (const auto& parameter : parameters) {
        writer.u8(parameter.tag);
        if (ParameterValueSize(parameter.tag) == 1)
            writer.u8(static_cast<std::uint8_t>(parameter.value));
        else
            writer.i32(parameter.value);
    }
    return writer.take();
}

std::vector<EffectParameter> DecodeParameters(std::span<const std::uint8_t> stream)
{
    core::ByteReader reader(stream, "Effect parameters cut short");
    std::vector<EffectParameter> parameters;
    while (!reader.atEnd()) {
        EffectParameter parameter;
        parameter.tag = reader.u8();
        switch (ParameterValueSize(parameter.tag)) {
        case 1:
            parameter.value = reader.u8();
            break;
        case 4:
            parameter.value = reader.i32();
            break;
        default:
            reader.fail("Unknown effect parameter tag " + std::to_string(parameter.tag));
        }
        parameters.push_back(parameter);
    }
    return parameters;
}

std::vector<ParameterLabel> ParameterLabels(const TPlugInCode& row)
{
    std::vector<ParameterLabel> labels;
    const std::string_view text = row.Labels;
    if (text.empty())
        return labels;
    for (const auto& part : Split(text, ';')) {
        auto pieces = Split(part, '|');
        ParameterLabel label;
        label.caption = pieces.front();
        label.choices.assign(pieces.begin() + 1, pieces.end());
        labels.push_back(std::move(label));
    }
    return labels;
}

} // namespace tvx::project
