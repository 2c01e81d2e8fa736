#include "gui/browser/tfm_copy_file.h"

#include "core/file_io.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "gui/browser/browser_logic.h"
#include "gui/common/shared_dialogs.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace tvx::gui {

TfmCopyFile::TfmCopyFile(QWidget* parent) : QDialog(parent)
{
    setObjectName("fmCopyFile");
    setWindowTitle("Copy file to");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Source file:", this));
    edSource = new QLineEdit(this);
    edSource->setObjectName("edSource");
    edSource->setReadOnly(true);
    layout->addWidget(edSource);
    layout->addWidget(new QLabel("Copy to folder:", this));
    auto* middle = new QHBoxLayout;
    LBTarget = new QListWidget(this);
    LBTarget->setObjectName("LBTarget");
    middle->addWidget(LBTarget, 1);
    auto* side = new QVBoxLayout;
    btnAddFolder = new QPushButton("&Add Folder", this);
    btnAddFolder->setObjectName("btnAddFolder");
    btnRemove = new QPushButton("&Remove", this);
    btnRemove->setObjectName("btnRemove");
    side->addWidget(btnAddFolder);
    side->addWidget(btnRemove);
    side->addStretch();
    middle->addLayout(side);
    layout->addLayout(middle, 1);
    layout->addLayout(OkCancelRow(this, btnOK, btnCancel));
    connect(btnAddFolder, &QPushButton::clicked, this, &TfmCopyFile::addFolder);
    connect(btnRemove, &QPushButton::clicked, this, [this] { delete LBTarget->currentItem(); });
    connect(btnOK, &QPushButton::clicked, this, &TfmCopyFile::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A copy needs a folder to go to: OK and Remove wait for one to be chosen.
    connect(LBTarget, &QListWidget::currentItemChanged, this, &TfmCopyFile::updateButtons);
    connect(LBTarget->model(), &QAbstractItemModel::rowsRemoved, this, &TfmCopyFile::updateButtons);
    resize(460, 300);
    updateButtons();
}

QStringList TfmCopyFile::run(const QString& source, const QStringList& targets)
{
    edSource->setText(source);
    LBTarget->clear();
    LBTarget->addItems(targets);
    if (LBTarget->count() > 0)
        LBTarget->setCurrentRow(0);
    updateButtons();
    exec();
    return this->targets();
}

void TfmCopyFile::updateButtons()
{
    const bool chosen = LBTarget->currentItem() != nullptr;
    btnOK->setEnabled(chosen);
    btnRemove->setEnabled(chosen);
}

QStringList TfmCopyFile::targets() const
{
    QStringList list;
    for (int i = 0; i < LBTarget->count(); ++i)
        list << LBTarget->item(i)->text();
    return list;
}

void TfmCopyFile::addFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, "Select A Folder:", QDir::currentPath());
    if (folder.isEmpty())
        return;
    if (LBTarget->findItems(folder, Qt::MatchExactly).isEmpty())
        LBTarget->addItem(folder);
    LBTarget->setCurrentRow(LBTarget->count() - 1);
}

bool TfmCopyFile::copyTo(const QString& folder)
{
    const std::string source = edSource->text().toStdString();
    const std::string target = ChildFolder(folder.toStdString(), FileNameOf(source));
    try {
        // Whole or not at all: a copy cut short never replaces the file that was there.
        core::WriteFileAtomically(target, core::ReadWholeFile(source));
    } catch (const std::exception& error) {
        core::ShowMessage("Cannot copy " + source + " to " + folder.toStdString() + ": " + error.what(),
                          core::MessageKind::Error);
        return false;
    }
    return true;
}

void TfmCopyFile::accept()
{
    const QListWidgetItem* target = LBTarget->currentItem();
    if (!target)
        return;
    if (!copyTo(target->text()))
        return;
    std::vector<std::string> folders;
    for (const QString& folder : targets())
        folders.push_back(folder.toStdString());
    try {
        core::SetString("FavoriteDir", JoinFavorites(folders));
    } catch (const std::exception& error) {
        core::ShowError(error, "Error saving string key FavoriteDir");
    }
    QDialog::accept();
}

} // namespace tvx::gui
