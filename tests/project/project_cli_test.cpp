// tolvex-cli new and info, run as the program they are, judged by the project reader and by Python's
// JSON parser.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

#include "core/byte_io.h"
#include "core/file_io.h"
#include "image/bitmap.h"
#include "image/bmp_codec.h"
#include "project/effect_table.h"
#include "project/tvx_file.h"
#include "support/test_support.h"

namespace tvx::project {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

struct Outcome {
    int status;
    std::string output;
};

// Runs a shell command line built from trusted test paths; stdout and stderr together.
Outcome Shell(const std::string& command)
{
    Outcome run{-1, ""};
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return run;
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.output.append(buffer.data(), got);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cli = test::BinaryDir() / "src/app/tolvex-cli";
        if (!fs::exists(cli))
            GTEST_SKIP() << "tolvex-cli not built";
        const auto bmp = image::WriteBmp(image::Bitmap(8, 6, 0xFF336699u));
        std::ofstream(dir / "a.bmp", std::ios::binary)
            .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
        std::ofstream(dir / "b.bmp", std::ios::binary)
            .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
        std::ofstream(dir / "s.wav", std::ios::binary) << "RIFF-fixture";
        std::ofstream(dir / "t.mid", std::ios::binary) << "MThd-fixture";
    }

    Outcome Cli(const std::string& arguments)
    {
        return Shell("cd '" + dir.path().string() + "' && '" + cli.string() + "' " + arguments);
    }

    test::ScratchDir dir;
    fs::path cli;
};

TEST_F(CliTest, NewBuildsWhatTheOptionsSay)
{
    const auto run = Cli("new -o p.tvx a.bmp --delay 20 b.bmp --at -3,4 --sound s.wav --play-mode restart "
                         "--effect appear=30,4,0,2 --effect 8 --select 1 --sound s.wav --sound t.mid --play-mode 3 "
                         "--size 100x50 --loop 2 --background-color FF8000 --fullscreen --close-on-end --no-menu "
                         "--author Me --url http://me.example --comment one --comment two --title T --window 300x200");
    ASSERT_EQ(run.status, 0) << run.output;
    TTVXFile tvx;
    ASSERT_TRUE(tvx.LoadFromFile((dir / "p.tvx").string()));
    EXPECT_EQ(tvx.Width(), 100);
    EXPECT_EQ(tvx.Height(), 50);
    ASSERT_EQ(tvx.Count(), 2);
    EXPECT_EQ(tvx.Images(0)->GIF.Delay, 10);
    EXPECT_EQ(tvx.Images(1)->GIF.Delay, 20);
    EXPECT_EQ(tvx.Images(1)->Left, -3);
    EXPECT_EQ(tvx.Images(1)->Top, 4);
    EXPECT_EQ(tvx.Images(1)->Text, "b.bmp");
    ASSERT_EQ(tvx.Images(0)->Sounds.size(), 2u);
    EXPECT_EQ(tvx.Images(0)->Sounds[1]->PlayMode, PlayModeFromByte(3));
    ASSERT_EQ(tvx.Images(1)->Sounds.size(), 1u);
    EXPECT_EQ(tvx.Images(1)->Sounds[0]->PlayMode, PlayModeFromByte(2));
    ASSERT_EQ(tvx.MediaPool().size(), 2u);
    EXPECT_EQ(tvx.MediaPool()[0]->UseCount, 2);
    ASSERT_EQ(tvx.Images(1)->Effects.size(), 2u);
    EXPECT_EQ(tvx.Images(1)->Effects[0]->EffectId, 4);
    const auto parameters = DecodeParameters(tvx.Images(1)->Effects[0]->Parameters);
    ASSERT_EQ(parameters.size(), 4u);
    EXPECT_EQ(parameters[0].value, 30);
    EXPECT_EQ(parameters[2].value, 0);
    EXPECT_EQ(parameters[3].value, 2);
    EXPECT_EQ(tvx.Loop, 2);
    EXPECT_EQ(tvx.BackgroundColor, 0x000080FFu);
    EXPECT_TRUE(tvx.FullScreen);
    EXPECT_TRUE(tvx.CloseOnEnd);
    EXPECT_FALSE(tvx.ShowMenu);
    EXPECT_EQ(tvx.Author, "Me");
    EXPECT_EQ(tvx.URL, "http://me.example");
    EXPECT_THAT(tvx.Comments, ElementsAre("one", "two"));
    EXPECT_EQ(tvx.WindowTitle, "T");
    EXPECT_EQ(tvx.WindowWidth, 300);
    EXPECT_EQ(tvx.MediaFlags, MediaEffects | MediaWav | MediaMidi);
}

