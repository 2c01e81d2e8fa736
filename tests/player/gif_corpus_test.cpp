// The public GIF conformance files: every one reads (or fails with one clear error), and where the
// suites give the composed frames, ours match them pixel for pixel.

#include "gif_test_util.h"

#include "core/errors.h"
#include "core/file_io.h"
#include "player/ttolvex.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace tvx::player {
namespace {

namespace fs = std::filesystem;
using test::ComposeAll;
using test::Pixels;
using test::RgbaToArgb;

fs::path corpus()
{
    return test::SharedDir() / "corpus" / "gif";
}

// An INI file as the pygif suite writes it: section -> key -> value.
std::map<std::string, std::map<std::string, std::string>> readConf(const fs::path& file)
{
    std::map<std::string, std::map<std::string, std::string>> conf;
    std::ifstream in(file);
    std::string line, section;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        const auto eq = line.find(" = ");
        if (eq != std::string::npos)
            conf[section][line.substr(0, eq)] = line.substr(eq + 3);
        else if (line.back() == '=' || line.find(" =") != std::string::npos)
            conf[section][line.substr(0, line.find(" ="))] = "";
    }
    return conf;
}

std::vector<std::string> splitCommas(const std::string& s)
{
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty())
            out.push_back(item);
    return out;
}

TEST(GifCorpus, PygifSuiteComposesToTheExpectedFrames)
{
    const fs::path dir = corpus() / "pygif-test-suite";
    if (!fs::exists(dir / "TESTS"))
        GTEST_SKIP() << "no corpus";
    std::ifstream list(dir / "TESTS");
    std::string name;
    int compared = 0;
    while (std::getline(list, name)) {
        if (name.empty())
            continue;
        SCOPED_TRACE(name);
        auto conf = readConf(dir / (name + ".conf"));
        const auto& config = conf["config"];
        const auto frames = splitCommas(config.count("frames") ? config.at("frames") : "");
        TTolvex player;
        try {
            player.LoadFromFile(dir / (name + ".gif"));
        } catch (const core::TolvexException& e) {
            EXPECT_TRUE(frames.empty()) << "a file with expected frames failed: " << e.what();
            continue;
        }
        EXPECT_EQ(std::to_string(player.ScreenWidth), config.at("width"));
        EXPECT_EQ(std::to_string(player.ScreenHeight), config.at("height"));
        const std::string loop = config.at("loop-count");
        if (loop != "0") {
            EXPECT_EQ(player.LoopCount, loop == "infinite" ? 0 : std::stoi(loop));
        }
        if (frames.empty())
            continue;

        const auto shown = ComposeAll(player);
        // The suite counts a frame per image with a delay (several images may build one frame); our player
        // shows each image. Compare each expected frame with the picture after the image that ends it.
        std::vector<std::size_t> ends;
        if (shown.size() == frames.size() || shown.empty()) {
            for (std::size_t i = 0; i < shown.size(); ++i)
                ends.push_back(i);
        } else {
            for (std::size_t i = 0; i < player.Frames.size(); ++i)
                if (player.Frames[i]->delay() > 0 || i + 1 == player.Frames.size())
                    ends.push_back(i);
        }
        if (shown.empty()) {
            // No image: the screen stays the (transparent) background.
            const auto want = RgbaToArgb(core::ReadWholeFile(dir / conf[frames[0]].at("pixels")));
            EXPECT_EQ(want, std::vector<image::Argb>(want.size(), 0u));
            continue;
        }
        ASSERT_EQ(ends.size(), frames.size());
        for (std::size_t k = 0; k < frames.size(); ++k) {
            const auto want = RgbaToArgb(core::ReadWholeFile(dir / conf[frames[k]].at("pixels")));
            EXPECT_EQ(Pixels(shown[ends[k]]), want) << "frame " << k;
            ++compared;
        }
    }
    EXPECT_GT(compared, 60);
}

// The expected frames of the other suites are PNG files; ImageMagick turns them into RGBA for us.
std::vector<image::Argb> pngPixels(const fs::path& png)
{
    return RgbaToArgb(test::RunCapture("convert '" + png.string() + "' -depth 8 rgba:- 2>/dev/null"));
}

