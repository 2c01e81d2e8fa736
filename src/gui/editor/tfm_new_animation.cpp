#include "gui/editor/tfm_new_animation.h"

#include "gui/editor/dialog_instance.h"

#include "core/interaction.h"
#include "core/settings.h"
#include "gui/common/bitmap_image.h"
#include "gui/common/theme_icons.h"
#include "gui/editor/editor_choosers.h"
#include "gui/editor/editor_dialogs.h"
#include "gui/editor/editor_media_commands.h"
#include "gui/editor/tfm_add_frame.h"
#include "gui/editor/tfm_edit_form.h"
#include "gui/editor/tfm_effect.h"
#include "project/editor/media_list_commands.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace tvx::gui {

namespace editor = project::editor;

namespace {

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

bool fileExists(const std::string& path)
{
    std::error_code ignored;
    return !path.empty() && std::filesystem::is_regular_file(path, ignored);
}

bool clipboardHasPicture()
{
    return !QApplication::clipboard()->image().isNull();
}

QLabel* heading(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    label->setFont(bold);
    label->setWordWrap(true);
    return label;
}

} // namespace

TfmNewAnimation::TfmNewAnimation(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmNewAnimation");
    setWindowTitle("Animation Wizard");
    resize(520, 380);

    // The side picture: the program's colours behind its name.
    auto* side = new QLabel("Tolvex\nPRO", this);
    side->setObjectName("imgSide");
    side->setAlignment(Qt::AlignCenter);
    side->setFixedWidth(110);
    side->setStyleSheet("QLabel { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #2a4d8f, "
                        "stop:1 #6b3fa0); color: white; font-weight: bold; font-size: 16pt; }");

    Pages = new QStackedWidget(this);
    Pages->setObjectName("Pages");
    Pages->addWidget(welcomePage());
    Pages->addWidget(colourPage());
    Pages->addWidget(backgroundPage());
    Pages->addWidget(picturesPage());
    Pages->addWidget(musicPage());
    Pages->addWidget(finishPage());

    btnBack = new QPushButton("< Back", this);
    btnBack->setObjectName("btnBack");
    btnNext = new QPushButton("Next >", this);
    btnNext->setObjectName("btnNext");
    btnNext->setDefault(true);
    btnEdit = new QPushButton("&Edit", this);
    btnEdit->setObjectName("btnEdit");
    btnEdit->setToolTip("Open the animation in the editor");
    btnCancel = new QPushButton("&Cancel", this);
    btnCancel->setObjectName("btnCancel");
    connect(btnBack, &QPushButton::clicked, this, &TfmNewAnimation::backClick);
    connect(btnNext, &QPushButton::clicked, this, &TfmNewAnimation::nextClick);
    connect(btnEdit, &QPushButton::clicked, this, &TfmNewAnimation::editClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        if (m_logic.Page() == editor::WizardPage::Pictures)
            showButtons();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnBack);
    buttons->addWidget(btnNext);
    buttons->addWidget(btnEdit);
    buttons->addSpacing(12);
    buttons->addWidget(btnCancel);
    auto* body = new QHBoxLayout;
    body->addWidget(side);
    body->addWidget(Pages, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
}

QWidget* TfmNewAnimation::welcomePage()
{
    auto* page = new QWidget(this);
    auto* group = new QGroupBox(" Select your background style ", page);
    rbFlatColor = new QRadioButton("Flat color", group);
    rbFlatColor->setObjectName("rbFlatColor");
    rbFillFromFile = new QRadioButton("Fill from file", group);
    rbFillFromFile->setObjectName("rbFillFromFile");
    rbFlatColor->setChecked(true);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(rbFlatColor);
    groupLayout->addWidget(rbFillFromFile);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(heading(page, "Welcome to Tolvex Animation Wizard"));
    layout->addWidget(new QLabel("This wizard will help you to create your first animation using", page));
    layout->addWidget(heading(page, "Tolvex PRO"));
    layout->addWidget(new QLabel("Click the \"Next\" button to proceed.", page));
    layout->addWidget(group);
    layout->addStretch();
    return page;
}

QWidget* TfmNewAnimation::colourPage()
{
    auto* page = new QWidget(this);
    Shape1 = new ColourSwatch(page);
    Shape1->setObjectName("Shape1");
    Shape1->setFixedSize(60, 40);
    Shape1->setToolTip("Click to change the background colour");
    connect(Shape1, &ColourSwatch::clicked, this, [this] {
        const QColor chosen = Choosers().colour(this, Shape1->colour());
        if (chosen.isValid())
            Shape1->setColour(chosen);
    });
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Background Color", page));
    row->addWidget(Shape1);
    row->addWidget(new QLabel("Click left box to change", page));
    row->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(heading(page, "Select your background color"));
    layout->addLayout(row);
    layout->addStretch();
    return page;
}

QWidget* TfmNewAnimation::backgroundPage()
{
    auto* page = new QWidget(this);
    edBGName = new QLineEdit(page);
    edBGName->setObjectName("edBGName");
    btnBrowseBG = new QToolButton(page);
    btnBrowseBG->setObjectName("btnBrowseBG");
    btnBrowseBG->setText("...");
    btnBrowseBG->setToolTip("Choose the background picture");
    CBBGDisplay = new QComboBox(page);
    CBBGDisplay->setObjectName("CBBGDisplay");
    for (const std::string& item : editor::NewAnimationWizardLogic::DisplayItems())
        CBBGDisplay->addItem(qs(item));
    connect(btnBrowseBG, &QToolButton::clicked, this, &TfmNewAnimation::browseBackground);
    connect(edBGName, &QLineEdit::editingFinished, this, [this] {
        m_logic.BackgroundName = edBGName->text().toStdString();
        m_logic.BackgroundNameLeft();
        showButtons();
    });
    connect(CBBGDisplay, &QComboBox::activated, this, [this](int index) {
        m_logic.BackgroundName = edBGName->text().toStdString();
        m_logic.DisplayChosen(index);
        showButtons();
    });
    auto* name = new QHBoxLayout;
    name->addWidget(edBGName, 1);
    name->addWidget(btnBrowseBG);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(heading(page, "Select your background file"));
    layout->addWidget(new QLabel("Background Image Name", page));
    layout->addLayout(name);
    layout->addWidget(new QLabel("Background Display", page));
    layout->addWidget(CBBGDisplay);
    layout->addStretch();
    return page;
}

QWidget* TfmNewAnimation::picturesPage()
{
    auto* page = new QWidget(this);
    TreeFiles = new QTreeWidget(page);
    TreeFiles->setObjectName("TreeFiles");
    TreeFiles->setHeaderHidden(true);
    // Long paths keep their file names in sight.
    TreeFiles->setTextElideMode(Qt::ElideMiddle);
    connect(TreeFiles, &QTreeWidget::itemSelectionChanged, this, &TfmNewAnimation::treeSelection);

    mnuAdd = new QMenu(page);
    actAddFromFile = mnuAdd->addAction("Add Picture from File", this, &TfmNewAnimation::addPictureFromFile);
    actAddFromClipboard =
        mnuAdd->addAction("Add Picture from Clipboard", this, &TfmNewAnimation::addPictureFromClipboard);
    actAddEffect = mnuAdd->addAction("Add Frame Transition Effect", this, &TfmNewAnimation::addEffect);
    btnAdd = new QToolButton(page);
    btnAdd->setObjectName("btnAdd");
    btnAdd->setText("Add");
    btnAdd->setMenu(mnuAdd);
    btnAdd->setPopupMode(QToolButton::MenuButtonPopup);
    btnAdd->setToolTip("Add pictures (the arrow: from the clipboard, or an effect)");
    connect(btnAdd, &QToolButton::clicked, this, &TfmNewAnimation::addPictureFromFile);
    btnRemove = new QPushButton("Remove", page);
    btnRemove->setObjectName("btnRemove");
    connect(btnRemove, &QPushButton::clicked, this, &TfmNewAnimation::removeClick);

    CBAutoSize = new QCheckBox("Use imported picture size", page);
    CBAutoSize->setObjectName("CBAutoSize");
    edWidth = new QLineEdit(page);
    edWidth->setObjectName("edWidth");
    edWidth->setMaximumWidth(60);
    edHeight = new QLineEdit(page);
    edHeight->setObjectName("edHeight");
    edHeight->setMaximumWidth(60);
    connect(CBAutoSize, &QCheckBox::toggled, this, [this](bool checked) {
        m_logic.SetAutoSize(checked);
        edWidth->setEnabled(!checked);
        edHeight->setEnabled(!checked);
    });

    auto* side = new QVBoxLayout;
    side->addWidget(btnAdd);
    side->addWidget(btnRemove);
    side->addStretch();
    auto* tree = new QHBoxLayout;
    tree->addWidget(TreeFiles, 1);
    tree->addLayout(side);
    auto* size = new QHBoxLayout;
    size->addWidget(new QLabel("Dimension (WidthxHeight)", page));
    size->addWidget(edWidth);
    size->addWidget(new QLabel("x", page));
    size->addWidget(edHeight);
    size->addWidget(new QLabel("Pixel", page));
    size->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(heading(page, "Select Image file for your animation"));
    auto* hint = new QLabel("Click \"Add\" button for adding file and Click \"Next\" when finished.", page);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addLayout(tree, 1);
    layout->addWidget(CBAutoSize);
    layout->addLayout(size);
    return page;
}

QWidget* TfmNewAnimation::musicPage()
{
    auto* page = new QWidget(this);
    edBGMusic = new QLineEdit(page);
    edBGMusic->setObjectName("edBGMusic");
    btnBrowseMusic = new QToolButton(page);
    btnBrowseMusic->setObjectName("btnBrowseMusic");
    btnBrowseMusic->setText("...");
    btnBrowseMusic->setToolTip("Choose the background music");
    connect(btnBrowseMusic, &QToolButton::clicked, this, &TfmNewAnimation::browseMusic);
    auto* music = new QHBoxLayout;
    music->addWidget(edBGMusic, 1);
    music->addWidget(btnBrowseMusic);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(heading(page, "Select background music for your animation"));
    layout->addWidget(new QLabel("Background Music File (Optional)", page));
    layout->addLayout(music);
    auto* note = new QLabel("Note : Macromedia SWF only support WAV and MP3 sound format", page);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch();
    return page;
}

QWidget* TfmNewAnimation::finishPage()
{
    auto* page = new QWidget(this);
    auto* group = new QGroupBox(page);
    group->setObjectName("RGResult");
    auto* groupLayout = new QVBoxLayout(group);
    const auto items = editor::NewAnimationWizardLogic::ResultItems();
    for (int i = 0; i < 5; ++i) {
        rbResult[i] = new QRadioButton(qs(items[static_cast<std::size_t>(i)]), group);
        rbResult[i]->setObjectName(QString("rbResult%1").arg(i));
        groupLayout->addWidget(rbResult[i]);
    }
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(heading(page, "Finished"));
    auto* text = new QLabel("Congratulation! You have finished your first animation. You may edit the animation by "
                            "click on \"Edit\" button.",
                            page);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addWidget(new QLabel("Now you can export your animation to other file choose below :", page));
    layout->addWidget(group);
    layout->addStretch();
    return page;
}

TfmNewAnimation& TfmNewAnimation::Instance()
{
    return DialogInstance<TfmNewAnimation>();
}

void TfmNewAnimation::open()
{
    std::string width;
    std::string height;
    try {
        width = core::GetString("DefWidth", "");
        height = core::GetString("DefHeight", "");
    } catch (const std::exception&) {
        // Unreadable defaults leave the fields empty, which gives 200.
    }
    m_logic.Open(width, height);
    m_filling = true;
    CBAutoSize->setChecked(true);
    edWidth->setText(qs(width));
    edHeight->setText(qs(height));
    edWidth->setEnabled(false);
    edHeight->setEnabled(false);
    rbResult[0]->setChecked(true);
    m_filling = false;
    m_logic.SetAutoSize(true);
    rebuildTree();
    showPage();
}

bool TfmNewAnimation::run()
{
    open();
    exec();
    return m_logic.Finished();
}

void TfmNewAnimation::readPage()
{
    m_logic.BackgroundStyle = rbFillFromFile->isChecked() ? 1 : 0;
    m_logic.BackgroundColor = FromQColor(Shape1->colour());
    m_logic.BackgroundName = edBGName->text().toStdString();
    m_logic.DisplayIndex = CBBGDisplay->currentIndex();
    m_logic.AutoSize = CBAutoSize->isChecked();
    m_logic.WidthText = edWidth->text().toStdString();
    m_logic.HeightText = edHeight->text().toStdString();
    m_logic.Music = edBGMusic->text().toStdString();
    for (int i = 0; i < 5; ++i) {
        if (rbResult[i]->isChecked())
            m_logic.Result = i;
    }
}

void TfmNewAnimation::showPage()
{
    m_logic.RefreshButtons(fileExists, clipboardHasPicture());
    Pages->setCurrentIndex(static_cast<int>(m_logic.Page()));
    m_filling = true;
    edBGName->setText(qs(m_logic.BackgroundName));
    CBBGDisplay->setCurrentIndex(m_logic.DisplayIndex);
    m_filling = false;
    showButtons();
    switch (m_logic.Buttons().focus) {
    case editor::WizardFocus::BackgroundName:
        edBGName->setFocus();
        break;
    case editor::WizardFocus::Music:
        edBGMusic->setFocus();
        break;
    case editor::WizardFocus::None:
        break;
    }
}

void TfmNewAnimation::showButtons()
{
    const editor::WizardButtons& buttons = m_logic.Buttons();
    btnBack->setVisible(buttons.backVisible);
    btnNext->setEnabled(buttons.nextEnabled);
    btnNext->setText(qs(buttons.nextCaption));
    btnEdit->setVisible(buttons.editVisible);
    btnRemove->setEnabled(buttons.removeEnabled);
    actAddEffect->setEnabled(buttons.addEffectEnabled);
    actAddFromClipboard->setEnabled(clipboardHasPicture());
}

void TfmNewAnimation::nextClick()
{
    readPage();
    if (const auto error = m_logic.Next(fileExists)) {
        core::ShowMessage(*error, core::MessageKind::Error);
        return;
    }
    if (m_logic.Finished()) {
        accept();
        return;
    }
    showPage();
}

void TfmNewAnimation::backClick()
{
    readPage();
    m_logic.Back();
    showPage();
}

void TfmNewAnimation::editClick()
{
    readPage();
    m_logic.Edit();
    accept();
}

void TfmNewAnimation::rebuildTree()
{
    const QSignalBlocker quiet(TreeFiles);
    TreeFiles->clear();
    QFileIconProvider icons;
    const QIcon clipboard = ThemeIcon("edit-paste", "C", QColor(120, 120, 200));
    for (const editor::TSelectedFile& entry : m_logic.Files()) {
        auto* item = new QTreeWidgetItem(TreeFiles, {qs(entry.FileName)});
        item->setIcon(0, entry.IsClipboard ? clipboard : icons.icon(QFileInfo(qs(entry.FileName))));
        for (const editor::WizardEffect& effect : entry.Effects)
            new QTreeWidgetItem(item, {qs(editor::EffectCaption(effect.EffectId))});
        item->setExpanded(true);
    }
    m_logic.SelectNode(-1);
    showButtons();
}

void TfmNewAnimation::treeSelection()
{
    QTreeWidgetItem* item = TreeFiles->currentItem();
    if (item == nullptr || !item->isSelected()) {
        m_logic.SelectNode(-1);
    } else if (QTreeWidgetItem* parent = item->parent()) {
        m_logic.SelectNode(TreeFiles->indexOfTopLevelItem(parent), parent->indexOfChild(item));
    } else {
        m_logic.SelectNode(TreeFiles->indexOfTopLevelItem(item));
    }
    showButtons();
}

void TfmNewAnimation::addPictureFromFile()
{
    TfmAddFrame& dialog = TfmAddFrame::Instance();
    dialog.prepare("0", QString::number(m_logic.Delay), true);
    dialog.setPlacementEnabled(false);
    const bool ok = dialog.exec() == QDialog::Accepted;
    dialog.setPlacementEnabled(true);
    if (!ok)
        return;
    std::vector<std::string> paths;
    for (const editor::PictureEntry& entry : dialog.list().Entries())
        paths.push_back(entry.path);
    m_logic.SetPictures(paths, dialog.delayText().toStdString());
    rebuildTree();
}

void TfmNewAnimation::addPictureFromClipboard()
{
    if (!clipboardHasPicture())
        return;
    m_logic.AddClipboardPicture();
    rebuildTree();
}

void TfmNewAnimation::addEffect()
{
    const int entry = m_logic.SelectedEntry();
    if (entry < 0 || m_logic.SelectedEffect() >= 0)
        return;
    // The effect is shown on the entry's first picture; a clipboard entry has no file, which the decoder
    // says ("File is not supported"), and no effect is added.
    project::TTVXFile picture;
    try {
        if (!picture.DecodeFile(m_logic.Files()[static_cast<std::size_t>(entry)].FileName) ||
            picture.DecodeList.empty())
            return;
    } catch (const std::exception& error) {
        core::ShowError(error, "Error loading file");
        return;
    }
    TfmEffect dialog(this);
    if (dialog.run(picture.DecodeList.front()->Bitmap) && dialog.effectId() >= 0) {
        m_logic.AddEffect({static_cast<std::uint16_t>(dialog.effectId()), dialog.parameters()});
        rebuildTree();
    }
    picture.Clear();
}

void TfmNewAnimation::removeClick()
{
    m_logic.RemoveSelected();
    rebuildTree();
}

void TfmNewAnimation::browseBackground()
{
    const QString file = Choosers().openFile(this, "Background Picture", SettingFolder("BGImageDir"), PictureFilter);
    if (file.isEmpty())
        return;
    StoreFolder("BGImageDir", file);
    m_logic.BackgroundBrowsed(file.toStdString());
    m_filling = true;
    edBGName->setText(file);
    CBBGDisplay->setCurrentIndex(m_logic.DisplayIndex);
    m_filling = false;
    showButtons();
}

void TfmNewAnimation::browseMusic()
{
    const QString file = Choosers().openFile(this, "Background Music", SettingFolder("MediaDir"), MediaFileFilter);
    if (!file.isEmpty())
        edBGMusic->setText(file);
}

bool RunNewAnimationWizard(TfmEditForm& form)
{
    TfmNewAnimation& wizard = TfmNewAnimation::Instance();
    if (!wizard.run() || form.project() == nullptr)
        return false;
    project::TTVXFile& project = *form.project();
    const editor::NewAnimationWizardLogic& choices = wizard.logic();
    editor::BuildWizardProject(project, choices, []() -> std::optional<image::Bitmap> {
        const QImage picture = QApplication::clipboard()->image();
        if (picture.isNull())
            return std::nullopt;
        return CopyToBitmap(picture);
    });
    const EditorDialogs& table = EditorDialogTable();
    const auto later = [](const char* window) {
        core::ShowMessage(std::string("The ") + window + " comes with a later version of Tolvex.");
    };
    // An export runs on the project as built, without the editor's controls written back.
    switch (static_cast<editor::WizardResult>(choices.Result)) {
    case editor::WizardResult::MusicalGif:
        table.buildGif ? table.buildGif(form) : later("GIF build window");
        return true;
    case editor::WizardResult::ECard:
        table.buildExecutable ? table.buildExecutable(form, 1) : later("executable builder");
        return true;
    case editor::WizardResult::ScreenSaver:
        table.buildExecutable ? table.buildExecutable(form, 2) : later("executable builder");
        return true;
    case editor::WizardResult::Flash: {
        if (!table.exportSwf) {
            later("SWF export window");
            return true;
        }
        // A new project has no name to propose; the movie written is shown, as the export command does.
        const std::string written = table.exportSwf(form, "");
        if (!written.empty() && table.showFile)
            table.showFile(&form, qs(written));
        return true;
    }
    case editor::WizardResult::EditAnimation:
    case editor::WizardResult::None:
        break;
    }
    form.RefreshImage();
    return false;
}

} // namespace tvx::gui