TEST_F(CliTest, NewRejectsBadInputWithWhatWasExpectedAndWritesNothing)
{
    const struct {
        const char* arguments;
        const char* says;
    } cases[] = {
        {"a.bmp --effect sparkle", "expected one of \"Fade In\" (0)"},
        {"a.bmp --effect 1", "unknown effect \"1\""},
        {"a.bmp --effect fade-in=1,2", "takes 1 parameters, not 2"},
        {"a.bmp --effect appear=1,2,300", "must be 0 to 255"},
        {"a.bmp --effect zoomin=x", "whole number"},
        {"a.bmp --delay -1", "--delay expects a whole number from 0 to 32767"},
        {"a.bmp --size 10", "--size expects WxH"},
        {"a.bmp --size 0x5", "from 1 to 65535"},
        {"a.bmp --loop 70000", "--loop expects"},
        {"a.bmp --sound s.wav --play-mode twice", "expects once, restart or continuous"},
        {"a.bmp --sound missing.wav", "no such file"},
        {"a.bmp --sound a.bmp", "expected a MID, WAV, MP3"},
        {"--sound s.wav a.bmp", "needs a frame"},
        {"a.bmp --select 2", "from 1 to 1"},
        {"a.bmp --background-color red", "six hexadecimal digits"},
        {"a.bmp --background-display tile", "goes with --background-image"},
        {"picture.png", "expected a BMP or JPEG picture"},
        {"a.bmp --bogus", "unknown option \"--bogus\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto run = Cli(std::string("new -o bad.tvx ") + c.arguments);
        EXPECT_NE(run.status, 0);
        EXPECT_THAT(run.output, HasSubstr(c.says));
        EXPECT_FALSE(fs::exists(dir / "bad.tvx"));
    }
    const auto noOutput = Cli("new a.bmp");
    EXPECT_NE(noOutput.status, 0);
    EXPECT_THAT(noOutput.output, HasSubstr("-o PROJECT.tvx is required"));
}

// What `info --json` says of a GIF that must survive a round trip: the frames, the sounds with their cues
// and modes, the effects, the window options, the author text and the background.
constexpr const char* MusicalSummary = R"(import json, sys
d = json.load(open(sys.argv[1]))
frames = [(f['left'], f['top'], f['width'], f['height'], f['delay'], f['disposal'],
           [(e['id'], [p['value'] for p in e['parameters']]) for e in f['effects']]) for f in d['frames']]
sounds = [(s['kind'], [(c['frame'], c['playMode']) for c in s['cues']]) for s in d['sounds']]
print(d['musical'], d['loopCount'], frames, sounds, d['options'], repr(d['author']), d['background']['display'],
      d['background']['hasImage'], d['warnings'])
)";

TEST_F(CliTest, AMusicalGifGivenToNewOrOpenedBuildsBackIntoTheSameMusicalGif)
{
    const auto picture = [&](const char* name, int width, int height, image::Argb colour) {
        const auto bmp = image::WriteBmp(image::Bitmap(width, height, colour));
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    };
    picture("c.bmp", 8, 6, 0xFFCC2200u);
    picture("d.bmp", 4, 3, 0xFF00AA00u);
    std::ofstream(dir / "summary.py") << MusicalSummary;
    const auto summary = [&](const std::string& gif) {
        const auto info = Cli("info --json " + gif + " > " + gif + ".json");
        EXPECT_EQ(info.status, 0) << info.output;
        return Shell("cd '" + dir.path().string() + "' && python3 summary.py " + gif + ".json").output;
    };
    // Unoptimised builds, so that each frame of the GIF is a frame of the project as it stands.
    const auto run = [&](const std::string& arguments) {
        const auto done = Cli(arguments);
        EXPECT_EQ(done.status, 0) << arguments << "\n" << done.output;
        return done.output;
    };
    run("new -o source.tvx a.bmp c.bmp --at 2,1 --delay 30 d.bmp --sound s.wav --play-mode restart "
        "--effect appear=30,4,0,2 --select 1 --sound t.mid --play-mode continuous --sound s.wav --effect fade-in "
        "--loop 3 --fullscreen --close-on-end --author Ann --url http://ann.example --background-image c.bmp "
        "--background-display center");
    run("build source.tvx --gif musical.gif --optimize 0");
    const std::string original = summary("musical.gif");
    EXPECT_EQ(original, "True 3 [(0, 0, 8, 6, 10, 0, [(0, [32])]), (2, 1, 8, 6, 10, 0, []), "
                        "(0, 0, 4, 3, 30, 0, [(4, [30, 4, 0, 2])])] "
                        "[('e', [(1, 1), (3, 2)]), ('d', [(1, 3)])] {'fullScreen': True, 'closeOnEnd': True} "
                        "'Ann                            http://ann.example' 3 True []\n");

    run("new -o back.tvx musical.gif");
    run("build back.tvx --gif again.gif --optimize 0");
    EXPECT_EQ(summary("again.gif"), original) << "through tolvex-cli new";
    run("build musical.gif --gif opened.gif --optimize 0");
    EXPECT_EQ(summary("opened.gif"), original) << "opened as a picture, as the editor opens it";

    // Behind a picture of the project's own, its sounds start on the frames they started on before.
    run("new -o behind.tvx a.bmp musical.gif --author Bob");
    run("build behind.tvx --gif behind.gif --optimize 0");
    const std::string behind = summary("behind.gif");
    EXPECT_THAT(behind, HasSubstr("[('e', [(2, 1), (4, 2)]), ('d', [(2, 3)])]"));
    EXPECT_THAT(behind, HasSubstr("'Bob                            http://ann.example'")) << "an author given wins";
}

