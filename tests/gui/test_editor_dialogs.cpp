// The editor's dialogs driven through its actions on the offscreen platform: the sound list with the
// play-properties window and the WAV dialog, the effect dialog with its preview, the new-animation wizard
// up to a musical GIF read back by tolvex-cli, text frames, folder import, the global setting, and the
// optimiser's two windows. With TVX_SCREENSHOT_DIR set (under Xvfb, on the xcb platform) the WAV dialog
// and the effect dialog's preview are photographed while they are up.
#include "gui_fixtures.h"
#include "gui_test_support.h"

#include "core/file_io.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "gui/common/player_view.h"
#include "gui/editor/editor_choosers.h"
#include "gui/editor/editor_dialogs.h"
#include "gui/editor/editor_media_commands.h"
#include "gui/editor/tfm_add_folder.h"
#include "gui/editor/tfm_add_frame.h"
#include "gui/editor/tfm_add_text.h"
#include "gui/editor/tfm_build_gif.h"
#include "gui/editor/tfm_edit_form.h"
#include "gui/editor/tfm_effect.h"
#include "gui/editor/tfm_global_setting.h"
#include "gui/editor/tfm_new_animation.h"
#include "gui/editor/tfm_wav_properties.h"
#include "gui/tools/tfm_gif_optimize.h"
#include "gui/tools/tfm_optimizer_config.h"
#include "image/bmp_codec.h"
#include "project/editor/media_list_commands.h"
#include "project/editor/text_frame.h"
#include "project/tvx_file.h"
#include "sound/wav_stream.h"
#include "support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
using tvx::gui::TfmEditForm;
using tvx::test::ModalDriver;

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// A one-second 22050 Hz mono 16-bit sine sweep, loud enough to draw.
void writeWav(const fs::path& file, int rate = 22050, int seconds = 1)
{
    tvx::sound::TWavStream wav;
    wav.SetFormat(tvx::sound::WaveFormat::Pcm(static_cast<std::uint32_t>(rate), 1, 16));
    auto& data = wav.Data();
    for (int i = 0; i < rate * seconds; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double envelope = 0.2 + 0.8 * std::fabs(std::sin(3.0 * t * 3.14159));
        const auto sample = static_cast<std::int16_t>(26000.0 * envelope * std::sin(2 * 3.14159 * (220 + 440 * t) * t));
        data.push_back(static_cast<std::uint8_t>(sample & 0xFF));
        data.push_back(static_cast<std::uint8_t>((sample >> 8) & 0xFF));
    }
    wav.SaveToFile(file.string());
}

// A project of `count` frames of w x h pictures of distinct colours on a canvas x canvas.
void writeProject(const fs::path& file, int count, int w = 40, int h = 30, int canvas = 60)
{
    tvx::project::TTVXFile project;
    project.SetWidth(static_cast<std::uint16_t>(canvas));
    project.SetHeight(static_cast<std::uint16_t>(canvas));
    for (int i = 0; i < count; ++i) {
        auto frame = tvx::project::TTVXFile::NewImage();
        frame->Bitmap.setSize(w, h, 0xFF000000u | static_cast<tvx::image::Argb>(0x3060C0 + 0x402010 * i));
        for (int y = h / 4; y < 3 * h / 4; ++y)
            for (int x = w / 4; x < 3 * w / 4; ++x)
                frame->Bitmap.setPixel(x, y, 0xFFFFD040u);
        frame->HasGIFInfo = 1;
        frame->Data = tvx::image::WriteBmp(frame->Bitmap);
        frame->Text = "frame" + std::to_string(i);
        project.AppendImage(std::move(frame));
    }
    ASSERT_TRUE(project.SaveToFile(file.string()));
}

QJsonObject info(const fs::path& file)
{
    QProcess cli;
    cli.start(qs((tvx::test::BinaryDir() / "src/app/tolvex-cli").string()), {"info", qs(file.string()), "--json"});
    if (!cli.waitForFinished(30000))
        return {};
    return QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
}

void selectRow(QTreeWidget* list, int row)
{
    list->setCurrentItem(list->topLevelItem(row));
}

class EditorDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvx::test::StartWindowTest();
        tvx::gui::EditorDialogTable() = {};
        tvx::gui::ConnectEditorDialogs(tvx::gui::EditorDialogTable());
        tvx::gui::ResetChoosers();
        tvx::gui::Choosers().openFile = [this](QWidget*, const QString&, const QString&, const QString&) {
            return m_nextFile;
        };
        tvx::gui::Choosers().saveFile = [this](QWidget*, const QString&, const QString&, const QString&,
                                               const QString&) { return m_nextFile; };
    }

    void TearDown() override
    {
        tvx::gui::ResetChoosers();
        tvx::gui::EditorDialogTable() = {};
        tvx::core::DefaultTerminalInteraction().setDefaultAnswer(tvx::core::Answer::Yes);
    }

    std::unique_ptr<TfmEditForm> openEditor(int frames, int w = 40, int h = 30, int canvas = 60)
    {
        const fs::path file = m_dir / "p.tvx";
        writeProject(file, frames, w, h, canvas);
        auto editor = std::make_unique<TfmEditForm>();
        editor->setEditorCreated(true);
        EXPECT_TRUE(editor->EditProject(qs(file.string())));
        editor->show();
        QCoreApplication::processEvents();
        return editor;
    }

    const tvx::project::TTVXImage& frame(TfmEditForm& e, int index) { return *e.project()->Images(index); }

    tvx::test::ScratchDir m_dir;
    QString m_nextFile;
};

TEST_F(EditorDialogsTest, SoundListAddsSharesPlaysChangesAndRemoves)
{
    auto editor = openEditor(2);
    TfmEditForm& e = *editor;
    const fs::path song = m_dir / "song.mid";
    tvx::test::WriteText(song, "MThd");
    m_nextFile = qs(song.string());
    EXPECT_TRUE(e.actAddSound->isEnabled());
    EXPECT_FALSE(e.actSoundProperties->isEnabled());
    e.actAddSound->trigger();
    e.frameClick(1);
    e.actAddSound->trigger();
    EXPECT_EQ(e.PageControl->currentWidget(), e.tsAnimator);
    ASSERT_EQ(e.SoundList->topLevelItemCount(), 1);
    EXPECT_EQ(e.SoundList->topLevelItem(0)->text(1), "song.mid");
    ASSERT_EQ(e.project()->MediaPool().size(), 1u);
    EXPECT_EQ(e.project()->MediaPool()[0]->UseCount, 2);
    EXPECT_EQ(tvx::core::GetString("MediaDir", ""), m_dir.path().string());

    selectRow(e.SoundList, 0);
    EXPECT_TRUE(e.actSoundProperties->isEnabled() && e.actRemoveSound->isEnabled() && e.actPlaySound->isEnabled());
    // A MIDI sound in continuous mode: the choice window still opens on "Play once", and OK sets it.
    tvx::project::editor::ApplyPlayPropertyChoice(*e.project(), 0, 2);
    selectRow(e.SoundList, 0);
    {
        ModalDriver choose([](QWidget* window) {
            EXPECT_EQ(window->windowTitle(), "Play properties");
            auto* first = window->findChild<QRadioButton*>("rbItem0");
            ASSERT_NE(first, nullptr);
            EXPECT_TRUE(first->isChecked());
            EXPECT_EQ(first->text(), "Play once");
            window->findChild<QPushButton*>("btnOK")->click();
        });
        e.actSoundProperties->trigger();
        EXPECT_EQ(choose.seen(), 1);
    }
    EXPECT_EQ(frame(e, 1).Sounds[0]->PlayMode, tvx::project::PlayMode::Once);

    selectRow(e.SoundList, 0);
    tvx::core::DefaultTerminalInteraction().clearTranscript();
    e.actRemoveSound->trigger();
    EXPECT_TRUE(tvx::test::Said("Are you sure want to delete sound song.mid"));
    EXPECT_EQ(e.SoundList->topLevelItemCount(), 0);
    ASSERT_EQ(e.project()->MediaPool().size(), 1u);
    EXPECT_EQ(e.project()->MediaPool()[0]->UseCount, 1);
    EXPECT_FALSE(e.actRemoveSound->isEnabled());
}

