#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace tvx::gui {

// The welcome dialog that offers the first activity. A button records its choice and closes it.
class TfmStartup : public QDialog {
    Q_OBJECT
public:
    enum class Choice { None = 0, Wizard = 1, Browse = 2 };

    explicit TfmStartup(QWidget* parent = nullptr);

    Choice choice() const { return m_choice; }
    bool neverShowAgain() const;

    QPushButton* btnWizard = nullptr;
    QPushButton* btnBrowse = nullptr;
    QCheckBox* CBNeverShow = nullptr;

private:
    Choice m_choice = Choice::None;
};

// Shows the dialog when the setting "ShowStartup" is 1 (its default) and writes 0 when the box was
// ticked; returns the choice (None when the dialog was not shown or was closed without one).
TfmStartup::Choice RunStartupDialog(QWidget* parent);

} // namespace tvx::gui
