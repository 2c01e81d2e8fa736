#include "player_sound/media_wiring.h"

#include "core/byte_io.h"
#include "core/errors.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace tvx::player_sound {
namespace {

// frames of a constant level at the mixers' own rate, stereo 16-bit.
std::vector<std::uint8_t> LevelWav(int frames, std::int16_t level)
{
    core::ByteWriter w;
    w.text("RIFF");
    w.u32(static_cast<std::uint32_t>(36 + frames * 4));
    w.text("WAVE");
    w.text("fmt ");
    w.u32(16);
    w.u16(1);
    w.u16(2);
    w.u32(44100);
    w.u32(44100 * 4);
    w.u16(4);
    w.u16(16);
    w.text("data");
    w.u32(static_cast<std::uint32_t>(frames * 4));
    for (int i = 0; i < frames * 2; ++i)
        w.i16(level);
    return w.take();
}

// Renders frames and returns the left channel.
std::vector<float> Pull(MediaWiring& wiring, std::size_t frames)
{
    std::vector<float> out(frames * 2, 0.0f);
    wiring.Render(out.data(), frames);
    std::vector<float> left(frames);
    for (std::size_t i = 0; i < frames; ++i)
        left[i] = out[2 * i];
    return left;
}

std::size_t FirstLoud(const std::vector<float>& samples)
{
    const auto at = std::find_if(samples.begin(), samples.end(), [](float v) { return std::fabs(v) > 0.05f; });
    return static_cast<std::size_t>(at - samples.begin());
}

TEST(MediaWiring, KindLettersMapBothWays)
{
    const std::pair<char, std::uint16_t> kinds[] = {
        {'d', sound::mkMidi}, {'e', sound::mkWave}, {'f', sound::mkMp3}, {'h', sound::mkMod},
        {'i', sound::mkItz},  {'j', sound::mkS3m},  {'k', sound::mkXm},  {'l', sound::mkMpp},
    };
    for (const auto& [letter, kind] : kinds) {
        EXPECT_EQ(MediaKindOfLetter(letter), kind) << letter;
        EXPECT_EQ(LetterOfMediaKind(kind), letter) << letter;
    }
    EXPECT_EQ(LetterOfMediaKind(sound::mkMp3Mci), 'f');
    EXPECT_EQ(MediaKindOfLetter('m'), 0);
    EXPECT_EQ(MediaKindOfLetter('g'), 0);
    EXPECT_EQ(LetterOfMediaKind(0), 0);
}

// Sound bytes from a musical GIF can be rewound (Close then Open) any number of times: the facade's own
// temporary files would be deleted by the Close, so the adapter keeps its copy until it goes.
TEST(MediaWiring, SoundFromMemoryRewindsAndItsFileGoesWithIt)
{
    MediaWiring wiring(sound::MixerMode::Offline);
    auto media = wiring.CreatePlayer();
    media->LoadFromMemory('e', LevelWav(4410, 16000));
    ASSERT_EQ(media->Kind(), 'e');
    auto& adapter = static_cast<PlayerMediaAdapter&>(*media);
    const std::string file = adapter.Media().FileName();
    ASSERT_TRUE(std::filesystem::exists(file));

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        media->Play();
        EXPECT_TRUE(media->IsPlaying());
        EXPECT_LT(FirstLoud(Pull(wiring, 441)), 441u);
        media->Stop();
        media->Close();
        ASSERT_NO_THROW(media->Open());
        EXPECT_TRUE(std::filesystem::exists(file));
    }
    media.reset();
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(MediaWiring, UnplayableBytesLeaveTheSoundNotReady)
{
    MediaWiring wiring(sound::MixerMode::Offline);
    for (char kind : {'m', 'e'}) {
        auto media = wiring.CreatePlayer();
        media->LoadFromMemory(kind, std::vector<std::uint8_t>{'j', 'u', 'n', 'k'});
        EXPECT_EQ(media->Kind(), 0) << kind;
    }
}

// Sounds made at different times still start on the sample of the virtual time they were played at.
TEST(MediaWiring, OfflineSoundsStayAlignedWithVirtualTime)
{
    MediaWiring wiring(sound::MixerMode::Offline);
    EXPECT_TRUE(wiring.SoundAvailable());
    auto early = wiring.CreatePlayer();
    early->LoadFromMemory('e', LevelWav(441, 8000));
    Pull(wiring, 1000);
    auto late = wiring.CreatePlayer();
    late->LoadFromMemory('e', LevelWav(441, 8000));
    EXPECT_EQ(wiring.RenderedFrames(), 1000);

    early->Play();
    late->Play();
    const auto both = Pull(wiring, 2000);
    EXPECT_EQ(FirstLoud(both), 0u);
    // The two play together: twice the level of one while both sound, then silence.
    EXPECT_NEAR(both[10], 2 * 8000 / 32768.0f, 0.01f);
    EXPECT_NEAR(both[1500], 0.0f, 0.001f);
}

} // namespace
} // namespace tvx::player_sound
