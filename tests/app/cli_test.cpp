// tolvex-cli as scripts use it: versions, errors that say why, files that are not files, settings and
// temporary folders that cannot be written, and names that are bytes.
#include "core/byte_io.h"
#include "program_runner.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tvx::test::ProgramRun;
using tvx::test::RunProgram;
namespace fs = std::filesystem;

void WriteBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A 1 x 1 GIF89a with a comment (GIF89a: header, screen without table, comment, image, trailer).
std::vector<std::uint8_t> TinyGif(const std::string& comment)
{
    tvx::core::ByteWriter w;
    w.text("GIF89a");
    w.u16(1);
    w.u16(1);
    w.u8(0x80); // global table of two colours
    w.zeros(2);
    w.bytes(std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255});
    w.u8(0x21); // comment extension
    w.u8(0xFE);
    w.u8(static_cast<std::uint8_t>(comment.size()));
    w.text(comment);
    w.u8(0);
    w.u8(0x2C); // image at (0, 0), 1 x 1, no local table
    w.zeros(4);
    w.u16(1);
    w.u16(1);
    w.u8(0);
    w.u8(2); // minimum code size, one sub-block: clear, 1, end
    w.u8(2);
    w.u8(0x4C);
    w.u8(0x01);
    w.u8(0);
    w.u8(0x3B);
    return w.take();
}

// A 16 x 12 24-bit BMP of one colour.
std::vector<std::uint8_t> SolidBmp()
{
    tvx::core::ByteWriter w;
    w.text("BM");
    w.u32(54 + 48 * 12);
    w.u32(0);
    w.u32(54);
    w.u32(40);
    w.i32(16);
    w.i32(12);
    w.u16(1);
    w.u16(24);
    w.zeros(24);
    w.zeros(48 * 12);
    return w.take();
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_cli = tvx::test::BinaryDir() / "src" / "app" / "tolvex-cli";
        if (!fs::exists(m_cli))
            GTEST_SKIP() << "tolvex-cli not built";
        m_env = tvx::test::IsolatedEnvironment(m_dir.path());
        WriteBytes(m_dir / "tiny.gif", TinyGif("Caf\xe9"));
        WriteBytes(m_dir / "f.bmp", SolidBmp());
    }

    ProgramRun Run(const std::vector<std::string>& arguments) const { return RunProgram(m_cli, arguments, m_env, 20s); }
    ProgramRun Shell(const std::string& line) const { return RunProgram("/bin/sh", {"-c", line}, m_env, 20s); }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    fs::path m_cli;
    tvx::test::ScratchDir m_dir;
    std::map<std::string, std::string> m_env;
};

TEST_F(Cli, VersionOnBothProgramsAndOnEveryCommand)
{
    for (const auto& arguments : {std::vector<std::string>{"--version"}, {"info", "--version"}}) {
        const ProgramRun run = Run(arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output.rfind("tolvex-cli 1.", 0), 0u) << run.output;
    }
    const auto editor = tvx::test::BinaryDir() / "tolvex";
    if (fs::exists(editor)) {
        const ProgramRun run = RunProgram(editor, {"--version"}, m_env, 20s);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output.rfind("Tolvex 1.", 0), 0u) << run.output;
    }
    const ProgramRun help = Run({"render", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("usage: tolvex-cli render"), std::string::npos) << help.output;
}

