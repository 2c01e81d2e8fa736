// The editor's commands without the window: the write-back of the property controls, the frame commands
// with what undo puts back and selects, adding pictures, resizing, and the dialog rules beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/interaction.h"
#include "image/bmp_codec.h"
#include "project/edit/undo_history.h"
#include "project/editor/add_picture_list.h"
#include "project/editor/editor_session.h"
#include "project/editor/frame_strip_layout.h"
#include "project/editor/import_bitmap_logic.h"
#include "project/editor/property_binding.h"
#include "project/editor/resize_canvas_logic.h"
#include "project/tvx_file.h"
#include "support/test_support.h"

namespace tvx::project::editor {
namespace {

namespace fs = std::filesystem;
using edit::UndoKind;
using test::ScratchDir;

// A project of frames named by letters: frame i is a 4 x 3 picture whose first pixel encodes i, with delay
// 10 + i, so order and identity read back from the pictures.
struct Session {
    explicit Session(int frames, int width = 100, int height = 80)
    {
        TTVXFile& project = session.CreateProject(nullptr);
        project.SetWidth(static_cast<std::uint16_t>(width));
        project.SetHeight(static_cast<std::uint16_t>(height));
        for (int i = 0; i < frames; ++i) {
            auto frame = TTVXFile::NewImage();
            frame->Bitmap.setSize(4, 3, 0xFF000000u | static_cast<image::Argb>(i));
            frame->HasGIFInfo = 1;
            frame->GIF.Delay = static_cast<std::int16_t>(10 + i);
            frame->Text = std::string(1, static_cast<char>('A' + i));
            project.AppendImage(std::move(frame));
        }
        if (frames > 0)
            project.SetItemIndex(0);
        project.Modified = false;
    }

    TTVXFile& project() { return *session.Project(); }
    void select(int index)
    {
        project().SetItemIndex(index);
        project().Select(-1);
    }
    // The frames by their letters, in order.
    std::string order()
    {
        std::string letters;
        for (const auto& frame : project().ImageList())
            letters += frame->Text.empty() ? '?' : frame->Text[0];
        return letters;
    }

