// The animation editor driven through its actions on the offscreen platform: a project opened, frames
// selected and edited, moved, deleted, cut and pasted, resized, colour-reduced, saved, and the saved file
// read back by tolvex-cli info --json.
#include "gui_fixtures.h"
#include "gui_test_support.h"

#include "core/file_io.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "gui/common/bitmap_image.h"
#include "gui/editor/canvas_view.h"
#include "gui/editor/editor_choosers.h"
#include "gui/editor/editor_dialogs.h"
#include "gui/editor/frame_strip.h"
#include "gui/editor/tfm_add_frame.h"
#include "gui/editor/tfm_edit_form.h"
#include "gui/editor/tfm_frame_properties.h"
#include "gui/editor/tfm_import_bitmap.h"
#include "gui/editor/tfm_resize_canvas.h"
#include "image/bmp_codec.h"
#include "project/tvx_file.h"
#include "support/test_support.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
using tvx::gui::TfmEditForm;

// A project of `count` frames, frame i a width x height picture of one colour with delay 10 + i, on a
// canvas of canvasWidth x canvasHeight.
void writeProject(const fs::path& file, int count, int width = 20, int height = 10, int canvasWidth = 40,
                  int canvasHeight = 30)
{
    tvx::project::TTVXFile project;
    project.SetWidth(static_cast<std::uint16_t>(canvasWidth));
    project.SetHeight(static_cast<std::uint16_t>(canvasHeight));
    for (int i = 0; i < count; ++i) {
        auto frame = tvx::project::TTVXFile::NewImage();
        frame->Bitmap.setSize(width, height, 0xFF000000u | static_cast<tvx::image::Argb>((i * 40) % 256 << 8 | 0x40));
        frame->HasGIFInfo = 1;
        frame->GIF.Delay = static_cast<std::int16_t>(10 + i);
        frame->Data = tvx::image::WriteBmp(frame->Bitmap);
        frame->Text = "frame" + std::to_string(i);
        project.AppendImage(std::move(frame));
    }
    ASSERT_TRUE(project.SaveToFile(file.string()));
}

// What tolvex-cli info --json says of a file.
QJsonObject info(const fs::path& file)
{
    QProcess cli;
    cli.start(QString::fromStdString((tvx::test::BinaryDir() / "src/app/tolvex-cli").string()),
              {"info", QString::fromStdString(file.string()), "--json"});
    if (!cli.waitForFinished(30000))
        return {};
    return QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
}

// The frames' texts in order ("frame0", ...) as the saved file holds them, joined by commas.
QString frameTexts(const QJsonObject& project)
{
    QStringList texts;
    for (const QJsonValue& frame : project["frames"].toArray())
        texts << frame.toObject()["text"].toString();
    return texts.join(',');
}

class EditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvx::test::StartWindowTest();
        tvx::gui::EditorDialogTable() = {};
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

    std::unique_ptr<TfmEditForm> openEditor(const fs::path& project)
    {
        auto editor = std::make_unique<TfmEditForm>();
        editor->setEditorCreated(true);
        EXPECT_TRUE(editor->EditProject(QString::fromStdString(project.string())));
        editor->show();
        QCoreApplication::processEvents();
        return editor;
    }

    tvx::test::ScratchDir m_dir;
    QString m_nextFile;
};

TEST_F(EditorWindowTest, OpensAProjectWithItsFramesAndClosesWithoutAQuestionWhenUnchanged)
{
    const fs::path file = m_dir / "p.tvx";
    writeProject(file, 3);
    auto editor = openEditor(file);
    EXPECT_EQ(editor->windowTitle(), "Animation Editor");
    EXPECT_EQ(editor->strip->model()->rowCount(), 3);
    EXPECT_EQ(editor->statusPanels[2]->text(), "3 frame(s)");
    EXPECT_EQ(editor->statusPanels[0]->text(), QString::fromStdString(file.string()));
    EXPECT_EQ(editor->project()->ItemIndex(), 0);
    EXPECT_EQ(editor->strip->selectedCell(), 0);
    EXPECT_EQ(editor->edFrameDelay->value(), 10);
    EXPECT_FALSE(editor->actSaveProject->isEnabled());
    EXPECT_FALSE(editor->actMoveLeft->isEnabled());
    EXPECT_TRUE(editor->actMoveRight->isEnabled());
    EXPECT_FALSE(editor->actUndo->isEnabled());
    EXPECT_TRUE(editor->canvas->hasFrameLayer());
    EXPECT_EQ(editor->canvas->canvasSize(), QSize(40, 30));
    tvx::core::DefaultTerminalInteraction().clearTranscript();
    EXPECT_TRUE(editor->close());
    EXPECT_FALSE(tvx::test::Said("Save your project")) << "nothing changed";
}

// A spin edit typed into and left, as a person does it.
void typeInto(QSpinBox* edit, int value)
{
    edit->setValue(value);
    emit edit->editingFinished();
}

