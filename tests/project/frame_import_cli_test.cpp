// tolvex-cli new with GIF frames, judged by what tolvex-cli info --json reports through Python's parser.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "image/gif_bytes.h"
#include "support/test_support.h"

namespace tvx::project {
namespace {

namespace fs = std::filesystem;

// Runs a command line built from our own paths; stdout and stderr together.
std::string Shell(const std::string& command, int& status)
{
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return output;
    }
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), got);
    const int raw = ::pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

// A 6 x 4 screen with a loop count of 3: a full opaque image, then a 2 x 2 transparent one at (3, 1) that
// clears itself.
std::vector<std::uint8_t> TwoImageGif()
{
    test::GifBytes gif;
    gif.screen(6, 4, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF});
    gif.raw({0x21, 0xFF, 11}).text("NETSCAPE2.0").raw({3, 1}).u16(3).raw({0});
    gif.control(1, 15).image(0, 0, 6, 4, std::vector<std::uint8_t>(24, 1));
    gif.control(2, 25, 0).image(3, 1, 2, 2, {0, 2, 2, 0});
    return gif.raw({0x3B}).bytes();
}

TEST(FrameImportCliTest, NewTakesGifFramesInBothModes)
{
    const fs::path cli = tvx::test::BinaryDir() / "src/app/tolvex-cli";
    if (!fs::exists(cli))
        GTEST_SKIP() << "tolvex-cli not built";
    tvx::test::ScratchDir dir;
    const auto bytes = TwoImageGif();
    std::ofstream(dir / "a.gif", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One line per frame: left, top, width, height, disposal, delay, transparent; the loop count first.
    const std::string summary =
        "python3 -c 'import json,sys; d=json.load(sys.stdin); print(d[\"loop\"], d[\"width\"], d[\"height\"]); "
        "[print(f[\"left\"], f[\"top\"], f[\"width\"], f[\"height\"], f[\"gif\"][\"disposal\"], f[\"gif\"][\"delay\"], "
        "f[\"gif\"][\"transparent\"]) for f in d[\"frames\"]]'";
    struct Case {
        const char* option;
        const char* expected;
    };
    const Case cases[] = {
        {"", "3 6 4\n0 0 6 4 1 15 0\n3 1 2 2 2 25 1\n"},
        {"--gif-as-bitmap", "3 6 4\n0 0 6 4 2 15 0\n0 0 6 4 2 25 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        int status = 0;
        const std::string made = Shell("'" + cli.string() + "' new -o '" + (dir / "a.tvx").string() + "' " + c.option +
                                           " '" + (dir / "a.gif").string() + "'",
                                       status);
        ASSERT_EQ(status, 0) << made;
        const std::string info = Shell(
            "'" + cli.string() + "' info --json '" + (dir / "a.tvx").string() + "' 2>/dev/null | " + summary, status);
        ASSERT_EQ(status, 0) << info;
        EXPECT_EQ(info, c.expected);
    }

    // A damaged GIF is one clear error and no project.
    std::ofstream(dir / "bad.gif", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size() - 6));
    int status = 0;
    const std::string failed =
        Shell("'" + cli.string() + "' new -o '" + (dir / "b.tvx").string() + "' '" + (dir / "bad.gif").string() + "'",
              status);
    EXPECT_EQ(status, 1) << failed;
    EXPECT_NE(failed.find("Damaged GIF file"), std::string::npos) << failed;
    EXPECT_FALSE(fs::exists(dir / "b.tvx"));

    // A GIF of which not one frame reads is an error for info too, not an empty animation.
    test::GifBytes unreadable;
    unreadable.screen(2, 2, {0x000000, 0xFFFFFF}).text("junk").raw({0x3B});
    std::ofstream(dir / "junk.gif", std::ios::binary)
        .write(reinterpret_cast<const char*>(unreadable.bytes().data()),
               static_cast<std::streamsize>(unreadable.bytes().size()));
    const std::string described = Shell("'" + cli.string() + "' info '" + (dir / "junk.gif").string() + "'", status);
    EXPECT_NE(status, 0) << described;
    EXPECT_NE(described.find("Bad block"), std::string::npos) << described;
}

} // namespace
} // namespace tvx::project
