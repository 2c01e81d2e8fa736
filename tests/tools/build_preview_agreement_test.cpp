// What the GIF builder writes and what the preview plays come from the same project; a viewer of the
// built file and the editor's preview must show it with the same timing.
#include <gtest/gtest.h>

#include <vector>

#include "player/effect_schedule.h"
#include "player/load_into_player.h"
#include "player/ttolvex.h"
#include "project/tvx_file.h"
#include "tools/gif_builder.h"

namespace tvx::tools {
namespace {

std::vector<std::int64_t> Durations(const player::TTolvex& player)
{
    std::vector<std::int64_t> durations;
    for (const auto& tick : player::PlanPass(player))
        durations.push_back(tick.duration);
    return durations;
}

TEST(BuildAndPreview, StoredDelaysPlayAlikeInTheBuiltGifAndThePreview)
{
    // -1 and -32768 are what a damaged or hand-made project can hold; 32767 is the largest stored delay.
    const std::vector<std::int16_t> delays{-1, 0, 7, -32768, 32767};
    project::TTVXFile project;
    project.SetWidth(4);
    project.SetHeight(4);
    for (const std::int16_t delay : delays) {
        auto frame = project::TTVXFile::NewImage();
        frame->Bitmap.setSize(4, 4, 0xFF204060u);
        frame->HasGIFInfo = 1;
        frame->GIF.Delay = delay;
        project.AppendImage(std::move(frame));
    }

    std::vector<std::uint8_t> gif;
    BuildGIFOrThrow(project, gif, false, GifOptimizeLevel::None, 8);
    player::TTolvex built;
    built.LoadFromBytes(gif);
    player::TTolvex preview;
    player::LoadIntoPlayer(project, preview);

    ASSERT_EQ(built.Frames.size(), delays.size());
    EXPECT_EQ(built.Frames[0]->delay(), 0) << "a stored -1 is no delay, not 65535 hundredths";
    EXPECT_EQ(built.Frames[3]->delay(), 0);
    EXPECT_EQ(built.Frames[4]->delay(), 32767);
    EXPECT_EQ(Durations(built), Durations(preview));
    EXPECT_EQ(Durations(preview), (std::vector<std::int64_t>{100, 100, 70, 100, 327670}));
}

} // namespace
} // namespace tvx::tools
