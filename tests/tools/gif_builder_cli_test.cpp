// tolvex-cli build --gif and optimize, run as programs.

#include "core/file_io.h"
#include "image/bmp_codec.h"
#include "player/ttolvex.h"
#include "test_support.h"
#include "tools/optimizer/gif_optimizer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tvx::tools {
namespace {

std::filesystem::path cli()
{
    return test::BinaryDir() / "src" / "app" / "tolvex-cli";
}

int run(const std::string& arguments)
{
    const std::string command = cli().string() + " " + arguments + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GifBuilderCli, BuildsAPictureAndRefusesBadOptions)
{
    if (!std::filesystem::exists(cli()))
        GTEST_SKIP() << "tolvex-cli not built";
    test::ScratchDir dir;
    image::Bitmap picture(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            picture.setPixel(x, y, 0xFF000000u | static_cast<image::Argb>((x * 6) << 16 | (y * 8) << 8));
    core::WriteFileAtomically(dir / "in.bmp", image::WriteBmp(picture));
    const std::string in = (dir / "in.bmp").string();

    ASSERT_EQ(run("build " + in + " --gif " + (dir / "a.gif").string()), 0);
    ASSERT_EQ(run("build " + in + " --gif " + (dir / "b.gif").string() + " --optimize 3 --colors 8"), 0);
    player::TTolvex a;
    a.LoadFromFile(dir / "a.gif");
    ASSERT_EQ(a.Frames.size(), 1u);
    EXPECT_EQ(a.ScreenWidth, 40);
    player::TTolvex b;
    b.LoadFromFile(dir / "b.gif");
    EXPECT_LE(b.GlobalPalette.count(), 16); // 8 colours and room for the background

    struct Bad {
        const char* arguments;
    };
    for (const Bad& c : {Bad{"--optimize 4"}, Bad{"--colors 100"}, Bad{"--colors x"}, Bad{"--frobnicate"}}) {
        SCOPED_TRACE(c.arguments);
        const auto out = dir / "bad.gif";
        EXPECT_EQ(run("build " + in + " --gif " + out.string() + " " + c.arguments), 2);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    EXPECT_EQ(run("build " + in), 2); // no output named
    EXPECT_EQ(run("build " + (dir / "missing.bmp").string() + " --gif " + (dir / "c.gif").string()), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "c.gif"));

    // optimize without -o replaces the file itself, with the same pictures.
    ASSERT_EQ(run("build " + in + " --gif " + (dir / "d.gif").string()), 0);
    const auto before = core::ReadWholeFile(dir / "d.gif");
    ASSERT_EQ(run("optimize " + (dir / "d.gif").string()), 0);
    const auto after = core::ReadWholeFile(dir / "d.gif");
    EXPECT_LT(after.size(), before.size());
    EXPECT_EQ(tools::CompareComposition(before, after), "");
    EXPECT_EQ(run("optimize " + (dir / "d.gif").string() + " --reduction sepia"), 2);
}

} // namespace
} // namespace tvx::tools