// One line, with the reason; a FIFO or a device is refused at once instead of blocking or reading for ever.
TEST_F(Cli, ErrorsSayWhyAndWhatIsNoFileIsRefusedAtOnce)
{
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    fs::create_directory(m_dir / "folder");
    struct Case {
        std::vector<std::string> arguments;
        std::string said;
    };
    const std::vector<Case> cases = {
        {{"info", Path("missing.gif")}, "Cannot open file " + Path("missing.gif") + ": No such file or directory"},
        {{"info", Path("folder")}, "Cannot open file " + Path("folder") + ": Is a directory"},
        {{"info", Path("fifo")}, "Cannot open file " + Path("fifo") + ": is a FIFO, not a regular file"},
        {{"info", "/dev/zero"}, "Cannot open file /dev/zero: is a character device, not a regular file"},
        {{"new", "-o", Path("p.tvx"), "-"}, "\"-\" (standard input) is not supported by new"},
        {{"new", "-o", "-", Path("f.bmp")}, "Cannot write file -: standard output is not written here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const ProgramRun run = Run(c.arguments);
        EXPECT_TRUE(run.finished) << "still running";
        EXPECT_EQ(run.exitCode, c.arguments.back() == "-" ? 2 : 1) << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    }
}

// A command that only reads leaves the settings as it found them: here, not there at all.
TEST_F(Cli, ReadingCommandsWriteNoSettings)
{
    for (const auto& arguments :
         {std::vector<std::string>{"info", Path("tiny.gif")}, {"info", "--json", Path("tiny.gif")}}) {
        const ProgramRun run = Run(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }
    EXPECT_FALSE(fs::exists(m_dir / "config")) << "info wrote settings";
}

// info starts in a few milliseconds because the program that runs it loads no sound, video or mail
// library (loading them alone took 25 ms); every other command goes on in tolvex-cli-full.
TEST_F(Cli, DescribingLoadsNoSoundVideoOrMailLibrary)
{
    const ProgramRun needed = RunProgram("/usr/bin/readelf", {"-d", m_cli.string()}, m_env, 20s);
    ASSERT_EQ(needed.exitCode, 0) << needed.output;
    EXPECT_NE(needed.output.find("libz.so"), std::string::npos) << needed.output;
    for (const char* library : {"libSDL2", "libavcodec", "libfluidsynth", "libcurl", "libsndfile", "libopenmpt"})
        EXPECT_EQ(needed.output.find(library), std::string::npos) << library;
    const ProgramRun other = Run({"new", "-o", Path("p.tvx"), Path("f.bmp")});
    EXPECT_EQ(other.exitCode, 0) << other.output;
    const ProgramRun piped = Shell("'" + m_cli.string() + "' info - < '" + Path("p.tvx") + "'");
    EXPECT_EQ(piped.exitCode, 0) << piped.output;
    EXPECT_NE(piped.output.find("canvas 16 x 12"), std::string::npos) << piped.output;
}

// Settings that cannot be written are said once per command; a temporary folder that takes no files is
// said as that, not as a sound that will not play.
TEST_F(Cli, UnwritableSettingsAndTemporaryFoldersAreSaidPlainly)
{
    std::vector<std::uint8_t> tone(44 + 8820);
    {
        tvx::core::ByteWriter w; // 0.1 s of 16-bit mono at 44.1 kHz
        w.text("RIFF");
        w.u32(36 + 8820);
        w.text("WAVEfmt ");
        w.u32(16);
        w.u16(1);
        w.u16(1);
        w.u32(44100);
        w.u32(88200);
        w.u16(2);
        w.u16(16);
        w.text("data");
        w.u32(8820);
        w.zeros(8820);
        tone = w.take();
    }
    WriteBytes(m_dir / "tone.wav", tone);
    const ProgramRun made = Run({"new", "-o", Path("p.tvx"), Path("f.bmp"), "--sound", Path("tone.wav")});
    ASSERT_EQ(made.exitCode, 0) << made.output;

    fs::create_directories(m_dir / "config");
    WriteBytes(m_dir / "config" / "tolvex", {'x'}); // where the settings folder should be
    const ProgramRun blocked = Run({"render", Path("p.tvx"), "-o", Path("out")});
    EXPECT_EQ(blocked.exitCode, 0) << blocked.output;
    std::size_t said = 0;
    for (std::size_t at = blocked.output.find("Error saving"); at != std::string::npos;
         at = blocked.output.find("Error saving", at + 1))
        ++said;
    EXPECT_EQ(said, 1u) << blocked.output;

    m_env["TMPDIR"] = "/proc"; // a folder nobody may make folders in
    m_env["XDG_CONFIG_HOME"] = Path("config2");
    const ProgramRun noTemp = Run({"render", Path("p.tvx"), "-o", Path("out2")});
    EXPECT_EQ(noTemp.exitCode, 1) << noTemp.output;
    EXPECT_NE(noTemp.output.find("temporary folder in /proc"), std::string::npos) << noTemp.output;
    EXPECT_EQ(noTemp.output.find("Device not assigned"), std::string::npos) << noTemp.output;
}

// Stored texts written on Windows show as what they say; file names go into the JSON as their bytes, in
// the form that lets a script open the file it read.
TEST_F(Cli, TextsAreDecodedAndFileNamesReachScriptsAsTheirBytes)
{
    const std::string odd = Path("caf\xe9.gif");
    fs::copy_file(m_dir / "tiny.gif", odd);
    const ProgramRun run = Shell("'" + m_cli.string() + "' info --json '" + odd + "' > '" + Path("info.json") + "'");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string check = "import json, sys; d = json.load(open(sys.argv[1])); "
                              "print(d['comments'][0] == 'Caf\\u00e9', open(d['file'], 'rb').read(6))";
    const ProgramRun judged = RunProgram("/usr/bin/python3", {"-c", check, Path("info.json")}, m_env, 20s);
    EXPECT_EQ(judged.output, "True b'GIF89a'\n");
    // Text output shows the name as the bytes it is.
    const ProgramRun text = Run({"info", odd});
    EXPECT_NE(text.output.find(odd + ": GIF"), std::string::npos) << text.output;
}

} // namespace
