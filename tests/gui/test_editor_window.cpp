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
#include "gui/editor/picture_zoom_view.h"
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
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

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

TEST_F(EditorWindowTest, TheCloseBoxAsksToSaveAModifiedProject)
{
    struct Case {
        tvx::core::Answer answer;
        bool closes;
        int savedDelay;
    };
    for (const Case c : {Case{tvx::core::Answer::Cancel, false, 10}, Case{tvx::core::Answer::No, true, 10},
                         Case{tvx::core::Answer::Yes, true, 44}}) {
        const fs::path file = m_dir / "p.tvx";
        writeProject(file, 2);
        auto editor = openEditor(file);
        typeInto(editor->edFrameDelay, 44);
        tvx::core::DefaultTerminalInteraction().clearTranscript();
        tvx::core::DefaultTerminalInteraction().setDefaultAnswer(c.answer);
        EXPECT_EQ(editor->close(), c.closes);
        EXPECT_TRUE(tvx::test::Said("Save your project ?"));
        if (!c.closes) {
            EXPECT_TRUE(editor->isVisible());
            ASSERT_NE(editor->project(), nullptr) << "Cancel keeps the project as it is";
            EXPECT_EQ(editor->project()->Images(0)->GIF.Delay, 44);
            EXPECT_TRUE(editor->project()->Modified);
        }
        const QJsonArray frames = info(file)["frames"].toArray();
        EXPECT_EQ(frames[0].toObject()["gif"].toObject()["delay"].toInt(), c.savedDelay);
    }
}

TEST_F(EditorWindowTest, NewProjectAsksOnlyYesOrNoAndNoDiscardsTheChanges)
{
    const fs::path file = m_dir / "p.tvx";
    writeProject(file, 2);
    auto editor = openEditor(file);
    typeInto(editor->edFrameLeft, 3);
    tvx::core::DefaultTerminalInteraction().clearTranscript();
    tvx::core::DefaultTerminalInteraction().setDefaultAnswer(tvx::core::Answer::No);
    editor->actNewProject->trigger();
    EXPECT_TRUE(tvx::test::Said("   Save your project ?"));
    ASSERT_NE(editor->project(), nullptr);
    EXPECT_EQ(editor->project()->Count(), 0);
    EXPECT_TRUE(editor->project()->EditorCreated);
    EXPECT_TRUE(editor->actAddFrame->isEnabled()) << "pictures are what a new project is made of";
    EXPECT_FALSE(editor->actDelete->isEnabled());
    EXPECT_EQ(editor->lblanimation->text(), "-");
    EXPECT_EQ(info(file)["frames"].toArray()[0].toObject()["left"].toInt(), 0) << "nothing was saved";
}

TEST_F(EditorWindowTest, ThumbnailsFitTheirCellsAndAreDrawnAsTheyComeIntoView)
{
    const fs::path sizes = m_dir / "sizes.tvx";
    {
        tvx::project::TTVXFile project;
        project.SetWidth(600);
        project.SetHeight(400);
        for (const QSize size : {QSize(50, 40), QSize(100, 100), QSize(600, 400)}) {
            auto frame = tvx::project::TTVXFile::NewImage();
            frame->Bitmap.setSize(size.width(), size.height(), 0xFF204060u);
            frame->HasGIFInfo = 1;
            project.AppendImage(std::move(frame));
        }
        ASSERT_TRUE(project.SaveToFile(sizes.string()));
    }
    auto editor = openEditor(sizes);
    const QAbstractItemModel& model = *editor->strip->model();
    const auto rectOf = [&](int row) {
        return model.index(row, 0).data(tvx::gui::FrameStripModel::ThumbnailRectRole).toRect();
    };
    EXPECT_EQ(rectOf(0).size(), QSize(50, 40));
    EXPECT_EQ(rectOf(1).size(), QSize(44, 44));
    EXPECT_EQ(rectOf(2).size(), QSize(57, 38));
    EXPECT_EQ(rectOf(2).topLeft(), QPoint((78 - 57) / 2, (106 - 38) / 2 - 2));
    EXPECT_EQ(model.index(0, 0).data(tvx::gui::FrameStripModel::DelayRole).toString(), "10");
    EXPECT_EQ(model.index(2, 0).data(tvx::gui::FrameStripModel::SizeRole).toString(), "600x400");
    editor->close();

    // Fifty frames: the first ten and the last are drawn on opening, the rest as they are scrolled to.
    const fs::path many = m_dir / "many.tvx";
    writeProject(many, 50);
    editor = openEditor(many);
    tvx::gui::FrameStrip& strip = *editor->strip;
    const tvx::gui::FrameStripModel& cells = *strip.stripModel();
    ASSERT_LT(strip.viewport()->width(), 8 * 80) << "the window shows fewer than the ten cells drawn first";
    for (int row = 0; row < 50; ++row)
        EXPECT_EQ(cells.isDrawn(row), row < 10 || row == 49) << row;
    const int visible = strip.viewport()->width() / 80;
    strip.setScrollPosition(20 * 80);
    for (int row = 10; row < 49; ++row)
        EXPECT_EQ(cells.isDrawn(row), row >= 19 && row <= 20 + visible + 1) << row;
    // A change to one frame redraws that one thumbnail.
    const quint64 drawn = cells.drawCount();
    editor->frameClick(21);
    typeInto(editor->edFrameDelay, 99);
    EXPECT_EQ(cells.drawCount(), drawn + 1);
    EXPECT_EQ(cells.index(21, 0).data(tvx::gui::FrameStripModel::DelayRole).toString(), "99");
}