TEST_F(EditorDialogsTest, WavDialogShowsTheWaveformPlaysAndAConversionMovesToTheEnd)
{
    auto editor = openEditor(1);
    TfmEditForm& e = *editor;
    const fs::path voice = m_dir / "voice.wav";
    writeWav(voice, 44100, 2);
    const fs::path theme = m_dir / "theme.mid";
    tvx::test::WriteText(theme, "MThd");
    for (const fs::path& file : {voice, theme}) {
        m_nextFile = qs(file.string());
        e.actAddSound->trigger();
    }
    ASSERT_EQ(e.SoundList->topLevelItemCount(), 2);
    // Play auditions it through the editor's one player; the next sound command stops it.
    selectRow(e.SoundList, 0);
    tvx::core::DefaultTerminalInteraction().clearTranscript();
    e.actPlaySound->trigger();
    EXPECT_TRUE(tvx::core::DefaultTerminalInteraction().transcript().empty());
    selectRow(e.SoundList, 0);
    {
        ModalDriver wav(
            [](QWidget* window) {
                auto* dialog = qobject_cast<tvx::gui::TfmWAVProperties*>(window);
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(dialog->windowTitle(), "WAV Playing Properties");
                EXPECT_EQ(dialog->lblWAVName->text(), "voice.wav");
                EXPECT_EQ(dialog->lblBits->text(), "16 bits, Mono");
                EXPECT_EQ(dialog->lblsample->text(), "44 khz");
                EXPECT_TRUE(dialog->rbPlayProp[0]->isChecked());
                EXPECT_FALSE(dialog->Wave->waveform().Empty());
                EXPECT_NEAR(dialog->Wave->waveform().durationMs, 2000.0, 1.0);
                // The play position moves over the waveform while the sound plays.
                dialog->btnPlay->click();
                EXPECT_TRUE(tvx::test::ProcessEventsUntil([&] { return dialog->Wave->position() > 150; }, 5000))
                    << dialog->Wave->position();
                tvx::test::Photograph("wav_properties");
                dialog->btnCompress->click();
                EXPECT_EQ(dialog->lblBits->text(), "8 bits, Mono");
                EXPECT_EQ(dialog->lblsample->text(), "22 khz");
                EXPECT_LT(dialog->Wave->position(), 0); // the sound stopped for the conversion
                dialog->rbPlayProp[2]->setChecked(true);
                dialog->btnOK->click();
            },
            20000);
        e.actSoundProperties->trigger();
        EXPECT_EQ(wav.seen(), 1);
    }
    ASSERT_EQ(e.SoundList->topLevelItemCount(), 2);
    EXPECT_EQ(e.SoundList->topLevelItem(0)->text(1), "theme.mid");
    const tvx::project::TTVXMedia& converted = *frame(e, 0).Sounds[1];
    EXPECT_EQ(converted.PlayMode, tvx::project::PlayMode::Continuous);
    tvx::sound::TWavStream check;
    check.LoadFromFile(tvx::project::editor::SoundPath(*e.project(), 1));
    EXPECT_EQ(check.Format(), tvx::sound::WaveFormat::Pcm(22050, 1, 8));
    EXPECT_EQ(converted.Size,
              static_cast<std::int32_t>(fs::file_size(tvx::project::editor::SoundPath(*e.project(), 1))));

    // Cancel changes nothing.
    selectRow(e.SoundList, 1);
    {
        ModalDriver cancel([](QWidget* window) { window->findChild<QPushButton*>("btnCancel")->click(); });
        e.actSoundProperties->trigger();
    }
    EXPECT_EQ(frame(e, 0).Sounds.size(), 2u);
    EXPECT_EQ(frame(e, 0).Sounds[1]->PlayMode, tvx::project::PlayMode::Continuous);
}

