// tolvex-cli build --swf, and info and render of movies, run as programs.

#include "builders/swf/swf_file.h"
#include "core/file_io.h"
#include "image/bmp_codec.h"
#include "swf_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tvx::builders {
namespace {

std::filesystem::path cli()
{
    return tvx::test::BinaryDir() / "src" / "app" / "tolvex-cli";
}

int run(const std::string& arguments, std::string* out = nullptr)
{
    std::string command = cli().string() + " " + arguments + " 2>/dev/null";
    if (!out)
        command += " >/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        if (out)
            out->append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SWFCli, BuildInfoAndRender)
{
    if (!std::filesystem::exists(cli()))
        GTEST_SKIP() << "tolvex-cli not built";
    tvx::test::ScratchDir dir;
    core::WriteFileAtomically(dir / "in.bmp", image::WriteBmp(swftest::Pattern(40, 30)));
    core::WriteFileAtomically(dir / "splash.bmp", image::WriteBmp(swftest::Flat(8, 8, 0xFF0000)));
    const std::string in = (dir / "in.bmp").string();
    const std::string out = (dir / "a.swf").string();

    for (const char* options : {"", "--format 256", "--format truecolor --protect", "--format jpeg --quality 40",
                                "--loading nothing", "--loading first"}) {
        SCOPED_TRACE(options);
        ASSERT_EQ(run("build " + in + " --swf " + out + " " + options), 0);
        const auto movie = core::ReadWholeFile(out);
        const SWFHeader header = ReadSWFHeader(movie);
        EXPECT_EQ(header.FrameRect, (TSWFRect{0, 0, 800, 600}));
    }
    ASSERT_EQ(run("build " + in + " --swf " + out + " --protect --loading splash " + (dir / "splash.bmp").string() +
                  " --top-left"),
              0);
    std::string info;
    ASSERT_EQ(run("info " + out + " --json", &info), 0);
    for (const char* part : {"\"format\": \"swf\"", "\"width\": 40", "\"height\": 30", "\"protected\": true",
                             "\"frameRate\": 18", "\"unsupported\": []"})
        EXPECT_NE(info.find(part), std::string::npos) << part << "\n" << info;

    // A still picture of one tenth of a second is two movie frames.
    ASSERT_EQ(run("build " + in + " --swf " + out + " --loading nothing"), 0);
    const auto renders = dir / "render";
    ASSERT_EQ(run("render " + out + " -o " + renders.string()), 0);
    EXPECT_TRUE(std::filesystem::exists(renders / "00001.png"));
    EXPECT_FALSE(std::filesystem::exists(renders / "00002.png"));
    EXPECT_TRUE(std::filesystem::exists(renders / "00000.png"));
    EXPECT_TRUE(std::filesystem::exists(renders / "sound.wav"));
    const auto timeline = core::ReadWholeFile(renders / "timeline.json");
    const std::string text(timeline.begin(), timeline.end());
    EXPECT_NE(text.find("\"format\": \"swf\""), std::string::npos);
    EXPECT_NE(text.find("\"start\": 56"), std::string::npos) << "the second frame starts 1000 / 18 ms in";

    // A safety cap that ends the render before the movie does says so, in the timeline and the status.
    const auto capped = dir / "capped";
    EXPECT_EQ(run("render " + out + " -o " + capped.string() + " --max-ticks 1"), 3);
    const auto cappedTimeline = core::ReadWholeFile(capped / "timeline.json");
    EXPECT_NE(std::string(cappedTimeline.begin(), cappedTimeline.end()).find("\"cut\""), std::string::npos);

    struct Bad {
        const char* arguments;
    };
    for (const Bad& c : {Bad{"--format 16"}, Bad{"--quality 0"}, Bad{"--quality 101"}, Bad{"--loading later"},
                         Bad{"--loading splash"}}) {
        SCOPED_TRACE(c.arguments);
        const auto bad = dir / "bad.swf";
        EXPECT_EQ(run("build " + in + " --swf " + bad.string() + " " + c.arguments), 2);
        EXPECT_FALSE(std::filesystem::exists(bad));
    }
    // A splash picture that cannot be read ends the export with its reason and writes nothing.
    const auto bad = dir / "bad.swf";
    EXPECT_EQ(run("build " + in + " --swf " + bad.string() + " --loading splash " + (dir / "none.bmp").string()), 1);
    EXPECT_FALSE(std::filesystem::exists(bad));
}

} // namespace
} // namespace tvx::builders