TEST_F(CliTest, AnOlderProjectWhosePictureIsDamagedStillGivesItsAuthorAndAddress)
{
    core::ByteWriter file;
    file.u32(0x8801); // the oldest project files: a GIF, then the author and the address
    const std::string damaged = "GIF89a\x04\x00\x04\x00\x80\x00\x00 not a colour table";
    file.u32(static_cast<std::uint32_t>(damaged.size()));
    file.text(damaged);
    for (const std::string text : {"Bob", "http://b.c"}) {
        file.u16(static_cast<std::uint16_t>(text.size()));
        file.text(text);
    }
    std::ofstream(dir / "old.tvx", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data().data()), static_cast<std::streamsize>(file.size()));

    const auto run = Cli("info old.tvx");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(run.output, HasSubstr("author \"Bob\", URL \"http://b.c\""));
    EXPECT_THAT(run.output, HasSubstr("Warning: The picture of this project cannot be read"));
}

TEST_F(CliTest, InfoJsonOfAHandBuiltFileParsesAndNamesEveryField)
{
    const auto script = test::SourceDir() / "tests/project/fixtures/make_project_fixtures.py";
    ASSERT_EQ(Shell("python3 '" + script.string() + "' '" + dir.path().string() + "'").status, 0);
    const auto run = Cli("info --json current.tvx > info.json");
    ASSERT_EQ(run.status, 0) << run.output;
    // Python is the judge of the JSON; the summary names one value of each part.
    const std::string summary = "import json; d = json.load(open('info.json')); f = d['frames']; "
                                "print(d['versionHex'], d['width'], d['height'], d['loop'], d['defaultDelay'], "
                                "d['author'], d['comments'], d['options']['showMenu'], d['background']['displayName'], "
                                "d['window']['title'], f[0]['left'], f[0]['gif']['delay'], f[0]['gif']['reserved1'], "
                                "f[0]['effects'][0]['name'], f[0]['effects'][0]['parameters'][3]['choice'], "
                                "f[1]['sounds'][1], [(s['extension'], s['size'], s['useCount'], "
                                "[r['frame'] for r in s['references']]) for s in d['sounds']])";
    const auto parsed = Shell("cd '" + dir.path().string() + "' && python3 -c \"" + summary + "\"");
    ASSERT_EQ(parsed.status, 0) << parsed.output;
    EXPECT_EQ(parsed.output, "0x8805 64 48 3 12 Ann é ['one', 'two', 'three'] False center Hello -3 25 7 Appear "
                             "Bottom {'pool': 1, 'playMode': 3, 'playModeName': 'Continous Play'} "
                             "[('WAV', 44, 2, [0, 1]), ('MID', 26, 1, [1])]\n");

    const auto text = Cli("info current.tvx");
    EXPECT_EQ(text.status, 0);
    EXPECT_THAT(text.output, HasSubstr("effect 4 Appear: Step 32, Delay 5, Transparent 1, From 2"));
    const auto notProject = Cli("info a.bmp");
    EXPECT_NE(notProject.status, 0);
    EXPECT_THAT(notProject.output, HasSubstr("neither a project file nor musical extension data"));
}

TEST_F(CliTest, InfoDescribesMusicalExtensionData)
{
    TTVXFile tvx;
    tvx.AppendImage(TTVXFile::NewImage()).Bitmap.setSize(2, 2);
    tvx.AppendImage(TTVXFile::NewImage()).Bitmap.setSize(2, 2);
    tvx.SetItemIndex(1);
    tvx.AddSound((dir / "s.wav").string(), PlayMode::Continuous);
    tvx.AddEffect(0);
    std::vector<std::uint8_t> data;
    tvx.BuildExtensionData(data);
    ASSERT_FALSE(data.empty());
    std::ofstream(dir / "ext.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));

    const auto run = Cli("info --json ext.dat > ext.json");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string summary = "import json; d = json.load(open('ext.json')); e = d['extension']; "
                                "print(d['format'], e['header']['valid'], [(s['size'], s['cueFrames'], s['cueModes']) "
                                "for s in e['sounds']], len(e['effects']))";
    const auto parsed = Shell("cd '" + dir.path().string() + "' && python3 -c \"" + summary + "\"");
    ASSERT_EQ(parsed.status, 0) << parsed.output;
    EXPECT_EQ(parsed.output, "extension True [(12, [2], [3])] 1\n");
}

} // namespace
} // namespace tvx::project
