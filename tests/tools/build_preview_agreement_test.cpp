// What the GIF builder writes and what the preview plays come from the same project; a viewer of the
// built file and the editor's preview must show it with the same timing.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/file_io.h"
#include "player/effect_schedule.h"
#include "player/load_into_player.h"
#include "player/ttolvex.h"
#include "project/tvx_file.h"
#include "support/test_support.h"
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

// The project as a viewer of the built GIF gets it, and as the editor's preview does.
struct BuiltAndPreview {
    BuiltAndPreview(project::TTVXFile& project, bool musical)
    {
        std::vector<std::uint8_t> gif;
        BuildGIFOrThrow(project, gif, musical, GifOptimizeLevel::None, 8);
        built.LoadFromBytes(gif);
        player::LoadIntoPlayer(project, preview);
    }
    player::TTolvex built;
    player::TTolvex preview;
};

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

    const BuiltAndPreview players(project, false);
    const player::TTolvex& built = players.built;
    const player::TTolvex& preview = players.preview;
    ASSERT_EQ(built.Frames.size(), delays.size());
    EXPECT_EQ(built.Frames[0]->delay(), 0) << "a stored -1 is no delay, not 65535 hundredths";
    EXPECT_EQ(built.Frames[3]->delay(), 0);
    EXPECT_EQ(built.Frames[4]->delay(), 32767);
    EXPECT_EQ(Durations(built), Durations(preview));
    EXPECT_EQ(Durations(preview), (std::vector<std::int64_t>{100, 100, 70, 100, 327670}));
}

TEST(BuildAndPreview, SoundsStartOnTheSameFramesWithTheSameModes)
{
    // Two sounds: one on frames 1 and 3 (once, then continuous), one on frame 2 twice (restart, once).
    test::ScratchDir dir;
    const std::vector<std::uint8_t> wav = {
        'R', 'I',  'F',  'F', 38, 0,    0,    0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16,  0, 0, 0, 1, 0, 1,
        0,   0x44, 0xAC, 0,   0,  0x88, 0x58, 1, 0,   2,   0,   16,  0,   'd', 'a', 't', 'a', 2, 0, 0, 0, 1, 0};
    const std::string a = (dir / "a.wav").string();
    const std::string b = (dir / "b.wav").string();
    core::WriteFileAtomically(a, wav);
    core::WriteFileAtomically(b, wav);
    project::TTVXFile project;
    project.SetWidth(2);
    project.SetHeight(2);
    for (int i = 0; i < 3; ++i) {
        auto frame = project::TTVXFile::NewImage();
        frame->Bitmap.setSize(2, 2, 0xFF000000u);
        project.AppendImage(std::move(frame));
    }
    using project::PlayMode;
    const struct {
        int frame;
        const std::string& file;
        PlayMode mode;
    } references[] = {{0, a, PlayMode::Once},
                      {1, b, PlayMode::RestartWithAnimation},
                      {1, b, PlayMode::Once},
                      {2, a, PlayMode::Continuous}};
    for (const auto& r : references) {
        project.SetItemIndex(r.frame);
        project.AddSound(r.file, r.mode);
    }

    const BuiltAndPreview players(project, true);
    const auto cues = [](const player::TTolvex& player) {
        std::vector<std::vector<std::pair<int, PlayMode>>> all;
        for (const auto& media : player.Media) {
            auto& sound = all.emplace_back();
            for (int i = 0; i < media->CueCount; ++i)
                sound.emplace_back(media->CueFrames[i], media->CueModes[i]);
        }
        return all;
    };
    const std::vector<std::vector<std::pair<int, PlayMode>>> expected = {
        {{1, PlayMode::Once}, {3, PlayMode::Continuous}}, {{2, PlayMode::RestartWithAnimation}, {2, PlayMode::Once}}};
    EXPECT_EQ(cues(players.preview), expected);
    EXPECT_EQ(cues(players.built), expected);
}

} // namespace
} // namespace tvx::tools
