#pragma once

// The "Frame Transition Effect" dialog without its window: the effect table's rows in a list, one
// generated control per parameter of every row (all in one list, in table order, each tagged with its
// row's id), the parameter stream read into the chosen row's controls and written back from them, and
// the private one-frame project the preview plays.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "project/effect_table.h"
#include "project/tvx_file.h"

namespace tvx::project::editor {

// What a parameter's control is: a number edit ('2'), a check box ('5') or a drop-down list ('6').
enum class ParameterControlKind { Number, Switch, Choice };

struct ParameterControl {
    std::uint16_t effectId = 0; // the row the control belongs to
    ParameterControlKind kind = ParameterControlKind::Number;
    std::string label; // the text before the first "|" of the parameter's label, else "Param"
    // Where the window puts the label and the control on the row's page, and the control's width.
    int labelLeft = 4;
    int labelTop = 0;
    int left = 75;
    int top = 0;
    int width = 50;
    std::vector<std::string> choices;
    std::string defaultText; // the table's default, also the fallback of a number that is not above 0
    // The value the control shows.
    std::string text;     // Number
    bool checked = false; // Switch
    int itemIndex = -1;   // Choice
};

class EffectDialogLogic {
public:
    static constexpr int NoEffect = -1;
    // The preview image's size; the frame is scaled to fit it.
    static constexpr int PreviewWidth = 153;
    static constexpr int PreviewHeight = 113;

    EffectDialogLogic();
    ~EffectDialogLogic();
    EffectDialogLogic(const EffectDialogLogic&) = delete;
    EffectDialogLogic& operator=(const EffectDialogLogic&) = delete;

    // Before showing: the effect being edited (NoEffect for a new one) and its stream.
    void SetEffect(int effectId, std::vector<std::uint8_t> parameters);
    // The show operation: the private project gets the frame, the list its ten names, every row its
    // controls (the edited row's read from the stream), and the edited row is selected. Does not run the
    // list's click; the window runs Select once when the effect id is 0 or more, as the dialog did.
    void Prepare(const image::Bitmap& frame);

    // The ten names, in table order.
    static std::vector<std::string> ListNames();
    const std::vector<ParameterControl>& Controls() const { return m_controls; }
    std::vector<ParameterControl>& Controls() { return m_controls; }
    // Indices into Controls() of one row's controls, in parameter order.
    std::vector<std::size_t> ControlsOfRow(int row) const;

    // The list box's click: row -1 for none. OK follows the selection; Preview needs a row not yet
    // previewed.
    void Select(int row);
    int SelectedRow() const { return m_selectedRow; }
    int InitialRow() const { return m_initialRow; }
    bool OkEnabled() const { return m_selectedRow >= 0; }
    bool PreviewEnabled() const { return m_selectedRow >= 0 && m_selectedRow != m_previewedRow; }

    // The stream for an effect id from the controls tagged with it; empty for an id of no row.
    std::vector<std::uint8_t> WriteStream(int effectId) const;

    // "&Preview": the private frame's first effect replaced by the selected row's with the controls'
    // values. Returns the project to play, or null without a selected row.
    const TTVXFile* Preview();
    const TTVXFile& PreviewProject() const { return *m_preview; }
    // The scale that fits the frame into the preview image.
    double PreviewScale() const { return m_previewScale; }

    // "&OK": the selected row's id and its stream become the dialog's result. False without a selection.
    bool Ok();
    int EffectId() const { return m_effectId; }
    const std::vector<std::uint8_t>& Parameters() const { return m_parameters; }

private:
    void buildRow(const TPlugInCode& row);

    int m_effectId = NoEffect;
    std::vector<std::uint8_t> m_parameters;
    std::vector<ParameterControl> m_controls;
    int m_selectedRow = -1;
    int m_initialRow = -1;
    int m_previewedRow = -1;
    std::unique_ptr<TTVXFile> m_preview;
    double m_previewScale = 1.0;
};

} // namespace tvx::project::editor
