#include "gui/editor/editor_media_commands.h"

#include "core/file_io.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "gui/common/shared_dialogs.h"
#include "gui/editor/editor_choosers.h"
#include "gui/editor/editor_dialogs.h"
#include "gui/editor/tfm_add_folder.h"
#include "gui/editor/tfm_add_text.h"
#include "gui/editor/tfm_build_gif.h"
#include "gui/editor/tfm_edit_form.h"
#include "gui/editor/tfm_effect.h"
#include "gui/editor/tfm_global_setting.h"
#include "gui/editor/tfm_new_animation.h"
#include "gui/editor/tfm_wav_properties.h"
#include "project/editor/global_setting.h"
#include "project/editor/media_list_commands.h"
#include "project/editor/text_frame.h"
#include "sound/my_media_player.h"

#include <QDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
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

} // namespace

const char* const MediaFileFilter =
    "All supported media files (*.mid *.MID *.mp3 *.MP3 *.wav *.WAV *.mod *.MOD *.s3m *.S3M *.itz *.ITZ *.xm *.XM "
    "*.mpp *.MPP *.it *.IT);;Midi Files (*.mid *.MID);;WAV Files (*.wav *.WAV);;MOD Files (*.mod *.MOD);;S3M Files "
    "(*.s3m *.S3M);;ITZ Files (*.itz *.ITZ);;XM Files (*.xm *.XM);;MPP Files (*.mpp *.MPP);;IT Files (*.it "
    "*.IT);;MP3 Files (*.mp3 *.MP3)";

QString SettingFolder(const char* name)
{
    try {
        return qs(core::GetString(name, ""));
    } catch (const std::exception&) {
        return {};
    }
}

void StoreFolder(const char* name, const QString& file)
{
    try {
        core::SetString(name, QFileInfo(file).absolutePath().toStdString());
    } catch (const std::exception& error) {
        core::ShowError(error, "Error writing registry");
    }
}

namespace {

int selectedRow(const QTreeWidget* list)
{
    QTreeWidgetItem* item = list->currentItem();
    return item != nullptr && item->isSelected() ? list->indexOfTopLevelItem(item) : -1;
}

// The frame the effect dialog shows: the selected one's picture as it is drawn.
const image::Bitmap* selectedPicture(TfmEditForm& form)
{
    const project::TTVXFile* project = form.project();
    const project::TTVXImage* frame = project ? project->CurrentImage() : nullptr;
    return frame ? &frame->Bitmap : nullptr;
}

} // namespace

std::optional<int> ChoosePlayProperties(QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setObjectName("fmPlayProperties");
    dialog.setWindowTitle("Play properties");
    auto* group = new QGroupBox(&dialog);
    group->setObjectName("RGChoice");
    auto* groupLayout = new QVBoxLayout(group);
    std::vector<QRadioButton*> items;
    for (const std::string& item : editor::PlayPropertyItems()) {
        items.push_back(new QRadioButton(qs(item), group));
        items.back()->setObjectName(QString("rbItem%1").arg(items.size() - 1));
        groupLayout->addWidget(items.back());
    }
    // The first item, whatever the sound's mode: the window always opened so.
    items.front()->setChecked(true);
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QHBoxLayout* buttons = OkCancelRow(&dialog, ok, cancel);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(group);
    layout->addLayout(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i]->isChecked())
            return static_cast<int>(i);
    }
    return std::nullopt;
}

std::function<std::optional<int>(QWidget*)>& PlayPropertiesChooser()
{
    static std::function<std::optional<int>(QWidget*)> chooser = ChoosePlayProperties;
    return chooser;
}

void AddSoundCommand(TfmEditForm& form)
{
    form.CloseAllMedia();
    project::TTVXFile* project = form.project();
    if (project == nullptr || !form.hasFrames())
        return;
    const QString file = Choosers().openFile(&form, "Add Sound", SettingFolder("MediaDir"), MediaFileFilter);
    if (file.isEmpty())
        return;
    StoreFolder("MediaDir", file);
    form.PageControl->setCurrentWidget(form.tsAnimator);
    editor::AddSoundToFrame(*project, file.toStdString());
}

