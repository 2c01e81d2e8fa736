#include "core/byte_io.h"
#include "core/file_io.h"
#include "core/file_types.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "core/temporary_file.h"
#include "sound/my_media_player.h"
#include "sound_fixtures.h"
#include "test_support.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace tvx::sound {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

TEST(MediaPlayer, KindComesFromTheUpperCasedExtension)
{
    const struct {
        const char* name;
        std::uint16_t kind;
    } cases[] = {{"a.mid", mkMidi}, {"b.MiD", mkMidi}, {"c.wav", mkWave}, {"d.Mp3", mkMp3}, {"e.mod", mkMod},
                 {"f.ITZ", mkItz},  {"g.s3m", mkS3m},  {"h.xm", mkXm},    {"i.mpp", mkMpp}, {"j.it", 0},
                 {"k.midi", 0},     {"noext", 0},      {"dir.wav/x", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(MediaKindOfFile(c.name), c.kind) << c.name;
}

TEST(MediaPlayer, UnknownKindOpensNothingAndPlayRaises)
{
    ScratchDir dir;
    const std::string file = (dir / "song.it").string();
    test::WriteBytes(file, {1, 2, 3});
    TMyMediaPlayer player(MixerMode::Offline);
    player.SetFileName(file);
    player.Open();
    EXPECT_EQ(player.MediaKind(), 0);
    EXPECT_FALSE(player.Ready());
    try {
        player.Play();
        FAIL() << "Play without a kind";
    } catch (const MyMediaException& e) {
        EXPECT_STREQ(e.what(), "Device not assigned");
    }
    player.Stop();
    player.Close();
}

TEST(MediaPlayer, BadSoundFilesGiveTheirErrorOrAreNotReady)
{
    ScratchDir dir;
    auto write = [&](const std::string& name, std::vector<std::uint8_t> bytes) {
        test::WriteBytes((dir / name).string(), bytes);
        return (dir / name).string();
    };
    auto header = test::MakePcmWav(44100, 2, test::NoiseSamples(2000, 3));
    auto truncated = header;
    truncated.resize(300);
    auto huge = header;
    huge[40] = huge[41] = huge[42] = huge[43] = 0xFF; // data size 4 GB in a 4 kB file
    const std::string garbage = write("garbage.wav", std::vector<std::uint8_t>(500, 0x5A));
    const std::string empty = write("empty.wav", test::MakePcmWav(44100, 2, {}));
    const std::string cut = write("cut.wav", truncated);
    const std::string big = write("big.wav", huge);

    TMyMediaPlayer player(MixerMode::Offline);
    player.SetFileName(empty);
    try {
        player.Open();
        FAIL() << "empty WAV opened";
    } catch (const core::TolvexException& e) {
        EXPECT_STREQ(e.what(), "Audio file is empty.");
    }
    player.SetFileName(garbage);
    EXPECT_THROW(player.Open(), core::TolvexException);
    EXPECT_FALSE(player.Ready());
    // A truncated file and an impossible data size play what is there.
    for (const std::string& file : {cut, big}) {
        TMyMediaPlayer p(MixerMode::Offline);
        p.SetFileName(file);
        p.Open();
        ASSERT_TRUE(p.Ready()) << file;
        p.Play();
        std::vector<float> block(2 * 44100);
        p.Mixer().Render(block.data(), 44100);
        EXPECT_FALSE(p.Mixer().Items(0)->Playing()) << file;
    }
    // MIDI that is no MIDI: the open error of its device.
    player.Close();
    player.SetFileName(write("x.mid", std::vector<std::uint8_t>(64, 'M')));
    EXPECT_THROW(player.Open(), MyMediaException);
    // A module no loader takes: the module player stays without a song, Play starts nothing.
    player.SetFileName(write("x.mod", std::vector<std::uint8_t>(64, 0)));
    player.Open();
    EXPECT_NO_THROW(player.Play());
    ASSERT_NE(player.ModulePlayer(), nullptr);
    EXPECT_EQ(player.ModulePlayer()->Channel(), nullptr);
}

TEST(MediaPlayer, Mp3ThatMpg123CannotStartFallsBackOnceAndStays)
{
    ScratchDir dir;
    // A WAV named .mp3: mpg123 refuses it, the fallback kind plays it through another decoder.
    const std::string disguised = (dir / "song.mp3").string();
    test::WriteBytes(disguised, test::MakePcmWav(44100, 2, test::NoiseSamples(4410 * 2, 8)));
    TMyMediaPlayer player(MixerMode::Offline);
    player.SetFileName(disguised);
    player.Open();
    EXPECT_EQ(player.MediaKind(), mkMp3);
    EXPECT_FALSE(player.Ready());
    player.Play();
    EXPECT_EQ(player.MediaKind(), mkMp3Mci);
    EXPECT_TRUE(player.Ready());
    EXPECT_NE(player.DeviceID(), 0);
    player.Close();
    player.Open();
    EXPECT_EQ(player.MediaKind(), mkMp3Mci);
    // Nothing takes it at all: not ready, no error.
    const std::string noise = (dir / "noise.mp3").string();
    test::WriteBytes(noise, std::vector<std::uint8_t>(3000, 0));
    TMyMediaPlayer other(MixerMode::Offline);
    other.SetFileName(noise);
    other.Open();
    EXPECT_NO_THROW(other.Play());
    EXPECT_EQ(other.MediaKind(), mkMp3Mci);
    EXPECT_FALSE(other.Ready());
}

TEST(MediaPlayer, LoadFromMemoryWritesPrivateTemporaryFilesThatCloseDeletes)
{
    const auto wav = test::MakePcmWav(22050, 1, test::NoiseSamples(2205, 2));
    TMyMediaPlayer player(MixerMode::Offline);
    player.LoadFromMemory(wav); // kind 0: nothing written
    EXPECT_TRUE(player.TempFiles().empty());
    EXPECT_TRUE(player.FileName().empty());

    player.SetMediaKind(mkWave);
    player.LoadFromMemory(wav);
    player.LoadFromMemory(wav);
    ASSERT_EQ(player.TempFiles().size(), 2u);
    const std::string folder = core::TempFolder();
    for (const std::string& file : player.TempFiles()) {
        EXPECT_EQ(file.rfind(folder + "gwav", 0), 0u) << file;
        EXPECT_TRUE(file.ends_with(std::to_string(wav.size()) + ".wav")) << file;
        EXPECT_EQ(core::ReadWholeFile(file), wav);
    }
    EXPECT_EQ(player.Mixer().Count(), 2);
    const auto written = player.TempFiles();
    player.Close();
    EXPECT_TRUE(player.TempFiles().empty());
    for (const std::string& file : written)
        EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_EQ(player.MediaKind(), mkWave); // kept, so Open rewinds

    // Bytes no decoder takes: swallowed, the object is simply not ready.
    TMyMediaPlayer bad(MixerMode::Offline);
    bad.SetMediaKind(mkWave);
    bad.LoadFromMemory(std::vector<std::uint8_t>(10, 1));
    EXPECT_FALSE(bad.Ready());
    EXPECT_EQ(bad.TempFiles().size(), 1u);
}

TEST(MediaPlayer, LoopSetBeforePlayRestartsWithoutAGap)
{
    ScratchDir dir;
    const auto samples = test::NoiseSamples(2205 * 2, 12);
    const std::string file = (dir / "loop.wav").string();
    test::WriteBytes(file, test::MakePcmWav(44100, 2, samples));
    TMyMediaPlayer player(MixerMode::Offline);
    player.SetFileName(file);
    player.Open();
    player.SetLoop(true);
    player.Play();
    EXPECT_FALSE(player.LoopTimerEnabled()); // WAV channels loop by themselves
    std::vector<float> out(2 * 8820);
    player.Mixer().Render(out.data(), 8820);
    EXPECT_TRUE(player.Mixer().Items(0)->Playing());
    EXPECT_EQ(static_cast<std::int16_t>(std::lrint(out[2 * 2205 * 3] * 32768)), samples[0]);
    // Close and Open rewind; Stop keeps the object ready.
    player.Stop();
    player.Close();
    EXPECT_EQ(player.Mixer().Count(), 0);
    player.Open();
    EXPECT_TRUE(player.Ready());
}

// The synthesised kinds restart at their end by themselves when Loop is set, so the end-of-media check
// never finds them standing still; without Loop they stop once and the check stays off.
TEST(MediaPlayer, MidiAndModuleLoopPastTheirEndOrStopOnce)
{
    const fs::path corpus = test::SharedDir() / "corpus";
    if (FindSoundFont().empty() || !fs::exists(corpus))
        GTEST_SKIP();
    const std::string files[] = {(corpus / "midi/jazz-soft/test-c-major-scale.mid").string(),
                                 (corpus / "module/libxmp/format_xm_pattrunc.xm").string()};
    for (const std::string& file : files) {
        for (const bool loop : {false, true}) {
            TMyMediaPlayer player(MixerMode::Offline);
            int stops = 0;
            player.Mixer().OnStop = [&](TDSMixer&, TDSMixerChannel&) { ++stops; };
            player.SetFileName(file);
            player.Open();
            ASSERT_TRUE(player.Ready()) << file;
            player.SetLoop(loop);
            player.Play();
            EXPECT_EQ(player.LoopTimerEnabled(), loop) << file;
            // Long enough for two passes of the 7 s MIDI rendering and many of the short module.
            std::vector<float> block(2 * 4410);
            double lateEnergy = 0; // after the first pass of either

            for (int i = 0; i < 160; ++i) {
                std::fill(block.begin(), block.end(), 0.0f);
                player.Mixer().Render(block.data(), 4410);
                if (i >= 80)
                    for (const float x : block)
                        lateEnergy += double(x) * x;
            }
            EXPECT_EQ(stops, loop ? 0 : 1) << file;
            EXPECT_EQ(lateEnergy > 0, loop) << file;
            player.LoopTimerTick(); // the check itself must leave a playing sound alone
            EXPECT_EQ(stops, loop ? 0 : 1) << file;
        }
    }
}

TEST(ModulePlayer, ParameterStringFollowsTheProperties)
{
    TDSMixer mixer(MixerMode::Offline);
    TModPlugPlayer defaults(mixer);
    EXPECT_EQ(defaults.ParameterString(),
              "bgcolor|#000000|vucolor|#00FF00|spcolor|#FF0000|spcolorhi|#FFFF00|vucolorhi|#FF0000|hidden|false|"
              "Title||width|169|height|49|loop|false");
    const struct {
        const char* back;
        const char* vu;
        bool hide, loop, stereo;
        const char* caption;
        const char* expected;
    } cases[] = {
        {"12345", "00FF00", false, false, false, "",
         "bgcolor|#000000|vucolor|#00FF00|spcolor|#FF0000|spcolorhi|#FFFF00|vucolorhi|#FF0000|hidden|false|"
         "Title||width|169|height|49|loop|false"},
        {"1234567", "0F0", true, true, true, "Song",
         "bgcolor|#000000|spcolor|#FF0000|spcolorhi|#FFFF00|vucolorhi|#FF0000|hidden|true|Title|Song|width|169|"
         "height|49|loop|true|controls|stereo"},
        {"ABCDEF", "", false, true, false, "",
         "bgcolor|#ABCDEF|spcolor|#FF0000|spcolorhi|#FFFF00|vucolorhi|#FF0000|hidden|false|Title||width|169|"
         "height|49|loop|true"},
    };
    for (const auto& c : cases) {
        TModPlugPlayer p(mixer);
        p.BackColor = c.back;
        p.VUColor = c.vu;
        p.SpectrumHide = c.hide;
        p.LoopSong = c.loop;
        p.SpectrumStereo = c.stereo;
        p.Caption = c.caption;
        EXPECT_EQ(p.ParameterString(), c.expected);
    }
}

// A 4-channel "M.K." module whose order list is 0, 1, 0 over two empty patterns: three positions of
// 7.68 s each at the default speed 6 and 125 BPM.
std::vector<std::uint8_t> ThreeOrderModule()
{
    core::ByteWriter w;
    w.zeros(20);      // song title
    w.zeros(31 * 30); // 31 sample headers, all empty
    w.u8(3);          // song length in orders
    w.u8(127);        // restart byte
    w.u8(0);          // order table: 0, 1, 0, then unused
    w.u8(1);
    w.u8(0);
    w.zeros(125);
    w.text("M.K.");
    w.zeros(2 * 64 * 4 * 4); // patterns 0 and 1: 64 rows x 4 channels x 4 bytes
    return w.take();
}

TEST(ModulePlayer, OperationsKeepTheirOrderAndEvents)
{
    ScratchDir dir;
    const fs::path song = dir / "three.mod";
    test::WriteBytes(song.string(), ThreeOrderModule());
    TDSMixer mixer(MixerMode::Offline);
    TModPlugPlayer player(mixer);
    std::string events;
    player.OnInit = [&](TModPlugPlayer&) { events += "I"; };
    player.OnDeinit = [&](TModPlugPlayer&) { events += "D"; };
    player.OnLoad = [&](TModPlugPlayer&) { events += "L"; };
    player.OnStop = [&](TModPlugPlayer&) { events += "S"; };
    player.Stop(); // before Init: nothing, no event
    EXPECT_FALSE(player.Load());
    EXPECT_EQ(events, "");
    ASSERT_TRUE(player.LoadDll("libopenmpt"));
    EXPECT_FALSE(player.LoadDll("libopenmpt")); // already loaded
    player.Init();
    player.SongName = song.string();
    EXPECT_TRUE(player.Load());
    player.Play();
    EXPECT_TRUE(player.Playing());
    EXPECT_EQ(player.GetMaxPosition(), 3);
    EXPECT_EQ(player.GetCurrentPosition(), 0);
    EXPECT_FALSE(player.SetCurrentPosition(1)); // Seek is off
    player.Seek = true;
    EXPECT_TRUE(player.SetCurrentPosition(1));
    EXPECT_EQ(player.GetCurrentPosition(), 1);
    EXPECT_FALSE(player.SetCurrentPosition(player.GetMaxPosition()));
    player.Stop();
    player.DeInit(false);
    EXPECT_TRUE(player.DllLoaded());
    player.DeInit(false); // no instance: nothing
    EXPECT_EQ(events, "ILSD");
    EXPECT_EQ(mixer.Count(), 0);
}

} // namespace
} // namespace tvx::sound

namespace tvx::sound {
namespace {

TEST(MediaPlayer, MidiWithoutAUsableSoundFontIsSilentAndSaysWhyOnce)
{
    const fs::path midi = test::SharedDir() / "corpus/midi/jazz-soft/test-c-major-scale.mid";
    if (!fs::exists(midi))
        GTEST_SKIP();
    ScratchDir dir;
    const std::string junk = (dir / "junk.sf2").string();
    test::WriteBytes(junk, std::vector<std::uint8_t>(256, 7));
    core::SetString("SoundFont", junk);
    auto& terminal = core::DefaultTerminalInteraction();
    terminal.clearTranscript();
    for (int round = 0; round < 2; ++round) {
        TMyMediaPlayer player(MixerMode::Offline);
        player.SetFileName(midi.string());
        EXPECT_NO_THROW(player.Open());
        EXPECT_FALSE(player.Ready());
        EXPECT_NO_THROW(player.Play());
    }
    test::ResetSettingsStore();
    int said = 0;
    for (const std::string& line : terminal.transcript())
        if (line.find("MIDI sounds are silent: the SoundFont " + junk + " cannot be loaded") != std::string::npos)
            ++said;
    EXPECT_EQ(said, 1);
}

} // namespace
} // namespace tvx::sound