TEST_F(EditorWindowTest, AddedAndDroppedPicturesGoWhereAskedAndUndoInOneStep)
{
    const fs::path file = m_dir / "p.tvx";
    writeProject(file, 10);
    QStringList pictures;
    for (int i = 0; i < 3; ++i) {
        const fs::path picture = m_dir / ("add" + std::to_string(i) + ".bmp");
        tvx::core::WriteFileAtomically(picture, tvx::image::WriteBmp(tvx::image::Bitmap(5 + i, 4, 0xFFFF0000u)));
        pictures << QString::fromStdString(picture.string());
    }
    auto editor = openEditor(file);
    editor->frameClick(7);
    {
        tvx::test::ModalDriver add([&](QWidget* window) {
            auto* dialog = qobject_cast<tvx::gui::TfmAddFrame*>(window);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), "Add Picture");
            EXPECT_EQ(dialog->edAfter->value(), 8) << "after the selected frame";
            EXPECT_EQ(dialog->lbFiles->count(), 0) << "emptied each time";
            dialog->addFiles(pictures);
            dialog->edAfter->setValue(4);
            dialog->btnOK->click();
        });
        editor->actAddFrame->trigger();
        EXPECT_EQ(add.seen(), 1);
    }
    ASSERT_EQ(editor->project()->Count(), 13);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(editor->project()->Images(4 + i)->Bitmap.width(), 5 + i);
    EXPECT_EQ(editor->project()->ItemIndex(), 0) << "the strip is rebuilt on the first frame";
    EXPECT_EQ(editor->statusPanels[2]->text(), "13 frame(s)");
    editor->actUndo->trigger();
    EXPECT_EQ(editor->project()->Count(), 10);
    EXPECT_EQ(editor->project()->Images(4)->Text, "frame4");

    // Two pictures dropped on the right half of the second cell go after the second frame.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(pictures[0]), QUrl::fromLocalFile(pictures[2]),
                  QUrl::fromLocalFile(QString::fromStdString((m_dir / "notes.txt").string()))});
    const QRect cell = editor->strip->cellRect(1);
    const QPoint at(cell.center().x() + 10, cell.center().y());
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->strip->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->strip->viewport(), &drop);
    ASSERT_EQ(editor->project()->Count(), 12);
    EXPECT_EQ(editor->project()->Images(2)->Bitmap.width(), 5);
    EXPECT_EQ(editor->project()->Images(3)->Bitmap.width(), 7);
    editor->actUndo->trigger();
    EXPECT_EQ(editor->project()->Count(), 10);
}

TEST_F(EditorWindowTest, DraggingTheFrameMovesItLiveWithoutAnUndoRecord)
{
    const fs::path file = m_dir / "p.tvx";
    writeProject(file, 2);
    auto editor = openEditor(file);
    editor->frameClick(1);
    editor->canvas->dragFrameLayerTo(QPointF(12.4, -7.6));
    EXPECT_EQ(editor->edFrameLeft->value(), 12);
    EXPECT_EQ(editor->edFrameTop->value(), -8);
    EXPECT_EQ(editor->statusPanels[1]->text(), "X:12  Y:-8");
    EXPECT_EQ(editor->project()->Images(1)->Left, 12);
    EXPECT_FALSE(editor->actUndo->isEnabled());
    EXPECT_TRUE(editor->actSaveProject->isEnabled());
    // The zoom list scales the canvas.
    editor->CBPreviewSize->setCurrentIndex(9);
    emit editor->CBPreviewSize->activated(9);
    EXPECT_DOUBLE_EQ(editor->canvas->scale(), 2.0);
}

