// The rules of the editor's dialogs without their windows: the effect dialog's generated controls and
// the parameter stream they read and write, the sound and effect lists' commands, the new-animation
// wizard and the project it builds, text frames, folder import and the global setting.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "image/bmp_codec.h"
#include "project/edit/undo_history.h"
#include "project/editor/effect_dialog_logic.h"
#include "project/editor/global_setting.h"
#include "project/editor/media_list_commands.h"
#include "project/editor/new_animation_wizard.h"
#include "project/editor/text_frame.h"
#include "project/tvx_file.h"
#include "support/test_support.h"

namespace tvx::project::editor {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A project of `count` frames, frame i a w x h picture whose first pixel encodes i, the first selected.
std::unique_ptr<TTVXFile> makeProject(int count, int w = 4, int h = 3, int canvas = 100)
{
    auto project = std::make_unique<TTVXFile>();
    project->SetWidth(static_cast<std::uint16_t>(canvas));
    project->SetHeight(static_cast<std::uint16_t>(canvas));
    for (int i = 0; i < count; ++i) {
        auto frame = TTVXFile::NewImage();
        frame->Bitmap.setSize(w, h, 0xFF000000u | static_cast<image::Argb>(i));
        frame->HasGIFInfo = 1;
        frame->Text = std::string(1, static_cast<char>('A' + i));
        project->AppendImage(std::move(frame));
    }
    project->SetItemIndex(count > 0 ? 0 : -1);
    project->Modified = false;
    return project;
}

void select(TTVXFile& project, int index)
{
    project.SetItemIndex(index);
    project.Select(-1);
}

std::string letters(const TTVXFile& project)
{
    std::string text;
    for (const auto& frame : project.ImageList())
        text += frame->Text.starts_with(TextFramePrefix) ? "T" : frame->Text;
    return text;
}

// An i32 in the stream's little-endian order.
void putI32(Bytes& out, std::int32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
}

int rowOf(std::uint16_t id)
{
    const auto rows = PlugInCodes();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].Id == id)
            return static_cast<int>(i);
    }
    return -1;
}

// The controls of the row with this effect id.
std::vector<ParameterControl*> controlsOf(EffectDialogLogic& dialog, std::uint16_t id)
{
    std::vector<ParameterControl*> found;
    for (const std::size_t i : dialog.ControlsOfRow(rowOf(id)))
        found.push_back(&dialog.Controls()[i]);
    return found;
}

image::Bitmap picture(int w = 8, int h = 6)
{
    image::Bitmap b;
    b.setSize(w, h, 0xFF336699u);
    return b;
}

// --- The effect dialog ---

TEST(EffectDialog, BuildsOneControlPerParameterFromTheTable)
{
    EffectDialogLogic dialog;
    dialog.Prepare(picture());
    EXPECT_EQ(EffectDialogLogic::ListNames().size(), 10u);
    EXPECT_EQ(EffectDialogLogic::ListNames()[3], "Appear");
    EXPECT_EQ(EffectDialogLogic::ListNames()[9], "Split Vertical");
    // Appear: Step, Delay (numbers), Transparent (switch), From (a choice of four), one line each.
    const auto appear = controlsOf(dialog, 4);
    ASSERT_EQ(appear.size(), 4u);
    const struct {
        ParameterControlKind kind;
        const char* label;
        int top, width;
    } expected[] = {{ParameterControlKind::Number, "Step", 26, 50},
                    {ParameterControlKind::Number, "Delay", 51, 50},
                    {ParameterControlKind::Switch, "Transparent", 78, 50},
                    {ParameterControlKind::Choice, "From", 101, 75}};
    for (std::size_t i = 0; i < appear.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(appear[i]->kind, expected[i].kind);
        EXPECT_EQ(appear[i]->label, expected[i].label);
        EXPECT_EQ(appear[i]->labelTop, 25 * static_cast<int>(i + 1) + 5);
        EXPECT_EQ(appear[i]->top, expected[i].top);
        EXPECT_EQ(appear[i]->width, expected[i].width);
        EXPECT_EQ(appear[i]->left, 75);
    }
    EXPECT_EQ(appear[0]->text, "32");
    EXPECT_TRUE(appear[2]->checked);
    EXPECT_EQ(appear[3]->choices, (std::vector<std::string>{"Top", "Right", "Bottom", "Left"}));
    EXPECT_EQ(appear[3]->itemIndex, 0);
    EXPECT_TRUE(controlsOf(dialog, 8).empty()); // Clear Screen has none
    // The preview frame fits the 153 x 113 image.
    dialog.Prepare(picture(306, 100));
    EXPECT_LT(dialog.PreviewScale(), 0.5);
    EXPECT_EQ(dialog.PreviewProject().Width(), 306);
}

