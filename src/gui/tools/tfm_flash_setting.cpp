#include "gui/tools/tfm_flash_setting.h"

#include "core/settings.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tvx::gui {

QString PickerFilter(const std::string& filter)
{
    QStringList entries;
    for (const std::string& entry : builders::FilterEntries(filter))
        entries << QString::fromStdString(entry);
    return entries.join(";;");
}

TfmFlashSetting::TfmFlashSetting(QWidget* parent) : QDialog(parent)
{
    setObjectName("FlashSetting");
    setWindowTitle(builders::FlashSettingTitle);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(builders::FlashSettingText, this);
    text->setWordWrap(true);
    layout->addWidget(text);

    auto* form = new QFormLayout;
    edAuthorName = new QLineEdit(this);
    edAuthorName->setObjectName("edAuthorName");
    edWebsite = new QLineEdit(this);
    edWebsite->setObjectName("edWebsite");
    form->addRow("&Author", edAuthorName);
    form->addRow("&Website", edWebsite);
    auto* soundRow = new QHBoxLayout;
    edbgname = new QLineEdit(this);
    edbgname->setObjectName("edbgname");
    edbgname->setToolTip("The sound that plays with the movie; empty for none");
    btnBrowse = new QPushButton(QIcon::fromTheme("document-open"), "&Browse...", this);
    btnBrowse->setToolTip("Choose a MIDI, WAV, MP3 or module file");
    soundRow->addWidget(edbgname);
    soundRow->addWidget(btnBrowse);
    // A row of a layout gets no buddy from the form: without one the label would show its "&".
    auto* soundLabel = new QLabel("Background &sound", this);
    soundLabel->setBuddy(edbgname);
    form->addRow(soundLabel, soundRow);
    layout->addLayout(form);

    auto* group = new QGroupBox(" Sound Play Setting ", this);
    group->setObjectName("RGPlaySetting");
    auto* groupLayout = new QVBoxLayout(group);
    PlayOnce = new QRadioButton("Play &Once", group);
    ContinousPlay = new QRadioButton("&Continous Play", group);
    groupLayout->addWidget(PlayOnce);
    groupLayout->addWidget(ContinousPlay);
    m_playSetting = new QButtonGroup(this);
    m_playSetting->addButton(PlayOnce, 0);
    m_playSetting->addButton(ContinousPlay, 1);
    ContinousPlay->setChecked(true);
    layout->addWidget(group);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btnBrowse, &QPushButton::clicked, this, &TfmFlashSetting::browse);
}

builders::FlashSettings TfmFlashSetting::values() const
{
    builders::FlashSettings settings;
    settings.Author = edAuthorName->text().toStdString();
    settings.Website = edWebsite->text().toStdString();
    settings.BackgroundSound = edbgname->text().toStdString();
    settings.PlaySetting = m_playSetting->checkedId() < 0 ? 1 : m_playSetting->checkedId();
    return settings;
}

std::optional<builders::FlashSettings> TfmFlashSetting::Run(const builders::FlashSettings& last)
{
    const builders::FlashSettings stored = builders::LoadFlashSettings();
    edAuthorName->setText(QString::fromStdString(stored.Author));
    edWebsite->setText(QString::fromStdString(stored.Website));
    edbgname->setText(QString::fromStdString(last.BackgroundSound));
    (last.PlaySetting == 0 ? PlayOnce : ContinousPlay)->setChecked(true);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    const builders::FlashSettings confirmed = values();
    builders::SaveFlashSettings(confirmed);
    return confirmed;
}

void TfmFlashSetting::browse()
{
    const QString start = QString::fromStdString(core::ReadSetting("MediaDir", ""));
    const QString file =
        QFileDialog::getOpenFileName(this, "Background sound", start, PickerFilter(builders::FlashSoundFilter));
    if (file.isEmpty())
        return;
    edbgname->setText(file);
    core::WriteSetting("MediaDir", QFileInfo(file).absolutePath().toStdString());
}

} // namespace tvx::gui
