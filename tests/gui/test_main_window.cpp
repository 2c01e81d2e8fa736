#include "gui_fixtures.h"
#include "gui_test_support.h"

#include "core/file_io.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "gui/browser/file_grid_model.h"
#include "gui/browser/tfm_copy_file.h"
#include "gui/browser/tfm_startup.h"
#include "gui/browser/tfm_tolvex20.h"
#include "gui/browser/tviewer.h"
#include "gui/common/player_view.h"
#include "gui/common/window_commands.h"
#include "project/tvx_file.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
using tvx::gui::FileGridModel;
using tvx::gui::PreviewMode;
using tvx::gui::TfmTolvex20;
using tvx::gui::TViewer;

tvx::test::MusicalSpec musical(int width, int height, const std::string& author)
{
    tvx::test::MusicalSpec spec;
    spec.gif.width = width;
    spec.gif.height = height;
    spec.author = author;
    return spec;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvx::test::StartWindowTest();

        m_pictures = m_dir / "Pictures";
        fs::create_directories(m_pictures / "sub");
        tvx::test::WriteGif(m_pictures / "plain.gif",
                            {.width = 20, .height = 10, .frames = {0xFFFF0000u, 0xFF00FF00u}});
        tvx::test::WriteMusicalGif(m_pictures / "Musical.gif", musical(24, 16, "Ann Author"));
        tvx::test::WriteMusicalGif(m_pictures / "anon.gif", musical(8, 8, ""));
        tvx::test::WriteBmp(m_pictures / "pic.bmp", 20, 20, 0xFF3366CCu);
        tvx::test::WriteJpeg(m_pictures / "photo.jpg", 64, 48, 0xFF808080u);
        tvx::test::WriteSwf(m_pictures / "movie.swf", 550, 400);
        tvx::test::WriteText(m_pictures / "notes.txt", "not a picture");
        tvx::test::WriteGif(m_pictures / ".hidden.gif", {});
        tvx::core::SetString("LastDir", m_pictures.string());
    }

    void TearDown() override
    {
        tvx::gui::Commands() = {};
        tvx::core::DefaultTerminalInteraction().setDefaultAnswer(tvx::core::Answer::Yes);
    }

    // The window after its first show has gone to its first folder.
    std::unique_ptr<TfmTolvex20> openWindow()
    {
        auto window = std::make_unique<TfmTolvex20>();
        window->show();
        EXPECT_TRUE(tvx::test::ProcessEventsUntil([&] { return !window->currentFolder().isEmpty(); }));
        settle(*window);
        return window;
    }

    // Until a GIF preview has been read to its end.
    static void settle(TfmTolvex20& window)
    {
        EXPECT_TRUE(tvx::test::ProcessEventsUntil([&] { return !window.previewReading(); }));
    }

    static int rowOf(TfmTolvex20& window, const std::string& name)
    {
        for (int row = 0; row < window.model()->rowCount(); ++row)
            if (window.model()->Item(row)->Name == name)
                return row;
        return -1;
    }

    static QString cell(TfmTolvex20& window, int row, int column, int role = Qt::DisplayRole)
    {
        return window.model()->data(window.model()->index(row, column), role).toString();
    }

    static int icon(TfmTolvex20& window, int row)
    {
        return window.model()->data(window.model()->index(row, 0), FileGridModel::IconIndexRole).toInt();
    }

    void select(TfmTolvex20& window, const std::string& name)
    {
        window.selectRow(rowOf(window, name));
        settle(window);
    }

    tvx::test::ScratchDir m_dir;
    fs::path m_pictures;
};

