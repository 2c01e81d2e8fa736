#pragma once

#include "builders/projector/executable_dialog_logic.h"

#include <QDialog>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tvx::gui {

// A filter of the dialogs' "Name|*.A;*.B" form as a Qt file picker takes it.
QString PickerFilter(const std::string& filter);

// "Flash Setting": the author and home page a Flash projector's about window shows and its background
// sound with how it plays.
class TfmFlashSetting : public QDialog {
    Q_OBJECT
public:
    explicit TfmFlashSetting(QWidget* parent = nullptr);

    // Fills the controls (author and home page from the settings), shows the dialog modally and, on OK,
    // stores author and home page back. The values confirmed, or none after Cancel.
    std::optional<builders::FlashSettings> Run(const builders::FlashSettings& last);

    builders::FlashSettings values() const;

    QLineEdit* edAuthorName = nullptr;
    QLineEdit* edWebsite = nullptr;
    QLineEdit* edbgname = nullptr;
    QPushButton* btnBrowse = nullptr;
    QRadioButton* PlayOnce = nullptr;
    QRadioButton* ContinousPlay = nullptr;

private:
    void browse();
    QButtonGroup* m_playSetting = nullptr;
};

} // namespace tvx::gui