TEST(EffectDialog, WritesTheStreamsOfThePart)
{
    struct Case {
        const char* name;
        std::uint16_t id;
        const char* frameCount; // the first control's text, null to leave it
        Bytes stream;
    };
    Bytes zoomOut{1};
    putI32(zoomOut, 10);
    zoomOut.insert(zoomOut.end(), {4, 1, 5});
    putI32(zoomOut, 0);
    Bytes fade32{1};
    putI32(fade32, 32);
    Bytes fade7{1};
    putI32(fade7, 7);
    const Case cases[] = {
        {"Zoom Out's defaults, 12 bytes", 7, nullptr, zoomOut},
        {"Frame Count 0 stores the table's 32", 0, "0", fade32},
        {"Frame Count abc stores 32", 0, "abc", fade32},
        {"Frame Count -5 stores 32", 0, "-5", fade32},
        {"Frame Count 7", 0, "7", fade7},
        {"Clear Screen: empty", 8, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectDialogLogic dialog;
        dialog.Prepare(picture());
        dialog.Select(rowOf(c.id));
        if (c.frameCount)
            controlsOf(dialog, c.id)[0]->text = c.frameCount;
        ASSERT_TRUE(dialog.Ok());
        EXPECT_EQ(dialog.EffectId(), c.id);
        EXPECT_EQ(dialog.Parameters(), c.stream);

        // The frame gets the dialog's id and the stream byte for byte.
        auto project = makeProject(1);
        AddEffectToFrame(*project, static_cast<std::uint16_t>(dialog.EffectId()), dialog.Parameters());
        const TEffectConfig& effect = *project->Images(0)->Effects.at(0);
        EXPECT_EQ(effect.EffectId, c.id);
        EXPECT_EQ(effect.Parameters, c.stream);
        EXPECT_TRUE(project->MediaFlags & MediaEffects);
    }
}

TEST(EffectDialog, ReadsTheEditedEffectsStreamIntoItsRowOnly)
{
    // Appear stored as Step 20, Delay 7, Transparent off, From "Bottom".
    Bytes stream{1};
    putI32(stream, 20);
    stream.push_back(1);
    putI32(stream, 7);
    stream.insert(stream.end(), {4, 0, 5});
    putI32(stream, 2);
    EffectDialogLogic dialog;
    dialog.SetEffect(4, stream);
    dialog.Prepare(picture());
    EXPECT_EQ(dialog.InitialRow(), rowOf(4));
    const auto appear = controlsOf(dialog, 4);
    EXPECT_EQ(appear[0]->text, "20");
    EXPECT_EQ(appear[1]->text, "7");
    EXPECT_FALSE(appear[2]->checked);
    EXPECT_EQ(appear[3]->itemIndex, 2);
    // Disappear has the same kinds and stays at its defaults.
    EXPECT_EQ(controlsOf(dialog, 5)[0]->text, "32");
    // Written back unchanged.
    ASSERT_TRUE(dialog.Ok());
    EXPECT_EQ(dialog.Parameters(), stream);

    // A tag of another kind is not read (the control keeps its default, the next one reads on); a stream
    // that ends early or names a choice the list lacks leaves defaults too.
    Bytes odd{4, 9, 1};
    putI32(odd, 44);
    odd.insert(odd.end(), {5, 1});
    EffectDialogLogic mismatched;
    mismatched.SetEffect(4, odd);
    mismatched.Prepare(picture());
    const auto read = controlsOf(mismatched, 4);
    EXPECT_EQ(read[0]->text, "32"); // tag 4 where a number was expected
    EXPECT_EQ(read[1]->text, "5");  // read the byte 9 as its tag: not 1
    EXPECT_TRUE(read[2]->checked);  // read tag 1: not 4
    EXPECT_EQ(read[3]->itemIndex, 0);
}

TEST(EffectDialog, EditingFadeInIntoSplitVertical)
{
    auto project = makeProject(1);
    Bytes fade{1};
    putI32(fade, 50);
    AddEffectToFrame(*project, 0, fade);

    EffectDialogLogic dialog;
    dialog.SetEffect(0, fade);
    dialog.Prepare(project->Images(0)->Bitmap);
    EXPECT_EQ(controlsOf(dialog, 0)[0]->text, "50");
    dialog.Select(rowOf(10));
    ASSERT_TRUE(dialog.Ok());
    Bytes split{1};
    putI32(split, 32);
    split.insert(split.end(), {4, 1});
    EXPECT_EQ(dialog.EffectId(), 10);
    EXPECT_EQ(dialog.Parameters(), split);

    ASSERT_TRUE(ChangeEffectAt(*project, 0, 10, dialog.Parameters()));
    const TEffectConfig& effect = *project->Images(0)->Effects.at(0);
    EXPECT_EQ(effect.EffectId, 10);
    EXPECT_EQ(effect.Parameters, split);
    EXPECT_EQ(effect.Name, "Split Vertical");
    EXPECT_EQ(effect.Values[0], 32);
    EXPECT_FALSE(ChangeEffectAt(*project, 1, 10, split));
}

TEST(EffectDialog, OkAndPreviewFollowTheSelection)
{
    EffectDialogLogic dialog;
    dialog.Prepare(picture());
    EXPECT_FALSE(dialog.OkEnabled());
    EXPECT_FALSE(dialog.PreviewEnabled());
    EXPECT_EQ(dialog.Preview(), nullptr);
    EXPECT_FALSE(dialog.Ok());

    dialog.Select(rowOf(0)); // "Fade In"
    EXPECT_TRUE(dialog.OkEnabled());
    EXPECT_TRUE(dialog.PreviewEnabled());
    controlsOf(dialog, 0)[0]->text = "12";
    const TTVXFile* preview = dialog.Preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(dialog.PreviewEnabled());
    ASSERT_EQ(preview->Count(), 1);
    ASSERT_EQ(preview->Images(0)->Effects.size(), 1u);
    EXPECT_EQ(preview->Images(0)->Effects[0]->Values[0], 12);

    // Another row previews in place of the first.
    dialog.Select(rowOf(6));
    EXPECT_TRUE(dialog.PreviewEnabled());
    preview = dialog.Preview();
    ASSERT_EQ(preview->Images(0)->Effects.size(), 1u);
    EXPECT_EQ(preview->Images(0)->Effects[0]->EffectId, 6);
    dialog.Select(-1);
    EXPECT_FALSE(dialog.OkEnabled());
}

// --- The sound and effect lists ---

TEST(SoundList, OnePoolEntryServesTwoFramesAndRemovalCountsDown)
{
    test::ScratchDir dir;
    const std::string song = (dir / "song.mid").string();
    test::WriteTextFile(song, "MThd");
    auto project = makeProject(2);
    AddSoundToFrame(*project, song);
    select(*project, 1);
    AddSoundToFrame(*project, song);
    ASSERT_EQ(project->MediaPool().size(), 1u);
    EXPECT_EQ(project->MediaPool()[0]->UseCount, 2);
    EXPECT_EQ(SoundPath(*project, 0), song);
    EXPECT_EQ(project->Images(1)->Sounds[0]->PlayMode, PlayMode::Once);
    EXPECT_TRUE(project->MediaFlags & MediaMidi);

    ASSERT_TRUE(RemoveSoundAt(*project, 0));
    ASSERT_EQ(project->MediaPool().size(), 1u);
    EXPECT_EQ(project->MediaPool()[0]->UseCount, 1);
    EXPECT_FALSE(RemoveSoundAt(*project, 0));
    EXPECT_EQ(SoundAt(*project, 0), nullptr);
    EXPECT_EQ(RemoveSoundQuestion("SONG.MID"), "Are you sure want to delete sound SONG.MID");
}

TEST(SoundList, PlayPropertiesOfASoundThatIsNotAWav)
{
    auto project = makeProject(1);
    AddSoundToFrame(*project, "/music/theme.MID");
    const TTVXMedia& sound = *SoundAt(*project, 0);
    EXPECT_FALSE(IsWavSound(sound));
    EXPECT_EQ(PlayPropertyItems(),
              (std::vector<std::string>{"Play once", "Loop when animation restart", "Continous Play"}));
    ApplyPlayPropertyChoice(*project, 0, 2);
    EXPECT_EQ(SoundAt(*project, 0)->PlayMode, PlayMode::Continuous);
    // The window opens on "Play once" whatever the mode is: OK sets mode 1.
    ApplyPlayPropertyChoice(*project, 0, 0);
    EXPECT_EQ(SoundAt(*project, 0)->PlayMode, PlayMode::Once);
    // Cancel leaves the mode and still marks the project modified.
    ApplyPlayPropertyChoice(*project, 0, 2);
    project->Modified = false;
    ApplyPlayPropertyChoice(*project, 0, std::nullopt);
    EXPECT_EQ(SoundAt(*project, 0)->PlayMode, PlayMode::Continuous);
    EXPECT_TRUE(project->Modified);
}

TEST(SoundList, AConvertedWavReplacesTheSoundAtTheEndOfTheList)
{
    auto project = makeProject(1);
    AddSoundToFrame(*project, "/music/voice.wav");
    AddSoundToFrame(*project, "/music/theme.mid");
    EXPECT_TRUE(IsWavSound(*SoundAt(*project, 0)));

    // Without converted data only the mode changes.
    ApplyWavPropertiesResult(*project, 0, 1, {});
    EXPECT_EQ(SoundAt(*project, 0)->PlayMode, PlayMode::RestartWithAnimation);
    EXPECT_EQ(SoundPath(*project, 0), "/music/voice.wav");

    const Bytes converted = {'R', 'I', 'F', 'F', 1, 2, 3, 4, 5};
    ApplyWavPropertiesResult(*project, 0, 2, converted);
    const TTVXImage& frame = *project->Images(0);
    ASSERT_EQ(frame.Sounds.size(), 2u);
    EXPECT_EQ(SoundPath(*project, 0), "/music/theme.mid");
    const TTVXMedia& copy = *frame.Sounds[1];
    EXPECT_EQ(copy.PlayMode, PlayMode::Continuous);
    EXPECT_EQ(copy.Size, static_cast<std::int32_t>(converted.size()));
    const std::string file = SoundPath(*project, 1);
    EXPECT_EQ(core::ReadWholeFile(file), converted);
    // The old WAV left the pool; the copy's entry is temporary and goes with the project.
    ASSERT_EQ(project->MediaPool().size(), 2u);
    const auto& entry = *project->MediaPool()[static_cast<std::size_t>(copy.MediaIndex)];
    EXPECT_EQ(entry.UseCount, 1);
    EXPECT_TRUE(entry.IsTemporary);
    project->Clear();
    EXPECT_FALSE(fs::exists(file));
}

TEST(EffectList, RemoveAndMoveKeepTheEffectSelected)
{
    auto project = makeProject(1);
    for (const std::uint16_t id : {0, 2, 3})
        AddEffectToFrame(*project, id, {});
    const auto ids = [&] {
        std::vector<int> found;
        for (const auto& effect : project->Images(0)->Effects)
            found.push_back(effect->EffectId);
        return found;
    };
    EXPECT_EQ(MoveEffectAt(*project, 1, -1), 0);
    EXPECT_EQ(ids(), (std::vector<int>{2, 0, 3}));
    EXPECT_EQ(MoveEffectAt(*project, 0, -1), std::nullopt);
    EXPECT_EQ(MoveEffectAt(*project, 2, 1), std::nullopt);
    EXPECT_EQ(MoveEffectAt(*project, 1, 1), 2);
    EXPECT_EQ(ids(), (std::vector<int>{2, 3, 0}));
    EXPECT_EQ(EffectCaption(3), "Pause Animation");
    EXPECT_EQ(EffectCaption(1), "");
    EXPECT_EQ(RemoveEffectQuestion("Fade In"), "Are you sure want to delete effect Fade In");
    ASSERT_TRUE(RemoveEffectAt(*project, 0));
    EXPECT_EQ(ids(), (std::vector<int>{3, 0}));
    EXPECT_FALSE(RemoveEffectAt(*project, 5));
    // Removing every effect keeps the effects bit.
    RemoveEffectAt(*project, 0);
    RemoveEffectAt(*project, 0);
    EXPECT_TRUE(project->MediaFlags & MediaEffects);
}

// --- The new-animation wizard ---

struct WizardRun {
    NewAnimationWizardLogic wizard;
    std::string missing; // a background name whose file is gone
    std::function<bool(const std::string&)> exists = [this](const std::string& path) {
        return !path.empty() && path != missing;
    };
    WizardRun() { wizard.Open("200", "200"); }
    void next()
    {
        ASSERT_EQ(wizard.Next(exists), std::nullopt);
        wizard.RefreshButtons(exists, false);
    }
    void back()
    {
        wizard.Back();
        wizard.RefreshButtons(exists, false);
    }
};

TEST(Wizard, PagesSkipTheBackgroundPageNotChosenBothWays)
{
    struct Case {
        int style;
        WizardPage second;
    };
    for (const Case c : {Case{0, WizardPage::Colour}, Case{1, WizardPage::BackgroundPicture}}) {
        SCOPED_TRACE(c.style);
        WizardRun run;
        run.wizard.BackgroundStyle = c.style;
        run.wizard.BackgroundName = "/pictures/back.bmp";
        EXPECT_FALSE(run.wizard.Buttons().backVisible);
        run.next();
        EXPECT_EQ(run.wizard.Page(), c.second);
        EXPECT_TRUE(run.wizard.Buttons().backVisible);
        run.next();
        EXPECT_EQ(run.wizard.Page(), WizardPage::Pictures);
        EXPECT_FALSE(run.wizard.Buttons().nextEnabled); // no pictures yet
        run.back();
        EXPECT_EQ(run.wizard.Page(), c.second);
        run.back();
        EXPECT_EQ(run.wizard.Page(), WizardPage::Welcome);
    }
}

TEST(Wizard, TheBackgroundPictureMustExist)
{
    WizardRun run;
    run.wizard.BackgroundStyle = 1;
    run.wizard.BackgroundName = "/gone.bmp";
    run.missing = "/gone.bmp";
    run.next();
    // Entering the page clears a name whose file is gone; Next waits for one.
    EXPECT_EQ(run.wizard.BackgroundName, "");
    EXPECT_FALSE(run.wizard.Buttons().nextEnabled);
    EXPECT_EQ(run.wizard.Buttons().focus, WizardFocus::BackgroundName);
    run.wizard.BackgroundBrowsed("/pictures/back.bmp");
    EXPECT_EQ(run.wizard.DisplayIndex, 1); // "Strech" when none was chosen
    EXPECT_TRUE(run.wizard.Buttons().nextEnabled);
    run.wizard.BackgroundName = "/gone.bmp";
    EXPECT_EQ(run.wizard.Next(run.exists), "The background file /gone.bmp cannot be found");
    EXPECT_EQ(run.wizard.Page(), WizardPage::BackgroundPicture);
    run.wizard.BackgroundName.clear();
    run.wizard.BackgroundNameLeft();
    EXPECT_FALSE(run.wizard.Buttons().nextEnabled);
    // Going back leaves the name field too: the first page's Next stays enabled.
    run.back();
    run.wizard.BackgroundNameLeft();
    EXPECT_TRUE(run.wizard.Buttons().nextEnabled);
}

TEST(Wizard, PicturesClipboardEntriesEffectsAndTheLastPage)
{
    WizardRun run;
    run.next();
    run.next();
    ASSERT_EQ(run.wizard.Page(), WizardPage::Pictures);
    run.wizard.RefreshButtons(run.exists, true);
    EXPECT_TRUE(run.wizard.Buttons().clipboardEnabled);
    // A clipboard picture as the first entry enables Next.
    run.wizard.AddClipboardPicture();
    EXPECT_TRUE(run.wizard.Buttons().nextEnabled);
    EXPECT_EQ(run.wizard.Files()[0].FileName, ClipboardEntryName);
    run.wizard.SelectNode(0);
    EXPECT_TRUE(run.wizard.Buttons().addEffectEnabled);
    run.wizard.AddEffect({0, {}});
    run.wizard.AddEffect({8, {}});
    ASSERT_EQ(run.wizard.Files()[0].Effects.size(), 2u);
    run.wizard.SelectNode(0, 1);
    EXPECT_FALSE(run.wizard.Buttons().addEffectEnabled);
    EXPECT_TRUE(run.wizard.Buttons().removeEnabled);
    run.wizard.RemoveSelected();
    ASSERT_EQ(run.wizard.Files()[0].Effects.size(), 1u);
    EXPECT_EQ(run.wizard.Files()[0].Effects[0].EffectId, 0);

    // Adding files again takes the Add Picture dialog's whole list: the clipboard entry and the effects go.
    run.wizard.SetPictures({"/p/a.bmp", "/p/b.bmp"}, "35");
    ASSERT_EQ(run.wizard.Files().size(), 2u);
    EXPECT_FALSE(run.wizard.Files()[0].IsClipboard);
    EXPECT_TRUE(run.wizard.Files()[0].Effects.empty());
    EXPECT_EQ(run.wizard.Delay, 35);
    run.wizard.SetPictures({"/p/a.bmp"}, "soon");
    EXPECT_EQ(run.wizard.Delay, 0);
    run.wizard.SelectNode(0);
    run.wizard.RemoveSelected();
    EXPECT_FALSE(run.wizard.Buttons().nextEnabled);
    run.wizard.SetPictures({"/p/a.bmp"}, "20");

    run.next();
    EXPECT_EQ(run.wizard.Buttons().focus, WizardFocus::Music);
    run.next();
    EXPECT_EQ(run.wizard.Page(), WizardPage::Finish);
    EXPECT_TRUE(run.wizard.Buttons().editVisible);
    EXPECT_EQ(run.wizard.Buttons().nextCaption, "Finish");
    EXPECT_FALSE(run.wizard.Finished());
    run.wizard.Edit();
    EXPECT_TRUE(run.wizard.Finished());
    EXPECT_EQ(run.wizard.Result, static_cast<int>(WizardResult::None));
    // Opening again starts over.
    run.wizard.Open("10", "20");
    EXPECT_FALSE(run.wizard.Finished());
    EXPECT_TRUE(run.wizard.Files().empty());
    EXPECT_EQ(run.wizard.Delay, 20);
    EXPECT_EQ(run.wizard.Result, 0);
    EXPECT_EQ(run.wizard.WidthText, "10");
}

class WizardProject : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ResetSettingsStore();
        core::DefaultTerminalInteraction().clearTranscript();
    }
    std::string bmp(const std::string& name, int w, int h)
    {
        image::Bitmap b;
        b.setSize(w, h, 0xFF00FF00u);
        const std::string path = (m_dir / name).string();
        core::WriteFileAtomically(path, image::WriteBmp(b));
        return path;
    }
    test::ScratchDir m_dir;
};