TEST_F(MainWindowTest, ListsFoldersThenPicturesWithTheirCellsIconsAndStripes)
{
    auto window = openWindow();
    EXPECT_EQ(window->currentFolder().toStdString(), m_pictures.string());
    EXPECT_EQ(window->windowTitle(), "Tolvex PRO 1.0");
    EXPECT_EQ(window->lblFolder->text().toStdString(), m_pictures.string());
    const std::vector<std::string> names = {"..",          "sub",       "anon.gif", "movie.swf",
                                            "Musical.gif", "photo.jpg", "pic.bmp",  "plain.gif"};
    ASSERT_EQ(window->model()->rowCount(), static_cast<int>(names.size()));
    for (int row = 0; row < window->model()->rowCount(); ++row)
        EXPECT_EQ(window->model()->Item(row)->Name, names[static_cast<std::size_t>(row)]);
    EXPECT_EQ(cell(*window, 0, 0), "[..]");
    EXPECT_EQ(cell(*window, 1, 0), "[sub]");
    EXPECT_EQ(cell(*window, 1, 1), "<DIR>");
    // 54 bytes of headers and 20 rows of 60 bytes.
    EXPECT_EQ(cell(*window, rowOf(*window, "pic.bmp"), 1), "1,254");
    EXPECT_EQ(window->model()->headerData(3, Qt::Horizontal).toString(), "Dimension");

    const std::pair<const char*, int> icons[] = {{"..", 0},      {"sub", 1},       {"plain.gif", 2},
                                                 {"pic.bmp", 4}, {"photo.jpg", 5}, {"movie.swf", 6}};
    for (const auto& [name, expected] : icons)
        EXPECT_EQ(icon(*window, rowOf(*window, name)), expected) << name;

    // Rows 2, 4, ... of the grid (below its header) are striped.
    const QModelIndex second = window->model()->index(1, 2);
    EXPECT_EQ(window->model()->data(second, Qt::BackgroundRole).value<QBrush>().color(), QColor(241, 247, 245));
    EXPECT_FALSE(window->model()->data(window->model()->index(2, 2), Qt::BackgroundRole).isValid());

    // The first row is selected; the status bar counts the six pictures.
    EXPECT_EQ(window->selectedRow(), 0);
    EXPECT_EQ(window->StatusFiles->text().left(10), "6 file(s) ");
    EXPECT_EQ(window->StatusName->text(), "..");
}

TEST_F(MainWindowTest, PreviewFillsFactsAndRecognisesMusicalGifs)
{
    auto window = openWindow();
    select(*window, "Musical.gif");
    const int musical = rowOf(*window, "Musical.gif");
    EXPECT_EQ(cell(*window, musical, 2), "Ann Author");
    EXPECT_EQ(icon(*window, musical), 3);
    EXPECT_TRUE(cell(*window, musical, 3).startsWith("24x16x")) << cell(*window, musical, 3).toStdString();
    EXPECT_EQ(window->StatusName->text(), "Musical");
    EXPECT_TRUE(window->PreviewImage->playing());
    EXPECT_TRUE(window->actGIFOptimize->isEnabled());

    select(*window, "anon.gif");
    EXPECT_EQ(cell(*window, rowOf(*window, "anon.gif"), 2), "-");
    EXPECT_EQ(icon(*window, rowOf(*window, "anon.gif")), 3);

    select(*window, "plain.gif");
    const int plain = rowOf(*window, "plain.gif");
    EXPECT_EQ(cell(*window, plain, 2), "");
    EXPECT_EQ(icon(*window, plain), 2);
    EXPECT_TRUE(cell(*window, plain, 3).startsWith("20x10x"));

    select(*window, "photo.jpg");
    EXPECT_EQ(cell(*window, rowOf(*window, "photo.jpg"), 3), "64x48");
    EXPECT_EQ(window->PreviewImage->pictureSize(), QSize(64, 48));
    EXPECT_FALSE(window->actGIFOptimize->isEnabled());
    EXPECT_TRUE(window->actEditFile->isEnabled());

    // An SWF shows its header's frame size and plays; it cannot be edited.
    select(*window, "movie.swf");
    EXPECT_EQ(cell(*window, rowOf(*window, "movie.swf"), 3), "550x400");
    EXPECT_EQ(window->PreviewImage->pictureSize(), QSize(550, 400));
    EXPECT_FALSE(window->actEditFile->isEnabled());
    EXPECT_TRUE(window->actView->isEnabled());

    // A folder: nothing to preview and no file action.
    select(*window, "sub");
    EXPECT_FALSE(window->PreviewImage->hasPicture());
    EXPECT_FALSE(window->actView->isEnabled());
    EXPECT_FALSE(window->actDelete->isEnabled());
}

