// The optimiser's two dialogs without their windows: the colour optimiser's settings, and one run of the
// size optimiser for Save or Preview with what it writes and says.
#include "core/file_io.h"
#include "core/settings.h"
#include "player/ttolvex.h"
#include "test_support.h"
#include "tools/gif_optimize_dialog_logic.h"
#include "tools/optimizer_config_logic.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tvx::tools {
namespace {

namespace fs = std::filesystem;

TEST(OptimizerConfig, DefaultsRoundTripAndEnabling)
{
    test::ResetSettingsStore();
    const OptimizerConfigValues defaults = OptimizerConfigLogic::Load();
    EXPECT_EQ(defaults, OptimizerConfigValues{});
    EXPECT_TRUE(defaults.Optimized);
    EXPECT_EQ(OptimizerConfigLogic::DepthItems[static_cast<std::size_t>(defaults.DepthIndex)],
              std::string("256 Colors"));
    EXPECT_FALSE(OptimizerConfigLogic::ReductionEnabled(defaults));
    EXPECT_TRUE(OptimizerConfigLogic::DepthEnabled(defaults));

    OptimizerConfigValues chosen;
    chosen.Optimized = false;
    chosen.DepthIndex = 2;
    chosen.ReductionIndex = 7;
    chosen.DitherIndex = 4;
    chosen.Crop = false;
    OptimizerConfigLogic::Store(chosen);
    EXPECT_EQ(core::GetInteger("ColorDepth", 0), 3); // stored as the item's number from 1
    EXPECT_EQ(core::GetInteger("ColorOptimized", 1), 0);
    EXPECT_EQ(core::GetInteger("Crop", 1), 0);
    EXPECT_EQ(OptimizerConfigLogic::Load(), chosen);
    EXPECT_TRUE(OptimizerConfigLogic::ReductionEnabled(chosen));
    EXPECT_FALSE(OptimizerConfigLogic::DepthEnabled(chosen));

    // Values the lists do not have show their defaults.
    core::SetInteger("ColorDepth", 9);
    core::SetInteger("ColorReduction", -1);
    core::SetString("ColorDither", "x");
    const OptimizerConfigValues odd = OptimizerConfigLogic::Load();
    EXPECT_EQ(odd.DepthIndex, 5);
    EXPECT_EQ(odd.ReductionIndex, 0);
    EXPECT_EQ(odd.DitherIndex, 0);
}

// A small square moving over a still background: a GIF the optimiser can shrink.
std::vector<std::uint8_t> movingSquare(int frames)
{
    player::TTolvex writer;
    writer.ScreenWidth = 48;
    writer.ScreenHeight = 32;
    for (int f = 0; f < frames; ++f) {
        image::Bitmap b(48, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 48; ++x)
                b.setPixel(x, y, ((x / 4 + y / 4) % 2) ? 0xFFFFFFFFu : 0xFF0000FFu);
        for (int y = 10; y < 18; ++y)
            for (int x = 2 + 3 * f; x < 10 + 3 * f; ++x)
                b.setPixel(x, y, 0xFFFF0000u);
        writer.AddFrame(0, 0, b, image::gif::Disposal::Keep, 5);
    }
    return writer.SaveToBytes();
}

TEST(GifOptimizeDialog, SaveWritesTheSmallerFilePreviewWritesNothing)
{
    test::ScratchDir dir;
    const fs::path file = dir / "anim.gif";
    const auto original = movingSquare(4);
    core::WriteFileAtomically(file, original);

    GifOptimizeDialogLogic dialog;
    dialog.Open(file.string());
    EXPECT_EQ(dialog.ResultText(), file.string());
    std::size_t calls = 0;
    ASSERT_TRUE(dialog.Run(GifOptimizeDialogLogic::Action::Preview, [&](std::size_t, std::size_t) {
        ++calls;
        return true;
    }));
    EXPECT_GT(calls, 0u);
    EXPECT_EQ(core::ReadWholeFile(file), original);
    EXPECT_EQ(dialog.OldSize(), original.size());
    EXPECT_EQ(dialog.ResultText(), "Old size : " + std::to_string(original.size()) +
                                       " -> New size : " + std::to_string(dialog.Result().size()));
    EXPECT_LT(dialog.Result().size(), original.size());

    ASSERT_TRUE(dialog.Run(GifOptimizeDialogLogic::Action::Save));
    const auto saved = core::ReadWholeFile(file);
    EXPECT_EQ(saved, dialog.Result());
    EXPECT_EQ(CompareComposition(original, saved), "");
    EXPECT_EQ(dialog.Gif(), saved);

    // Once optimised it cannot shrink again: it says so and the file stays as it is.
    EXPECT_FALSE(dialog.Run(GifOptimizeDialogLogic::Action::Save));
    EXPECT_EQ(dialog.ResultText(), "File is already optimized");
    EXPECT_EQ(core::ReadWholeFile(file), saved);
    dialog.Close();
    EXPECT_EQ(dialog.FileName(), "");
}

TEST(GifOptimizeDialog, CancelledAndDamagedRunsChangeNothing)
{
    test::ScratchDir dir;
    const fs::path file = dir / "anim.gif";
    const auto original = movingSquare(4);
    core::WriteFileAtomically(file, original);
    GifOptimizeDialogLogic dialog;
    dialog.Open(file.string());
    EXPECT_FALSE(dialog.Run(GifOptimizeDialogLogic::Action::Save, [](std::size_t, std::size_t) { return false; }));
    EXPECT_EQ(dialog.ResultText(), CancelledMessage);
    EXPECT_EQ(core::ReadWholeFile(file), original);

    auto damaged = original;
    damaged.resize(damaged.size() / 2);
    const fs::path broken = dir / "broken.gif";
    core::WriteFileAtomically(broken, damaged);
    dialog.Open(broken.string());
    EXPECT_FALSE(dialog.Run(GifOptimizeDialogLogic::Action::Save));
    EXPECT_EQ(dialog.ResultText().rfind(DamagedGifMessage, 0), 0u) << dialog.ResultText();
    EXPECT_EQ(core::ReadWholeFile(broken), damaged);

    // The choices map to the optimiser's: the lists' modes, and two-pass checking the boxes.
    dialog.SetReductionIndex(2);
    EXPECT_EQ(dialog.Choice.reduction, image::ReductionMode::Netscape);
    dialog.SetDitherIndex(6);
    EXPECT_EQ(dialog.Choice.dither, image::DitherMode::Burkes);
    dialog.Choice.crop = dialog.Choice.merge = false;
    dialog.SetTwoPass(true);
    EXPECT_TRUE(dialog.Choice.crop && dialog.Choice.merge);
    EXPECT_THROW(dialog.Open((dir / "missing.gif").string()), core::TolvexException);
}

} // namespace
} // namespace tvx::tools