    EditorSession session;
};

GeneralValues shownFor(TTVXFile& project)
{
    return ShowProject(project);
}

TEST(EditorWriteBack, LoopTextFollowsInfiniteAndCloseOnEnd)
{
    struct Case {
        const char* text;
        bool infinite;
        bool closeOnEnd;
        const char* shown;
        std::uint16_t stored;
    };
    const Case cases[] = {
        {"abc", false, false, "1", 1}, // not digits: "0", then 1 without Infinite
        {"", false, false, "1", 1},
        {"0", false, false, "1", 1},
        {"7", false, false, "7", 7},
        {"7", true, false, "7", 0}, // Infinite stores 0 whatever the text
        {"0", true, true, "1", 1},  // an animation that closes its window plays a finite number of times
        {"99999", false, false, "65535", 65535},
    };
    for (const Case& c : cases) {
        Session s(1);
        GeneralValues values = shownFor(s.project());
        values.loopText = c.text;
        values.infinite = c.infinite;
        values.closeOnEnd = c.closeOnEnd;
        const WriteBackResult result = s.session.WriteBack(values, nullptr, WriteBackSender::Other);
        EXPECT_EQ(result.shown.loopText, c.shown) << c.text;
        EXPECT_EQ(result.shown.infinite, c.infinite && !c.closeOnEnd) << c.text;
        // The loop stored is the one shown, in the same write-back.
        EXPECT_EQ(s.project().Loop, c.stored) << c.text;
    }
}

TEST(EditorWriteBack, WritesOnlyWhatChangedAndRecordsTheSendersKind)
{
    Session s(3);
    s.select(1);
    const GeneralValues values = shownFor(s.project());
    FrameValues frame = ShowFrame(*s.project().CurrentImage());
    s.project().Modified = false;
    s.session.WriteBack(values, &frame, WriteBackSender::Delay);
    EXPECT_FALSE(s.project().Modified) << "a write-back of what the project holds changes nothing";
    EXPECT_TRUE(s.session.History().Empty());

    struct Case {
        WriteBackSender sender;
        std::optional<UndoKind> kind;
    };
    for (const Case c :
         {Case{WriteBackSender::Delay, UndoKind::Delay}, Case{WriteBackSender::Left, UndoKind::Position},
          Case{WriteBackSender::Disposal, UndoKind::Disposal}, Case{WriteBackSender::Other, std::nullopt}}) {
        Session t(3);
        t.select(1);
        FrameValues changed = ShowFrame(*t.project().CurrentImage());
        changed.delay = "55";
        changed.left = "x"; // not a number: 0, which the frame already has
        changed.top = "-7";
        changed.disposal = 2;
        GeneralValues general = shownFor(t.project());
        general.author = "Ann";
        t.session.WriteBack(general, &changed, c.sender);
        const TTVXImage& written = *t.project().Images(1);
        EXPECT_EQ(written.GIF.Delay, 55);
        EXPECT_EQ(written.Top, -7);
        EXPECT_EQ(written.GIF.Disposal, 2);
        EXPECT_EQ(t.project().Author, "Ann");
        EXPECT_TRUE(t.project().Modified);
        if (!c.kind) {
            EXPECT_TRUE(t.session.History().Empty());
            continue;
        }
        ASSERT_EQ(t.session.History().Size(), 1u);
        EXPECT_EQ(t.session.History().Newest()->Kind, *c.kind);
        EXPECT_EQ(t.session.History().Newest()->FrameIndex, 1);
        // The record puts back what its control changed, and only that.
        t.session.Undo();
        EXPECT_EQ(written.GIF.Delay, *c.kind == UndoKind::Delay ? 11 : 55);
        EXPECT_EQ(written.Top, *c.kind == UndoKind::Position ? 0 : -7);
        EXPECT_EQ(written.GIF.Disposal, *c.kind == UndoKind::Disposal ? 0 : 2);
        EXPECT_EQ(t.project().Author, "Ann");
    }
}

TEST(EditorWriteBack, BackgroundPictureFallsBackToTheColourOnlyWhenItsBytesAreGone)
{
    ScratchDir dir;
    const fs::path picture = dir / "back.bmp";
    core::WriteFileAtomically(picture, image::WriteBmp(image::Bitmap(2, 2, 0xFF808080u)));

    Session s(1);
    GeneralValues values = shownFor(s.project());
    values.bitmapBackground = true;
    values.backgroundImage = picture.string();
    values.backgroundColor = 0x00123456;
    values.displayIndex = 2;
    s.session.WriteBack(values, nullptr, WriteBackSender::Other);
    EXPECT_EQ(s.project().BackgroundStyle, BackgroundStyle::Picture);
    EXPECT_EQ(s.project().BackgroundKind, 51);
    EXPECT_EQ(s.project().BackgroundDisplay, BackgroundDisplay::Centre);
    EXPECT_FALSE(s.project().BackgroundData.empty());

    // The file chosen here is deleted: the colour stands in and the name goes.
    fs::remove(picture);
    const WriteBackResult gone = s.session.WriteBack(values, nullptr, WriteBackSender::Other);
    EXPECT_EQ(s.project().BackgroundStyle, BackgroundStyle::Color);
    EXPECT_EQ(s.project().BackgroundColor, 0x00123456u);
    EXPECT_EQ(s.project().BackgroundImage, "");
    EXPECT_FALSE(gone.shown.bitmapBackground);
    EXPECT_EQ(gone.shown.backgroundImage, "");

    // A picture that came inside the file (its original is on another machine) keeps its bytes.
    Session loaded(1);
    loaded.project().SetBackgroundImage("C:\\Pictures\\sky.bmp");
    loaded.project().BackgroundData = {1, 2, 3};
    loaded.project().MediaFlags |= MediaProjectBackground;
    loaded.session.WriteBack(shownFor(loaded.project()), nullptr, WriteBackSender::Other);
    EXPECT_EQ(loaded.project().BackgroundStyle, BackgroundStyle::Picture);
    EXPECT_EQ(loaded.project().BackgroundData.size(), 3u);
    EXPECT_FALSE(loaded.project().Modified);
}

TEST(EditorCommands, UndoPutsBackAndSelectsWhereTheCommandActed)
{
    struct Case {
        const char* name;
        int selected;
        std::function<void(Session&)> command;
        const char* after;
        UndoKind kind;
        int selectedAfterUndo;
    };
    const Case cases[] = {
        {"move left", 2, [](Session& s) { s.session.Move(MoveDirection::Left); }, "ACBDE", UndoKind::MovedLeft, 2},
        {"move right", 1, [](Session& s) { s.session.Move(MoveDirection::Right); }, "ACBDE", UndoKind::MovedRight, 1},
        {"delete", 2, [](Session& s) { s.session.DeleteFrame(); }, "ABDE", UndoKind::Deleted, 2},
        {"cut", 2, [](Session& s) { s.session.CutFrame(); }, "ABDE", UndoKind::Deleted, 2},
        {"copy and paste", 3,
         [](Session& s) {
             s.session.CopyFrame();
             s.session.Paste(nullptr);
         },
         "ABCDDE", UndoKind::Pasted, 3},
        {"transparency", 4, [](Session& s) { s.session.SetTransparency(true, 0x00FF00FF); }, "ABCDE",
         UndoKind::Transparency, 4},
    };
    for (const Case& c : cases) {
        Session s(5);
        s.select(c.selected);
        c.command(s);
        EXPECT_EQ(s.order(), c.after) << c.name;
        ASSERT_EQ(s.session.History().Size(), 1u) << c.name;
        EXPECT_EQ(s.session.History().Newest()->Kind, c.kind) << c.name;
        s.select(0); // the user has gone elsewhere since
        s.session.Undo();
        EXPECT_EQ(s.order(), "ABCDE") << c.name;
        EXPECT_EQ(s.project().ItemIndex(), c.selectedAfterUndo) << c.name;
        EXPECT_TRUE(s.session.History().Empty()) << c.name;
        EXPECT_TRUE(s.project().Modified) << c.name;
    }
}

TEST(EditorCommands, DeletionSelectsTheNextFrameAndTheLastOneGoneClosesNothingItself)
{
    Session s(3);
    s.select(2);
    EXPECT_EQ(s.session.DeleteFrame(), DeleteOutcome::Deleted);
    EXPECT_EQ(s.project().ItemIndex(), 1) << "the new last frame";
    s.select(0);
    EXPECT_EQ(s.session.DeleteFrame(), DeleteOutcome::Deleted);
    EXPECT_EQ(s.order(), "B");
    EXPECT_EQ(s.session.DeleteFrame(), DeleteOutcome::LastFrameGone);

    Session ends(3);
    ends.select(0);
    EXPECT_FALSE(ends.session.Move(MoveDirection::Left));
    ends.select(2);
    EXPECT_FALSE(ends.session.Move(MoveDirection::Right));
    EXPECT_TRUE(ends.session.History().Empty());
}

TEST(EditorCommands, CopiesKeepNoSoundsAndSystemPicturesPasteAsBitmapFrames)
{
    Session s(3);
    s.select(1);
    s.project().AddSound("/music/song.wav", PlayMode::Once);
    s.project().AddEffect(0);
    s.session.CopyFrame();
    s.select(0);
    ASSERT_TRUE(s.session.Paste(nullptr));
    EXPECT_EQ(s.order(), "BABC");
    EXPECT_TRUE(s.project().Images(0)->Sounds.empty());
    EXPECT_TRUE(s.project().Images(0)->Effects.empty());
    EXPECT_NE(s.project().Images(0)->Id, s.project().Images(2)->Id) << "the copy is a frame of its own";

    // Without a clipboard frame, another program's picture takes the selected frame's place.
    Session other(3);
    other.select(1);
    image::Bitmap picture(200, 100, 0x80336699u);
    ASSERT_TRUE(other.session.Paste(&picture));
    const TTVXImage& pasted = *other.project().Images(1);
    EXPECT_EQ(other.order(), "A?BC");
    EXPECT_EQ(pasted.Bitmap.width(), 200);
    EXPECT_EQ(pasted.GIF.Delay, 10);
    EXPECT_EQ(pasted.HasGIFInfo, 1);
    EXPECT_EQ(pasted.Bitmap.pixel(0, 0), 0xFF336699u) << "a bitmap file holds no alpha";
    EXPECT_EQ(image::ReadBmp(pasted.Data).width(), 200);
    EXPECT_EQ(other.project().ItemIndex(), 1);
    EXPECT_FALSE(Session(1).session.Paste(nullptr)) << "nothing to paste";
}

TEST(EditorCommands, AddedPicturesGoAfterTheFrameAskedForInTheListsOrderAndUndoTogether)
{
    ScratchDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back((dir / ("p" + std::to_string(i) + ".bmp")).string());
        core::WriteFileAtomically(files.back(), image::WriteBmp(image::Bitmap(10, 10, 0xFF000000u | (0x10u << i))));
    }
    const auto entriesOf = [&](const std::vector<std::string>& delays) {
        std::vector<PictureEntry> entries;
        for (std::size_t i = 0; i < delays.size(); ++i)
            entries.push_back({files[i], delays[i]});
        return entries;
    };
    struct Case {
        const char* insertAfter;
        int at;
    };
    for (const Case c : {Case{"4", 4}, Case{"0", 0}, Case{"99", 10}, Case{"-3", 0}}) {
        Session s(10);
        s.select(6);
        AddFramesRequest request;
        request.entries = entriesOf({"20", "50", "x"});
        request.insertAfter = c.insertAfter;
        request.delay = "10";
        EXPECT_EQ(s.session.AddFrames(request), 3) << c.insertAfter;
        ASSERT_EQ(s.project().Count(), 13);
        for (int i = 0; i < 3; ++i) {
            const TTVXImage& frame = *s.project().Images(c.at + i);
            EXPECT_EQ(frame.Bitmap.pixel(0, 0), 0xFF000000u | (0x10u << i)) << c.insertAfter << " in the list's order";
            EXPECT_EQ(frame.Left, 45) << "centred on the 100 x 80 canvas";
        }
        // Bitmaps take the delay recorded for their entry; "x" reads as 0, which the dialog's delay replaces.
        EXPECT_EQ(s.project().Images(c.at)->GIF.Delay, 20);
        EXPECT_EQ(s.project().Images(c.at + 1)->GIF.Delay, 50);
        EXPECT_EQ(s.project().Images(c.at + 2)->GIF.Delay, 10);
        s.session.Undo();
        EXPECT_EQ(s.order(), "ABCDEFGHIJ") << c.insertAfter;
    }

