// The edit layer: every edit reverts to exactly the project it found and applies again to exactly what
// it made; edits find their frames by id; transactions roll back; the undo history's rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <sstream>

#include "core/byte_io.h"
#include "core/temporary_file.h"
#include "image/bmp_codec.h"
#include "project/edit/edit.h"
#include "project/edit/frame_edits.h"
#include "project/edit/media_edits.h"
#include "project/edit/option_edits.h"
#include "project/edit/undo_history.h"
#include "project/effect_table.h"
#include "project/tvx_file.h"
#include "support/test_support.h"

namespace tvx::project::edit {
namespace {

namespace fs = std::filesystem;

std::string Hex(std::span<const std::uint8_t> bytes)
{
    std::ostringstream out;
    for (const auto b : bytes)
        out << std::hex << std::setw(2) << std::setfill('0') << int(b);
    return out.str();
}

// Everything an edit may touch, as text, so that two states compare in one line and differ readably.
std::string Describe(const TTVXFile& p)
{
    std::ostringstream out;
    out << "canvas " << p.Width() << 'x' << p.Height() << " item " << p.ItemIndex() << " flags " << int(p.MediaFlags)
        << " loop " << p.Loop << " style " << int(BackgroundStyleByte(p.BackgroundStyle)) << " author '" << p.Author
        << "' comments " << p.Comments.size() << '\n';
    for (const auto& frame : p.ImageList()) {
        core::ByteWriter gif;
        WriteGIFSettings(gif, frame->GIF);
        out << "frame " << static_cast<std::uint64_t>(frame->Id) << " #" << frame->Index << " at " << frame->Left << ','
            << frame->Top << " info " << int(frame->HasGIFInfo) << " gif " << Hex(gif.data()) << " picture "
            << frame->Bitmap.width() << 'x' << frame->Bitmap.height() << ' ' << std::hex
            << (frame->Bitmap.pixelCount() > 0 ? frame->Bitmap.pixel(0, 0) : 0u) << std::dec << " transparent "
            << frame->Bitmap.transparent << " kind " << frame->Kind << " data " << frame->Data.size() << '\n';
        for (const auto& sound : frame->Sounds)
            out << "  sound " << sound->FileName << " mode " << int(PlayModeByte(sound->PlayMode)) << " pool "
                << sound->MediaIndex << " temporary " << int(sound->IsTemporary) << '\n';
        for (const auto& effect : frame->Effects) {
            out << "  effect " << effect->EffectId << ' ' << Hex(effect->Parameters) << " values";
            for (const auto v : effect->Values)
                out << ' ' << v;
            out << '\n';
        }
    }
    for (const auto& entry : p.MediaPool())
        out << "pool " << entry->FileName << " uses " << entry->UseCount << " temporary " << int(entry->IsTemporary)
            << '\n';
    return out.str();
}

std::unique_ptr<TTVXImage> Picture(image::Argb colour, int width = 4, int height = 3)
{
    auto frame = TTVXFile::NewImage();
    frame->Bitmap.setSize(width, height, colour);
    frame->HasGIFInfo = 1;
    return frame;
}

// Frames A, B, C. A plays song.wav and has two effects; B plays song.wav too (in another case) and
// tune.mid; C alone plays an extracted copy in the temporary folder. B is the current frame.
struct Fixture {
    Fixture()
    {
        const std::vector<std::uint8_t> bytes{'R', 'I', 'F', 'F'};
        extracted = core::TemporaryFiles().CreateFile("WAV", bytes);
        project.SetWidth(8);
        project.SetHeight(6);
        a = project.AppendImage(Picture(0xFF0000FFu)).Id;
        b = project.AppendImage(Picture(0xFF00FF00u)).Id;
        c = project.AppendImage(Picture(0xFFFF0000u)).Id;
        project.SetItemIndex(0);
        project.AddSound("/music/song.wav", PlayMode::Once);
        project.AddEffect(0);
        project.AddEffect(9);
        project.SetItemIndex(1);
        project.AddSound("/music/SONG.WAV", PlayMode::RestartWithAnimation);
        project.AddSound("/music/tune.mid", PlayMode::Continuous);
        auto copy = std::make_unique<TTVXMedia>();
        copy->FileName = extracted;
        copy->IsTemporary = 1;
        project.Images(2)->Sounds.push_back(std::move(copy));
        project.RebuildMediaPool();
        project.MediaPool().back()->IsTemporary = 1;
        project.Modified = false;
    }