TEST_F(WizardProject, BuildsFramesEffectsBackgroundSizeAndMusic)
{
    NewAnimationWizardLogic wizard;
    wizard.Open("", "");
    const std::string a = bmp("a.bmp", 30, 10);
    const std::string c = bmp("c.bmp", 12, 40);
    const std::string back = bmp("back.bmp", 5, 5);
    const std::string music = (m_dir / "music.mid").string();
    test::WriteTextFile(music, "MThd");
    wizard.SetPictures({a, (m_dir / "gone.bmp").string(), c}, "25");
    wizard.AddClipboardPicture();
    // An effect on the picture after the missing one goes to that picture's own frame.
    wizard.SelectNode(2);
    Bytes fade{1};
    putI32(fade, 9);
    wizard.AddEffect({0, fade});
    wizard.BackgroundStyle = 1;
    wizard.BackgroundBrowsed(back);
    wizard.DisplayChosen(0); // "Center"
    wizard.Music = music;

    TTVXFile project;
    image::Bitmap pasted;
    pasted.setSize(7, 7, 0xFFFF0000u);
    BuildWizardProject(project, wizard, [&] { return std::optional<image::Bitmap>(pasted); });

    ASSERT_EQ(project.Count(), 3);
    bool said = false;
    for (const std::string& line : core::DefaultTerminalInteraction().transcript())
        said = said || line.find("File not found " + (m_dir / "gone.bmp").string()) != std::string::npos;
    EXPECT_TRUE(said);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(project.Images(i)->GIF.Delay, 25) << i;
    EXPECT_TRUE(project.Images(0)->Effects.empty());
    ASSERT_EQ(project.Images(1)->Effects.size(), 1u);
    EXPECT_EQ(project.Images(1)->Effects[0]->Parameters, fade);
    EXPECT_EQ(project.Images(2)->Bitmap.width(), 7); // the clipboard's picture
    EXPECT_EQ(project.Width(), 30);                  // the largest width and height of the frames
    EXPECT_EQ(project.Height(), 40);
    EXPECT_EQ(project.BackgroundStyle, BackgroundStyle::Picture);
    EXPECT_EQ(project.BackgroundDisplay, BackgroundDisplay::Centre);
    EXPECT_EQ(project.BackgroundKind, 51);
    EXPECT_EQ(project.BackgroundData, core::ReadWholeFile(back));
    ASSERT_EQ(project.Images(0)->Sounds.size(), 1u);
    EXPECT_EQ(project.Images(0)->Sounds[0]->PlayMode, PlayMode::Continuous);
    EXPECT_EQ(project.ItemIndex(), 0);
}

