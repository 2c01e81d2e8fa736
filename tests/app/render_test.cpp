// tolvex-cli render, run as the program it is on projects made by tolvex-cli new, and judged from outside:
// Python reads the timeline, the WAV samples and the PNG pictures.
#include "app_fixtures.h"
#include "core/byte_io.h"
#include "program_runner.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tvx::test::ProgramRun;
using tvx::test::RunProgram;
using tvx::test::SolidBmp;
using tvx::test::ToneWav;
using tvx::test::WriteBytes;

// Prints one line per tick ("start duration frame effect alpha events"), then the sound's loud stretches
// as "sound first-frame last-frame" and its length as "frames N", then the first picture's top-left pixel.
constexpr const char* Judge = R"PY(
import json, struct, sys, wave, zlib
out = sys.argv[1]
t = json.load(open(out + '/timeline.json'))
for tick in t['ticks']:
    effect = '-' if tick['effect'] is None else '%d:%d' % (tick['effect']['id'], tick['effect']['step'])
    events = ','.join('%s%d.%d' % (e['event'].replace(' ', ''), e['sound'], e['cue']) for e in tick['sounds']) or '-'
    print(tick['start'], tick['duration'], tick['frame'], effect, tick['alpha'], events)
w = wave.open(out + '/sound.wav')
n = w.getnframes(); ch = w.getnchannels()
s = struct.unpack('<%dh' % (n * ch), w.readframes(n))
run = None
for i in range(n):
    loud = abs(s[i * ch]) > 1000
    if loud and run is None: run = i
    if not loud and run is not None:
        print('sound', run, i - 1); run = None
if run is not None: print('sound', run, n - 1)
print('frames', n)
png = open(out + '/00000.png', 'rb').read()
assert png[:8] == b'\x89PNG\r\n\x1a\n'
pos, data = 8, b''
while pos < len(png):
    length, kind = struct.unpack('>I4s', png[pos:pos + 8])
    body = png[pos + 8:pos + 8 + length]
    assert zlib.crc32(kind + body) == struct.unpack('>I', png[pos + 8 + length:pos + 12 + length])[0]
    if kind == b'IHDR': width, height = struct.unpack('>II', body[:8])
    if kind == b'IDAT': data += body
    pos += 12 + length
raw = zlib.decompress(data)
assert len(raw) == height * (1 + width * 4)
print('pixel %d %d %d %d of %dx%d' % (tuple(raw[1:5]) + (width, height)))
)PY";

// A standard MIDI file (format 0, 96 ticks a quarter) that holds one note for half a second.
std::vector<std::uint8_t> NoteMidi(std::uint8_t note)
{
    return {
        'M',  'T',  'h',  'd',  0, 0,  0, 6,  // header chunk, 6 bytes
        0,    0,    0,    1,    0, 96,        // format 0, one track, 96 ticks a quarter
        'M',  'T',  'r',  'k',  0, 0,  0, 15, // track chunk, 15 bytes
        0x00, 0xC0, 0x00,                     // program 0
        0x00, 0x90, note, 0x64,               // note on
        0x60, 0x80, note, 0x00,               // 96 ticks later: note off
        0x00, 0xFF, 0x2F, 0x00,               // end of track
    };
}