    // A file that cannot be read is said and skipped; the others are added.
    Session s(2);
    core::DefaultTerminalInteraction().clearTranscript();
    core::WriteFileAtomically(dir / "broken.bmp", std::vector<std::uint8_t>{'B', 'M', 1, 2});
    AddFramesRequest request;
    request.entries = {{files[0], "10"}, {(dir / "broken.bmp").string(), "10"}, {files[1], "10"}};
    request.insertAfter = "2";
    EXPECT_EQ(s.session.AddFrames(request), 2);
    EXPECT_EQ(s.project().Count(), 4);
    bool said = false;
    for (const std::string& line : core::DefaultTerminalInteraction().transcript())
        said = said || line.find("broken.bmp") != std::string::npos;
    EXPECT_TRUE(said);

    // A new project takes its canvas from the first picture.
    EditorSession fresh;
    fresh.CreateProject(nullptr);
    request.entries = {{files[2], "10"}};
    request.insertAfter = "0";
    EXPECT_EQ(fresh.AddFrames(request), 1);
    EXPECT_EQ(fresh.Project()->Width(), 10);
    EXPECT_EQ(fresh.Project()->Images(0)->Left, 0);
}

TEST(EditorCommands, ResizeScalesByTheWidthsRatioOrCutsFramesToTheCanvas)
{
    struct Case {
        const char* name;
        ResizeRequest request;
        int left, top;     // the frame's place before
        int width, height; // its picture before
        int newWidth, newHeight, newLeft, newTop;
        int firstColumn; // the old column now at column 0
    };
    const Case cases[] = {
        {"scale keeping the aspect", {50, 40, ResizeMode::Scale}, 10, 6, 100, 80, 50, 40, 10, 6, -1},
        {"scale by the width's ratio alone", {50, 80, ResizeMode::Scale}, 0, 0, 100, 80, 50, 40, 0, 0, -1},
        {"crop a frame that starts left of the canvas", {50, 50, ResizeMode::Crop}, -20, 0, 100, 100, 50, 50, 0, 0, 20},
        {"crop a frame that runs past the canvas", {50, 50, ResizeMode::Crop}, 10, 0, 100, 40, 40, 40, 10, 0, 0},
        {"crop to an area chosen inside the canvas",
         {30, 20, ResizeMode::Crop, {}, 40, 10},
         0,
         0,
         100,
         80,
         30,
         20,
         0,
         0,
         40},
        {"crop a frame that fits", {100, 100, ResizeMode::Crop}, 5, 5, 20, 20, 20, 20, 5, 5, 0},
    };
    for (const Case& c : cases) {
        Session s(2, 100, 80);
        TTVXImage& frame = *s.project().Images(0);
        frame.Bitmap.setSize(c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                frame.Bitmap.setPixel(x, y, 0xFF000000u | static_cast<image::Argb>(x));
        frame.Left = c.left;
        frame.Top = c.top;
        s.select(1);
        s.session.Move(MoveDirection::Left); // something to be emptied from the history
        s.session.ResizeAnimation(c.request);
        const TTVXImage& after = *s.project().FindImage(frame.Id);
        EXPECT_EQ(s.project().Width(), c.request.width) << c.name;
        EXPECT_EQ(after.Bitmap.width(), c.newWidth) << c.name;
        EXPECT_EQ(after.Bitmap.height(), c.newHeight) << c.name;
        EXPECT_EQ(after.Left, c.newLeft) << c.name;
        EXPECT_EQ(after.Top, c.newTop) << c.name;
        if (c.firstColumn >= 0) {
            EXPECT_EQ(after.Bitmap.pixel(0, 0) & 0xFFFFFFu, static_cast<image::Argb>(c.firstColumn)) << c.name;
        }
        EXPECT_TRUE(s.session.History().Empty()) << c.name << ": a resize cannot be undone";
        EXPECT_EQ(s.project().ItemIndex(), 0) << c.name;
    }
}

TEST(FrameStripLayout, ThumbnailsFitTheirCellAndScrollingDrawsOneCellBeyondEachEdge)
{
    struct Case {
        int width, height;
        int power; // factor = 0.95 ^ power
        int thumbnailWidth, thumbnailHeight;
    };
    for (const Case c : {Case{50, 40, 0, 50, 40}, Case{100, 100, 16, 44, 44}, Case{600, 400, 46, 57, 38}}) {
        const ThumbnailGeometry geometry = ThumbnailGeometryFor(c.width, c.height);
        EXPECT_DOUBLE_EQ(geometry.factor, std::pow(0.95, c.power)) << c.width;
        EXPECT_EQ(geometry.width, c.thumbnailWidth) << c.width;
        EXPECT_EQ(geometry.height, c.thumbnailHeight) << c.width;
        EXPECT_EQ(geometry.left, (CellWidth - c.thumbnailWidth) / 2);
        EXPECT_EQ(geometry.top, (CellHeight - c.thumbnailHeight) / 2 - 2);
    }
    EXPECT_EQ(CellsDrawnOnRebuild(50), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 49}));
    EXPECT_EQ(CellsDrawnOnRebuild(3), (std::vector<int>{0, 1, 2}));
    // 400 pixels of a 50-frame strip scrolled to cell 20: cells 19 (one before) to 26 (one after 25).
    const CellRange middle = LazyDrawRange(20 * CellPitch, 400, 50);
    EXPECT_EQ(middle.first, 19);
    EXPECT_EQ(middle.last, 26);
    EXPECT_EQ(LazyDrawRange(0, 400, 50).first, 0);
    EXPECT_EQ(LazyDrawRange(48 * CellPitch, 400, 50).last, 49);
    EXPECT_EQ(CellLeft(3, 100), 3 * 80 - 100 + 2);