TEST_F(WizardProject, TypedSizesWithEmptyFieldsGive200AndAreStored)
{
    struct Case {
        const char* name;
        bool autoSize;
        const char* width;
        const char* height;
        int expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {"empty fields", false, "", "", 200, 200},
        {"typed", false, "64", "abc", 64, 200},
        {"automatic size ignores the fields", true, "64", "48", 30, 10},
    };
    const std::string a = bmp("a.bmp", 30, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResetSettingsStore();
        NewAnimationWizardLogic wizard;
        wizard.Open(c.width, c.height);
        wizard.SetPictures({a}, "20");
        wizard.SetAutoSize(c.autoSize);
        TTVXFile project;
        BuildWizardProject(project, wizard, {});
        EXPECT_EQ(project.Width(), c.expectedWidth);
        EXPECT_EQ(project.Height(), c.expectedHeight);
        EXPECT_EQ(project.BackgroundStyle, BackgroundStyle::Color);
        if (!c.autoSize) {
            EXPECT_EQ(core::GetString("DefWidth", ""), std::to_string(c.expectedWidth));
            EXPECT_EQ(core::GetString("DefHeight", ""), std::to_string(c.expectedHeight));
        } else {
            EXPECT_FALSE(core::HasSetting("DefWidth"));
        }
    }
}