// A GIF whose one 1 x 1 frame sits on a 65535 x 65535 screen: its first frame shows, but playing it would
// need a screen past the picture budget. The preview closes without a word, as for a file it cannot read.
TEST_F(MainWindowTest, APreviewThatCannotPlayClosesQuietly)
{
    const std::vector<std::uint8_t> hugeScreen = {'G', 'I', 'F', '8',  '9', 'a',  0xFF, 0xFF, 0xFF, 0xFF,
                                                  0,   0,   0,   0x2C, 0,   0,    0,    0,    1,    0,
                                                  1,   0,   0,   2,    2,   0x44, 0x01, 0,    0x3B};
    tvx::core::WriteFileAtomically(m_pictures / "screen.gif", hugeScreen);
    auto window = openWindow();
    select(*window, "screen.gif");
    EXPECT_TRUE(tvx::test::ProcessEventsUntil([&] { return !window->PreviewImage->hasPicture(); }, 2000));
    EXPECT_FALSE(window->PreviewImage->playing());
    EXPECT_EQ(tvx::core::DefaultTerminalInteraction().transcript(), std::vector<std::string>());
    EXPECT_EQ(window->StatusName->text(), "screen") << "the selection stays";

    // The next file previews as usual.
    select(*window, "plain.gif");
    EXPECT_TRUE(window->PreviewImage->playing());
}

TEST_F(MainWindowTest, GoingUpReselectsTheFolderAndHistoryGoesBackAndForth)
{
    auto window = openWindow();
    window->openEntry(rowOf(*window, "sub"));
    EXPECT_EQ(window->currentFolder().toStdString(), (m_pictures / "sub").string());
    // An empty folder: only the way up, no files.
    EXPECT_EQ(window->model()->rowCount(), 1);
    EXPECT_EQ(window->StatusFiles->text(), "0 file(s) 0");
    EXPECT_TRUE(window->actBack->isEnabled());

    QTest::keyClick(window->FileGrid, Qt::Key_Backspace);
    EXPECT_EQ(window->currentFolder().toStdString(), m_pictures.string());
    EXPECT_EQ(window->selectedRow(), rowOf(*window, "sub"));
    EXPECT_EQ(window->history().Entries().size(), 3u);

    window->actBack->trigger();
    EXPECT_EQ(window->currentFolder().toStdString(), (m_pictures / "sub").string());
    EXPECT_TRUE(window->actForward->isEnabled());
    window->actForward->trigger();
    EXPECT_EQ(window->currentFolder().toStdString(), m_pictures.string());
    EXPECT_FALSE(window->actForward->isEnabled());

    // Enter on a folder row goes into it; up from the top of the tree stays there.
    window->selectRow(rowOf(*window, "sub"));
    QTest::keyClick(window->FileGrid, Qt::Key_Return);
    EXPECT_EQ(window->currentFolder().toStdString(), (m_pictures / "sub").string());
    window->goToFolder("/");
    window->openEntry(0);
    EXPECT_EQ(window->currentFolder(), "/");
}

TEST_F(MainWindowTest, DeletingTheLastFileAsksAndMovesTheSelectionUp)
{
    auto window = openWindow();
    auto& terminal = tvx::core::DefaultTerminalInteraction();
    const int last = window->model()->rowCount() - 1;
    select(*window, "plain.gif");
    ASSERT_EQ(window->selectedRow(), last);
    const std::string question = "   Delete file " + (m_pictures / "plain.gif").string() + " ?";

    terminal.setDefaultAnswer(tvx::core::Answer::No);
    window->actDelete->trigger();
    EXPECT_TRUE(tvx::test::Said(question));
    EXPECT_TRUE(fs::exists(m_pictures / "plain.gif"));
    EXPECT_EQ(window->model()->rowCount(), last + 1);

    terminal.setDefaultAnswer(tvx::core::Answer::Yes);
    QTest::keyClick(window->FileGrid, Qt::Key_Delete);
    EXPECT_FALSE(fs::exists(m_pictures / "plain.gif"));
    EXPECT_EQ(window->model()->rowCount(), last);
    EXPECT_EQ(window->selectedRow(), last - 1);
    EXPECT_EQ(window->model()->Item(last - 1)->Name, "pic.bmp");
    EXPECT_EQ(window->StatusFiles->text().left(10), "5 file(s) ");
}

TEST_F(MainWindowTest, AltDigitGoesToThatFavouriteWhenThereIsOne)
{
    tvx::core::SetString("FavoriteDir", (m_pictures / "sub").string() + ";/");
    auto window = openWindow();
    ASSERT_EQ(window->favorites().size(), 2);
    QApplication::setActiveWindow(window.get());
    window->FileGrid->setFocus();
    QTest::keyClick(window.get(), Qt::Key_3, Qt::AltModifier);
    EXPECT_EQ(window->currentFolder().toStdString(), m_pictures.string());
    QTest::keyClick(window.get(), Qt::Key_1, Qt::AltModifier);
    EXPECT_EQ(window->currentFolder().toStdString(), (m_pictures / "sub").string());
    // A favourite folder cannot be added twice; another can.
    EXPECT_FALSE(window->actAddFavorite->isEnabled());
    window->goToFolder(QString::fromStdString(m_pictures.string()));
    EXPECT_TRUE(window->actAddFavorite->isEnabled());
    EXPECT_EQ(window->actAddFavorite->toolTip().toStdString(),
              "Add \"" + m_pictures.string() + "\" into my favorite folder");
    window->actAddFavorite->trigger();
    EXPECT_EQ(window->favorites().size(), 3);
    EXPECT_FALSE(window->actAddFavorite->isEnabled());
}

