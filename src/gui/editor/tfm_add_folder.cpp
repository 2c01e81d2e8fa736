#include "gui/editor/tfm_add_folder.h"

#include "gui/common/shared_dialogs.h"
#include "gui/editor/dialog_instance.h"

#include "core/interaction.h"
#include "project/editor/text_frame.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tvx::gui {

namespace editor = project::editor;

TfmAddFolder::TfmAddFolder(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmAddFolder");
    setWindowTitle("Add Folder");

    edDir = new QLineEdit(this);
    edDir->setObjectName("edDir");
    edDir->setReadOnly(true);
    edDir->setMinimumWidth(260);
    btnBrowse = new QToolButton(this);
    btnBrowse->setObjectName("btnBrowse");
    btnBrowse->setText("...");
    btnBrowse->setToolTip("Choose the folder");
    connect(btnBrowse, &QToolButton::clicked, this, &TfmAddFolder::browseClick);
    CBJPG = new QCheckBox("*.JPG", this);
    CBJPG->setObjectName("CBJPG");
    CBBMP = new QCheckBox("*.BMP", this);
    CBBMP->setObjectName("CBBMP");
    CBGIF = new QCheckBox("*.GIF", this);
    CBGIF->setObjectName("CBGIF");
    QHBoxLayout* buttons = OkCancelRow(this, btnOK, btnCancel);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* folder = new QHBoxLayout;
    folder->addWidget(new QLabel("Directory", this));
    folder->addWidget(edDir, 1);
    folder->addWidget(btnBrowse);
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(CBJPG);
    kinds->addWidget(CBBMP);
    kinds->addWidget(CBGIF);
    kinds->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(folder);
    layout->addLayout(kinds);
    layout->addLayout(buttons);
}

TfmAddFolder& TfmAddFolder::Instance()
{
    return DialogInstance<TfmAddFolder>();
}

std::function<QString(QWidget*, const QString&)>& TfmAddFolder::FolderChooser()
{
    static std::function<QString(QWidget*, const QString&)> chooser = [](QWidget* parent, const QString& current) {
        const QString chosen = QFileDialog::getExistingDirectory(parent, "Select A Folder:", current);
        return chosen.isEmpty() ? current : chosen;
    };
    return chooser;
}

void TfmAddFolder::load()
{
    editor::FolderImportChoice choice;
    try {
        choice = editor::LoadFolderImportChoice();
    } catch (const std::exception& error) {
        core::ShowError(error, "Error reading registry");
    }
    edDir->setText(QString::fromStdString(choice.Folder));
    CBJPG->setChecked(choice.Jpg);
    CBBMP->setChecked(choice.Bmp);
    CBGIF->setChecked(choice.Gif);
}

QStringList TfmAddFolder::importFolder()
{
    editor::FolderImportChoice choice;
    choice.Folder = edDir->text().toStdString();
    choice.Jpg = CBJPG->isChecked();
    choice.Bmp = CBBMP->isChecked();
    choice.Gif = CBGIF->isChecked();
    QStringList files;
    try {
        for (const std::string& file : editor::ImportFolder(choice))
            files << QString::fromStdString(file);
    } catch (const std::exception& error) {
        core::ShowError(error, "Error reading the folder");
    }
    return files;
}

QStringList TfmAddFolder::run()
{
    load();
    if (exec() != QDialog::Accepted)
        return {};
    return importFolder();
}

void TfmAddFolder::browseClick()
{
    edDir->setText(FolderChooser()(this, edDir->text()));
}

} // namespace tvx::gui