TEST_F(EditorDialogsTest, EffectDialogAddsPreviewsEditsAndReorders)
{
    auto editor = openEditor(1);
    TfmEditForm& e = *editor;
    {
        ModalDriver add(
            [](QWidget* window) {
                auto* dialog = qobject_cast<tvx::gui::TfmEffect*>(window);
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(dialog->LBEffect->count(), 10);
                EXPECT_FALSE(dialog->btnOK->isEnabled());
                EXPECT_FALSE(dialog->btnPreview->isEnabled());
                dialog->LBEffect->setCurrentRow(6); // "Zoom Out"
                EXPECT_EQ(dialog->LBEffect->currentItem()->text(), "Zoom Out");
                EXPECT_TRUE(dialog->btnOK->isEnabled());
                ASSERT_TRUE(dialog->btnPreview->isEnabled());
                dialog->btnPreview->click();
                EXPECT_FALSE(dialog->btnPreview->isEnabled());
                EXPECT_TRUE(dialog->imgPreview->playing());
                EXPECT_TRUE(tvx::test::ProcessEventsUntil([&] { return dialog->imgPreview->shownCount() > 3; }, 5000));
                tvx::test::Photograph("effect_preview");
                dialog->btnOK->click();
            },
            15000);
        e.actAddFrameTransition->trigger();
        EXPECT_EQ(add.seen(), 1);
    }
    ASSERT_EQ(frame(e, 0).Effects.size(), 1u);
    EXPECT_EQ(frame(e, 0).Effects[0]->EffectId, 7);
    const std::vector<std::uint8_t> zoomOut = {1, 10, 0, 0, 0, 4, 1, 5, 0, 0, 0, 0};
    EXPECT_EQ(frame(e, 0).Effects[0]->Parameters, zoomOut);
    ASSERT_EQ(e.EffectList->topLevelItemCount(), 1);
    EXPECT_EQ(e.EffectList->topLevelItem(0)->text(0), "Zoom Out");

    // Fade In with a "Frame Count" that is not a number stores the table's 32.
    {
        ModalDriver add([](QWidget* window) {
            auto* dialog = qobject_cast<tvx::gui::TfmEffect*>(window);
            ASSERT_NE(dialog, nullptr);
            dialog->LBEffect->setCurrentRow(0);
            auto* count = qobject_cast<QLineEdit*>(dialog->controls.at(0));
            ASSERT_NE(count, nullptr);
            count->setText("abc");
            dialog->btnOK->click();
        });
        e.actAddFrameTransition->trigger();
    }
    ASSERT_EQ(frame(e, 0).Effects.size(), 2u);
    EXPECT_EQ(frame(e, 0).Effects[1]->Parameters, (std::vector<std::uint8_t>{1, 32, 0, 0, 0}));

    // Edited, the Fade In opens on its own page and becomes a Split Vertical.
    selectRow(e.EffectList, 1);
    {
        ModalDriver edit([](QWidget* window) {
            auto* dialog = qobject_cast<tvx::gui::TfmEffect*>(window);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->LBEffect->currentRow(), 0);
            EXPECT_EQ(dialog->PCEffect->currentIndex(), 0);
            EXPECT_TRUE(dialog->btnOK->isEnabled());
            dialog->LBEffect->setCurrentRow(9);
            dialog->btnOK->click();
        });
        e.actEditEffect->trigger();
    }
    EXPECT_EQ(frame(e, 0).Effects[1]->EffectId, 10);
    EXPECT_EQ(frame(e, 0).Effects[1]->Parameters, (std::vector<std::uint8_t>{1, 32, 0, 0, 0, 4, 1}));
    EXPECT_EQ(e.EffectList->topLevelItem(1)->text(0), "Split Vertical");

    selectRow(e.EffectList, 1);
    EXPECT_FALSE(e.actMoveDownEffect->isEnabled());
    e.actMoveUpEffect->trigger();
    EXPECT_EQ(frame(e, 0).Effects[0]->EffectId, 10);
    EXPECT_EQ(e.EffectList->indexOfTopLevelItem(e.EffectList->currentItem()), 0);
    tvx::core::DefaultTerminalInteraction().clearTranscript();
    e.actRemoveEffect->trigger();
    EXPECT_TRUE(tvx::test::Said("Are you sure want to delete effect Split Vertical"));
    ASSERT_EQ(frame(e, 0).Effects.size(), 1u);
    EXPECT_EQ(frame(e, 0).Effects[0]->EffectId, 7);
}