TEST_F(EditorWindowTest, FramePropertiesPicksTheTransparentColourFromTheFrame)
{
    const fs::path file = m_dir / "p.tvx";
    writeProject(file, 2);
    auto editor = openEditor(file);
    const tvx::image::Argb first = editor->project()->Images(0)->Bitmap.pixel(0, 0);
    {
        tvx::test::ModalDriver properties([](QWidget* window) {
            auto* dialog = qobject_cast<tvx::gui::TfmFrameProperties*>(window);
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(dialog->rbNo->isChecked());
            dialog->rbYes->click();
            QTest::mouseClick(dialog->view->widget(), Qt::LeftButton, {}, QPoint(2, 2));
            dialog->btnOK->click();
        });
        editor->btnSelectTransparent->click();
        EXPECT_EQ(properties.seen(), 1);
    }
    const tvx::project::TTVXImage& frame = *editor->project()->Images(0);
    EXPECT_EQ(frame.GIF.Transparent, 1);
    EXPECT_EQ(tvx::image::ColorToArgb(frame.GIF.TransparentColor), first);
    EXPECT_FALSE(editor->SHFrameTransparentColor->crossed());
    editor->actUndo->trigger();
    EXPECT_EQ(frame.GIF.Transparent, 0);
    EXPECT_TRUE(editor->SHFrameTransparentColor->crossed());
}

TEST_F(EditorWindowTest, InfiniteStoresAnEndlessLoopAndPicturesOpenForEditing)
{
    const fs::path gif = m_dir / "anim.gif";
    tvx::test::WriteGif(gif, {.width = 24, .height = 16, .frames = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}, .loop = 3});
    TfmEditForm editor;
    ASSERT_TRUE(editor.EditPicture(QString::fromStdString(gif.string())));
    EXPECT_EQ(editor.project()->Count(), 3);
    EXPECT_EQ(editor.LoopEdit->value(), 3);
    EXPECT_FALSE(editor.CBUnlimitedLoop->isChecked());
    EXPECT_EQ(editor.openedOnPath(), QString::fromStdString(gif.string()));
    editor.CBUnlimitedLoop->click();
    EXPECT_FALSE(editor.LoopEdit->isEnabled());
    editor.frameClick(1); // leaving the tab's controls writes them back
    EXPECT_EQ(editor.project()->Loop, 0);
    editor.CBUnlimitedLoop->click();
    EXPECT_EQ(editor.LoopEdit->value(), 1);
    editor.frameClick(2);
    EXPECT_EQ(editor.project()->Loop, 1);
    EXPECT_FALSE(editor.EditPicture(QString::fromStdString((m_dir / "missing.gif").string())));
    EXPECT_EQ(editor.project(), nullptr);
}