TEST_F(MainWindowTest, LargeGifInTheSmallPanelInEachPreviewSize)
{
    tvx::test::WriteGif(m_pictures / "wide.gif", {.width = 400, .height = 300, .frames = {0xFF2040A0u}});
    auto window = openWindow();
    window->PreviewImage->setFixedSize(145, 84);
    QCoreApplication::processEvents();
    ASSERT_EQ(window->PreviewImage->size(), QSize(145, 84));
    select(*window, "wide.gif");
    const std::pair<PreviewMode, QRect> cases[] = {{PreviewMode::Auto, QRect(20, 2, 105, 79)},
                                                   {PreviewMode::Half, QRect(1, 1, 200, 150)},
                                                   {PreviewMode::Full, QRect(1, 1, 400, 300)}};
    for (const auto& [mode, place] : cases) {
        window->setPreviewMode(mode);
        settle(*window);
        EXPECT_EQ(window->PreviewImage->pictureRect(), place) << static_cast<int>(mode);
        EXPECT_TRUE(window->PreviewImage->hasPicture());
    }
    window->setPreviewMode(PreviewMode::Off);
    EXPECT_FALSE(window->PreviewImage->hasPicture());
    EXPECT_TRUE(window->actPreviewOff->isChecked());
    // Closing the preview panel turns the preview off; choosing a size brings it back.
    window->setPreviewMode(PreviewMode::Auto);
    window->PNPreview->close();
    EXPECT_EQ(window->previewMode(), PreviewMode::Off);
    window->actPreviewHalf->trigger();
    EXPECT_FALSE(window->PNPreview->isHidden());
    EXPECT_EQ(window->previewMode(), PreviewMode::Half);
}

TEST_F(MainWindowTest, SettingsAreWrittenAtCloseAndReadAtTheNextStart)
{
    {
        auto window = openWindow();
        // LastDir is used once, then cleared until the window closes.
        EXPECT_EQ(tvx::core::GetString("LastDir", "x"), "");
        window->resize(700, 500);
        window->setPreviewMode(PreviewMode::Half);
        window->actAddFavorite->trigger();
        window->actShowDirectory->trigger();
        window->openEntry(rowOf(*window, "sub"));
        window->close();
    }
    EXPECT_EQ(tvx::core::GetInteger("Preview", -1), 2);
    EXPECT_EQ(tvx::core::GetString("FavoriteDir", ""), m_pictures.string());
    EXPECT_EQ(tvx::core::GetInteger("Visible", -1), 2 | 4 | 8);
    EXPECT_EQ(tvx::core::GetString("LastDir", ""), (m_pictures / "sub").string());
    EXPECT_EQ(tvx::core::GetInteger("State", -1), 1);
    EXPECT_EQ(tvx::core::GetInteger("ClientWidth", -1), 700);
    EXPECT_EQ(tvx::core::GetInteger("ClientHeight", -1), 500);
    EXPECT_GT(tvx::core::GetInteger("PNPreviewHeight", -1), 0);

    auto window = openWindow();
    EXPECT_EQ(window->previewMode(), PreviewMode::Half);
    EXPECT_FALSE(window->PNPreview->isHidden());
    EXPECT_TRUE(window->actPreviewHalf->isChecked());
    EXPECT_EQ(window->favorites(), QStringList{QString::fromStdString(m_pictures.string())});
    EXPECT_TRUE(window->PNDirectory->isHidden());
    EXPECT_FALSE(window->actShowDirectory->isChecked());
    EXPECT_EQ(window->size(), QSize(700, 500));
    EXPECT_EQ(window->currentFolder().toStdString(), (m_pictures / "sub").string());
    window->close();

    // A preview panel that was closed stays closed, with the preview off, until it is asked for.
    tvx::core::SetInteger("Visible", 1 | 2 | 8);
    auto hidden = openWindow();
    EXPECT_TRUE(hidden->PNPreview->isHidden());
    EXPECT_EQ(hidden->previewMode(), PreviewMode::Off);
    hidden->close();
    EXPECT_EQ(tvx::core::GetInteger("Visible", -1), 1 | 2 | 8);
    EXPECT_EQ(tvx::core::GetInteger("Preview", -1), 3);
}