TEST_F(EditorDialogsTest, WizardEndingInAMusicalGifThatTolvexCliReadsBack)
{
    const fs::path a = m_dir / "a.bmp";
    const fs::path b = m_dir / "b.bmp";
    tvx::test::WriteBmp(a, 40, 30, 0xFF2060A0u);
    tvx::test::WriteBmp(b, 50, 20, 0xFFA06020u);
    const fs::path music = m_dir / "music.wav";
    writeWav(music);
    const fs::path gif = m_dir / "out.gif";
    m_nextFile = qs(gif.string());

    int stage = 0;
    ModalDriver drive(
        [&](QWidget* window) {
            const QString name = window->objectName();
            if (name == "fmNewAnimation") {
                auto* wizard = qobject_cast<tvx::gui::TfmNewAnimation*>(window);
                if (stage == 0) {
                    // Welcome and colour pages, then the pictures from the Add Picture dialog.
                    EXPECT_FALSE(wizard->btnBack->isVisible());
                    wizard->btnNext->click();
                    EXPECT_EQ(wizard->Pages->currentIndex(), 1);
                    wizard->btnNext->click();
                    EXPECT_EQ(wizard->Pages->currentIndex(), 3);
                    EXPECT_FALSE(wizard->btnNext->isEnabled());
                    stage = 1;
                    tvx::test::ClickLater(wizard->btnAdd);
                } else if (stage == 2) {
                    EXPECT_EQ(wizard->TreeFiles->topLevelItemCount(), 2);
                    EXPECT_TRUE(wizard->btnNext->isEnabled());
                    wizard->TreeFiles->setCurrentItem(wizard->TreeFiles->topLevelItem(1));
                    EXPECT_TRUE(wizard->actAddEffect->isEnabled());
                    stage = 3;
                    QTimer::singleShot(0, wizard->actAddEffect, &QAction::trigger);
                } else if (stage == 4) {
                    ASSERT_EQ(wizard->TreeFiles->topLevelItem(1)->childCount(), 1);
                    tvx::test::Photograph("wizard_pictures");
                    EXPECT_EQ(wizard->TreeFiles->topLevelItem(1)->child(0)->text(0), "Fade In");
                    wizard->btnNext->click();
                    EXPECT_EQ(wizard->Pages->currentIndex(), 4);
                    wizard->edBGMusic->setText(qs(music.string()));
                    wizard->btnNext->click();
                    EXPECT_EQ(wizard->btnNext->text(), "Finish");
                    EXPECT_TRUE(wizard->btnEdit->isVisible());
                    EXPECT_TRUE(wizard->rbResult[0]->isChecked());
                    tvx::test::Photograph("wizard_finish");
                    stage = 5;
                    tvx::test::ClickLater(wizard->btnNext);
                }
            } else if (name == "fmAddFrame") {
                auto* add = qobject_cast<tvx::gui::TfmAddFrame*>(window);
                EXPECT_FALSE(add->RGPosition->isEnabled());
                add->addFiles({qs(a.string()), qs(b.string())});
                stage = 2;
                add->btnOK->click();
            } else if (name == "fmEffect") {
                auto* effect = qobject_cast<tvx::gui::TfmEffect*>(window);
                effect->LBEffect->setCurrentRow(0);
                stage = 4;
                effect->btnOK->click();
            } else if (name == "fmBuildGIF") {
                auto* build = qobject_cast<tvx::gui::TfmBuildGIF*>(window);
                EXPECT_TRUE(build->CBYes->isEnabled());
                EXPECT_TRUE(build->CBYes->isChecked());
                EXPECT_NE(build->lblOrgSize->text(), "N/A");
                tvx::test::Photograph("export_to_gif");
                stage = 6;
                build->btnOK->click();
            }
        },
        30000);
    TfmEditForm editor;
    editor.setEditorCreated(true);
    EXPECT_TRUE(editor.NewProject(true)); // ended with an export
    EXPECT_EQ(stage, 6);
    EXPECT_TRUE(tvx::test::Said("File " + gif.string() + " saved"));

    const QJsonObject read = info(gif);
    const QJsonArray frames = read["frames"].toArray();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0].toObject()["delay"].toInt(), 20);
    const QJsonArray effects = frames[1].toObject()["effects"].toArray();
    ASSERT_EQ(effects.size(), 1);
    EXPECT_EQ(effects[0].toObject()["name"].toString(), "Fade In");
    const QJsonArray sounds = read["sounds"].toArray();
    ASSERT_EQ(sounds.size(), 1);
    const QJsonArray cues = sounds[0].toObject()["cues"].toArray();
    ASSERT_EQ(cues.size(), 1);
    EXPECT_EQ(cues[0].toObject()["frame"].toInt(), 1); // cue frames count from 1
    EXPECT_EQ(cues[0].toObject()["playMode"].toInt(), 3);
}

