#include "core/errors.h"
#include "core/file_io.h"
#include "sound/decoders/decoder.h"
#include "sound/my_media_player.h"
#include "sound/wav_stream.h"
#include "sound_fixtures.h"
#include "test_support.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace tvx::sound {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

constexpr double OneOutputBufferMs = 1024 * 1000.0 / 44100;

struct Played {
    std::int64_t stoppedAtMs = -1;
    double rms = 0;
    std::int32_t length = 0; // GetLength after Open
};

// Plays a file through an offline facade until its channel stops (or maxMs passes).
Played PlayOffline(const std::string& file, std::int64_t maxMs)
{
    TMyMediaPlayer player(MixerMode::Offline);
    Played result;
    player.Mixer().OnStop = [&](TDSMixer& m, TDSMixerChannel&) { result.stoppedAtMs = m.NowMs(); };
    player.SetFileName(file);
    player.Open();
    result.length = player.GetLength();
    player.Play();
    std::vector<float> block(2 * 441);
    double energy = 0;
    std::int64_t samples = 0;
    while (result.stoppedAtMs < 0 && player.Mixer().NowMs() < maxMs) {
        std::fill(block.begin(), block.end(), 0.0f);
        player.Mixer().Render(block.data(), 441);
        for (float x : block)
            energy += double(x) * x;
        samples += static_cast<std::int64_t>(block.size());
    }
    result.rms = samples ? std::sqrt(energy / static_cast<double>(samples)) : 0;
    return result;
}

double ToolLengthMs(const std::string& wav)
{
    int channels = 0;
    int rate = 0;
    const auto samples = test::ReadWavSamples(wav, &channels, &rate);
    return channels && rate ? static_cast<double>(samples.size()) / channels * 1000.0 / rate : -1;
}

TEST(Decoders, SynthesisedAndCodedSoundsMatchTheReferenceToolsInLength)
{
    for (const char* tool : {"ffmpeg", "mpg123", "openmpt123", "fluidsynth"})
        if (!test::HaveTool(tool))
            GTEST_SKIP() << tool << " missing";
    ScratchDir dir;
    const std::string mp3 = (dir / "tone.mp3").string();
    ASSERT_TRUE(test::RunTool({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1.3",
                               "-ac", "2", "-ar", "44100", "-c:a", "libmp3lame", "-b:a", "128k", mp3}));
    const fs::path corpus = test::SharedDir() / "corpus";
    const std::string module = (corpus / "module/libxmp/format_xm_pattrunc.xm").string();
    const std::string midi = (corpus / "midi/jazz-soft/test-c-major-scale.mid").string();
    if (!fs::exists(module) || !fs::exists(midi))
        GTEST_SKIP() << "shared corpus missing";
    const std::string font = FindSoundFont();
    ASSERT_FALSE(font.empty());
    // Each tool renders to a file; openmpt123 writes beside its input, so the module is copied first.
    fs::copy_file(module, dir / "song.xm");
    const struct {
        std::string file;
        std::vector<std::string> render;
        std::string reference;
    } cases[] = {
        {mp3, {"mpg123", "-q", "-w", (dir / "mp3.wav").string(), mp3}, (dir / "mp3.wav").string()},
        {(dir / "song.xm").string(),
         {"openmpt123", "--quiet", "--render", "--samplerate", "44100", "--no-float", (dir / "song.xm").string()},
         (dir / "song.xm.wav").string()},
        {midi,
         {"fluidsynth", "-q", "-n", "-i", "-r", "44100", "-F", (dir / "midi.wav").string(), font, midi},
         (dir / "midi.wav").string()},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(test::RunTool(c.render)) << c.render[0];
        const double expected = ToolLengthMs(c.reference);
        ASSERT_GT(expected, 100) << c.reference;
        const Played played = PlayOffline(c.file, static_cast<std::int64_t>(expected) + 2000);
        EXPECT_GT(played.rms, 0.005) << c.file;
        EXPECT_NEAR(static_cast<double>(played.stoppedAtMs), expected, OneOutputBufferMs + 6) << c.file;
        if (c.file == mp3) {
            EXPECT_NEAR(played.length, expected, 1); // milliseconds, from a frame scan
        } else if (c.file == midi) {
            EXPECT_EQ(played.length, 4000); // milliseconds of music from the tempo map; fluidsynth adds its tail
        }
    }
}

TEST(Decoders, EveryCorpusFileGivesSoundOrOneError)
{
    // Valid, odd, truncated and fuzzer-found WAV, module and MIDI files: each opens and plays to its end
    // or is refused with an exception; none crashes or hangs.
    const fs::path corpus = test::SharedDir() / "corpus";
    if (!fs::exists(corpus))
        GTEST_SKIP();
    int opened = 0;
    int refused = 0;
    for (const char* folder : {"wav", "module", "midi"}) {
        for (const auto& entry : fs::recursive_directory_iterator(corpus / folder)) {
            const std::string name = entry.path().string();
            const std::uint16_t kind = MediaKindOfFile(name);
            if (!entry.is_regular_file() || (kind == 0 && entry.path().extension() != ".it"))
                continue;
            const int rate = 44100;
            try {
                std::unique_ptr<Decoder> decoder;
                if (kind == mkWave)
                    decoder = OpenWavDecoder(name);
                else if (kind == mkMidi)
                    decoder = OpenMidiDecoder(name, rate);
                else
                    decoder = OpenModuleDecoder(name, rate, false);
                std::vector<float> block(4096 * static_cast<std::size_t>(decoder->format().channels));
                std::int64_t frames = 0;
                bool ended = true;
                // A minute is enough to show it decodes (one of the modules lasts 40 minutes).
                while (const std::size_t got = decoder->read(block.data(), 4096)) {
                    frames += static_cast<std::int64_t>(got);
                    if (frames > std::int64_t(rate) * 60) {
                        ended = false;
                        break;
                    }
                }
                // A MIDI length told before playing is the song's: the synthesiser plays on after it while
                // the last notes fade and for its two seconds of grace, but never stops before it.
                if (kind == mkMidi && ended && frames > rate / 10) {
                    const double song = MidiDurationSeconds(core::ReadWholeFile(name)) * rate;
                    EXPECT_GE(song, 0) << name;
                    EXPECT_LE(song, static_cast<double>(frames)) << name;
                    EXPECT_LE(static_cast<double>(frames) - song, rate * 3.5) << name;
                }
                decoder->rewind();
                ++opened;
            } catch (const core::TolvexException&) {
                ++refused;
            }
        }
    }
    EXPECT_GT(opened, 40);
    EXPECT_GT(refused, 3);
}

} // namespace
} // namespace tvx::sound

