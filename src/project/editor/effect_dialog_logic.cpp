#include "project/editor/effect_dialog_logic.h"

#include <algorithm>

#include "core/byte_io.h"
#include "core/number_format.h"
#include "image/picture_helpers.h"
#include "project/edit/edit.h"
#include "project/edit/media_edits.h"

namespace tvx::project::editor {

namespace {

// The controls of a row sit one below the other, 25 pixels apart; the label, the edits and lists, and the
// check boxes each have their own offset within the line so that their texts line up.
constexpr int LineHeight = 25;

ParameterControlKind kindOf(char kind)
{
    switch (kind) {
    case '5':
        return ParameterControlKind::Switch;
    case '6':
        return ParameterControlKind::Choice;
    default:
        return ParameterControlKind::Number;
    }
}

std::uint8_t tagOf(ParameterControlKind kind)
{
    switch (kind) {
    case ParameterControlKind::Switch:
        return ParameterTag('5');
    case ParameterControlKind::Choice:
        return ParameterTag('6');
    default:
        return ParameterTag('2');
    }
}

int rowIndexOf(int effectId)
{
    const auto rows = PlugInCodes();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].Id == effectId)
            return static_cast<int>(i);
    }
    return -1;
}

// Reads the stored values into a row's controls the way the dialog always has: per control one tag byte,
// then its value only when the tag is the control's own. A tag of another kind leaves the default (and
// the reading goes on after the tag); a stream that ends leaves the rest at their defaults.
void readStream(std::span<const std::uint8_t> stream, std::vector<ParameterControl*>& controls)
{
    core::ByteReader reader(stream);
    for (ParameterControl* control : controls) {
        if (reader.atEnd())
            return;
        const std::uint8_t tag = reader.u8();
        if (tag != tagOf(control->kind))
            continue;
        if (reader.remaining() < ParameterValueSize(tag))
            return;
        switch (control->kind) {
        case ParameterControlKind::Number:
            control->text = std::to_string(reader.i32());
            break;
        case ParameterControlKind::Switch:
            control->checked = reader.u8() != 0;
            break;
        case ParameterControlKind::Choice: {
            const std::int32_t item = reader.i32();
            // An item the list does not have would select nothing and store -1; the default stays.
            if (item >= 0 && static_cast<std::size_t>(item) < control->choices.size())
                control->itemIndex = item;
            break;
        }
        }
    }
}

} // namespace

EffectDialogLogic::EffectDialogLogic() : m_preview(std::make_unique<TTVXFile>()) {}

EffectDialogLogic::~EffectDialogLogic() = default;

void EffectDialogLogic::SetEffect(int effectId, std::vector<std::uint8_t> parameters)
{
    m_effectId = effectId;
    m_parameters = std::move(parameters);
}

std::vector<std::string> EffectDialogLogic::ListNames()
{
    std::vector<std::string> names;
    for (const TPlugInCode& row : PlugInCodes())
        names.emplace_back(row.Name);
    return names;
}

void EffectDialogLogic::Prepare(const image::Bitmap& frame)
{
    m_preview->Clear();
    auto image = TTVXFile::NewImage();
    image->Bitmap = frame;
    image->HasGIFInfo = 1;
    m_preview->AppendImage(std::move(image));
    m_preview->SetWidth(static_cast<std::uint16_t>(std::clamp(frame.width(), 0, 65535)));
    m_preview->SetHeight(static_cast<std::uint16_t>(std::clamp(frame.height(), 0, 65535)));
    m_preview->SetItemIndex(0);
    m_previewScale = image::FitFactor(frame.width(), frame.height(), PreviewWidth, PreviewHeight);

    m_controls.clear();
    for (const TPlugInCode& row : PlugInCodes())
        buildRow(row);
    m_initialRow = rowIndexOf(m_effectId);
    m_selectedRow = m_initialRow;
    m_previewedRow = -1;
}