// --- Text frames ---

TEST(TextFrames, TheSpecificationStringBothWays)
{
    TextFrameSpec spec;
    spec.Colour = 255;
    spec.FontName = "Arial";
    spec.Size = 16;
    spec.Bold = true;
    spec.Text = "Hello; world";
    EXPECT_EQ(FormatTextFrameSpec(spec), "FONT:255;Arial;16;1;0;0;0;Hello; world");
    EXPECT_EQ(ParseTextFrameSpec("FONT:255;Arial;16;1;0;0;0;Hello; world"), spec);
    const auto styles = ParseTextFrameSpec("FONT:16711680;DejaVu Sans;9;0;1;1;1;");
    ASSERT_TRUE(styles);
    EXPECT_EQ(styles->Colour, 0xFF0000u);
    EXPECT_TRUE(styles->Italic && styles->Underline && styles->StrikeOut && !styles->Bold);
    EXPECT_EQ(styles->Text, "");
    EXPECT_EQ(ParseTextFrameSpec("FONT:1;Arial;16;1"), std::nullopt);
    EXPECT_EQ(ParseTextFrameSpec("picture.bmp"), std::nullopt);
    EXPECT_EQ(TrimText(" \r\n Two\r\nlines \t\r\n"), "Two\r\nlines");
    EXPECT_EQ(SingleLine("Two\r\nlines\nand\rmore"), "Two lines and more");
    EXPECT_EQ(TrimText(" \n "), "");
}