TEST(GifCorpus, PeterdnSuiteComposesToTheExpectedFrames)
{
    const fs::path dir = corpus() / "peterdn-gif-test-suite";
    if (!fs::exists(dir) || !test::HaveTool("convert"))
        GTEST_SKIP() << "no corpus or no ImageMagick";
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".gif")
            continue;
        const std::string stem = entry.path().stem().string();
        SCOPED_TRACE(stem);
        TTolvex player;
        player.LoadFromFile(entry.path());
        const auto shown = ComposeAll(player);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            fs::path png = dir / "frames" / (stem + "-" + std::to_string(i) + ".png");
            if (!fs::exists(png))
                png = dir / "frames" / (stem + ".png");
            ASSERT_TRUE(fs::exists(png));
            EXPECT_EQ(Pixels(shown[i]), pngPixels(png)) << "frame " << i;
            ++compared;
        }
    }
    EXPECT_GT(compared, 40);
}

// Wuffs' expected frames of its animation, in its "naive image" format: 16-byte header, then B, G, R, A.
TEST(GifCorpus, WuffsAnimationComposesToTheExpectedFrames)
{
    const fs::path dir = corpus() / "wuffs";
    if (!fs::exists(dir / "animated-red-blue.gif"))
        GTEST_SKIP() << "no corpus";
    TTolvex player;
    player.LoadFromFile(dir / "animated-red-blue.gif");
    EXPECT_EQ(player.LoopCount, 2);
    const auto shown = ComposeAll(player);
    ASSERT_EQ(shown.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const auto nie =
            core::ReadWholeFile(dir / "expected" / ("animated-red-blue.00000" + std::to_string(i) + ".nie"));
        ASSERT_EQ(nie.size(), 16u + 64u * 48u * 4u);
        std::vector<std::uint8_t> rgba;
        for (std::size_t at = 16; at < nie.size(); at += 4)
            rgba.insert(rgba.end(), {nie[at + 2], nie[at + 1], nie[at], nie[at + 3]});
        EXPECT_EQ(Pixels(shown[static_cast<std::size_t>(i)]), RgbaToArgb(rgba)) << "frame " << i;
    }
}

TEST(GifCorpus, InterlacedAndRegularTwinsDecodeAlike)
{
    const fs::path dir = corpus() / "wuffs";
    if (!fs::exists(dir / "hippopotamus.interlaced.gif"))
        GTEST_SKIP() << "no corpus";
    TTolvex a, b;
    a.LoadFromFile(dir / "hippopotamus.interlaced.gif");
    b.LoadFromFile(dir / "hippopotamus.regular.gif");
    ASSERT_EQ(a.Frames.size(), 1u);
    ASSERT_TRUE(a.Frames[0]->Interlaced);
    EXPECT_EQ(a.FrameIndices(*a.Frames[0]), b.FrameIndices(*b.Frames[0]));
}

TEST(GifCorpus, EveryFileReadsOrFailsCleanly)
{
    // Real-world, truncated and hostile files: each loads (perhaps with warnings) or throws one reader
    // error; the bombs are refused without a giant allocation.
    if (!fs::exists(corpus()))
        GTEST_SKIP() << "no corpus";
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(corpus())) {
        if (entry.path().extension() != ".gif")
            continue;
        ++files;
        SCOPED_TRACE(entry.path().string());
        TTolvex player;
        try {
            player.LoadFromFile(entry.path());
            for (auto& f : player.Frames)
                player.FrameBitmap(*f);
        } catch (const core::TolvexException&) {
        }
    }
    EXPECT_GT(files, 130);
    // 65535 x 1321 pixels claimed with a few bytes of data behind them.
    TTolvex player;
    try {
        player.LoadFromFile(corpus() / "pillow" / "decompression_bomb.gif");
        ADD_FAILURE() << "the bomb loaded";
    } catch (const core::TolvexException& e) {
        EXPECT_STREQ(e.what(), "Image too large");
    }
}

TEST(GifCorpus, TruncatedFilesKeepWhatWasRead)
{
    const fs::path dir = corpus() / "wuffs";
    if (!fs::exists(dir / "hippopotamus.interlaced.truncated.gif"))
        GTEST_SKIP() << "no corpus";
    TTolvex cut;
    cut.LoadFromFile(dir / "hippopotamus.interlaced.truncated.gif");
    ASSERT_EQ(cut.Frames.size(), 1u);
    EXPECT_EQ(cut.Warnings, (std::vector<std::string>{"Out of data"}));
    TTolvex whole;
    whole.LoadFromFile(dir / "hippopotamus.interlaced.gif");
    // The first interlace pass (every 8th row) arrived completely and must match.
    const auto a = cut.FrameIndices(*cut.Frames[0]);
    const auto b = whole.FrameIndices(*whole.Frames[0]);
    const int w = cut.Frames[0]->width();
    for (int row = 0; row < cut.Frames[0]->height(); row += 8)
        EXPECT_TRUE(std::equal(a.begin() + row * w, a.begin() + (row + 1) * w, b.begin() + row * w)) << row;
}

} // namespace
} // namespace tvx::player
