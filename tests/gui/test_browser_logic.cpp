#include "gui/browser/browser_logic.h"

#include "core/file_types.h"

#include <gtest/gtest.h>

namespace {

using namespace tvx::gui;
using tvx::core::TFileListItem;

TEST(FolderHistory, BackForwardAndANewVisitDroppingWhatLayAhead)
{
    FolderHistory history;
    EXPECT_FALSE(history.CanGoBack());
    EXPECT_EQ(history.Back(), "");
    for (const char* folder : {"/A", "/B", "/C"})
        history.Enter(folder);
    history.Enter("/C"); // the folder one is in does not count again
    EXPECT_EQ(history.Entries().size(), 3u);
    EXPECT_EQ(history.Back(), "/B");
    EXPECT_TRUE(history.CanGoForward());
    history.Enter("/B"); // going to where Back led changes nothing
    EXPECT_TRUE(history.CanGoForward());
    history.Enter("/D");
    EXPECT_FALSE(history.CanGoForward());
    EXPECT_EQ(history.Entries(), (std::vector<std::string>{"/A", "/B", "/D"}));
    EXPECT_EQ(history.Back(), "/B");
    EXPECT_EQ(history.Back(), "/A");
    EXPECT_FALSE(history.CanGoBack());
    EXPECT_EQ(history.Forward(), "/B");
}

TEST(BrowserPaths, UpDownAndApart)
{
    const std::pair<const char*, const char*> parents[] = {
        {"/A/B", "/A"}, {"/A", "/"}, {"/", "/"}, {"/A/B/", "/A"}, {"relative", "relative"}};
    for (const auto& [folder, parent] : parents)
        EXPECT_EQ(ParentFolder(folder), parent) << folder;
    EXPECT_EQ(ChildFolder("/A", "B"), "/A/B");
    EXPECT_EQ(ChildFolder("/", "B"), "/B");
    EXPECT_EQ(FolderOf("/A/b.gif"), "/A");
    EXPECT_EQ(FolderOf("/b.gif"), "/");
    EXPECT_EQ(FileNameOf("/A/b.gif"), "b.gif");
}

TEST(BrowserCells, TextsIconsAndActionsByEntry)
{
    const TFileListItem up{"..", 0, 1, 0};
    const TFileListItem folder{"Pictures", 0, 1, 0};
    const TFileListItem gif{"Song.gif", 1234, 0, tvx::core::GifFileCode};
    const TFileListItem swf{"movie.SWF", 999, 0, tvx::core::SwfFileCode};
    const TFileListItem jpeg{"photo.jpg", 1234567, 0, tvx::core::JpgFileCode};

    EXPECT_EQ(NameCell(up), "[..]");
    EXPECT_EQ(NameCell(folder), "[Pictures]");
    EXPECT_EQ(SizeCell(folder), "<DIR>");
    EXPECT_EQ(SizeCell(gif), "1,234");
    EXPECT_EQ(SizeCell(jpeg), "1,234,567");

    EXPECT_EQ(IconOf(up, false), RowIcon::Up);
    EXPECT_EQ(IconOf(folder, false), RowIcon::Folder);
    EXPECT_EQ(IconOf(gif, false), RowIcon::Gif);
    EXPECT_EQ(IconOf(gif, true), RowIcon::MusicalGif);
    EXPECT_EQ(IconOf(swf, false), RowIcon::Swf);
    EXPECT_EQ(IconOf(jpeg, false), RowIcon::Jpeg);

    EXPECT_EQ(AuthorCell(""), "-");
    EXPECT_EQ(AuthorCell(std::string(40, 'a')), std::string(30, 'a'));
    EXPECT_EQ(AuthorCell("Ann" + std::string(27, ' ') + "http://x"), "Ann");
    EXPECT_EQ(AuthorCell(std::string(30, ' ')), "-");
    EXPECT_EQ(DimensionCell(320, 240, 256), "320x240x256");
    EXPECT_EQ(DimensionCell(640, 480), "640x480");

    EXPECT_EQ(EntryStatusName(gif), "Song");
    EXPECT_EQ(EntryStatusName(folder), "Pictures");
    EXPECT_EQ(FileCountText(0, 0), "0 file(s) 0");
    EXPECT_EQ(FileCountText(3, 1050000), "3 file(s) 1.050 mb");
    EXPECT_EQ(SwfFactsText(6, 12, 1), "Flash movie 6, 12 fps, 1 frame");
    EXPECT_EQ(SwfFactsText(8, 29.97, 300), "Flash movie 8, 29.97 fps, 300 frames");
    EXPECT_EQ(DeleteQuestion("/a/b.gif"), "   Delete file /a/b.gif ?");
    EXPECT_EQ(AddFavoriteHint("/a"), "Add \"/a\" into my favorite folder");

    struct Case {
        const TFileListItem* item;
        bool file, edit, gifTools;
    };
    const Case cases[] = {{nullptr, false, false, false},
                          {&up, false, false, false},
                          {&gif, true, true, true},
                          {&swf, true, false, false},
                          {&jpeg, true, true, false}};
    for (const Case& c : cases) {
        const FileActionState state = FileActionsFor(c.item);
        const std::string name = c.item ? c.item->Name : "none";
        EXPECT_EQ(state.fileActions, c.file) << name;
        EXPECT_EQ(state.editPicture, c.edit) << name;
        EXPECT_EQ(state.gifTools, c.gifTools) << name;
    }
}

TEST(BrowserLayout, ColumnWidthsFavoritesAndPreviewSetting)
{
    const ColumnWidths widths = GridColumnWidths(500);
    EXPECT_EQ(widths.name, 164);
    EXPECT_EQ(widths.size, 60);
    EXPECT_EQ(widths.author, 180);
    EXPECT_EQ(widths.dimension, 70);
    // A larger font widens the fixed columns; the others give way.
    const ColumnWidths wide = GridColumnWidths(500, 80, 100);
    EXPECT_EQ(wide.name, 139);
    EXPECT_EQ(wide.author, 155);

    EXPECT_EQ(SplitFavorites("/a;;/b;"), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(SplitFavorites(""), std::vector<std::string>{});
    EXPECT_EQ(JoinFavorites({"/a", "/b"}), "/a;/b");

    EXPECT_EQ(PreviewModeFromSetting(2), PreviewMode::Half);
    EXPECT_EQ(PreviewModeFromSetting(3), PreviewMode::Off);
    EXPECT_EQ(PreviewModeFromSetting(7), PreviewMode::Auto);
}

} // namespace