TEST_F(MainWindowTest, CommandsOfLaterWindowsSayWhatTheyWaitForOrRunWithTheFile)
{
    auto window = openWindow();
    select(*window, "plain.gif");
    const std::pair<QAction*, const char*> waiting[] = {
        {window->actEditFile, "The animation editor comes with a later version of Tolvex."},
        {window->actGIFOptimize, "The GIF size optimizer comes"},
        {window->actGIFSpliter, "The GIF frame splitter comes"},
        {window->actWin32, "The executable builder comes"},
        {window->actSCR, "The executable builder comes"},
        {window->actSWF, "The Flash export comes"},
        {window->actNew, "The new animation wizard comes"},
        {window->actPreferences, "The preferences dialog comes"},
    };
    for (const auto& [action, text] : waiting) {
        action->trigger();
        EXPECT_TRUE(tvx::test::Said(text)) << action->objectName().toStdString();
    }
    // Send asks for the user's address first and stops without one.
    window->actSend->trigger();
    EXPECT_TRUE(tvx::test::Said("Please enter your current e-mail address"));
    EXPECT_FALSE(tvx::test::Said("The send dialog comes"));

    QString edited;
    tvx::gui::ExecutableMode mode{};
    tvx::gui::Commands().editPicture = [&](QWidget*, const QString& picture) {
        edited = picture;
        return false;
    };
    tvx::gui::Commands().buildExecutable = [&](QWidget*, const QString&, tvx::gui::ExecutableMode asked) {
        mode = asked;
        return false;
    };
    window->actEditFile->trigger();
    EXPECT_EQ(edited.toStdString(), (m_pictures / "plain.gif").string());
    window->actSCR->trigger();
    EXPECT_EQ(mode, tvx::gui::ExecutableMode::ScreenSaver);
    // The list is usable again and the preview back.
    EXPECT_TRUE(window->FileGrid->isEnabled());
    settle(*window);
    EXPECT_TRUE(window->PreviewImage->hasPicture());
}

TEST_F(MainWindowTest, DroppedPictureIsSelectedInItsFolderAndHelpOpensTheHelpFile)
{
    auto window = openWindow();
    window->openEntry(rowOf(*window, "sub"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString((m_pictures / "photo.jpg").string()))});
    // As a file manager's drag arrives: entering, then the drop.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    EXPECT_EQ(window->currentFolder().toStdString(), m_pictures.string());
    EXPECT_EQ(window->selectedRow(), rowOf(*window, "photo.jpg"));

    std::vector<QUrl> opened;
    TfmTolvex20::UrlOpener() = [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    };
    // The help page beside the program, or a message that says where it should have been.
    const fs::path help = tvx::core::ExecutableFolder() / "help" / "help.html";
    window->actHelp->trigger();
    if (fs::exists(help)) {
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(help.string())));
    } else {
        EXPECT_TRUE(opened.empty());
        EXPECT_TRUE(tvx::test::Said("The help file " + help.string() + " is missing."));
    }
    opened.clear();
    window->actWebsite->trigger();
    TfmTolvex20::UrlOpener() = [](const QUrl&) { return false; };
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(TfmTolvex20::WebsiteAddress));
}

TEST_F(MainWindowTest, CopyFileCopiesIntoTheChosenFolderAndKeepsItsListAsFavourites)
{
    const fs::path target = m_dir / "Copies";
    fs::create_directories(target);
    tvx::test::WriteText(target / "pic.bmp", "an older file of the same name");
    tvx::core::SetString("FavoriteDir", (m_pictures / "sub").string() + ";" + target.string());
    auto window = openWindow();
    select(*window, "pic.bmp");
    tvx::test::ModalDriver driver([](QWidget* modal) {
        auto* dialog = qobject_cast<tvx::gui::TfmCopyFile*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->edSource->isReadOnly());
        // Without a folder chosen there is nothing to copy to or remove.
        dialog->LBTarget->setCurrentItem(nullptr);
        EXPECT_FALSE(dialog->btnOK->isEnabled());
        EXPECT_FALSE(dialog->btnRemove->isEnabled());
        // The first target goes from the list; the second is chosen.
        dialog->LBTarget->setCurrentRow(0);
        EXPECT_TRUE(dialog->btnOK->isEnabled());
        dialog->btnRemove->click();
        dialog->LBTarget->setCurrentRow(0);
        dialog->btnOK->click();
    });
    window->actCopyFile->trigger();
    EXPECT_EQ(driver.seen(), 1);
    EXPECT_EQ(fs::file_size(target / "pic.bmp"), fs::file_size(m_pictures / "pic.bmp"));
    EXPECT_EQ(tvx::core::GetString("FavoriteDir", ""), target.string());
    EXPECT_EQ(window->favorites(), QStringList{QString::fromStdString(target.string())});
}