class Render : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_cli = tvx::test::BinaryDir() / "src" / "app" / "tolvex-cli";
        if (!std::filesystem::exists(m_cli))
            GTEST_SKIP() << "tolvex-cli not built";
        const std::uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
        for (int i = 0; i < 4; ++i)
            WriteBytes(m_dir / ("f" + std::to_string(i) + ".bmp"),
                       SolidBmp(colours[i][0], colours[i][1], colours[i][2]));
        WriteBytes(m_dir / "tone.wav", ToneWav());
    }

    std::map<std::string, std::string> environment() const { return tvx::test::IsolatedEnvironment(m_dir.path()); }

    ProgramRun Cli(std::vector<std::string> arguments) const
    {
        return RunProgram(m_cli, arguments, environment(), 60s);
    }
    // A command line split at spaces, with every "@name" standing for that file in the test's folder.
    ProgramRun Cli(const std::string& line) const
    {
        std::vector<std::string> arguments;
        std::istringstream words(line);
        for (std::string word; words >> word;)
            arguments.push_back(word[0] == '@' ? (m_dir / word.substr(1)).string() : word);
        return Cli(arguments);
    }

    // Four frames of 100 ms; frame 3 carries the sound and a Fade In of five steps.
    std::filesystem::path Project(const std::string& playMode, int loop) const
    {
        const auto project = m_dir / (playMode + std::to_string(loop) + ".tvx");
        const ProgramRun made =
            Cli("new -o " + project.string() + " --size 16x12 --loop " + std::to_string(loop) +
                " @f0.bmp @f1.bmp @f2.bmp --sound @tone.wav --play-mode " + playMode + " --effect FadeIn=4 @f3.bmp");
        EXPECT_EQ(made.exitCode, 0) << made.output;
        return project;
    }

    std::vector<std::string> Judged(const std::filesystem::path& out) const
    {
        const ProgramRun judged = RunProgram("/usr/bin/python3", {"-c", Judge, out.string()}, environment(), 60s);
        EXPECT_EQ(judged.exitCode, 0) << judged.output;
        std::vector<std::string> lines;
        std::istringstream in(judged.output);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::filesystem::path m_cli;
    tvx::test::ScratchDir m_dir;
};

// One pass: three plain ticks of 100 ms and five fade steps on frame 3 (four of 50 ms, the last with the
// frame's delay), 600 ms in all; the first tick comes 1 ms after the start.
std::vector<std::string> PassTicks(int pass, const std::vector<std::string>& frame3Events)
{
    const int t = 1 + pass * 600;
    std::vector<std::string> lines = {
        std::to_string(t) + " 100 0 - 255 -",
        std::to_string(t + 100) + " 100 1 - 255 -",
    };
    const int alphas[] = {0, 64, 128, 192, 255};
    for (int step = 0; step < 5; ++step)
        lines.push_back(std::to_string(t + 200 + 50 * step) + (step < 4 ? " 50" : " 100") +
                        " 2 0:" + std::to_string(step) + " " + std::to_string(alphas[step]) + " " + frame3Events[step]);
    lines.push_back(std::to_string(t + 500) + " 100 3 - 255 -");
    return lines;
}

// The sound starts on the sample of its tick: tick at t ms starts at frame t * 44100 / 1000.
std::string Heard(int fromMs, int toMs)
{
    return "sound " + std::to_string(fromMs * 441 / 10) + " " + std::to_string(toMs * 441 / 10 - 1);
}