void SoundPropertiesCommand(TfmEditForm& form)
{
    form.CloseAllMedia();
    project::TTVXFile* project = form.project();
    const int row = selectedRow(form.SoundList);
    const project::TTVXMedia* sound = project ? editor::SoundAt(*project, row) : nullptr;
    if (sound == nullptr)
        return;
    if (!editor::IsWavSound(*sound)) {
        editor::ApplyPlayPropertyChoice(*project, row, PlayPropertiesChooser()(&form));
        return;
    }
    TfmWAVProperties& dialog = TfmWAVProperties::Instance();
    dialog.setPlayProp(project::PlayModeByte(sound->PlayMode) - 1);
    dialog.setSourceFileName(qs(editor::SoundPath(*project, row)));
    dialog.setTargetFileName(qs(project->TempFileName("WAV")));
    if (!dialog.execute())
        return;
    editor::ApplyWavPropertiesResult(*project, row, dialog.playProp(), dialog.converted());
}

void RemoveSoundCommand(TfmEditForm& form)
{
    project::TTVXFile* project = form.project();
    const int row = selectedRow(form.SoundList);
    if (project == nullptr || editor::SoundAt(*project, row) == nullptr)
        return;
    const QString name = form.SoundList->topLevelItem(row)->text(1);
    if (core::Ask(editor::RemoveSoundQuestion(name.toStdString()), core::Buttons::YesNo) != core::Answer::Yes)
        return;
    form.CloseAllMedia();
    editor::RemoveSoundAt(*project, row);
}

void PlaySoundCommand(TfmEditForm& form)
{
    form.CloseAllMedia();
    project::TTVXFile* project = form.project();
    const int row = selectedRow(form.SoundList);
    if (project == nullptr || editor::SoundAt(*project, row) == nullptr)
        return;
    auto player = std::make_unique<sound::TMyMediaPlayer>();
    player->SetFileName(editor::SoundPath(*project, row));
    player->Open();
    player->Play();
    // It plays on until the next sound command, preview or build, or the end of the window.
    form.setSoundPlayer(std::move(player));
}

void AddEffectCommand(TfmEditForm& form)
{
    project::TTVXFile* project = form.project();
    const image::Bitmap* picture = selectedPicture(form);
    if (project == nullptr || picture == nullptr)
        return;
    TfmEffect dialog(&form);
    if (!dialog.run(*picture) || dialog.effectId() < 0)
        return;
    editor::AddEffectToFrame(*project, static_cast<std::uint16_t>(dialog.effectId()), dialog.parameters());
}

void EditEffectCommand(TfmEditForm& form)
{
    project::TTVXFile* project = form.project();
    const image::Bitmap* picture = selectedPicture(form);
    const int row = selectedRow(form.EffectList);
    if (project == nullptr || picture == nullptr || row < 0 ||
        static_cast<std::size_t>(row) >= project->CurrentImage()->Effects.size())
        return;
    const project::TEffectConfig& effect = *project->CurrentImage()->Effects[static_cast<std::size_t>(row)];
    TfmEffect dialog(&form);
    dialog.setEffect(effect.EffectId, effect.Parameters);
    if (!dialog.run(*picture) || dialog.effectId() < 0)
        return;
    editor::ChangeEffectAt(*project, row, static_cast<std::uint16_t>(dialog.effectId()), dialog.parameters());
}

void RemoveEffectCommand(TfmEditForm& form)
{
    project::TTVXFile* project = form.project();
    const int row = selectedRow(form.EffectList);
    if (project == nullptr || row < 0)
        return;
    const QString caption = form.EffectList->topLevelItem(row)->text(0);
    if (core::Ask(editor::RemoveEffectQuestion(caption.toStdString()), core::Buttons::YesNo) != core::Answer::Yes)
        return;
    editor::RemoveEffectAt(*project, row);
}

