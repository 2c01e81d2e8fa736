#pragma once

#include "project/editor/effect_dialog_logic.h"

#include <QDialog>

#include <vector>

class QListWidget;
class QPushButton;
class QStackedWidget;

namespace tvx::gui {

class PlayerView;

// "Frame Transition Effect": the effect table's rows, the chosen row's parameters in controls made from
// the table, and a preview of the effect on the frame with a player of the dialog's own. Made for one
// command and freed after it.
class TfmEffect : public QDialog {
    Q_OBJECT
public:
    explicit TfmEffect(QWidget* parent = nullptr);
    ~TfmEffect() override;

    // Editing: the effect's id and stream (a new effect leaves the id at -1).
    void setEffect(int effectId, const std::vector<std::uint8_t>& parameters);
    // The show operation on the frame's picture; true when closed with "&OK".
    bool run(const image::Bitmap& frame);
    // The list built and the edited row selected, without the modal loop (run calls it; tests too).
    void prepare(const image::Bitmap& frame);

    int effectId() const { return m_logic.EffectId(); }
    const std::vector<std::uint8_t>& parameters() const { return m_logic.Parameters(); }
    const project::editor::EffectDialogLogic& logic() const { return m_logic; }

    // The list's click, "&Preview" and "&OK".
    void listClick();
    void previewClick();
    void okClick();

    QListWidget* LBEffect = nullptr;
    QStackedWidget* PCEffect = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnPreview = nullptr;
    PlayerView* imgPreview = nullptr;
    // The generated controls, in the logic's order (a QLineEdit, QCheckBox or QComboBox each).
    std::vector<QWidget*> controls;

protected:
    void done(int result) override;

private:
    void buildPages();
    void readControls();

    project::editor::EffectDialogLogic m_logic;
};

} // namespace tvx::gui