TEST(TextFrames, ANewFrameTakesTheSelectedPlaceAndUndoesAnEditDoesNot)
{
    auto project = makeProject(4);
    project->SetBackgroundColor(0x00112233);
    edit::UndoHistory history;
    select(*project, 2); // frame 3
    TextFrameSpec spec;
    spec.Text = "  Hi  \n";
    image::Bitmap rendered;
    rendered.setSize(20, 9, 0xFF332211u);
    EXPECT_EQ(ApplyTextFrame(*project, history, spec, rendered), 2);
    EXPECT_EQ(letters(*project), "ABTCD");
    const TTVXImage& made = *project->Images(2);
    EXPECT_EQ(made.Text, "FONT:0;Arial;16;0;0;0;0;Hi");
    EXPECT_EQ(made.Left, 0);
    EXPECT_EQ(made.GIF.Delay, 10);
    EXPECT_EQ(made.GIF.Transparent, 1);
    EXPECT_EQ(made.GIF.TransparentColor, 0x00112233u);
    EXPECT_TRUE(made.Bitmap.transparent);
    EXPECT_EQ(made.Bitmap.width(), 20);
    EXPECT_EQ(history.Size(), 1u);
    EXPECT_EQ(history.Newest()->Kind, edit::UndoKind::Added);

    // The text frame selected: redrawn in place, no undo step, its position kept.
    project->Images(2)->Left = 5;
    project->Images(2)->GIF.Delay = 40;
    spec.Text = "Changed";
    rendered.setSize(30, 9, 0xFF332211u);
    EXPECT_EQ(ApplyTextFrame(*project, history, spec, rendered), 2);
    EXPECT_EQ(letters(*project), "ABTCD");
    EXPECT_EQ(project->Images(2)->Text, "FONT:0;Arial;16;0;0;0;0;Changed");
    EXPECT_EQ(project->Images(2)->Bitmap.width(), 30);
    EXPECT_EQ(project->Images(2)->Left, 5);
    EXPECT_EQ(project->Images(2)->GIF.Delay, 10);
    EXPECT_EQ(history.Size(), 1u);

    ASSERT_TRUE(history.Undo(*project));
    EXPECT_EQ(letters(*project), "ABCD");
}

