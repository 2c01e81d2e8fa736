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

int run(const std::string& arguments, const std::filesystem::path& messages = "/dev/null")
{
    const std::string command = cli().string() + " " + arguments + " >'" + messages.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string text(const std::filesystem::path& file)
{
    const auto bytes = core::ReadWholeFile(file);
    return {bytes.begin(), bytes.end()};
}

// Three frames of a small scene with a moving square, as BMP files; their names, separated by blanks.
std::string writeFrames(const test::ScratchDir& dir)
{
    std::string names;
    for (int f = 0; f < 3; ++f) {
        image::Bitmap picture(48, 32, 0xFF2040A0u);
        for (int y = 8; y < 16; ++y)
            for (int x = 4 + 6 * f; x < 12 + 6 * f; ++x)
                picture.setPixel(x, y, 0xFFFFE000u);
        const auto file = dir / ("f" + std::to_string(f) + ".bmp");
        core::WriteFileAtomically(file, image::WriteBmp(picture));
        names += " " + file.string();
    }
    return names;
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
    ASSERT_EQ(run("build " + in + " --gif " + (dir / "d.gif").string() + " --optimize 0"), 0);
    const auto before = core::ReadWholeFile(dir / "d.gif");
    ASSERT_EQ(run("optimize " + (dir / "d.gif").string()), 0);
    const auto after = core::ReadWholeFile(dir / "d.gif");
    EXPECT_LT(after.size(), before.size());
    EXPECT_EQ(tools::CompareComposition(before, after), "");
    EXPECT_EQ(run("optimize " + (dir / "d.gif").string() + " --reduction sepia"), 2);
}

TEST(GifBuilderCli, BuildOptimisesByDefaultAndWarnsAboutShortDelays)
{
    if (!std::filesystem::exists(cli()))
        GTEST_SKIP() << "tolvex-cli not built";
    test::ScratchDir dir;
    const auto project = dir / "p.tvx";
    ASSERT_EQ(run("new -o " + project.string() + " --delay 1" + writeFrames(dir)), 0);
    const auto messages = dir / "messages.txt";
    ASSERT_EQ(run("build " + project.string() + " --gif " + (dir / "plain.gif").string() + " --optimize 0"), 0);
    ASSERT_EQ(run("build " + project.string() + " --gif " + (dir / "small.gif").string(), messages), 0);
    const auto plain = core::ReadWholeFile(dir / "plain.gif");
    const auto small = core::ReadWholeFile(dir / "small.gif");
    EXPECT_LT(small.size(), plain.size());
    EXPECT_EQ(tools::CompareComposition(plain, small), "");
    EXPECT_NE(text(messages).find("3 frames have a delay of 0 or 1/100 s"), std::string::npos) << text(messages);

    ASSERT_EQ(run("build " + project.string() + " --gif " + (dir / "slow.gif").string() + " --min-delay 2", messages),
              0);
    EXPECT_EQ(text(messages).find("warning"), std::string::npos) << text(messages);
    player::TTolvex slow;
    slow.LoadFromFile(dir / "slow.gif");
    for (const auto& frame : slow.Frames)
        EXPECT_EQ(frame->delay(), 2);
    EXPECT_EQ(run("build " + project.string() + " --gif " + (dir / "x.gif").string() + " --min-delay -1"), 2);

    ASSERT_EQ(run("info --json " + (dir / "small.gif").string(), messages), 0);
    EXPECT_NE(text(messages).find("\"shortDelayFrames\": [\n    0,\n    1,\n    2\n  ]"), std::string::npos);
}

TEST(GifBuilderCli, AnOptimisedFileLeavesOutHoldingTheInput)
{
    if (!std::filesystem::exists(cli()))
        GTEST_SKIP() << "tolvex-cli not built";
    test::ScratchDir dir;
    const auto project = dir / "p.tvx";
    ASSERT_EQ(run("new -o " + project.string() + writeFrames(dir)), 0);
    const auto in = dir / "in.gif";
    ASSERT_EQ(run("build " + project.string() + " --gif " + in.string()), 0);
    const auto bytes = core::ReadWholeFile(in);
    const auto out = dir / "out.gif";
    core::WriteFileAtomically(out, std::vector<std::uint8_t>{1, 2, 3}); // an earlier result is replaced
    const auto messages = dir / "messages.txt";
    ASSERT_EQ(run("optimize " + in.string() + " -o " + out.string(), messages), 0);
    EXPECT_NE(text(messages).find("File is already optimized\n"), std::string::npos) << text(messages);
    EXPECT_EQ(core::ReadWholeFile(out), bytes);
    EXPECT_EQ(core::ReadWholeFile(in), bytes);
    // Naming the input as the output, or no output at all, leaves the file as it is.
    const auto time = std::filesystem::last_write_time(in);
    ASSERT_EQ(run("optimize " + in.string() + " -o " + in.string()), 0);
    ASSERT_EQ(run("optimize " + in.string()), 0);
    EXPECT_EQ(std::filesystem::last_write_time(in), time);
}

TEST(GifBuilderCli, AttachGivesAnotherToolsOutputItsSoundsBack)
{
    if (!std::filesystem::exists(cli()))
        GTEST_SKIP() << "tolvex-cli not built";
    test::ScratchDir dir;
    const auto project = dir / "p.tvx";
    const auto sound = test::SharedDir() / "corpus" / "midi";
    std::filesystem::path midi;
    if (std::filesystem::exists(sound)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(sound))
            if (entry.path().extension() == ".mid" && midi.empty())
                midi = entry.path();
    }
    if (midi.empty())
        GTEST_SKIP() << "no MIDI file in the shared corpus";
    ASSERT_EQ(run("new -o " + project.string() + writeFrames(dir) + " --select 2 --sound " + midi.string()), 0);
    const auto musical = dir / "musical.gif";
    ASSERT_EQ(run("build " + project.string() + " --gif " + musical.string()), 0);

    // What another optimiser leaves: the same frames without the extension (here: our writer's own bytes
    // without it; gifsicle's when it is there).
    const auto stripped = dir / "stripped.gif";
    ASSERT_EQ(run("build " + project.string() + " --gif " + stripped.string() + " --no-extension"), 0);
    if (std::system("command -v gifsicle >/dev/null 2>&1") == 0) {
        ASSERT_EQ(std::system(("gifsicle -O3 '" + musical.string() + "' -o '" + stripped.string() + "'").c_str()), 0);
    }
    const auto out = dir / "out.gif";
    ASSERT_EQ(run("attach " + musical.string() + " " + stripped.string() + " -o " + out.string()), 0);
    player::TTolvex original, attached;
    original.LoadFromFile(musical);
    attached.LoadFromFile(out);
    ASSERT_FALSE(original.ExtensionData.empty());
    EXPECT_EQ(attached.ExtensionData, original.ExtensionData);
    ASSERT_EQ(attached.Media.size(), 1u);
    EXPECT_EQ(attached.Media[0]->CueFrames[0], 2);
    EXPECT_EQ(tools::CompareComposition(core::ReadWholeFile(stripped), core::ReadWholeFile(out), false), "");
    // Attaching again replaces the block rather than adding a second one.
    ASSERT_EQ(run("attach " + musical.string() + " " + out.string() + " -o " + (dir / "twice.gif").string()), 0);
    EXPECT_EQ(core::ReadWholeFile(dir / "twice.gif"), core::ReadWholeFile(out));

    // Another frame count: the cues would fall elsewhere, so nothing is written.
    ASSERT_EQ(run("new -o " + (dir / "one.tvx").string() + " " + (dir / "f0.bmp").string()), 0);
    ASSERT_EQ(run("build " + (dir / "one.tvx").string() + " --gif " + (dir / "one.gif").string()), 0);
    const auto messages = dir / "messages.txt";
    EXPECT_EQ(run("attach " + musical.string() + " " + (dir / "one.gif").string() + " -o " + (dir / "bad.gif").string(),
                  messages),
              1);
    EXPECT_NE(text(messages).find("has 3 frames and the target 1"), std::string::npos) << text(messages);
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.gif"));
}

} // namespace
} // namespace tvx::tools
