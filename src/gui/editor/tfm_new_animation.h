#pragma once

#include "project/editor/new_animation_wizard.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;

namespace tvx::gui {

class ColourSwatch;

// "Animation Wizard": background style, colour or picture, the pictures with their effects, background
// music, and what to make at the end. Made once per run and reused.
class TfmNewAnimation : public QDialog {
    Q_OBJECT
public:
    explicit TfmNewAnimation(QWidget* parent = nullptr);
    static TfmNewAnimation& Instance();

    // Opening (the first page, the defaults and the settings' size) and the modal loop; returns whether
    // it was finished ("Finish" or "&Edit") rather than cancelled.
    bool run();
    void open();
    const project::editor::NewAnimationWizardLogic& logic() const { return m_logic; }
    project::editor::NewAnimationWizardLogic& logic() { return m_logic; }

    // The buttons and the pages' commands.
    void nextClick();
    void backClick();
    void editClick();
    void addPictureFromFile();
    void addPictureFromClipboard();
    void addEffect();
    void removeClick();
    void browseBackground();
    void browseMusic();

    QStackedWidget* Pages = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnCancel = nullptr;
    // Page 0
    QRadioButton* rbFlatColor = nullptr;
    QRadioButton* rbFillFromFile = nullptr;
    // Page 1
    ColourSwatch* Shape1 = nullptr;
    // Page 2
    QLineEdit* edBGName = nullptr;
    QToolButton* btnBrowseBG = nullptr;
    QComboBox* CBBGDisplay = nullptr;
    // Page 3
    QTreeWidget* TreeFiles = nullptr;
    QToolButton* btnAdd = nullptr;
    QMenu* mnuAdd = nullptr;
    QAction* actAddFromFile = nullptr;
    QAction* actAddFromClipboard = nullptr;
    QAction* actAddEffect = nullptr;
    QPushButton* btnRemove = nullptr;
    QCheckBox* CBAutoSize = nullptr;
    QLineEdit* edWidth = nullptr;
    QLineEdit* edHeight = nullptr;
    // Page 4
    QLineEdit* edBGMusic = nullptr;
    QToolButton* btnBrowseMusic = nullptr;
    // Page 5
    QRadioButton* rbResult[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};

private:
    QWidget* welcomePage();
    QWidget* colourPage();
    QWidget* backgroundPage();
    QWidget* picturesPage();
    QWidget* musicPage();
    QWidget* finishPage();
    // The controls' values into the logic before a page change, and the logic's state onto the controls.
    void readPage();
    void showPage();
    void showButtons();
    void rebuildTree();
    void treeSelection();

    project::editor::NewAnimationWizardLogic m_logic;
    bool m_filling = false;
};

// The editor's new-animation wizard: shown on the window's new project, the project built from it, and
// the export chosen at the end run. Returns NewProject's result (true when it ended with an export).
bool RunNewAnimationWizard(class TfmEditForm& form);

} // namespace tvx::gui