TEST(FolderImport, KindsSortingAndTheBoxesRemembered)
{
    test::ResetSettingsStore();
    test::ScratchDir dir;
    for (const char* name : {"c.GIF", "b.JPG", "a.BMP", "d.bmp", "notes.txt"})
        test::WriteTextFile(dir / name, "x");
    fs::create_directory(dir / "sub.gif");
    FolderImportChoice choice = LoadFolderImportChoice();
    EXPECT_TRUE(choice.Jpg && choice.Bmp && choice.Gif);
    choice.Folder = dir.path().string();
    const auto path = [&](const char* name) { return (dir / name).string(); };
    EXPECT_EQ(ImportFolder(choice),
              (std::vector<std::string>{path("a.BMP"), path("b.JPG"), path("c.GIF"), path("d.bmp")}));

    choice.Gif = false;
    EXPECT_EQ(ImportFolder(choice).size(), 3u);
    FolderImportChoice next = LoadFolderImportChoice();
    EXPECT_FALSE(next.Gif);
    EXPECT_TRUE(next.Jpg);
    EXPECT_EQ(next.Folder, dir.path().string());
    next.Gif = true;
    ImportFolder(next);
    EXPECT_TRUE(LoadFolderImportChoice().Gif);

    choice.Folder.clear();
    EXPECT_TRUE(ImportFolder(choice).empty());
}