    TTVXImage frame;
    frame.Bitmap.setSize(7, 9);
    frame.GIF.Delay = 25;
    EXPECT_EQ(DelayLabel(frame), "-") << "no GIF settings";
    frame.HasGIFInfo = 1;
    EXPECT_EQ(DelayLabel(frame), "25");
    EXPECT_EQ(SizeLabel(frame), "7x9");
}

TEST(AddPictureList, EntriesKeepTheirDelaysThroughSortingAndMoving)
{
    AddPictureList list;
    list.AddFiles({"/p/b.bmp"}, "20");
    list.AddFiles({"/p/C.bmp", "/p/a.bmp"}, "50x"); // sorted on entry; a delay that is no number is 0
    EXPECT_EQ(list.DisplayNames(), (std::vector<std::string>{"b.bmp", "a.bmp", "C.bmp"}));
    list.Select(0);
    list.Sort();
    EXPECT_EQ(list.Entries(), (std::vector<PictureEntry>{{"/p/a.bmp", "0"}, {"/p/b.bmp", "20"}, {"/p/C.bmp", "0"}}));
    EXPECT_EQ(list.Selected(), 0) << "the selected position stays";
    list.MoveUp();
    EXPECT_EQ(list.Entries()[0].path, "/p/a.bmp") << "nothing above the first";
    list.MoveDown();
    EXPECT_EQ(list.Entries()[1], (PictureEntry{"/p/a.bmp", "0"}));
    EXPECT_EQ(list.Selected(), 1);
    list.Select(2);
    list.MoveDown();
    EXPECT_EQ(list.Selected(), 2) << "nothing below the last";
    list.Remove();
    EXPECT_EQ(list.Entries().size(), 2u);
    EXPECT_EQ(list.Selected(), -1);
    EXPECT_EQ(InitialInsertAfter(3), "4");
    EXPECT_EQ(InitialInsertAfter(-1), "0");
}

