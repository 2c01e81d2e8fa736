// The rules of the "Export to Flash" window without its window.

#include "builders/swf/swf_build_dialog_logic.h"
#include "builders/swf/swf_file.h"
#include "core/file_io.h"
#include "core/settings.h"
#include "project/effect_table.h"
#include "swf_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace tvx::builders {
namespace {

TEST(SWFBuildDialog, ChoicesAndWhatTheyEnable)
{
    tvx::test::ResetSettingsStore();
    auto project = swftest::Project(16, 16);
    swftest::AddFrame(*project, swftest::Flat(16, 16, 0x112233));
    SWFBuildDialogLogic logic;
    logic.Open(*project, "/tmp/movie.swf");
    EXPECT_EQ(logic.FrameFormats().size(), 3u);
    EXPECT_EQ(logic.Loading(), SWFBuildDialogLogic::LoadingNothing);
    EXPECT_FALSE(logic.SplashEnabled());
    EXPECT_FALSE(logic.QualityEnabled());

    logic.SelectLoading(SWFBuildDialogLogic::LoadingSplash);
    EXPECT_TRUE(logic.SplashEnabled());
    logic.SelectDisplayStyle(1);
    logic.SelectLoading(SWFBuildDialogLogic::LoadingFirstFrame);
    EXPECT_EQ(logic.DisplayStyle(), 0) << "a new loading choice puts the display back to Center";
    logic.SelectFrameFormat(2);
    EXPECT_TRUE(logic.QualityEnabled());

    struct Case {
        const char* typed;
        const char* kept;
    };
    for (const Case c : {Case{"0", "70"}, Case{"-5", "70"}, Case{"abc", "70"}, Case{"", "70"}, Case{"35", "35"}}) {
        logic.SetQualityText(c.typed);
        logic.QualityLeft();
        EXPECT_EQ(logic.QualityText(), c.kept) << c.typed;
    }

    // The frame format starts at the first entry each time; transparent frames and effects rule JPEG out.
    logic.Open(*project, "/tmp/movie.swf");
    EXPECT_EQ(logic.FrameFormat(), 0);
    project->Images(0)->GIF.Transparent = 1;
    logic.Open(*project, "/tmp/movie.swf");
    EXPECT_EQ(logic.FrameFormats(), (std::vector<std::string>{"256 Colors Bitmap", "True Color Bitmap"}));
    logic.SelectFrameFormat(2);
    EXPECT_EQ(logic.FrameFormat(), 1);
}

TEST(SWFBuildDialog, OkNamesTheFileAndTheProjectTakesTheChoices)
{
    tvx::test::ResetSettingsStore();
    tvx::test::ScratchDir dir;
    auto project = swftest::Project(16, 16);
    swftest::AddFrame(*project, swftest::Flat(16, 16, 0x112233));
    SWFBuildDialogLogic logic;
    logic.Open(*project, "");
    EXPECT_FALSE(logic.Ok()) << "nothing happens without a name";

    struct Case {
        std::string typed;
        std::string named;
    };
    for (const Case& c : {Case{(dir / "a").string(), (dir / "a.SWF").string()},
                          Case{(dir / "b.swf").string(), (dir / "b.swf").string()},
                          Case{(dir / "c.gif").string(), (dir / "c.gif.SWF").string()}}) {
        logic.SetFileName(c.typed);
        ASSERT_TRUE(logic.Ok());
        EXPECT_EQ(logic.FileName(), c.named);
    }
    EXPECT_EQ(core::ReadSetting("SWFDir", ""), dir.path().string());

    logic.SelectLoading(SWFBuildDialogLogic::LoadingSplash);
    logic.SetSplashFile("/pictures/splash.jpg");
    logic.SelectDisplayStyle(1);
    logic.ApplyTo(*project);
    EXPECT_EQ(project->SWFLoadingMode, 1);
    EXPECT_EQ(project->SWFLoadingText, "/pictures/splash.jpg");
    EXPECT_EQ(project->SWFLoadingPosition, 4);
    logic.SelectLoading(SWFBuildDialogLogic::LoadingNothing);
    logic.ApplyTo(*project);
    EXPECT_EQ(project->SWFLoadingMode, 2);
    EXPECT_EQ(project->SWFLoadingText, "");

    logic.SetProtected(true);
    logic.SelectFrameFormat(1);
    ASSERT_TRUE(logic.Export(*project));
    const auto movie = core::ReadWholeFile(logic.FileName());
    const auto codes = swftest::TagCodes(movie);
    EXPECT_EQ(codes.front(), swftag::Protect);
    EXPECT_EQ(swftest::CountOf(codes, swftag::DefineBitsLossless), 1);
}

} // namespace
} // namespace tvx::builders