// --- Global setting ---

TEST(GlobalSetting, AnchorsCentreAndLargerFramesGoNegative)
{
    EXPECT_EQ(AnchorPosition(4, 31, 31, 100, 100), std::make_pair(34, 34));
    EXPECT_EQ(AnchorPosition(4, 131, 131, 100, 100), std::make_pair(-15, -15));
    const std::pair<int, int> corners[] = {{0, 0},   {35, 0}, {70, 0},  {0, 40}, {35, 40},
                                           {70, 40}, {0, 80}, {35, 80}, {70, 80}};
    for (int anchor = 0; anchor < 9; ++anchor)
        EXPECT_EQ(AnchorPosition(anchor, 30, 20, 100, 100), corners[anchor]) << AnchorItems()[anchor];
}

TEST(GlobalSetting, TrimsBeforePlacingAndEmptiesTheHistory)
{
    auto project = makeProject(2, 140, 140);
    project->Images(0)->Left = -20;
    project->Images(0)->Top = -20;
    project->Images(1)->GIF.Transparent = 1;
    project->Images(1)->Bitmap.transparent = true;
    select(*project, 1);
    edit::UndoHistory history;
    history.Record(edit::UndoKind::Delay, 0, edit::RunCommand(*project, [](edit::Transaction&) {}));

    GlobalSettingRequest request;
    request.Trim = true;
    request.SetPosition = true;
    request.Position = 4;
    request.SetDelay = true;
    request.DelayText = "abc";
    request.NoTransparency = true;
    ApplyGlobalSetting(*project, history, request);
    const TTVXImage& first = *project->Images(0);
    EXPECT_EQ(first.Bitmap.width(), 100);
    EXPECT_EQ(first.Bitmap.height(), 100);
    EXPECT_EQ(first.Left, 0);
    EXPECT_EQ(first.Top, 0);
    EXPECT_EQ(first.GIF.Delay, 0); // "abc" reads as 0
    EXPECT_EQ(project->Images(1)->GIF.Transparent, 0);
    EXPECT_FALSE(project->Images(1)->Bitmap.transparent);
    EXPECT_TRUE(history.Empty());
    EXPECT_EQ(project->ItemIndex(), 1);

    // With every box cleared the history still empties and every frame is marked changed.
    history.Record(edit::UndoKind::Delay, 0, edit::RunCommand(*project, [](edit::Transaction&) {}));
    for (const auto& frame : project->ImageList())
        frame->Dirty = 0;
    project->Modified = false;
    ApplyGlobalSetting(*project, history, {});
    EXPECT_TRUE(history.Empty());
    EXPECT_TRUE(project->Modified);
    for (const auto& frame : project->ImageList())
        EXPECT_EQ(frame->Dirty, 1);
}

} // namespace
} // namespace tvx::project::editor