TEST_F(MainWindowTest, StartsOfferTheWelcomeOrOpenWhatTheCommandLineNamed)
{
    // A normal start with "ShowStartup" 1: the welcome dialog; its wizard choice runs New Project.
    tvx::core::SetInteger("ShowStartup", 1);
    int wizards = 0;
    tvx::gui::Commands().newProject = [&](QWidget*) {
        ++wizards;
        return false;
    };
    {
        tvx::test::ModalDriver driver([](QWidget* modal) {
            if (auto* startup = qobject_cast<tvx::gui::TfmStartup*>(modal))
                startup->btnWizard->click();
        });
        auto window = openWindow();
        ASSERT_TRUE(tvx::test::ProcessEventsUntil([&] { return driver.seen() == 1 && wizards == 1; }));
    }

    // A viewing start: the picture's folder with the picture selected and previewed, no welcome.
    {
        tvx::test::ModalDriver driver([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
        TfmTolvex20 window;
        window.setStartFile(QString::fromStdString((m_pictures / "Musical.gif").string()));
        window.show();
        ASSERT_TRUE(tvx::test::ProcessEventsUntil([&] { return !window.currentFolder().isEmpty(); }));
        settle(window);
        EXPECT_EQ(window.selectedPath().toStdString(), (m_pictures / "Musical.gif").string());
        EXPECT_TRUE(window.PreviewImage->playing());
        QCoreApplication::processEvents();
        EXPECT_EQ(driver.seen(), 0);
    }

    // A project on the command line plays in the viewer, in project mode, until the editor exists.
    tvx::core::SetInteger("ShowStartup", 0);
    tvx::project::TTVXFile project;
    project.SetWidth(12);
    project.SetHeight(12);
    auto frame = tvx::project::TTVXFile::NewImage();
    frame->Bitmap = tvx::image::Bitmap(12, 12, 0xFF00FFFFu);
    project.AppendImage(std::move(frame));
    const fs::path file = m_dir / "work.tvx";
    ASSERT_TRUE(project.SaveToFile(file.string()));
    std::string title;
    bool properties = true;
    tvx::test::ModalDriver driver([&](QWidget* modal) {
        auto* viewer = qobject_cast<TViewer*>(modal);
        ASSERT_NE(viewer, nullptr);
        title = viewer->windowTitle().toStdString();
        properties = viewer->actProperties->isEnabled();
        viewer->reject();
    });
    TfmTolvex20 window;
    window.setStartProject(QString::fromStdString(file.string()));
    window.show();
    ASSERT_TRUE(tvx::test::ProcessEventsUntil([&] { return driver.seen() == 1; }));
    EXPECT_EQ(title, "Tolvex Viewer - work.tvx");
    EXPECT_FALSE(properties);
}

TEST_F(MainWindowTest, ShortcutsWorkWhileTheFileListHasTheFocus)
{
    auto window = openWindow();
    select(*window, "pic.bmp");
    QApplication::setActiveWindow(window.get());
    window->FileGrid->setFocus();
    int edits = 0;
    tvx::gui::Commands().editPicture = [&](QWidget*, const QString&) {
        ++edits;
        return false;
    };
    QTest::keyClick(window->FileGrid, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(edits, 1);

    auto& terminal = tvx::core::DefaultTerminalInteraction();
    terminal.setDefaultAnswer(tvx::core::Answer::No);
    QTest::keyClick(window->FileGrid, Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(tvx::test::Said("   Delete file " + (m_pictures / "pic.bmp").string() + " ?"));

    tvx::test::ModalDriver driver([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    QTest::keyClick(window->FileGrid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(driver.seen(), 1);
}

} // namespace