namespace tvx::sound {
namespace {

TEST(Decoders, CorpusWavFactsHoldForDecoderAndStream)
{
    // Facts the corpus states: odd chunks with pad bytes, trailing junk, big chunks before data.
    const struct {
        const char* file;
        int channels, rate;
        std::int64_t frames;
        std::size_t dataBytes;
    } cases[] = {
        {"wav-jl/Pmiscck.wav", 1, 8000, 9, 9},
        {"wav-jl/Ptjunk.wav", 1, 8000, 9, 9},
        {"go-audio/listChunkInHeader.wav", 2, 44100, 15318, 15318 * 6},
        {"hound/pcmwaveformat-16bit-44100Hz-mono.wav", 1, 44100, 4, 8},
        {"hound/waveformatex-16bit-44100Hz-mono.wav", 1, 44100, 4, 8},
    };
    const fs::path corpus = test::SharedDir() / "corpus/wav";
    if (!fs::exists(corpus))
        GTEST_SKIP();
    for (const auto& c : cases) {
        const std::string file = (corpus / c.file).string();
        auto decoder = OpenWavDecoder(file);
        EXPECT_EQ(decoder->format().channels, c.channels) << c.file;
        EXPECT_EQ(decoder->format().sampleRate, c.rate) << c.file;
        EXPECT_EQ(decoder->lengthFrames(), c.frames) << c.file;
        TWavStream stream;
        stream.LoadFromFile(file);
        EXPECT_EQ(stream.Data().size(), c.dataBytes) << c.file;
        if (std::string(c.file).starts_with("hound/")) {
            float values[4] = {};
            ASSERT_EQ(decoder->read(values, 4), 4u);
            EXPECT_EQ(values[0] * 32768, 2);
            EXPECT_EQ(values[1] * 32768, -3);
            EXPECT_EQ(values[2] * 32768, 5);
            EXPECT_EQ(values[3] * 32768, -7);
        }
    }
}

} // namespace
} // namespace tvx::sound

namespace tvx::sound {
namespace {

std::vector<std::uint8_t> Smf(std::uint16_t division, const std::vector<std::vector<std::uint8_t>>& tracks)
{
    std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    out.push_back(static_cast<std::uint8_t>(tracks.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(tracks.size()));
    out.push_back(static_cast<std::uint8_t>(division >> 8));
    out.push_back(static_cast<std::uint8_t>(division));
    for (const auto& track : tracks) {
        const auto n = static_cast<std::uint32_t>(track.size());
        out.insert(out.end(), {'M', 'T', 'r', 'k', std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8),
                               std::uint8_t(n)});
        out.insert(out.end(), track.begin(), track.end());
    }
    return out;
}

TEST(Decoders, MidiLengthFollowsTempoChangesTimingAndDamage)
{
    const std::vector<std::uint8_t> end = {0x00, 0xFF, 0x2F, 0x00};
    // Note on, then note off 960 ticks later by running status (0x87 0x40 is the delta 960).
    std::vector<std::uint8_t> notes = {0x00, 0x90, 60, 100, 0x87, 0x40, 60, 0};
    notes.insert(notes.end(), end.begin(), end.end());
    // Tempo 1 s a quarter from tick 480 on, in a track of its own.
    const std::vector<std::uint8_t> tempo = {0x83, 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    const std::vector<std::uint8_t> foreign = {'X', 'x', 'x', 'x', 0, 0, 0, 2, 1, 2};
    auto withForeign = Smf(480, {notes});
    withForeign.insert(withForeign.begin() + 14, foreign.begin(), foreign.end());
    auto cut = Smf(480, {notes});
    cut.resize(cut.size() - 6);
    const struct {
        const char* what;
        std::vector<std::uint8_t> song;
        double seconds;
    } cases[] = {
        {"default tempo, 960 ticks of 480 a quarter", Smf(480, {notes}), 1.0},
        {"tempo change halfway in another track", Smf(480, {notes, tempo}), 0.5 + 1.0},
        {"SMPTE 25 fps x 40 ticks", Smf(0xE728, {notes}), 0.96},
        {"a chunk that is no track is skipped", withForeign, 1.0},
        {"no end-of-track: the last event ends it", Smf(480, {{0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0}}), 0.5},
        {"damaged track", cut, -1},
        {"data byte without status", Smf(480, {{0x00, 60, 100}}), -1},
        {"running status cancelled by a meta event",
         Smf(480, {{0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x00, 0x10, 60, 0}}), -1},
        {"no header", std::vector<std::uint8_t>(20, 0), -1},
        {"ticks per quarter 0", Smf(0, {notes}), -1},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(MidiDurationSeconds(c.song), c.seconds, 1e-9) << c.what;
}

} // namespace
} // namespace tvx::sound