TEST(ResizeCanvasLogic, KeepsTheAspectEnablesOkAndShowsTheArea)
{
    ResizeCanvasLogic logic;
    logic.Activate(100, 80);
    logic.SetWidthText("50");
    EXPECT_EQ(logic.HeightText(), "40");
    logic.SetHeightText("30");
    EXPECT_EQ(logic.WidthText(), "38"); // 37.5 to the even 38
    EXPECT_EQ(logic.AreaText(), "N/A");
    EXPECT_TRUE(logic.FilterEnabled());
    EXPECT_FALSE(logic.SetAreaEnabled());
    for (const char* bad : {"0", "", "12a", "-5", "70000"}) {
        logic.SetKeepAspect(false);
        logic.SetWidthText(bad);
        EXPECT_FALSE(logic.OkEnabled()) << bad;
    }
    logic.SetWidthText("60");
    EXPECT_TRUE(logic.OkEnabled());

    logic.SetMode(ResizeMode::Crop);
    logic.SetWidthText("60");
    EXPECT_EQ(logic.AreaText(), "(0,0,60,30)");
    logic.SetArea({10, 5, 70, 45});
    EXPECT_EQ(logic.WidthText(), "60");
    EXPECT_EQ(logic.HeightText(), "40");
    EXPECT_TRUE(logic.FieldsReadOnly());
    EXPECT_FALSE(logic.KeepAspect());
    const ResizeRequest request = logic.Request(2);
    EXPECT_EQ(request.areaLeft, 10);
    EXPECT_EQ(request.areaTop, 5);
    EXPECT_EQ(request.filter, image::StretchFilter::WideLinear);
}