TEST_F(EditorWindowTest, EditsMovesCutsPastesResizesReducesAndSavesWhatInfoReadsBack)
{
    const fs::path file = m_dir / "p.tvx";
    writeProject(file, 5);
    auto editor = openEditor(file);
    TfmEditForm& e = *editor;

    // Delay and position of frame 2, then the top of frame 5: the two position edits undo as one.
    e.frameClick(1);
    typeInto(e.edFrameDelay, 33);
    typeInto(e.edFrameLeft, 7);
    e.frameClick(4);
    typeInto(e.edFrameTop, 9);
    EXPECT_EQ(e.statusPanels[1]->text(), "X:0  Y:9");
    EXPECT_TRUE(e.actSaveProject->isEnabled());
    ASSERT_TRUE(e.actUndo->isEnabled());
    e.actUndo->trigger();
    EXPECT_EQ(e.project()->Images(1)->Left, 0) << "frame 2 has its old left back";
    EXPECT_EQ(e.project()->Images(4)->Top, 9) << "frame 5 keeps its new top";
    EXPECT_EQ(e.edFrameTop->value(), 9) << "the frame box shows the selected frame";
    e.actUndo->trigger();
    EXPECT_EQ(e.project()->Images(1)->GIF.Delay, 11);
    EXPECT_FALSE(e.actUndo->isEnabled());
    e.frameClick(1);
    typeInto(e.edFrameDelay, 33);

    // Move the third frame left, then cut the fourth and paste it before the first; both undo.
    e.frameClick(2);
    e.actMoveLeft->trigger();
    EXPECT_EQ(e.project()->ItemIndex(), 1);
    EXPECT_EQ(e.strip->selectedCell(), 1);
    e.frameClick(3);
    e.actCut->trigger();
    EXPECT_EQ(e.statusPanels[2]->text(), "4 frame(s)");
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(20, 10)) << "the picture is on the system clipboard";
    e.frameClick(0);
    e.actPaste->trigger();
    EXPECT_EQ(e.project()->Images(0)->Text, "frame3");
    EXPECT_EQ(e.strip->model()->rowCount(), 5);
    e.actUndo->trigger();
    e.actUndo->trigger();
    EXPECT_EQ(e.project()->Images(3)->Text, "frame3") << "the cut frame is back in its place";
    EXPECT_EQ(e.project()->ItemIndex(), 3);

    // Delete the fourth frame: the one after it is selected.
    e.actDelete->trigger();
    EXPECT_EQ(e.project()->ItemIndex(), 3);
    EXPECT_EQ(e.project()->CurrentImage()->Text, "frame4");

    // Scale the 40 x 30 canvas to width 20 (the aspect kept): every frame halves.
    {
        tvx::test::ModalDriver resize([](QWidget* window) {
            auto* dialog = qobject_cast<tvx::gui::TfmResizeCanvas*>(window);
            ASSERT_NE(dialog, nullptr);
            dialog->edWidth->clear();
            QTest::keyClicks(dialog->edWidth, "20");
            EXPECT_EQ(dialog->edHeight->text(), "15");
            dialog->btnOK->click();
        });
        e.actResizeAnimation->trigger();
        EXPECT_EQ(resize.seen(), 1);
    }
    EXPECT_EQ(e.lblanimation->text(), "20x15");
    EXPECT_EQ(e.project()->Images(0)->Bitmap.width(), 10);

    // The first frame reduced to black and white.
    e.frameClick(0);
    {
        tvx::test::ModalDriver reduce([](QWidget* window) {
            auto* dialog = qobject_cast<tvx::gui::TfmImportBitmap*>(window);
            ASSERT_NE(dialog, nullptr);
            for (QAction* item : dialog->paletteGroup->actions())
                if (item->text() == "&Monochrome (black/white)")
                    item->trigger();
            dialog->btnPreview->click();
            dialog->btnOK->click();
        });
        e.actColorReduction->trigger();
        EXPECT_EQ(reduce.seen(), 1);
    }
    EXPECT_EQ(e.project()->Images(0)->Bitmap.pixel(0, 0) & 0xFFFFFFu, 0u);

    // Close window on end stores a finite loop at once; then Save As.
    e.PageControl->setCurrentWidget(e.tsGeneral);
    e.cbCloseWindow->click();
    EXPECT_FALSE(e.CBUnlimitedLoop->isChecked());
    EXPECT_EQ(e.LoopEdit->value(), 1);
    m_nextFile = QString::fromStdString((m_dir / "out.tvx").string());
    e.actSaveAsProject->trigger();
    EXPECT_FALSE(e.actSaveProject->isEnabled()) << "saved";
    EXPECT_EQ(e.statusPanels[0]->text(), m_nextFile);

    const QJsonObject saved = info(m_dir / "out.tvx");
    ASSERT_EQ(saved["format"].toString(), "project");
    EXPECT_EQ(saved["width"].toInt(), 20);
    EXPECT_EQ(saved["height"].toInt(), 15);
    EXPECT_EQ(saved["frameCount"].toInt(), 4);
    EXPECT_EQ(saved["loop"].toInt(), 1);
    EXPECT_TRUE(saved["options"].toObject()["closeOnEnd"].toBool());
    EXPECT_EQ(frameTexts(saved), "frame0,frame2,frame1,frame4");
    const QJsonArray frames = saved["frames"].toArray();
    QList<int> delays;
    for (const QJsonValue& frame : frames)
        delays << frame.toObject()["gif"].toObject()["delay"].toInt();
    EXPECT_EQ(delays, (QList<int>{10, 12, 33, 14}));
    EXPECT_EQ(frames[3].toObject()["top"].toInt(), 9);
    EXPECT_EQ(frames[0].toObject()["width"].toInt(), 10);
    EXPECT_EQ(frames[0].toObject()["height"].toInt(), 5);

    // Reopened, the project is what was saved.
    tvx::project::TTVXFile reopened;
    ASSERT_TRUE(reopened.LoadFromFile((m_dir / "out.tvx").string()));
    EXPECT_EQ(reopened.Images(0)->Bitmap.pixel(0, 0) & 0xFFFFFFu, 0u) << "the reduced picture was saved";
}

} // namespace
