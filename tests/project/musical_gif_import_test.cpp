// A musical GIF inserted or added into a project brings its sounds and effects to the frames that had
// them, and what the project does not already say (window options, author text).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/file_io.h"
#include "core/file_types.h"
#include "core/interaction.h"
#include "image/gif_bytes.h"
#include "project/edit/frame_edits.h"
#include "project/edit/option_edits.h"
#include "project/edit/undo_history.h"
#include "project/frame_import.h"
#include "project/tvx_file.h"
#include "support/test_support.h"

namespace tvx::project {
namespace {

using project::PlayMode;
using project::TTVXFile;
namespace fs = std::filesystem;

class MusicalGifImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(dir / "s.wav", std::ios::binary) << "RIFF-sound";
        // Two frames; the second starts the sound, continuous; the first fades in.
        TTVXFile source;
        for (const image::Argb colour : {0xFFFF0000u, 0xFF0000FFu}) {
            auto frame = TTVXFile::NewImage();
            frame->Bitmap.setSize(4, 3, colour);
            source.AppendImage(std::move(frame));
        }
        source.SetItemIndex(1);
        source.AddSound((dir / "s.wav").string(), PlayMode::Continuous);
        source.SetItemIndex(0);
        source.AddEffect(0);
        source.FullScreen = true;
        source.Author = "Ann";
        // The GIF a builder writes of it: the two frames, then the musical extension after the last.
        test::GifBytes gif;
        gif.screen(4, 3, {0xFF0000, 0x0000FF});
        for (std::uint8_t index = 0; index < 2; ++index)
            gif.control(0, 10).image(0, 0, 4, 3, std::vector<std::uint8_t>(12, index));
        std::vector<std::uint8_t> extension;
        source.BuildExtensionData(extension);
        gif.raw({0x21, 0xFF, 11}).text("TOLVEX  1.0");
        for (std::size_t at = 0; at < extension.size(); at += 255) {
            const std::size_t n = std::min<std::size_t>(255, extension.size() - at);
            gif.raw({static_cast<int>(n)});
            gif.append({extension.begin() + static_cast<std::ptrdiff_t>(at),
                        extension.begin() + static_cast<std::ptrdiff_t>(at + n)});
        }
        core::WriteFileAtomically(dir / "m.gif", gif.raw({0, 0x3B}).bytes());
    }

    // A project of three plain frames by "Zed", the second one current.
    static void Fill(TTVXFile& project)
    {
        project.SetWidth(4);
        project.SetHeight(3);
        for (int i = 0; i < 3; ++i)
            project.AppendImage(TTVXFile::NewImage()).Bitmap.setSize(4, 3, 0xFF00FF00u);
        project.Author = "Zed";
        project.SetItemIndex(1);
    }

    test::ScratchDir dir;
};

TEST_F(MusicalGifImport, InsertedOrAddedItsFramesKeepTheirSoundsAndEffects)
{
    const std::string gif = (dir / "m.gif").string();
    std::string extracted;
    {
        TTVXFile project;
        Fill(project);
        ASSERT_TRUE(project.InsertFromFile(10, project::PositionKeepOffset, gif, 0, project::SpaceFillColor));
        ASSERT_TRUE(project.AddFromFile(gif));
        ASSERT_EQ(project.Count(), 7);
        // Inserted at 1 and 2, added at 5 and 6.
        for (const int at : {1, 5}) {
            SCOPED_TRACE(at);
            ASSERT_EQ(project.Images(at)->Effects.size(), 1u);
            EXPECT_EQ(project.Images(at)->Effects[0]->EffectId, 0);
            EXPECT_TRUE(project.Images(at)->Sounds.empty());
            ASSERT_EQ(project.Images(at + 1)->Sounds.size(), 1u);
            EXPECT_EQ(project.Images(at + 1)->Sounds[0]->PlayMode, PlayMode::Continuous);
        }
        EXPECT_TRUE(project.Images(0)->Effects.empty() && project.Images(3)->Sounds.empty());
        ASSERT_EQ(project.MediaPool().size(), 2u) << "one extracted copy per import";
        extracted = project.MediaPool()[0]->FileName;
        EXPECT_EQ(core::FileTypeCode(extracted), core::WavFileCode);
        EXPECT_EQ(core::ReadWholeFile(extracted), core::ReadWholeFile(dir / "s.wav"));
        EXPECT_EQ(project.MediaPool()[0]->UseCount, 1);
        EXPECT_NE(project.MediaFlags & project::MediaEffects, 0);
        EXPECT_NE(project.MediaFlags & project::MediaWav, 0);
        EXPECT_TRUE(project.FullScreen) << "the project had no window option of its own";
        EXPECT_EQ(project.Author, "Zed") << "the project's own author stays";
    }
    EXPECT_FALSE(fs::exists(extracted)) << "the extracted copy goes with the project";
}

TEST_F(MusicalGifImport, InsertedByTheEditorsEditsItUndoesWithItsSounds)
{
    TTVXFile project;
    Fill(project);
    project::edit::UndoHistory history;
    std::vector<std::unique_ptr<project::TTVXImage>> placed;
    ASSERT_TRUE(project.PlaceFromFile(10, project::PositionKeepOffset, (dir / "m.gif").string(), 0,
                                      project::SpaceFillColor, placed));
    history.Record(project::edit::UndoKind::Added, 1,
                   project::edit::RunCommand(project, [&](project::edit::Transaction& t) {
                       t.Do<project::edit::InsertFrames>(project.ItemIndex(), std::move(placed));
                       t.Do<project::edit::TakeImportedSettings>(project.UnsetOnly(project.ImportMusic));
                   }));
    ASSERT_EQ(project.Count(), 5);
    ASSERT_EQ(project.MediaPool().size(), 1u);
    const std::string extracted = project.MediaPool()[0]->FileName;
    EXPECT_TRUE(project.FullScreen);

    history.Undo(project);
    EXPECT_EQ(project.Count(), 3);
    EXPECT_TRUE(project.MediaPool().empty());
    EXPECT_FALSE(project.FullScreen);
    EXPECT_FALSE(fs::exists(extracted)) << "the undone import leaves no extracted copy behind";
}

TEST_F(MusicalGifImport, OpenedTheGifIsTheProjectWithItsMusic)
{
    TTVXFile project;
    Fill(project);
    ASSERT_TRUE(project.OpenPicture((dir / "m.gif").string()));
    ASSERT_EQ(project.Count(), 2);
    ASSERT_EQ(project.Images(1)->Sounds.size(), 1u);
    EXPECT_EQ(project.Images(0)->Effects.size(), 1u);
    EXPECT_EQ(project.Author, "Ann");
    EXPECT_EQ(project.URL, "http://");
    EXPECT_TRUE(project.FullScreen);
    EXPECT_FALSE(project.CloseOnEnd);
}

} // namespace
} // namespace tvx::project