TEST_F(EditorDialogsTest, WizardEditButtonOpensTheEditorWithEmptySizeFieldsGiving200)
{
    QImage pasted(24, 16, QImage::Format_RGB32);
    pasted.fill(Qt::darkCyan);
    QApplication::clipboard()->setImage(pasted);
    ModalDriver drive([](QWidget* window) {
        auto* wizard = qobject_cast<tvx::gui::TfmNewAnimation*>(window);
        ASSERT_NE(wizard, nullptr);
        wizard->rbFillFromFile->setChecked(true);
        wizard->btnNext->click();
        EXPECT_EQ(wizard->Pages->currentIndex(), 2); // "Fill from file" skips the colour page
        wizard->btnBack->click();
        EXPECT_EQ(wizard->Pages->currentIndex(), 0);
        wizard->rbFlatColor->setChecked(true);
        wizard->btnNext->click();
        wizard->btnNext->click();
        ASSERT_EQ(wizard->Pages->currentIndex(), 3);
        // A clipboard picture as the first entry enables Next.
        ASSERT_TRUE(wizard->actAddFromClipboard->isEnabled());
        wizard->actAddFromClipboard->trigger();
        EXPECT_EQ(wizard->TreeFiles->topLevelItem(0)->text(0), "<<CLIPBOARD>>");
        EXPECT_TRUE(wizard->btnNext->isEnabled());
        wizard->CBAutoSize->setChecked(false);
        EXPECT_TRUE(wizard->edWidth->isEnabled());
        wizard->edWidth->clear();
        wizard->edHeight->clear();
        wizard->btnNext->click();
        wizard->btnNext->click();
        wizard->btnEdit->click();
    });
    TfmEditForm editor;
    editor.setEditorCreated(true);
    EXPECT_FALSE(editor.NewProject(true));
    ASSERT_TRUE(editor.hasFrames());
    EXPECT_EQ(editor.project()->Width(), 200);
    EXPECT_EQ(editor.project()->Height(), 200);
    EXPECT_EQ(editor.project()->Images(0)->Bitmap.width(), 24);
    EXPECT_EQ(editor.lblanimation->text(), "200x200");
    EXPECT_EQ(tvx::core::GetString("DefWidth", ""), "200");
    EXPECT_EQ(tvx::core::GetString("DefHeight", ""), "200");
}