TEST(FramePropertiesPick, FindsThePixelUnderTheCursorAtAnyZoomAndScroll)
{
    EXPECT_EQ(PixelUnder(25, 10, 5, 0, 2.0, 40, 30), (PickedPixel{10, 5}));
    // The picture scrolled 30 pixels left: the view's column 0 shows picture column 15 at zoom 2.
    EXPECT_EQ(PixelUnder(0, 0, -30, 0, 2.0, 40, 30), (PickedPixel{15, 0}));
    EXPECT_FALSE(PixelUnder(4, 10, 5, 0, 2.0, 40, 30)) << "left of the picture";
    EXPECT_FALSE(PixelUnder(85, 10, 5, 0, 2.0, 40, 30)) << "right of it";
}

TEST(ImportBitmapLogic, PreviewsTheChosenReductionAndRefusesWhatCannotHoldThePicture)
{
    image::Bitmap picture(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            picture.setPixel(x, y, 0xFF000000u | static_cast<image::Argb>((x * 8) << 16 | (y * 8) << 8 | (x + y)));
    const auto mono = ReducedPreview(picture, {image::ReductionMode::Monochrome, image::DitherMode::FloydSteinberg});
    ASSERT_TRUE(mono);
    for (std::size_t i = 0; i < mono->pixelCount(); ++i) {
        const image::Argb pixel = mono->bits()[i] & 0xFFFFFFu;
        ASSERT_TRUE(pixel == 0 || pixel == 0xFFFFFFu);
    }
    std::string why;
    EXPECT_FALSE(ReducedPreview(picture, {image::ReductionMode::None}, &why));
    EXPECT_NE(why.find("256"), std::string::npos);
    const auto optimized = ReducedPreview(picture, {image::ReductionMode::Quantize, image::DitherMode::Nearest, 3});
    ASSERT_TRUE(optimized);
    std::vector<image::Argb> colours(optimized->bits(), optimized->bits() + optimized->pixelCount());
    std::sort(colours.begin(), colours.end());
    EXPECT_LE(std::unique(colours.begin(), colours.end()) - colours.begin(), 8) << "8 colours";
}

} // namespace
} // namespace tvx::project::editor