// A play-once cue on frame 3 of an endless animation is heard once, on the first pass only; a restart cue
// restarts its sound on every pass and on each of the five fade ticks, so the 50 ms tone is heard without
// a gap for the whole fade.
TEST_F(Render, CuesOfEachPlayModeOverEndlessPasses)
{
    struct Case {
        const char* playMode;
        int passes;
        std::vector<std::vector<std::string>> frame3Events; // per pass, per fade step
        std::vector<std::string> heard;
    };
    const std::vector<std::string> quiet(5, "-");
    const std::vector<std::string> restarts(5, "restart0.1");
    std::vector<std::string> firstRestart = restarts;
    firstRestart[0] = "start0.1";
    std::vector<std::string> firstOnce = quiet;
    firstOnce[0] = "start0.1";
    const std::vector<Case> cases = {
        {"once", 3, {firstOnce, quiet, quiet}, {Heard(201, 251)}},
        {"restart", 2, {firstRestart, restarts}, {Heard(201, 451), Heard(801, 1051)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playMode);
        const auto out = m_dir / c.playMode;
        const ProgramRun run =
            Cli({"render", Project(c.playMode, 0).string(), "-o", out.string(), "--passes", std::to_string(c.passes)});
        ASSERT_EQ(run.exitCode, 0) << run.output;

        std::vector<std::string> expected;
        for (int pass = 0; pass < c.passes; ++pass) {
            for (const auto& line : PassTicks(pass, c.frame3Events[static_cast<std::size_t>(pass)]))
                expected.push_back(line);
        }
        expected.insert(expected.end(), c.heard.begin(), c.heard.end());
        expected.push_back("frames " + std::to_string((1 + 600 * c.passes) * 441 / 10));
        expected.push_back("pixel 255 0 0 255 of 16x12");
        EXPECT_EQ(Judged(out), expected);
        // One picture per tick: eight ticks a pass.
        const auto picture = [&](int tick) {
            char name[16];
            std::snprintf(name, sizeof name, "%05d.png", tick);
            return out / name;
        };
        EXPECT_TRUE(std::filesystem::exists(picture(8 * c.passes - 1)));
        EXPECT_FALSE(std::filesystem::exists(picture(8 * c.passes)));
    }
}

// A file with a loop count ends by itself: --passes only matters for endless files.
TEST_F(Render, LoopCountEndsPlayback)
{
    const auto out = m_dir / "twice";
    const ProgramRun run = Cli({"render", Project("continuous", 2).string(), "-o", out.string(), "--passes", "5"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto lines = Judged(out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[2], "201 50 2 0:0 0 loopon0.1,start0.1");
    EXPECT_EQ(lines.at(lines.size() - 2), "frames " + std::to_string(1201 * 441 / 10));
    EXPECT_TRUE(std::filesystem::exists(out / "00015.png"));
    EXPECT_FALSE(std::filesystem::exists(out / "00016.png"));
}

// Two MIDI sounds, on frames 1 and 3, take the one sequencer from each other on every pass; their
// play-once cues start them on the first pass only.
TEST_F(Render, MidiSoundsHandOverTheSequencer)
{
    WriteBytes(m_dir / "a.mid", NoteMidi(60));
    WriteBytes(m_dir / "b.mid", NoteMidi(67));
    const auto project = m_dir / "midi.tvx";
    const ProgramRun made = Cli("new -o " + project.string() +
                                " --size 16x12 --loop 0 @f0.bmp --sound @a.mid @f1.bmp @f2.bmp --sound @b.mid @f3.bmp");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // Built into a musical GIF, the sounds come from memory and must survive being closed and reopened.
    const auto gif = m_dir / "midi.gif";
    const ProgramRun built = Cli({"build", project.string(), "--gif", gif.string()});
    ASSERT_EQ(built.exitCode, 0) << built.output;

    const std::vector<std::string> events = {"start0.1", "-", "stop0.0,start1.1", "-", "stop1.0", "-", "stop0.0", "-"};
    for (const auto& input : {project, gif}) {
        SCOPED_TRACE(input.filename().string());
        const auto out = m_dir / ("out-" + input.filename().string());
        const ProgramRun run = Cli({"render", input.string(), "-o", out.string(), "--passes", "2"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto lines = Judged(out);
        ASSERT_GE(lines.size(), events.size());
        for (std::size_t tick = 0; tick < events.size(); ++tick) {
            const std::string& line = lines[tick];
            EXPECT_EQ(line.substr(line.rfind(' ') + 1), events[tick]) << line;
        }
    }
}

TEST_F(Render, MusicalGifPlaysLikeItsProject)
{
    const auto project = Project("restart", 0);
    const auto gif = m_dir / "musical.gif";
    const ProgramRun built = Cli({"build", project.string(), "--gif", gif.string()});
    ASSERT_EQ(built.exitCode, 0) << built.output;
    const ProgramRun fromProject = Cli({"render", project.string(), "-o", (m_dir / "p").string(), "--passes", "2"});
    const ProgramRun fromGif = Cli({"render", gif.string(), "-o", (m_dir / "g").string(), "--passes", "2"});
    ASSERT_EQ(fromProject.exitCode, 0) << fromProject.output;
    ASSERT_EQ(fromGif.exitCode, 0) << fromGif.output;
    const auto expected = Judged(m_dir / "p");
    ASSERT_EQ(expected.size(), 20u); // 16 ticks, two stretches of sound, the length, the pixel
    EXPECT_EQ(Judged(m_dir / "g"), expected);
}

// A GIF plays its own delays (0 stands for 100 ms, 1 for the shortest step of 10 ms) for its loop count.
TEST_F(Render, GifPlaysItsDelaysForItsLoopCount)
{
    const auto project = m_dir / "delays.tvx";
    const auto gif = m_dir / "delays.gif";
    const ProgramRun made = Cli("new -o " + project.string() +
                                " --size 16x12 --loop 2 --delay 0 @f0.bmp --delay 1 @f1.bmp --delay 50 @f2.bmp");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const ProgramRun built = Cli({"build", project.string(), "--gif", gif.string()});
    ASSERT_EQ(built.exitCode, 0) << built.output;
    const auto out = m_dir / "gif";
    const ProgramRun run = Cli({"render", gif.string(), "-o", out.string(), "--passes", "7"});
    ASSERT_EQ(run.exitCode, 0) << run.output;

    const auto lines = Judged(out);
    const std::vector<std::string> expected = {
        "1 100 0 - 255 -",
        "101 10 1 - 255 -",
        "111 500 2 - 255 -",
        "611 100 0 - 255 -",
        "711 10 1 - 255 -",
        "721 500 2 - 255 -",
        "frames " + std::to_string(1221 * 441 / 10),
        "pixel 255 0 0 255 of 16x12",
    };
    EXPECT_EQ(lines, expected);
}

std::vector<std::string> FolderNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A render into a folder that holds an earlier one replaces it whole: never new pictures beside stale
// ones. A folder with other files is refused, unless told to go ahead: then only the render's own files
// are replaced. Nothing of the work is left beside the folder.
TEST_F(Render, AnEarlierRenderIsReplacedWholeAndOtherFilesAreKeptOnlyWhenTold)
{
    const auto project = Project("once", 0);
    const auto out = m_dir / "out";
    ASSERT_EQ(Cli({"render", project.string(), "-o", out.string(), "--passes", "2"}).exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(out / "00015.png"));
    const ProgramRun again = Cli({"render", project.string(), "-o", out.string(), "--passes", "1"});
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_TRUE(std::filesystem::exists(out / "00007.png"));
    EXPECT_FALSE(std::filesystem::exists(out / "00008.png")) << "a picture of the earlier render stayed";

    WriteBytes(out / "notes.txt", {'k', 'e', 'e', 'p'});
    const ProgramRun refused = Cli({"render", project.string(), "-o", out.string(), "--passes", "2"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.output.find("notes.txt"), std::string::npos) << refused.output;
    EXPECT_NE(refused.output.find("--force"), std::string::npos) << refused.output;
    EXPECT_FALSE(std::filesystem::exists(out / "00008.png"));

    const ProgramRun forced = Cli({"render", project.string(), "-o", out.string(), "--passes", "2", "--force"});
    ASSERT_EQ(forced.exitCode, 0) << forced.output;
    EXPECT_TRUE(std::filesystem::exists(out / "00015.png"));
    EXPECT_TRUE(std::filesystem::exists(out / "notes.txt"));
    const ProgramRun fewer = Cli({"render", project.string(), "-o", out.string(), "--passes", "1", "--force"});
    ASSERT_EQ(fewer.exitCode, 0) << fewer.output;
    EXPECT_FALSE(std::filesystem::exists(out / "00008.png"));

    for (const auto& name : FolderNames(m_dir.path()))
        EXPECT_EQ(name.find(".render-"), std::string::npos) << name;
    const ProgramRun toStdout = Cli({"render", project.string(), "-o", "-"});
    EXPECT_EQ(toStdout.exitCode, 2);
    EXPECT_NE(toStdout.output.find("not supported"), std::string::npos) << toStdout.output;
}

// --passes limits every file, finite loop counts included; a safety cap that cuts a render says so on
// stderr, in timeline.json and in the exit status, never silently with exit 0.
TEST_F(Render, PassesLimitEveryFileAndACapThatCutsARenderSaysSo)
{
    const auto out = m_dir / "out";
    const ProgramRun one = Cli({"render", Project("once", 3).string(), "-o", out.string(), "--passes", "1"});
    ASSERT_EQ(one.exitCode, 0) << one.output;
    EXPECT_TRUE(std::filesystem::exists(out / "00007.png"));
    EXPECT_FALSE(std::filesystem::exists(out / "00008.png"));

    const auto endless = Project("restart", 0).string();
    struct Case {
        std::vector<std::string> options;
        const char* by;
        int limit;
        int pictures;
    };
    const Case cases[] = {
        {{"--passes", "1000", "--max-ticks", "5"}, "max-ticks", 5, 5},
        {{"--passes", "1000", "--max-seconds", "1"}, "max-seconds", 1, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.by);
        std::vector<std::string> arguments = {"render", endless, "-o", out.string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProgramRun run = Cli(arguments);
        EXPECT_EQ(run.exitCode, 3) << run.output;
        EXPECT_NE(run.output.find(std::string("--") + c.by), std::string::npos) << run.output;
        const std::string check = "import json, sys; t = json.load(open(sys.argv[1] + '/timeline.json')); "
                                  "print(t['cut']['by'], t['cut']['limit'], len(t['ticks']))";
        const ProgramRun judged = RunProgram("/usr/bin/python3", {"-c", check, out.string()}, environment(), 60s);
        EXPECT_EQ(judged.output,
                  std::string(c.by) + " " + std::to_string(c.limit) + " " + std::to_string(c.pictures) + "\n");
        EXPECT_EQ(FolderNames(out).size(), static_cast<std::size_t>(c.pictures) + 2);
    }
}

// "-" is standard input; a name after "--" is a file, even one that starts with "-".
TEST_F(Render, StandardInputAndNamesAfterTheEndOfOptions)
{
    const auto project = Project("once", 1);
    std::filesystem::copy_file(project, m_dir / "-odd.tvx");
    const std::string line = "cd '" + m_dir.path().string() + "' && '" + m_cli.string() + "' render - -o piped < '" +
                             project.string() + "' && '" + m_cli.string() + "' render -o named -- -odd.tvx";
    const ProgramRun run = RunProgram("/bin/sh", {"-c", line}, environment(), 60s);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(std::filesystem::exists(m_dir / "piped" / "00007.png"));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "named" / "00007.png"));
}

TEST_F(Render, BadInputIsOneClearErrorAndWritesNothing)
{
    WriteBytes(m_dir / "junk.tvx", {'n', 'o', 'p', 'e'});
    WriteBytes(m_dir / "cut.gif", {'G', 'I', 'F', '8', '9', 'a', 16, 0});
    {
        // A 20000 x 20000 screen with one pixel on it, padded with a comment so that the reader takes it:
        // its canvas is more than a picture may hold, so playback cannot start.
        tvx::core::ByteWriter w;
        w.text("GIF89a");
        w.u16(20000);
        w.u16(20000);
        w.zeros(3); // no global table
        w.u8(0x21);
        w.u8(0xFE);
        for (int i = 0; i < 400; ++i) {
            w.u8(255);
            w.zeros(255);
        }
        w.u8(0);
        w.u8(0x2C);
        w.zeros(4); // at (0, 0)
        w.u16(1);   // 1 x 1
        w.u16(1);
        w.u8(0); // no local table
        w.u8(2); // minimum code size
        w.u8(2); // codes clear, 0, end
        w.u8(0x44);
        w.u8(0x01);
        w.u8(0);
        w.u8(0x3B);
        WriteBytes(m_dir / "vast.gif", w.take());
    }
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
    };
    const auto out = (m_dir / "never").string();
    const Case cases[] = {
        {{"render", (m_dir / "junk.tvx").string(), "-o", out}, 1},
        {{"render", (m_dir / "cut.gif").string(), "-o", out}, 1},
        {{"render", (m_dir / "missing.tvx").string(), "-o", out}, 1},
        {{"render", (m_dir / "vast.gif").string(), "-o", out}, 1},
        {{"render", (m_dir / "f0.bmp").string()}, 2},
        {{"render", "-o", out}, 2},
        {{"render", (m_dir / "junk.tvx").string(), "-o", out, "--passes", "0"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[1]);
        const ProgramRun run = Cli(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find("tolvex-cli render: "), std::string::npos) << run.output;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

} // namespace