TEST_F(EditorDialogsTest, TextFrameInTheSelectedPlaceWithItsFontString)
{
    auto editor = openEditor(3);
    TfmEditForm& e = *editor;
    e.frameClick(2);
    const QString family = QFontDatabase::families().contains("Arial") ? "Arial" : QFontInfo(QFont("Arial")).family();
    {
        ModalDriver text([](QWidget* window) {
            auto* dialog = qobject_cast<tvx::gui::TfmAddText*>(window);
            ASSERT_NE(dialog, nullptr);
            EXPECT_FALSE(dialog->btnOK->isEnabled());
            dialog->CBSize->setCurrentText("16");
            dialog->SBBold->click();
            dialog->SHColor->setColour(Qt::red);
            dialog->applyFont();
            QTest::keyClicks(dialog->MemoText, "  Hello; world ");
            dialog->MemoText->insertPlainText("\n");
            EXPECT_TRUE(dialog->MemoText->font().bold());
            EXPECT_EQ(dialog->MemoText->font().pointSize(), 16);
            tvx::test::Photograph("add_text");
            dialog->btnOK->click();
        });
        e.actAddText->trigger();
        EXPECT_EQ(text.seen(), 1);
    }
    ASSERT_EQ(e.project()->Count(), 4);
    const tvx::project::TTVXImage& made = frame(e, 2);
    EXPECT_EQ(qs(made.Text), "FONT:255;" + family + ";16;1;0;0;0;Hello; world");
    EXPECT_EQ(frame(e, 3).Text, "frame2");
    EXPECT_GT(made.Bitmap.width(), 40);
    EXPECT_EQ(made.GIF.Delay, 10);
    EXPECT_EQ(made.GIF.Transparent, 1);
    EXPECT_TRUE(e.actUndo->isEnabled());

    // Opened on the text frame, the dialog shows its text and styles again.
    e.frameClick(2);
    {
        ModalDriver text([&family](QWidget* window) {
            auto* dialog = qobject_cast<tvx::gui::TfmAddText*>(window);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->MemoText->toPlainText(), "Hello; world");
            EXPECT_TRUE(dialog->SBBold->isChecked());
            EXPECT_FALSE(dialog->SBItalic->isChecked());
            EXPECT_EQ(dialog->CBFont->currentFont().family(), family);
            dialog->btnCancel->click();
        });
        e.actAddText->trigger();
    }
    e.actUndo->trigger();
    EXPECT_EQ(e.project()->Count(), 3);

    // A text of two lines renders on one line, as high as one line of the font.
    const QFont font = tvx::gui::SpecFont({0, "Arial", 16, false, false, false, false, ""});
    const auto oneLine = tvx::gui::RenderText("ab", font, Qt::black, Qt::white);
    const auto twoLines = tvx::gui::RenderText("ab\ncd", font, Qt::black, Qt::white);
    EXPECT_EQ(twoLines.height(), oneLine.height());
    EXPECT_GT(twoLines.width(), oneLine.width());
    EXPECT_TRUE(tvx::gui::RenderText(" \n ", font, Qt::black, Qt::white).empty());
}

TEST_F(EditorDialogsTest, AddFolderListsTheTickedKindsAndRemembersTheBoxes)
{
    for (const char* name : {"c.GIF", "b.JPG", "a.BMP"})
        tvx::test::WriteText(m_dir / name, "x");
    tvx::gui::TfmAddFolder& dialog = tvx::gui::TfmAddFolder::Instance();
    tvx::gui::TfmAddFolder::FolderChooser() = [this](QWidget*, const QString&) { return qs(m_dir.path().string()); };
    QStringList files;
    {
        ModalDriver ok([](QWidget* window) {
            auto* folder = qobject_cast<tvx::gui::TfmAddFolder*>(window);
            ASSERT_NE(folder, nullptr);
            EXPECT_TRUE(folder->CBJPG->isChecked() && folder->CBBMP->isChecked() && folder->CBGIF->isChecked());
            folder->btnBrowse->click();
            folder->btnOK->click();
        });
        files = tvx::gui::EditorDialogTable().addFolder(nullptr);
    }
    ASSERT_EQ(files.size(), 3);
    EXPECT_TRUE(files[0].endsWith("a.BMP") && files[1].endsWith("b.JPG") && files[2].endsWith("c.GIF"));
    {
        ModalDriver uncheck([](QWidget* window) {
            auto* folder = qobject_cast<tvx::gui::TfmAddFolder*>(window);
            EXPECT_EQ(folder->edDir->text().isEmpty(), false);
            folder->CBGIF->setChecked(false);
            folder->btnOK->click();
        });
        EXPECT_EQ(dialog.run().size(), 2);
    }
    {
        ModalDriver look([](QWidget* window) {
            auto* folder = qobject_cast<tvx::gui::TfmAddFolder*>(window);
            EXPECT_FALSE(folder->CBGIF->isChecked());
            EXPECT_TRUE(folder->CBJPG->isChecked());
            folder->btnCancel->click();
        });
        EXPECT_TRUE(dialog.run().isEmpty());
    }
    tvx::gui::TfmAddFolder::FolderChooser() = nullptr;
}

