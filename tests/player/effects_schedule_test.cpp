// The schedule of a pass beside what playback does on the virtual clock: playback follows it tick for
// tick, pass after pass.

#include "effect_test_util.h"
#include "player/effect_schedule.h"
#include "player/effects.h"
#include "player/tolvex_playback.h"
#include "player/virtual_clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tvx::player {
namespace {

using test::Effect;

struct FrameSetup {
    int delay;
    bool hasControl;
    std::vector<project::TEffectConfig> effects;
    bool empty = false;
};

void Fill(TTolvex& player, const std::vector<FrameSetup>& frames)
{
    player.ScreenWidth = 8;
    player.ScreenHeight = 6;
    for (const auto& wanted : frames) {
        auto frame = player.NewFrame();
        frame->Descriptor.width = 8;
        frame->Descriptor.height = 6;
        frame->PixelCount = wanted.empty ? 0 : 48;
        frame->Bitmap = image::Bitmap(8, 6, 0xFF102030u);
        frame->HasControl = wanted.hasControl;
        frame->Control.delay = static_cast<std::uint16_t>(wanted.delay);
        frame->Effects = wanted.effects;
        player.Frames.push_back(std::move(frame));
    }
}

TEST(EffectSchedule, PlaybackFollowsThePlanPassAfterPass)
{
    const std::vector<std::vector<FrameSetup>> animations = {
        {{0, true, {}}, {1, true, {}}, {50, true, {}}, {9, false, {}}},
        {{10, true, {Effect(EffectFadeIn, {4})}},
         {30, false, {Effect(EffectPause, {3}), Effect(EffectClearScreen, {})}}},
        {{0, true, {Effect(EffectZoomIn, {0, 1, 1}), Effect(EffectZoomOut, {-4, 0, 0})}}, {7, true, {}, true}},
        {{20, true, {Effect(EffectSplitVertical, {300, 1}), Effect(42, {}), Effect(EffectAppear, {0, 5, 1, 7})}}},
        {{5, true, {Effect(EffectDisappear, {3, 0, 1, 2}), Effect(EffectZoomIn, {4})}}},
    };
    for (std::size_t a = 0; a < animations.size(); ++a) {
        SCOPED_TRACE(a);
        TTolvex planned;
        Fill(planned, animations[a]);
        const std::vector<ScheduledTick> plan = PlanPass(planned);

        TTolvex played;
        Fill(played, animations[a]);
        TolvexPlayback playback(played);
        VirtualClock* clock = nullptr;
        playback.SetTimerFactory([&clock] {
            auto made = std::make_unique<VirtualClock>();
            clock = made.get();
            return made;
        });
        playback.Play();
        ASSERT_NE(clock, nullptr);
        // Two passes: the second must repeat the first.
        for (std::size_t i = 0; i < 2 * plan.size(); ++i) {
            const ScheduledTick& expected = plan[i % plan.size()];
            const std::int64_t start = *clock->NextDue();
            clock->RunNextTick();
            const std::int64_t passStart = 1 + (i < plan.size() ? 0 : plan.back().start + plan.back().duration);
            EXPECT_EQ(start - passStart, expected.start) << i;
            EXPECT_EQ(*clock->NextDue() - start, expected.duration) << i;
            EXPECT_EQ(played.FrameIndex, expected.frame) << i;
        }
    }
}

} // namespace
} // namespace tvx::player
