// The WAV properties dialog without its window: the facts it shows, the waveform it draws, the
// conversion it keeps and the file it plays.
#include "core/errors.h"
#include "core/file_io.h"
#include "sound/wav_properties_logic.h"
#include "sound_fixtures.h"
#include "test_support.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace tvx::sound {
namespace {

namespace fs = std::filesystem;

TEST(Waveform, SlicesHoldEachChannelsExtremes)
{
    // 1000 stereo frames at 8000 Hz: the left channel at +0.5 for the first half, the right at full
    // negative swing for the second.
    std::vector<std::int16_t> samples;
    for (int frame = 0; frame < 1000; ++frame) {
        samples.push_back(frame < 500 ? 16384 : 0);
        samples.push_back(frame < 500 ? 0 : -32768);
    }
    TWavStream wav;
    wav.LoadFromBytes(test::MakePcmWav(8000, 2, samples));
    const auto wave = ComputeWaveform(wav, 4);
    ASSERT_TRUE(wave);
    EXPECT_DOUBLE_EQ(wave->durationMs, 125.0);
    ASSERT_EQ(wave->minimum.size(), 4u);
    const float highs[] = {0.5f, 0.5f, 0.0f, 0.0f};
    const float lows[] = {0.0f, 0.0f, -1.0f, -1.0f};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(wave->maximum[i], highs[i]) << i;
        EXPECT_FLOAT_EQ(wave->minimum[i], lows[i]) << i;
    }
    // Fewer frames than slices: one slice per frame.
    TWavStream shortWav;
    shortWav.LoadFromBytes(test::MakePcmWav(8000, 1, {100, -100, 200}));
    EXPECT_EQ(ComputeWaveform(shortWav, 2048)->minimum.size(), 3u);

    // 8-bit samples are unsigned around 128; the decoder's reading of the file agrees with ours.
    TWavStream eight;
    eight.SetFormat(WaveFormat::Pcm(11025, 1, 8));
    eight.Data() = {128, 255, 0, 128};
    const auto direct = ComputeWaveform(eight, 2);
    ASSERT_TRUE(direct);
    EXPECT_FLOAT_EQ(direct->maximum[0], 127.0f / 128.0f);
    EXPECT_FLOAT_EQ(direct->minimum[1], -1.0f);
    test::ScratchDir dir;
    const std::string file = (dir / "eight.wav").string();
    eight.SaveToFile(file);
    const Waveform decoded = ComputeWaveformOfFile(file, 2);
    ASSERT_EQ(decoded.minimum.size(), 2u);
    EXPECT_NEAR(decoded.maximum[0], direct->maximum[0], 1e-3);
    EXPECT_NEAR(decoded.minimum[1], direct->minimum[1], 1e-3);

    // A coding that is not PCM is left to the decoder.
    TWavStream adpcm;
    WaveFormat format = WaveFormat::Pcm(22050, 1, 4);
    format.formatTag = 2;
    adpcm.SetFormat(format);
    EXPECT_FALSE(ComputeWaveform(adpcm));
}

TEST(WavProperties, FactsConversionAndWhatPlays)
{
    test::ScratchDir dir;
    const std::string source = (dir / "voice.wav").string();
    const std::string wide = (dir / "wide.wav").string();
    const std::string target = (dir / "target.wav").string();
    test::WriteBytes(source, test::MakePcmWav(44100, 2, test::NoiseSamples(2 * 4410, 7)));
    test::WriteBytes(wide, test::MakePcmWav(48000, 1, test::NoiseSamples(480, 8)));

    WavPropertiesLogic dialog;
    dialog.SetSourceFileName(source);
    dialog.SetTargetFileName(target);
    dialog.Load();
    EXPECT_EQ(dialog.FileSizeText(), "17,684 bytes");
    EXPECT_EQ(dialog.BitsText(), "16 bits, Stereo");
    EXPECT_EQ(dialog.SampleText(), "44 khz");
    EXPECT_NEAR(dialog.Wave().durationMs, 100.0, 0.01);
    EXPECT_EQ(dialog.PlayFile(), source);

    // The default encoder is the intermediate format: 22050 Hz mono 8-bit.
    EXPECT_EQ(EncoderText(dialog.Encoder()), "22,050 Hz, Mono, 8 bits");
    dialog.Compress();
    TWavStream converted;
    converted.LoadFromBytes(dialog.Converted());
    EXPECT_EQ(converted.Format(), WaveFormat::Pcm(22050, 1, 8));
    EXPECT_EQ(dialog.BitsText(), "8 bits, Mono");
    EXPECT_EQ(dialog.SampleText(), "22 khz");
    EXPECT_FALSE(dialog.Wave().Empty());
    EXPECT_FALSE(fs::exists(target));
    // "&Play" plays the converted sound from the target file.
    EXPECT_EQ(dialog.PlayFile(), target);
    EXPECT_EQ(core::ReadWholeFile(target), dialog.Converted());
    dialog.Close();
    EXPECT_FALSE(fs::exists(target));

    // Reused for another sound, the dialog forgets the first one's conversion; a rate without a text
    // leaves the label as it was.
    dialog.SetSourceFileName(wide);
    dialog.Load();
    EXPECT_TRUE(dialog.Converted().empty());
    EXPECT_EQ(dialog.BitsText(), "16 bits, Mono");
    EXPECT_EQ(dialog.SampleText(), "22 khz");

    dialog.SetEncoder(WaveFormat::Pcm(11025, 2, 16));
    EXPECT_EQ(dialog.Encoder(), WaveFormat::Pcm(11025, 2, 16));
    WaveFormat adpcm = WaveFormat::Pcm(22050, 1, 4);
    adpcm.formatTag = 2;
    EXPECT_THROW(dialog.SetEncoder(adpcm), core::TolvexException);

    // A file that is not a WAV cannot be loaded; the dialog is then not shown.
    const std::string text = (dir / "notes.wav").string();
    test::WriteTextFile(text, "not a sound");
    dialog.SetSourceFileName(text);
    EXPECT_THROW(dialog.Load(), core::TolvexException);
}

} // namespace
} // namespace tvx::sound