TEST_F(EditorDialogsTest, GlobalSettingCentresEveryFrameAndEmptiesTheUndoHistory)
{
    auto editor = openEditor(2, 31, 31, 100);
    TfmEditForm& e = *editor;
    e.frameClick(1);
    e.edFrameDelay->setValue(40); // an undoable change first
    e.SetImage(e.edFrameDelay);
    EXPECT_TRUE(e.actUndo->isEnabled());
    {
        ModalDriver global([](QWidget* window) {
            auto* dialog = qobject_cast<tvx::gui::TfmGlobalSetting*>(window);
            ASSERT_NE(dialog, nullptr);
            EXPECT_FALSE(dialog->CBSetPosition->isChecked());
            dialog->CBSetPosition->setChecked(true);
            EXPECT_EQ(dialog->CBPosition->currentText(), "Top Left");
            dialog->CBPosition->setCurrentIndex(4);
            dialog->CBSetDelay->setChecked(true);
            tvx::test::Photograph("global_setting");
            dialog->btnOK->click();
        });
        e.actGlobalSetting->trigger();
        EXPECT_EQ(global.seen(), 1);
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(frame(e, i).Left, 34) << i;
        EXPECT_EQ(frame(e, i).Top, 34) << i;
        EXPECT_EQ(frame(e, i).GIF.Delay, 15) << i;
    }
    EXPECT_EQ(e.project()->ItemIndex(), 1);
    EXPECT_FALSE(e.actUndo->isEnabled());
    EXPECT_EQ(e.edFrameLeft->value(), 34);
}

TEST_F(EditorDialogsTest, OptimiserWindowShowsSizesPreviewsAndSaves)
{
    tvx::test::GifSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.frames = {0xFFFF0000u, 0xFFFF0000u, 0xFF00FF00u, 0xFF00FF00u, 0xFF0000FFu};
    const fs::path file = m_dir / "big.gif";
    tvx::test::WriteGif(file, spec);
    const auto original = tvx::core::ReadWholeFile(file);
    std::vector<std::uint8_t> previewed;
    tvx::gui::TfmGIFOptimize::Previewer() = [&](QWidget*, const std::vector<std::uint8_t>& gif) { previewed = gif; };
    tvx::gui::TfmGIFOptimize dialog;
    QString sizes;
    bool driven = false;
    {
        // The optimiser's progress window may come up too; only the dialog itself is driven, once.
        ModalDriver drive(
            [&](QWidget* window) {
                if (window != &dialog || driven)
                    return;
                driven = true;
                EXPECT_EQ(dialog.PNResult->text(), qs(file.string()));
                EXPECT_TRUE(dialog.CBTwoPass->isChecked());
                dialog.btnPreview->click();
                sizes = dialog.PNResult->text();
                EXPECT_FALSE(previewed.empty());
                EXPECT_EQ(tvx::core::ReadWholeFile(file), original);
                tvx::test::Photograph("optimize_form");
                dialog.btnSave->click();
            },
            20000);
        EXPECT_TRUE(dialog.run(qs(file.string())));
    }
    EXPECT_EQ(sizes,
              "Old size : " + QString::number(original.size()) + " -> New size : " + QString::number(previewed.size()));
    EXPECT_EQ(tvx::core::ReadWholeFile(file), previewed);
    tvx::gui::TfmGIFOptimize::Previewer() = nullptr;

    // The colour optimiser's settings open on their defaults and OK stores them.
    tvx::gui::TfmOptimizerConfig config;
    {
        ModalDriver drive([&](QWidget*) {
            EXPECT_TRUE(config.CBOptimized->isChecked());
            EXPECT_EQ(config.CBColorDepth->currentText(), "256 Colors");
            EXPECT_EQ(config.CBReduction->currentText(), "None");
            EXPECT_EQ(config.CBDither->currentText(), "Nearest");
            EXPECT_FALSE(config.CBReduction->isEnabled());
            EXPECT_TRUE(config.CBOptimizePalette->isChecked() && config.CBCrop->isChecked() &&
                        config.CBMerge->isChecked());
            config.CBOptimized->click();
            EXPECT_TRUE(config.CBReduction->isEnabled());
            config.CBReduction->setCurrentIndex(6);
            tvx::test::Photograph("optimizer_config");
            config.btnOK->click();
        });
        EXPECT_TRUE(config.run());
    }
    EXPECT_EQ(tvx::core::GetInteger("ColorOptimized", 1), 0);
    EXPECT_EQ(tvx::core::GetInteger("ColorReduction", 0), 6);
}

} // namespace