    TTVXFile project;
    std::string extracted;
    FrameId a{}, b{}, c{};
};

TEST(Edits, EachRevertsToTheProjectItFoundAndAppliesAgainToWhatItMade)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Edit>(const Fixture&)> make;
        std::function<void(const Fixture&)> check; // what the applied edit must have done
    };
    TGIFSettings settings;
    settings.Transparent = 1;
    settings.Disposal = 2;
    settings.Delay = 5;
    settings.TransparentColor = 0x0000FF00;
    settings.Reserved1 = 0;
    const auto appear = EncodeParameters(RowParameters(*FindPlugInCode(4), std::vector<std::int32_t>{30, 4, 0, 2}));

    const std::vector<Case> cases{
        {"delay", [](const Fixture& f) { return std::make_unique<SetFrameDelay>(f.b, 77); },
         [](const Fixture& f) { EXPECT_EQ(f.project.FindImage(f.b)->GIF.Delay, 77); }},
        {"position", [](const Fixture& f) { return std::make_unique<SetFramePosition>(f.c, -3, 9); },
         [](const Fixture& f) { EXPECT_EQ(f.project.FindImage(f.c)->Top, 9); }},
        {"GIF settings", [&](const Fixture& f) { return std::make_unique<SetFrameGIFSettings>(f.a, settings); },
         [](const Fixture& f) {
             EXPECT_EQ(f.project.FindImage(f.a)->GIF.Disposal, 2);
             EXPECT_TRUE(f.project.FindImage(f.a)->Bitmap.transparent) << "the bitmap shows the transparency";
         }},
        {"picture",
         [](const Fixture& f) { return std::make_unique<SetFramePicture>(f.b, image::Bitmap(2, 2, 0xFF123456u)); },
         [](const Fixture& f) { EXPECT_EQ(image::ReadBmp(f.project.FindImage(f.b)->Data).width(), 2); }},
        {"insert frames with a sound",
         [](const Fixture&) {
             std::vector<std::unique_ptr<TTVXImage>> frames;
             frames.push_back(Picture(0xFF111111u));
             frames.push_back(Picture(0xFF222222u));
             auto sound = std::make_unique<TTVXMedia>();
             sound->FileName = "/music/new.mp3";
             frames.back()->Sounds.push_back(std::move(sound));
             return std::make_unique<InsertFrames>(1, std::move(frames));
         },
         [](const Fixture& f) {
             EXPECT_EQ(f.project.Count(), 5);
             EXPECT_EQ(f.project.MediaPool().size(), 4u) << "the new frame's sound joined the pool";
         }},
        {"move frame", [](const Fixture& f) { return std::make_unique<MoveFrame>(f.a, 2); },
         [](const Fixture& f) { EXPECT_EQ(f.project.IndexOf(f.a), 2); }},
        {"remove the frame that alone plays a sound",
         [](const Fixture& f) { return std::make_unique<RemoveFrame>(f.c); },
         [](const Fixture& f) {
             EXPECT_EQ(f.project.Count(), 2);
             EXPECT_EQ(f.project.MediaPool().size(), 2u);
             EXPECT_TRUE(fs::exists(f.extracted)) << "kept while the removal can be undone";
         }},
        {"remove a frame that shares its sound", [](const Fixture& f) { return std::make_unique<RemoveFrame>(f.a); },
         [](const Fixture& f) { EXPECT_EQ(f.project.MediaPool()[0]->UseCount, 1); }},
        {"attach a new sound",
         [](const Fixture& f) { return std::make_unique<AttachSound>(f.a, "/music/x.mp3", PlayMode::Continuous); },
         [](const Fixture& f) {
             EXPECT_EQ(f.project.MediaPool().size(), 4u);
             EXPECT_NE(f.project.MediaFlags & MediaMp3, 0);
         }},
        {"attach a pooled sound by another case",
         [](const Fixture& f) { return std::make_unique<AttachSound>(f.c, "/MUSIC/Song.Wav", PlayMode::Once); },
         [](const Fixture& f) { EXPECT_EQ(f.project.MediaPool()[0]->UseCount, 3); }},
        {"remove the last reference of a sound", [](const Fixture& f) { return std::make_unique<RemoveSound>(f.b, 1); },
         [](const Fixture& f) {
             EXPECT_EQ(f.project.MediaPool().size(), 2u);
             EXPECT_EQ(f.project.MediaFlags & MediaMidi, 0);
         }},
        {"play mode",
         [](const Fixture& f) { return std::make_unique<SetSoundPlayMode>(f.a, 0, PlayMode::RestartWithAnimation); },
         [](const Fixture& f) {
             EXPECT_EQ(f.project.FindImage(f.a)->Sounds[0]->PlayMode, PlayMode::RestartWithAnimation);
         }},
        {"add effect", [](const Fixture& f) { return std::make_unique<AddEffect>(f.b, 8); },
         [](const Fixture& f) { EXPECT_EQ(f.project.FindImage(f.b)->Effects.size(), 1u); }},
        {"add effect with parameters", [&](const Fixture& f) { return std::make_unique<AddEffect>(f.c, 4, appear); },
         [&](const Fixture& f) {
             EXPECT_EQ(f.project.FindImage(f.c)->Effects[0]->Parameters, appear);
             EXPECT_EQ(f.project.FindImage(f.c)->Effects[0]->Values[3], 2);
         }},
        {"change effect",
         [](const Fixture& f) {
             return std::make_unique<ChangeEffect>(f.a, 0, EncodeParameters(std::vector<EffectParameter>{{1, 9}}));
         },
         [](const Fixture& f) { EXPECT_EQ(f.project.FindImage(f.a)->Effects[0]->Values[0], 9); }},
        {"move effect", [](const Fixture& f) { return std::make_unique<MoveEffect>(f.a, 0, 1); },
         [](const Fixture& f) { EXPECT_EQ(f.project.FindImage(f.a)->Effects[0]->EffectId, 9); }},
        {"remove effect", [](const Fixture& f) { return std::make_unique<RemoveEffect>(f.a, 1); },
         [](const Fixture& f) {
             EXPECT_EQ(f.project.FindImage(f.a)->Effects.size(), 1u);
             EXPECT_NE(f.project.MediaFlags & MediaEffects, 0) << "the effects bit stays";
         }},
        {"loop", [](const Fixture&) { return SetOption(&TTVXFile::Loop, 7); },
         [](const Fixture& f) { EXPECT_EQ(f.project.Loop, 7); }},
        {"background style",
         [](const Fixture&) { return SetOption(&TTVXFile::BackgroundStyle, BackgroundStyle::Picture); },
         [](const Fixture& f) { EXPECT_EQ(f.project.BackgroundStyle, BackgroundStyle::Picture); }},
        {"comments",
         [](const Fixture&) {
             return SetOption(&TTVXFile::Comments, {"one", "two"});
         },
         [](const Fixture& f) { EXPECT_EQ(f.project.Comments.size(), 2u); }},
        {"canvas size", [](const Fixture&) { return std::make_unique<SetCanvasSize>(9, 2); },
         [](const Fixture& f) { EXPECT_EQ(f.project.Height(), 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const std::string before = Describe(f.project);
        auto edit = c.make(f);
        edit->Apply(f.project);
        c.check(f);
        EXPECT_TRUE(f.project.Modified);
        const std::string after = Describe(f.project);
        EXPECT_NE(after, before);
        edit->Revert(f.project);
        EXPECT_EQ(Describe(f.project), before);
        edit->Apply(f.project);
        EXPECT_EQ(Describe(f.project), after);
    }
}

TEST(Edits, FindTheirFrameByIdWhereverItMovedAndFailCleanlyWhenItIsGone)
{
    Fixture f;
    SetFrameDelay delay(f.c, 42);
    MoveFrame move(f.c, 0);
    move.Apply(f.project);
    delay.Apply(f.project);
    EXPECT_EQ(f.project.Images(0)->GIF.Delay, 42);
    EXPECT_EQ(f.project.Images(2)->GIF.Delay, 10);

    RemoveFrame remove(f.c);
    remove.Apply(f.project);
    const std::string without = Describe(f.project);
    EXPECT_THROW(delay.Revert(f.project), EditError);
    EXPECT_THROW(SetFramePosition(f.c, 1, 1).Apply(f.project), EditError);
    EXPECT_THROW(RemoveSound(f.a, 5).Apply(f.project), EditError);
    EXPECT_THROW(AddEffect(f.a, 1).Apply(f.project), EditError) << "id 1 is no effect";
    EXPECT_THROW(ChangeEffect(f.a, 0, {7, 0}).Apply(f.project), EditError) << "tag 7 does not decode";
    EXPECT_EQ(Describe(f.project), without);
}

TEST(Edits, AnEmptiedPoolEntryKeepsItsFileWhileTheRemovalCanBeUndone)
{
    Fixture f;
    {
        auto remove = std::make_unique<RemoveFrame>(f.c);
        remove->Apply(f.project);
        f.project.RebuildMediaPool(); // what a save does in between
        remove->Revert(f.project);
        EXPECT_TRUE(fs::exists(f.extracted));
        EXPECT_EQ(f.project.MediaPool().back()->FileName, f.extracted);
        remove->Apply(f.project);
    }
    EXPECT_FALSE(fs::exists(f.extracted)) << "the removal stands: its extracted copy goes with it";

    // A user's own file is never deleted, whatever its entry is marked.
    test::ScratchDir dir;
    const std::string own = (dir / "own.mid").string();
    std::ofstream(own) << "MThd";
    Fixture g;
    g.project.SetItemIndex(0);
    g.project.AddSound(own, PlayMode::Once);
    g.project.MediaPool().back()->IsTemporary = 1;
    {
        RemoveSound(g.a, 1).Apply(g.project);
    }
    EXPECT_TRUE(fs::exists(own));
}

TEST(Transaction, RollsBackUnlessCommittedAndWhenAnEditFails)
{
    Fixture f;
    const std::string before = Describe(f.project);
    {
        Transaction t(f.project);
        t.Do<SetFrameDelay>(f.a, 50);
        t.Do<RemoveFrame>(f.b);
        t.Do(SetOption(&TTVXFile::Author, "me"));
        EXPECT_EQ(f.project.Count(), 2);
    }
    EXPECT_EQ(Describe(f.project), before) << "not committed";

    EXPECT_THROW(RunCommand(f.project,
                            [&](Transaction& t) {
                                t.Do<MoveFrame>(f.c, 0);
                                t.Do<RemoveSound>(f.c, 3);
                            }),
                 EditError);
    EXPECT_EQ(Describe(f.project), before) << "an edit that fails undoes the command";

    EditBatch batch = RunCommand(f.project, [&](Transaction& t) {
        t.Do<MoveFrame>(f.c, 0);
        t.Do<SetFramePosition>(f.c, 5, 5);
    });
    const std::string after = Describe(f.project);
    EXPECT_EQ(batch.Size(), 2u);
    batch.Revert(f.project);
    EXPECT_EQ(Describe(f.project), before);
    batch.Apply(f.project);
    EXPECT_EQ(Describe(f.project), after);
}

TEST(FrameIds, AreUniqueAndSurviveMovesClonesAndSaving)
{
    Fixture f;
    EXPECT_NE(f.a, f.b);
    EXPECT_NE(f.b, f.c);
    EXPECT_NE(f.a, FrameId::None);

    // A copy of a frame keeps its id; pasted beside its original it gets one of its own, pasted after
    // the original was cut it is that frame again.
    auto copy = TTVXFile::CloneImage(*f.project.FindImage(f.b));
    EXPECT_EQ(copy->Id, f.b);
    InsertFrames paste(0, std::move(copy));
    paste.Apply(f.project);
    EXPECT_NE(paste.Ids()[0], f.b);
    EXPECT_EQ(f.project.IndexOf(f.b), 2);
    paste.Revert(f.project);

    auto cut = TTVXFile::CloneImage(*f.project.FindImage(f.c));
    RemoveFrame(f.c).Apply(f.project);
    InsertFrames(0, std::move(cut)).Apply(f.project);
    EXPECT_EQ(f.project.IndexOf(f.c), 0);

    // A frame of another project keeps its id, and the project never hands that id out again.
    TTVXFile other;
    auto stranger = Picture(0xFF000000u);
    stranger->Id = static_cast<FrameId>(1000);
    other.AppendImage(std::move(stranger));
    EXPECT_EQ(other.Images(0)->Id, static_cast<FrameId>(1000));
    EXPECT_GT(static_cast<std::uint64_t>(other.AppendImage(Picture(0xFF000000u)).Id), 1000u);

    const fs::path saved = fs::path(core::TemporaryFolderSetting()) / "ids.tvx";
    TTVXFile plain;
    plain.AppendImage(Picture(0xFF000000u));
    plain.AppendImage(Picture(0xFFFFFFFFu));
    const FrameId first = plain.Images(0)->Id;
    ASSERT_TRUE(plain.SaveToFile(saved.string()));
    EXPECT_EQ(plain.Images(0)->Id, first) << "saving changes no id";
    TTVXFile loaded;
    ASSERT_TRUE(loaded.LoadFromFile(saved.string()));
    EXPECT_NE(loaded.Images(0)->Id, FrameId::None);
    EXPECT_NE(loaded.Images(0)->Id, loaded.Images(1)->Id);
    fs::remove(saved);
}

TEST(FrameIds, ListChangesAreReportedForAViewThatMirrorsThem)
{
    Fixture f;
    std::vector<std::string> seen;
    f.project.OnFrameListChanged = [&](const FrameListChange& change) {
        seen.push_back(std::to_string(int(change.kind)) + ":" + std::to_string(change.index) + "," +
                       std::to_string(change.count) + "," + std::to_string(change.to));
    };
    MoveFrame move(f.a, 2);
    move.Apply(f.project);
    RemoveFrame remove(f.b);
    remove.Apply(f.project);
    remove.Revert(f.project);
    InsertFrames(9, Picture(0xFF000000u)).Apply(f.project);
    EXPECT_EQ(seen, (std::vector<std::string>{"3:0,1,2", "2:0,1,0", "1:0,1,0", "1:3,1,0"}));
}

// Builds a project of count frames and returns their ids.
std::vector<FrameId> Frames(TTVXFile& project, int count)
{
    std::vector<FrameId> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(project.AppendImage(Picture(0xFF000000u | static_cast<image::Argb>(i))).Id);
    project.SetItemIndex(0);
    return ids;
}

TEST(UndoHistory, ConsecutivePositionEditsUndoInOneStepWhicheverFrameTheyMoved)
{
    TTVXFile project;
    const auto ids = Frames(project, 6);
    UndoHistory history;
    const auto position = [&](int frame, int left, int top) {
        project.SetItemIndex(frame);
        history.Record(UndoKind::Position, frame, RunCommand(project, [&](Transaction& t) {
                           t.Do<SetFramePosition>(ids[std::size_t(frame)], left, top);
                       }));
    };
    position(1, 4, 0); // the left of frame 2
    position(4, 0, 8); // then the top of frame 5: not kept
    position(1, 6, 0); // and frame 2 again: not kept either
    EXPECT_EQ(history.Size(), 1u);

    const auto step = history.Undo(project);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->Kind, UndoKind::Position);
    EXPECT_EQ(step->FrameIndex, 1);
    EXPECT_EQ(project.Images(1)->Left, 0) << "back to where the first edit began";
    EXPECT_EQ(project.Images(4)->Top, 8) << "the coalesced edit of another frame stays";
    EXPECT_TRUE(history.Empty());
    EXPECT_FALSE(history.Undo(project));

    // Another kind between two position edits keeps both.
    position(1, 1, 1);
    history.Record(UndoKind::Delay, 1, RunCommand(project, [&](Transaction& t) { t.Do<SetFrameDelay>(ids[1], 3); }));
    position(1, 2, 2);
    EXPECT_EQ(history.Size(), 3u);
}

TEST(UndoHistory, ResizeAndGlobalSettingEmptyItAndOtherKindsDoToo)
{
    for (const auto kind :
         {UndoKind::CanvasResized, UndoKind::GlobalSetting, static_cast<UndoKind>(0), static_cast<UndoKind>(12)}) {
        TTVXFile project;
        const auto ids = Frames(project, 2);
        UndoHistory history;
        history.Record(UndoKind::Delay, 0,
                       RunCommand(project, [&](Transaction& t) { t.Do<SetFrameDelay>(ids[0], 3); }));
        EXPECT_FALSE(
            history.Record(kind, 0, RunCommand(project, [&](Transaction& t) { t.Do<SetCanvasSize>(50, 40); })));
        EXPECT_TRUE(history.Empty());
        EXPECT_EQ(project.Width(), 50) << "the command itself stands";
    }
}

TEST(UndoHistory, UndoesFrameCommandsAsTheEditorMakesThem)
{
    // Move Left of C in A, B, C with C selected, then undo: A, B, C with C selected.
    {
        TTVXFile project;
        const auto ids = Frames(project, 3);
        UndoHistory history;
        project.SetItemIndex(2);
        history.Record(UndoKind::MovedLeft, 2,
                       RunCommand(project, [&](Transaction& t) { t.Do<MoveFrame>(ids[2], 1); }));
        project.SetItemIndex(1);
        EXPECT_EQ(project.Images(1)->Id, ids[2]);
        history.Undo(project);
        EXPECT_EQ(project.Images(2)->Id, ids[2]);
        EXPECT_EQ(project.ItemIndex(), 2);
    }
    // Three frames added after frame 4 of ten, then undo: ten frames again, in their order.
    {
        TTVXFile project;
        const auto ids = Frames(project, 10);
        UndoHistory history;
        project.SetItemIndex(4);
        history.Record(UndoKind::Added, 4, RunCommand(project, [&](Transaction& t) {
                           for (int i = 0; i < 3; ++i)
                               t.Do<InsertFrames>(4 + i, Picture(0xFFFFFFFFu));
                       }));
        EXPECT_EQ(project.Count(), 13);
        history.Undo(project);
        ASSERT_EQ(project.Count(), 10);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(project.Images(i)->Id, ids[std::size_t(i)]);
    }
    // Cut the third frame, then undo: it is back in third place, with its sounds and effects.
    {
        Fixture f;
        UndoHistory history;
        f.project.SetItemIndex(2);
        const std::string before = Describe(f.project);
        history.Record(UndoKind::Deleted, 2, RunCommand(f.project, [&](Transaction& t) { t.Do<RemoveFrame>(f.c); }));
        EXPECT_EQ(f.project.ItemIndex(), 1) << "the last frame went: the new last one is current";
        history.Undo(f.project);
        EXPECT_EQ(Describe(f.project), before);
    }
}

TEST(UndoHistory, ARecordThatCannotBeUndoneLeavesTheProjectAndGoes)
{
    Fixture f;
    UndoHistory history;
    history.Record(UndoKind::Delay, 0, RunCommand(f.project, [&](Transaction& t) {
                       t.Do<SetFrameDelay>(f.a, 3);
                       t.Do<SetFrameDelay>(f.c, 4);
                   }));
    // Something no record knows of takes frame A away (the editor never does; a bug might).
    RemoveFrame(f.a).Apply(f.project);
    const std::string before = Describe(f.project);
    EXPECT_THROW(history.Undo(f.project), EditError);
    EXPECT_EQ(Describe(f.project), before) << "frame C keeps delay 4: the step is not half undone";
    EXPECT_TRUE(history.Empty());
}

} // namespace
} // namespace tvx::project::edit
