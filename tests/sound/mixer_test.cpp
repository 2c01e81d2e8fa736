#include "core/errors.h"
#include "core/file_io.h"
#include "sound/audio_device.h"
#include "sound/ds_mixer.h"
#include "sound_fixtures.h"
#include "test_support.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

namespace tvx::sound {
namespace {

namespace fs = std::filesystem;
using test::MakePcmWav;
using test::NoiseSamples;
using test::ScratchDir;

// Renders an offline mixer in 10 ms steps and returns the interleaved float output.
std::vector<float> RenderFor(TDSMixer& mixer, std::size_t frames)
{
    std::vector<float> out(frames * static_cast<std::size_t>(mixer.NumChannels()), 0.0f);
    const std::size_t step = 441;
    for (std::size_t done = 0; done < frames; done += step)
        mixer.Render(out.data() + done * 2, std::min(step, frames - done));
    return out;
}

// A 44.1 kHz stereo WAV of noise in a scratch folder.
struct NoiseWav {
    NoiseWav(const ScratchDir& dir, const std::string& name, std::size_t frames, std::uint32_t seed)
        : samples(NoiseSamples(frames * 2, seed)), path((dir / name).string())
    {
        test::WriteBytes(path, MakePcmWav(44100, 2, samples));
    }
    std::vector<std::int16_t> samples;
    std::string path;
};

// Counts OnStop events and remembers the mixer time of the last.
struct StopRecorder {
    explicit StopRecorder(TDSMixer& mixer)
    {
        mixer.OnStop = [this](TDSMixer& m, TDSMixerChannel&) {
            ++stops;
            stoppedAt = m.NowMs();
        };
    }
    int stops = 0;
    std::int64_t stoppedAt = -1;
};

std::int16_t ToPcm(float x)
{
    return static_cast<std::int16_t>(std::clamp<long>(std::lrint(x * 32768.0f), -32768, 32767));
}

TEST(Mixer, ChunkSizeFollowsTheFileFormat)
{
    ScratchDir dir;
    const std::string mono = (dir / "mono.wav").string();
    test::WriteBytes(mono, MakePcmWav(22050, 1, NoiseSamples(22050, 3)));
    TDSMixer mixer(MixerMode::Offline);
    TDSMixerChannel* channel = mixer.CreateChannel(mono);
    EXPECT_EQ(channel->ChunkBytes(), 5512 * 2);
    EXPECT_EQ(channel->DurationMs(), 1000);
    EXPECT_EQ(mixer.ChunkCount(), 12);
}

TEST(Mixer, BufferLengthIsWholeChunksWithinLimits)
{
    const struct {
        int set, expected;
    } cases[] = {{2600, 2500}, {500, 1000}, {20000, 15000}, {3000, 3000}, {1249, 1000}, {-5, 1000}};
    for (const auto& c : cases) {
        TDSMixer mixer(MixerMode::Offline);
        mixer.SetBufferLength(c.set);
        EXPECT_EQ(mixer.BufferLength(), c.expected) << c.set;
        EXPECT_EQ(mixer.ChunkCount(), c.expected / 250) << c.set;
    }
    // A change frees every channel: their rings have the old size.
    ScratchDir dir;
    const std::string file = (dir / "a.wav").string();
    test::WriteBytes(file, MakePcmWav(44100, 2, NoiseSamples(2000, 1)));
    TDSMixer mixer(MixerMode::Offline);
    mixer.CreateChannel(file);
    mixer.SetBufferLength(3100); // same length: kept
    EXPECT_EQ(mixer.Count(), 1);
    mixer.SetBufferLength(5000);
    EXPECT_EQ(mixer.Count(), 0);
}

TEST(Mixer, LoopingChannelRepeatsTheFileSampleForSample)
{
    // 0.37 s of stereo noise: the seams fall inside chunks, never on a chunk boundary.
    ScratchDir dir;
    const NoiseWav wav(dir, "loop.wav", 16317, 7);
    const auto& samples = wav.samples;
    const std::string& file = wav.path;
    for (int bufferLength : {1000, 3000}) {
        TDSMixer mixer(MixerMode::Offline);
        mixer.SetBufferLength(bufferLength);
        TDSMixerChannel* channel = mixer.CreateChannel(file);
        channel->SetLoop(true);
        channel->Play();
        const std::size_t frames = 16317 * 4 + 1000;
        const auto out = RenderFor(mixer, frames);
        for (std::size_t i = 0; i < frames * 2; ++i)
            ASSERT_EQ(ToPcm(out[i]), samples[i % samples.size()]) << "sample " << i << ", ring " << bufferLength;
        EXPECT_TRUE(channel->Playing());
        EXPECT_EQ(channel->StopTick(), 0);
    }
}

TEST(Mixer, ChannelStopsAfterItsLastSampleAndFiresOnStopOnce)
{
    ScratchDir dir;
    const NoiseWav wav(dir, "once.wav", 13230, 11); // 300 ms
    const auto& samples = wav.samples;
    const std::string& file = wav.path;
    TDSMixer mixer(MixerMode::Offline);
    StopRecorder recorder(mixer);
    TDSMixerChannel* channel = mixer.CreateChannel(file);
    channel->Play();
    const auto out = RenderFor(mixer, 44100);
    EXPECT_EQ(recorder.stops, 1);
    EXPECT_FALSE(channel->Playing());
    EXPECT_GE(recorder.stoppedAt, 300);
    EXPECT_LE(recorder.stoppedAt, 320);
    for (std::size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(ToPcm(out[i]), samples[i]) << i;
    // After the end: silence, not the start of the file that the ring holds next.
    for (std::size_t i = samples.size(); i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
    channel->Stop(); // already stopped: no second event
    EXPECT_EQ(recorder.stops, 1);
}

TEST(Mixer, ClearingLoopMidwayEndsAtTheEndOfTheCurrentPass)
{
    ScratchDir dir;
    const NoiseWav wav(dir, "short.wav", 4410, 5); // 100 ms
    TDSMixer mixer(MixerMode::Offline);
    StopRecorder recorder(mixer);
    TDSMixerChannel* channel = mixer.CreateChannel(wav.path);
    channel->SetLoop(true);
    channel->Play();
    RenderFor(mixer, 11025); // 250 ms: in the third pass
    channel->SetLoop(false);
    EXPECT_NE(channel->StopTick(), 0);
    RenderFor(mixer, 44100);
    EXPECT_EQ(recorder.stops, 1);
    EXPECT_GE(recorder.stoppedAt, 300);
    EXPECT_LE(recorder.stoppedAt, 320);
}

TEST(Mixer, StopRewindsAndPlayStartsAgainFromTheBeginning)
{
    ScratchDir dir;
    const NoiseWav wav(dir, "r.wav", 8820, 9);
    const auto& samples = wav.samples;
    const std::string& file = wav.path;
    TDSMixer mixer(MixerMode::Offline);
    TDSMixerChannel* channel = mixer.CreateChannel(file);
    channel->Play();
    RenderFor(mixer, 3000);
    channel->Stop();
    EXPECT_EQ(channel->ChunksWritten(), 0);
    channel->Play();
    const auto out = RenderFor(mixer, 1000);
    for (std::size_t i = 0; i < 2000; ++i)
        ASSERT_EQ(ToPcm(out[i]), samples[i]) << i;
}

TEST(Mixer, SetPositionGoesOnFromThatTimeStoppedOrPlaying)
{
    ScratchDir dir;
    const NoiseWav wav(dir, "p.wav", 8820, 10);
    const auto& samples = wav.samples;
    TDSMixer mixer(MixerMode::Offline);
    TDSMixerChannel* channel = mixer.CreateChannel(wav.path);
    channel->SetPositionMs(50); // 2205 frames in
    EXPECT_FALSE(channel->Playing());
    channel->Play();
    auto out = RenderFor(mixer, 441);
    for (std::size_t i = 0; i < 2 * 441; ++i)
        ASSERT_EQ(ToPcm(out[i]), samples[2 * 2205 + i]) << i;
    channel->SetPositionMs(150); // while playing: from 6615 on, and still playing
    EXPECT_TRUE(channel->Playing());
    out = RenderFor(mixer, 441);
    for (std::size_t i = 0; i < 2 * 441; ++i)
        ASSERT_EQ(ToPcm(out[i]), samples[2 * 6615 + i]) << i;
}

TEST(Mixer, OtherRatesAndChannelCountsAreConverted)
{
    // A 22050 Hz mono sine at 441 Hz arrives at 44.1 kHz stereo with the same pitch on both sides.
    ScratchDir dir;
    std::vector<std::int16_t> sine(22050);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] =
            static_cast<std::int16_t>(std::lrint(12000 * std::sin(2 * M_PI * 441.0 * static_cast<double>(i) / 22050)));
    const std::string file = (dir / "sine.wav").string();
    test::WriteBytes(file, MakePcmWav(22050, 1, sine));
    TDSMixer mixer(MixerMode::Offline);
    StopRecorder recorder(mixer);
    mixer.CreateChannel(file)->Play();
    const auto out = RenderFor(mixer, 66150);
    EXPECT_EQ(recorder.stops, 1);
    int crossings = 0;
    double energy = 0;
    for (std::size_t f = 4410; f < 39690; ++f) { // 0.1 s .. 0.9 s
        ASSERT_EQ(out[2 * f], out[2 * f + 1]);
        energy += out[2 * f] * out[2 * f];
        if ((out[2 * f - 2] < 0) != (out[2 * f] < 0))
            ++crossings;
    }
    EXPECT_NEAR(crossings, 2 * 441 * 0.8, 4);
    EXPECT_NEAR(std::sqrt(energy / 35280), 12000 / 32768.0 / std::sqrt(2.0), 0.01);
    // Nothing after the sound (and its resampler tail) has ended.
    for (std::size_t i = 2 * 44100 + 2000; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
}

// A 1.000 s sine at each rate the mixer resamples ends at 1000 ms on the 44.1 kHz output, as one that needs
// no resampling does: the resampler's tail (its last ~20 ms) is heard before the stop.
TEST(Mixer, ResampledSoundsKeepTheirLastMilliseconds)
{
    ScratchDir dir;
    for (const int rate : {8000, 11025, 22050, 44100, 48000}) {
        std::vector<std::int16_t> sine(static_cast<std::size_t>(rate));
        for (std::size_t i = 0; i < sine.size(); ++i)
            sine[i] = static_cast<std::int16_t>(
                std::lrint(12000 * std::sin(2 * M_PI * 441.0 * static_cast<double>(i) / rate)));
        const std::string file = (dir / ("sine" + std::to_string(rate) + ".wav")).string();
        test::WriteBytes(file, MakePcmWav(rate, 1, sine));
        TDSMixer mixer(MixerMode::Offline);
        StopRecorder recorder(mixer);
        mixer.CreateChannel(file)->Play();
        const auto out = RenderFor(mixer, 66150);
        EXPECT_EQ(recorder.stops, 1) << rate;
        // The last frame still at a tenth of the tone's level.
        std::size_t last = 0;
        for (std::size_t f = 0; f < out.size() / 2; ++f)
            if (std::fabs(out[2 * f]) > 0.1f * 12000 / 32768)
                last = f;
        const double endMs = static_cast<double>(last + 1) * 1000.0 / 44100;
        EXPECT_GE(endMs, 998) << rate;
        EXPECT_LE(endMs, 1002) << rate;
        EXPECT_GE(recorder.stoppedAt, 1000) << rate;
        EXPECT_LE(recorder.stoppedAt, 1040) << rate;
    }
}

TEST(Mixer, TimeMapInterpolatesAndRefusesPositionsItNeverSaw)
{
    TDSMixerChannelTime map;
    map.Add(0, 0);
    map.Add(1000, 250);
    map.Add(1000, 0); // a loop seam: the stream starts again at the same ring position
    map.Add(2000, 250);
    EXPECT_DOUBLE_EQ(map.Lookup(500), 125);
    EXPECT_DOUBLE_EQ(map.Lookup(1500), 125);
    EXPECT_THROW(map.Lookup(2500), core::TolvexException);
}

TEST(Mixer, DecodingErrorsComeFromChannelCreation)
{
    ScratchDir dir;
    const std::string empty = (dir / "empty.wav").string();
    test::WriteBytes(empty, MakePcmWav(44100, 2, {}));
    const std::string text = (dir / "text.wav").string();
    test::WriteBytes(text, std::vector<std::uint8_t>(100, 'x'));
    TDSMixer mixer(MixerMode::Offline);
    try {
        mixer.CreateChannel(empty);
        FAIL() << "empty file accepted";
    } catch (const core::TolvexException& e) {
        EXPECT_STREQ(e.what(), "Audio file is empty.");
    }
    EXPECT_THROW(mixer.CreateChannel(text), core::TolvexException);
    EXPECT_THROW(mixer.CreateChannel((dir / "missing.wav").string()), core::TolvexException);
    EXPECT_EQ(mixer.Count(), 0);
}

// Counts OnStop events, which come from the mixer's timer thread, and waits for them by count.
struct StopCounter {
    void Attach(TDSMixer& mixer)
    {
        mixer.OnStop = [this](TDSMixer&, TDSMixerChannel&) {
            {
                std::lock_guard lock(mutex);
                ++stops;
            }
            changed.notify_all();
        };
    }
    // The guard only ends a hang; nothing is timed.
    bool WaitFor(int count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return stops >= count; });
    }
    int Stops()
    {
        std::lock_guard lock(mutex);
        return stops;
    }
    std::mutex mutex;
    std::condition_variable changed;
    int stops = 0;
};

// SDL's disk driver for one test: the device writes what it plays to a file.
class DiskDriver {
public:
    explicit DiskDriver(const ScratchDir& dir) : m_raw((dir / "out.raw").string())
    {
        AudioDevice::Shared().Shutdown();
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", m_raw.c_str(), 1);
    }
    ~DiskDriver() { close(); }
    const std::string& File() const { return m_raw; }
    // Closes the device; what it played as 16-bit samples, from the first sound on (noise is never 0).
    std::vector<std::int16_t> Played()
    {
        close();
        const auto bytes = core::ReadWholeFile(m_raw);
        std::vector<std::int16_t> played(bytes.size() / 2);
        for (std::size_t i = 0; i < played.size(); ++i)
            played[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        const auto first = std::find_if(played.begin(), played.end(), [](std::int16_t v) { return v != 0; });
        played.erase(played.begin(), first);
        return played;
    }

private:
    void close()
    {
        AudioDevice::Shared().Shutdown();
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    std::string m_raw;
};

// The real device path: SDL's disk driver writes what the device plays to a file.
TEST(MixerDevice, LoopingThroughTheDiskDriverHasNoSeams)
{
    ScratchDir dir;
    DiskDriver disk(dir);
    const NoiseWav wav(dir, "dev.wav", 4851, 21); // 110 ms
    const auto& samples = wav.samples;
    {
        TDSMixer mixer(MixerMode::Device);
        TDSMixerChannel* channel = mixer.CreateChannel(wav.path);
        channel->SetLoop(true);
        channel->Play();
        // Until four passes and some have been written (a loaded machine starts the device late).
        const std::uintmax_t enough = (samples.size() * 4 + 8820) * 2;
        const auto start = std::chrono::steady_clock::now();
        std::error_code ignored;
        while ((!fs::exists(disk.File()) || fs::file_size(disk.File(), ignored) < enough) &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        channel->Stop();
    }
    const auto played = disk.Played();
    ASSERT_LT(samples.size() * 4, played.size()) << "too little was played";
    for (std::size_t i = 0; i < samples.size() * 4; ++i)
        ASSERT_EQ(played[i], samples[i % samples.size()]) << "sample " << i;
}

TEST(MixerDevice, NonLoopingChannelStopsAtItsEndThroughTheDevice)
{
    ScratchDir dir;
    DiskDriver disk(dir);
    const NoiseWav wav(dir, "dev.wav", 8820, 4); // 200 ms
    {
        StopCounter counter;
        auto mixer = std::make_unique<TDSMixer>(MixerMode::Device);
        counter.Attach(*mixer);
        TDSMixerChannel* channel = mixer->CreateChannel(wav.path);
        channel->Play();
        // OnStop comes from the stop timer's thread once the channel no longer counts as playing.
        ASSERT_TRUE(counter.WaitFor(1)) << "the channel never stopped by itself";
        EXPECT_FALSE(channel->Playing());
        EXPECT_EQ(channel->FramesPlayed(), 0); // Stop resets
        channel->Stop();                       // stopped already: no second event
        mixer.reset();                         // joins the timer thread: no event can be on its way
        EXPECT_EQ(counter.Stops(), 1);
    }
    // The whole sound was heard, and then silence: not the start of the file that the ring holds next.
    const auto played = disk.Played();
    ASSERT_LE(wav.samples.size(), played.size()) << "too little was played";
    for (std::size_t i = 0; i < wav.samples.size(); ++i)
        ASSERT_EQ(played[i], wav.samples[i]) << "sample " << i;
    for (std::size_t i = wav.samples.size(); i < played.size(); ++i)
        ASSERT_EQ(played[i], 0) << "sample " << i;
}

// Play and Stop from this thread against the refill and stop timers: every pass that Play starts ends
// with exactly one OnStop, whether Stop or the stop timer ends it, and nothing else breaks.
TEST(MixerDevice, PlayAndStopRaceTheTimersWithOneStopPerPass)
{
    ScratchDir dir;
    const std::string file = (dir / "short.wav").string();
    test::WriteBytes(file, MakePcmWav(44100, 2, NoiseSamples(1323 * 2, 8))); // 30 ms
    StopCounter counter;
    const int passes = 120;
    {
        TDSMixer mixer(MixerMode::Device);
        counter.Attach(mixer);
        TDSMixerChannel* channel = mixer.CreateChannel(file);
        for (int i = 0; i < passes; ++i) {
            channel->SetLoop(i % 7 == 3);
            channel->Play();
            // Stop at different points of the pass: once the device has taken some of it (or it ended).
            const std::int64_t frames = (i % 45) * 20;
            while (channel->Playing() && channel->FramesPlayed() < frames)
                std::this_thread::yield();
            if (i % 5 != 0) {
                channel->Stop();
            } else if (!channel->Loop()) {
                ASSERT_TRUE(counter.WaitFor(i + 1)) << "pass " << i << " never ended by itself";
            }
            channel->Stop();
        }
        EXPECT_FALSE(channel->Playing());
    } // the mixer joins its timer thread: every stop it made has been told
    EXPECT_EQ(counter.Stops(), passes);
}
} // namespace
} // namespace tvx::sound

namespace tvx::sound {
namespace {

TEST(MixerDevice, WithoutAnOutputNothingIsAvailableAndSoundsStillEndQuietly)
{
    test::ScratchDir dir;
    const std::string file = (dir / "quiet.wav").string();
    test::WriteBytes(file, test::MakePcmWav(44100, 2, test::NoiseSamples(4410 * 2, 6))); // 100 ms
    AudioDevice::Shared().Shutdown();
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_FALSE(AudioDevice::Shared().Available());
    {
        StopCounter counter;
        TDSMixer mixer(MixerMode::Device);
        counter.Attach(mixer);
        TDSMixerChannel* channel = mixer.CreateChannel(file);
        EXPECT_NO_THROW(channel->Play());
        // OnStop comes from the stop timer's thread, once the channel no longer counts as playing.
        ASSERT_TRUE(counter.WaitFor(1));
        EXPECT_FALSE(channel->Playing());
        EXPECT_EQ(counter.Stops(), 1);
    }
    AudioDevice::Shared().Shutdown();
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_TRUE(AudioDevice::Shared().Available());
}

} // namespace
} // namespace tvx::sound

namespace tvx::sound {
namespace {

TEST(Mixer, FileSinkSavesWhatAnOfflineMixerRenders)
{
    test::ScratchDir dir;
    const auto samples = test::NoiseSamples(3000 * 2, 17);
    const std::string file = (dir / "in.wav").string();
    test::WriteBytes(file, test::MakePcmWav(44100, 2, samples));
    TDSMixer mixer(MixerMode::Offline);
    mixer.CreateChannel(file)->Play();
    const std::string out = (dir / "out.wav").string();
    RenderToWavFile(out, mixer.OutputFormat(), 4001,
                    [&](float* buffer, std::size_t frames) { mixer.Render(buffer, frames); });
    int channels = 0;
    int rate = 0;
    const auto back = test::ReadWavSamples(out, &channels, &rate);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 44100);
    ASSERT_EQ(back.size(), 4001u * 2);
    for (std::size_t i = 0; i < back.size(); ++i)
        ASSERT_EQ(back[i], i < samples.size() ? samples[i] : 0) << i;
    // An odd number of data bytes gets its pad byte: 8-bit mono, 3 frames.
    const std::string odd = (dir / "odd.wav").string();
    RenderToWavFile(odd, DeviceFormat{8000, 1, 8}, 3, [](float* buffer, std::size_t) {
        buffer[0] = -1.0f;
        buffer[1] = 0.5f;
    });
    const auto bytes = core::ReadWholeFile(odd);
    ASSERT_EQ(bytes.size(), 48u);
    EXPECT_EQ(bytes[44], 0x00); // -1.0
    EXPECT_EQ(bytes[45], 0xC0); // 0.5
    EXPECT_EQ(bytes[46], 0x80); // silence
}

} // namespace
} // namespace tvx::sound