void EffectDialogLogic::buildRow(const TPlugInCode& row)
{
    const std::string_view kinds = row.ParamKinds;
    const auto labels = ParameterLabels(row);
    const std::size_t first = m_controls.size();
    for (std::size_t i = 0; i < kinds.size() && i < MaxEffectParameters; ++i) {
        ParameterControl control;
        control.effectId = row.Id;
        control.kind = kindOf(kinds[i]);
        control.label = i < labels.size() ? labels[i].caption : "Param";
        const int line = LineHeight * static_cast<int>(i + 1);
        control.labelTop = line + 5;
        control.defaultText = row.Defaults[i];
        switch (control.kind) {
        case ParameterControlKind::Number:
            control.top = line + 1;
            control.text = control.defaultText;
            break;
        case ParameterControlKind::Switch:
            control.top = line + 3;
            control.checked = !control.defaultText.empty();
            break;
        case ParameterControlKind::Choice:
            control.top = line + 1;
            control.width = 75;
            if (i < labels.size())
                control.choices = labels[i].choices;
            control.itemIndex = core::ParseNumber(control.defaultText);
            if (control.itemIndex < 0 || static_cast<std::size_t>(control.itemIndex) >= control.choices.size())
                control.itemIndex = control.choices.empty() ? -1 : 0;
            break;
        }
        m_controls.push_back(std::move(control));
    }
    if (row.Id == m_effectId) {
        std::vector<ParameterControl*> controls;
        for (std::size_t i = first; i < m_controls.size(); ++i)
            controls.push_back(&m_controls[i]);
        readStream(m_parameters, controls);
    }
}

std::vector<std::size_t> EffectDialogLogic::ControlsOfRow(int row) const
{
    std::vector<std::size_t> found;
    const auto rows = PlugInCodes();
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size())
        return found;
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        if (m_controls[i].effectId == rows[static_cast<std::size_t>(row)].Id)
            found.push_back(i);
    }
    return found;
}

void EffectDialogLogic::Select(int row)
{
    const int rows = static_cast<int>(PlugInCodes().size());
    m_selectedRow = row >= 0 && row < rows ? row : -1;
}

std::vector<std::uint8_t> EffectDialogLogic::WriteStream(int effectId) const
{
    const int rowIndex = rowIndexOf(effectId);
    if (rowIndex < 0)
        return {};
    const TPlugInCode& row = PlugInCodes()[static_cast<std::size_t>(rowIndex)];
    const std::string_view kinds = row.ParamKinds;
    core::ByteWriter writer;
    std::size_t parameter = 0;
    for (const ParameterControl& control : m_controls) {
        if (control.effectId != effectId || parameter >= kinds.size())
            continue;
        switch (kindOf(kinds[parameter])) {
        case ParameterControlKind::Number: {
            // A value that is not above 0, or not a number, stores the table's default.
            std::int32_t value = core::ParseNumber(control.text);
            if (value <= 0)
                value = core::ParseNumber(row.Defaults[parameter]);
            writer.u8(ParameterTag('2'));
            writer.i32(value);
            break;
        }
        case ParameterControlKind::Switch:
            writer.u8(ParameterTag('5'));
            writer.u8(control.checked ? 1 : 0);
            break;
        case ParameterControlKind::Choice:
            writer.u8(ParameterTag('6'));
            writer.i32(control.itemIndex);
            break;
        }
        ++parameter;
    }
    return writer.take();
}

const TTVXFile* EffectDialogLogic::Preview()
{
    if (m_selectedRow < 0)
        return nullptr;
    const TPlugInCode& row = PlugInCodes()[static_cast<std::size_t>(m_selectedRow)];
    const FrameId frame = m_preview->Images(0)->Id;
    edit::RunCommand(*m_preview, [&](edit::Transaction& t) {
        if (!m_preview->Images(0)->Effects.empty())
            t.Do<edit::RemoveEffect>(frame, 0);
        t.Do<edit::AddEffect>(frame, row.Id, WriteStream(row.Id));
    });
    m_previewedRow = m_selectedRow;
    return m_preview.get();
}

bool EffectDialogLogic::Ok()
{
    if (m_selectedRow < 0)
        return false;
    m_effectId = PlugInCodes()[static_cast<std::size_t>(m_selectedRow)].Id;
    m_parameters = WriteStream(m_effectId);
    return true;
}

} // namespace tvx::project::editor