TEST_F(EditorWindowTest, WindowsThatComeLaterSaySoUntilConnected)
{
    const fs::path file = m_dir / "p.tvx";
    writeProject(file, 2);
    auto editor = openEditor(file);
    tvx::core::DefaultTerminalInteraction().clearTranscript();
    editor->actAddSound->trigger();
    EXPECT_TRUE(tvx::test::Said("The sound list comes with a later version of Tolvex."));
    TfmEditForm* seen = nullptr;
    tvx::gui::EditorDialogTable().addSound = [&](TfmEditForm& form) { seen = &form; };
    editor->actAddSound->trigger();
    EXPECT_EQ(seen, editor.get());
    // The menus hold the table's actions.
    QStringList menus;
    for (QAction* menu : editor->menuBar->actions())
        menus << menu->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&View", "&Build", "&Preview", "&Tools", "&Help"}));
    EXPECT_EQ(editor->actUndo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(editor->actAddSound->toolTip(), "Add Sound to selected frame");
    // Closing a panel unchecks its View item.
    editor->PNCanvas->close();
    EXPECT_FALSE(editor->actViewCanvas->isChecked());
}

TEST_F(EditorWindowTest, PreviewsWriteTheControlsBackAndHandTheProjectToTheViewer)
{
    const fs::path file = m_dir / "p.tvx";
    writeProject(file, 3);
    auto editor = openEditor(file);
    editor->edAuthor->setText("Typed");
    emit editor->edAuthor->textEdited("Typed");
    std::string previewedAuthor;
    tvx::gui::EditorDialogTable().previewProject = [&](QWidget*, tvx::project::TTVXFile& project) {
        previewedAuthor = project.Author;
    };
    editor->actPreviewAnimation->trigger();
    EXPECT_EQ(previewedAuthor, "Typed") << "the preview plays what the controls hold";

    // The Flash preview writes a movie among the project's temporary files and leaves the project's own
    // loading choice as it was.
    tvx::project::TTVXFile& project = *editor->project();
    project.SWFLoadingMode = 1;
    project.SWFLoadingText = "/pictures/splash.bmp";
    QString shown;
    tvx::gui::EditorDialogTable().showFile = [&](QWidget*, const QString& movie) { shown = movie; };
    editor->actSWFPreview->trigger();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(fs::exists(shown.toStdString()));
    EXPECT_NE(std::find(project.TempFiles.begin(), project.TempFiles.end(), shown.toStdString()),
              project.TempFiles.end());
    EXPECT_EQ(project.SWFLoadingMode, 1);
    EXPECT_EQ(project.SWFLoadingText, "/pictures/splash.bmp");
    editor->actCloseProject->trigger();
    EXPECT_FALSE(fs::exists(shown.toStdString())) << "closing the project deletes its temporary files";
}

TEST_F(EditorWindowTest, DeletingTheOnlyFrameClosesTheProjectAndEnterPressesNoButton)
{
    const fs::path file = m_dir / "p.tvx";
    writeProject(file, 1);
    auto editor = openEditor(file);
    // Enter in the author field writes it back; it does not open the Resize Canvas dialog.
    tvx::test::ModalDriver none([](QWidget* window) { qobject_cast<QDialog*>(window)->reject(); });
    editor->PageControl->setCurrentWidget(editor->tsGeneral);
    editor->edAuthor->setFocus();
    QTest::keyClicks(editor->edAuthor, "Me");
    QTest::keyClick(editor->edAuthor, Qt::Key_Return);
    EXPECT_EQ(none.seen(), 0);
    EXPECT_EQ(editor->project()->Author, "Me");

    tvx::core::DefaultTerminalInteraction().setDefaultAnswer(tvx::core::Answer::No);
    editor->actDelete->trigger();
    EXPECT_EQ(editor->project(), nullptr);
    EXPECT_FALSE(editor->actDelete->isEnabled());
    EXPECT_FALSE(editor->actAddFrame->isEnabled());
    EXPECT_TRUE(editor->actNewProject->isEnabled());
    EXPECT_EQ(editor->strip->model()->rowCount(), 0);
    EXPECT_FALSE(editor->canvas->hasFrameLayer());
    EXPECT_EQ(editor->lblanimation->text(), "-");
}

TEST_F(EditorWindowTest, CropsToTheAreaChosenOnThePictureOfTheAnimation)
{
    const fs::path file = m_dir / "p.tvx";
    writeProject(file, 2);
    auto editor = openEditor(file);
    {
        tvx::test::ModalDriver dialogs([](QWidget* window) {
            if (auto* area = qobject_cast<tvx::gui::TfmSetArea*>(window)) {
                EXPECT_EQ(area->view->picture().size(), QSize(40, 30)) << "the animation's canvas";
                area->setArea({10, 5, 30, 20});
                EXPECT_EQ(area->lblArea->text(), "Crop area (10,5,30,20)");
                area->btnOK->click();
                return;
            }
            auto* resize = qobject_cast<tvx::gui::TfmResizeCanvas*>(window);
            ASSERT_NE(resize, nullptr);
            resize->rbCrop->click();
            EXPECT_FALSE(resize->CBFilter->isEnabled());
            EXPECT_EQ(resize->lblArea->text(), "(0,0,40,30)");
            // The area window is modal inside this one; the driver answers it when it comes up.
            QTimer::singleShot(0, resize, [resize] {
                resize->btnSetArea->click();
                EXPECT_EQ(resize->edWidth->text(), "20");
                EXPECT_EQ(resize->edHeight->text(), "15");
                EXPECT_TRUE(resize->edWidth->isReadOnly());
                resize->btnOK->click();
            });
        });
        editor->actResizeAnimation->trigger();
        EXPECT_EQ(dialogs.seen(), 2);
    }
    m_nextFile = QString::fromStdString((m_dir / "cropped.tvx").string());
    editor->actSaveAsProject->trigger();
    const QJsonObject saved = info(m_dir / "cropped.tvx");
    EXPECT_EQ(saved["width"].toInt(), 20);
    EXPECT_EQ(saved["height"].toInt(), 15);
    // The 20 x 10 frame at (0, 0) keeps what lay inside the area: its columns 10 to 19 and rows 5 to 9.
    const QJsonObject first = saved["frames"].toArray()[0].toObject();
    EXPECT_EQ(first["width"].toInt(), 10);
    EXPECT_EQ(first["height"].toInt(), 5);
    EXPECT_EQ(first["left"].toInt(), 0);
    EXPECT_EQ(first["top"].toInt(), 0);
    EXPECT_FALSE(editor->actUndo->isEnabled()) << "a resize cannot be undone";
}

} // namespace