void MoveEffectCommand(TfmEditForm& form, int direction)
{
    project::TTVXFile* project = form.project();
    const int row = selectedRow(form.EffectList);
    if (project == nullptr || row < 0)
        return;
    if (const std::optional<int> to = editor::MoveEffectAt(*project, row, direction)) {
        if (QTreeWidgetItem* item = form.EffectList->topLevelItem(*to))
            form.EffectList->setCurrentItem(item);
    }
}

void AddTextCommand(TfmEditForm& form)
{
    project::TTVXFile* project = form.project();
    if (project == nullptr || !form.hasFrames())
        return;
    TfmAddText& dialog = TfmAddText::Instance();
    const project::TTVXImage* selected = project->CurrentImage();
    const std::optional<editor::TextFrameSpec> spec =
        selected && editor::IsTextFrame(*selected) ? editor::ParseTextFrameSpec(selected->Text) : std::nullopt;
    if (spec)
        dialog.fillFrom(*spec);
    else
        dialog.clearText();
    if (dialog.exec() != QDialog::Accepted)
        return;
    const editor::TextFrameSpec chosen = dialog.spec();
    image::Bitmap picture = RenderText(qs(editor::TrimText(chosen.Text)), dialog.currentFont(), dialog.currentColour(),
                                       ToQColor(project->BackgroundColor));
    if (picture.empty())
        return;
    editor::ApplyTextFrame(*project, form.session().History(), chosen, std::move(picture));
    form.RefreshImage();
}

void GlobalSettingCommand(TfmEditForm& form)
{
    project::TTVXFile* project = form.project();
    if (project == nullptr || !form.hasFrames())
        return;
    TfmGlobalSetting& dialog = TfmGlobalSetting::Instance();
    if (!dialog.run())
        return;
    editor::ApplyGlobalSetting(*project, form.session().History(), dialog.request());
}

void BuildGifCommand(TfmEditForm& form)
{
    project::TTVXFile* project = form.project();
    if (project == nullptr)
        return;
    TfmBuildGIF& dialog = TfmBuildGIF::Instance();
    if (!dialog.run(*project) || dialog.resultGIF().empty())
        return;
    const QString file =
        Choosers().saveFile(&form, "Animated Musical GIF", SettingFolder("GIFDir"), GifFileFilter, "gif");
    if (file.isEmpty())
        return;
    if (std::filesystem::exists(file.toStdString()) &&
        core::Ask("Overwrite " + file.toStdString() + " ?", core::Buttons::YesNo) != core::Answer::Yes)
        return;
    StoreFolder("GIFDir", file);
    core::WriteFileAtomically(file.toStdString(), dialog.resultGIF());
    core::ShowMessage("File " + file.toStdString() + " saved");
}

void ConnectEditorDialogs(EditorDialogs& table)
{
    table.addSound = AddSoundCommand;
    table.soundProperties = SoundPropertiesCommand;
    table.removeSound = RemoveSoundCommand;
    table.playSound = PlaySoundCommand;
    table.addEffect = AddEffectCommand;
    table.editEffect = EditEffectCommand;
    table.removeEffect = RemoveEffectCommand;
    table.moveUpEffect = [](TfmEditForm& form) { MoveEffectCommand(form, -1); };
    table.moveDownEffect = [](TfmEditForm& form) { MoveEffectCommand(form, 1); };
    table.addText = AddTextCommand;
    table.globalSetting = GlobalSettingCommand;
    table.wizard = RunNewAnimationWizard;
    table.addFolder = [](QWidget*) { return TfmAddFolder::Instance().run(); };
    table.buildGif = BuildGifCommand;
}

} // namespace tvx::gui
