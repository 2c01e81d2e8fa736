#include "tools/optimizer/gif_optimizer.h"

#include "core/errors.h"
#include "core/file_io.h"
#include "player/gif_test_util.h"
#include "player/ttolvex.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>

namespace tvx::tools {
namespace {

using image::Argb;
using image::Bitmap;

constexpr Argb Red = 0xFFFF0000u, Green = 0xFF00FF00u, Blue = 0xFF0000FFu, White = 0xFFFFFFFFu;

struct Step {
    Bitmap picture;
    int left = 0, top = 0, disposal = 1, delay = 5;
};

std::vector<std::uint8_t> writeGif(int w, int h, const std::vector<Step>& steps, std::uint16_t loop = 0,
                                   std::vector<std::uint8_t> extension = {})
{
    player::TTolvex writer;
    writer.ScreenWidth = static_cast<std::uint16_t>(w);
    writer.ScreenHeight = static_cast<std::uint16_t>(h);
    writer.LoopCount = loop;
    writer.ExtensionData = std::move(extension);
    for (const auto& s : steps)
        writer.AddFrame(s.left, s.top, s.picture, image::gif::DisposalFromBits(s.disposal), s.delay);
    return writer.SaveToBytes();
}

// A still background with a small square moving over it: what cropping and merging are for.
std::vector<Step> movingSquare(int frames, int w, int h)
{
    std::vector<Step> steps;
    for (int f = 0; f < frames; ++f) {
        Bitmap b(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b.setPixel(x, y, ((x / 4 + y / 4) % 2) ? White : Blue);
        for (int y = 10; y < 18; ++y)
            for (int x = 2 + 3 * f; x < 10 + 3 * f; ++x)
                b.setPixel(x, y, Red);
        steps.push_back({b});
    }
    return steps;
}

std::unique_ptr<player::TTolvex> load(const std::vector<std::uint8_t>& gif)
{
    auto p = std::make_unique<player::TTolvex>();
    p->LoadFromBytes(gif);
    return p;
}

GifOptimizeSettings verified(unsigned options)
{
    GifOptimizeSettings settings;
    settings.options = options;
    settings.verify = true;
    return settings;
}

const GifOptimizeSettings Lossless[] = {
    verified(0),
    verified(OptimizeCrop),
    verified(OptimizeCrop | OptimizeMerge),
    verified(OptimizeCrop | OptimizeMerge | OptimizeColorMap),
    verified(OptimizeCleanup | OptimizeColorMap),
    verified(OptimizeAll), // reduction None: still lossless
};

TEST(GifOptimizer, EveryOptionSetComposesLikeTheInputOnTheCorpus)
{
    const auto root = test::SharedDir() / "corpus" / "gif";
    if (!std::filesystem::exists(root))
        GTEST_SKIP() << "no corpus";
    int optimised = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".gif" || entry.file_size() > 300000)
            continue;
        const auto bytes = core::ReadWholeFile(entry.path());
        for (const auto& settings : Lossless) {
            SCOPED_TRACE(entry.path().string() + " options " + std::to_string(settings.options));
            std::vector<std::uint8_t> out;
            try {
                out = OptimizeGif(bytes, settings); // verify on: throws when a picture differs
            } catch (const core::TolvexException& e) {
                // Damaged files are refused as a whole, never half optimised.
                EXPECT_EQ(std::string(e.what()).rfind(DamagedGifMessage, 0), 0u) << e.what();
                continue;
            }
            EXPECT_EQ(CompareComposition(bytes, out), "");
            ++optimised;
        }
    }
    EXPECT_GT(optimised, 300);
}

// What another reader shows after each frame, with the colour of transparent pixels left out (it is not
// shown, and readers fill it differently).
std::vector<std::vector<Argb>> shownElsewhere(const std::filesystem::path& gif, bool pillow)
{
    std::vector<std::vector<Argb>> frames;
    if (pillow) {
        const std::string script = "import sys\nfrom PIL import Image, ImageSequence\n"
                                   "for f in ImageSequence.Iterator(Image.open(sys.argv[1])):\n"
                                   "    sys.stdout.buffer.write(f.convert('RGBA').tobytes())\n";
        const auto rgba = test::RunCapture("/usr/bin/python3 -c \"" + script + "\" '" + gif.string() + "' 2>/dev/null");
        const auto p = load(core::ReadWholeFile(gif));
        const std::size_t frameBytes = std::size_t(p->ScreenWidth) * p->ScreenHeight * 4;
        for (std::size_t at = 0; frameBytes > 0 && at + frameBytes <= rgba.size(); at += frameBytes)
            frames.push_back(test::RgbaToArgb({rgba.begin() + static_cast<std::ptrdiff_t>(at),
                                               rgba.begin() + static_cast<std::ptrdiff_t>(at + frameBytes)}));
    } else {
        int w = 0, h = 0;
        frames = test::ImageMagickFrames(gif, w, h);
    }
    for (auto& frame : frames)
        for (Argb& c : frame)
            if ((c >> 24) == 0)
                c = 0;
    return frames;
}

TEST(GifOptimizer, EveryOptionSetShowsTheSameInOtherReaders)
{
    // Sprites on a transparent screen, each cleared by "restore to background" before the next: the
    // cleared rectangle and the screen around a small first frame must stay transparent in readers that
    // fill them with the background colour unless the frame declares a transparent index.
    if (!test::HaveTool("convert") || std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick or Pillow not installed";
    player::TTolvex writer;
    writer.ScreenWidth = 40;
    writer.ScreenHeight = 30;
    const Argb colours[] = {Red, Green, Blue};
    for (int f = 0; f < 3; ++f) {
        Bitmap sprite(12, 12, White);
        sprite.transparent = true; // white is the key colour
        sprite.transparentColor = image::ArgbToColor(White);
        for (int y = 2; y < 10; ++y)
            for (int x = 1 + f; x < 9 + f; ++x)
                sprite.setPixel(x, y, colours[f]);
        writer.AddFrame(2 + 12 * f, 4 + 6 * f, sprite, image::gif::Disposal::RestoreBackground, 10);
    }
    test::ScratchDir dir;
    const auto input = dir / "in.gif";
    core::WriteFileAtomically(input, writer.SaveToBytes());
    const unsigned boxes[] = {OptimizeCrop, OptimizeMerge, OptimizeCleanup, OptimizeColorMap};
    for (const bool pillow : {false, true}) {
        const auto want = shownElsewhere(input, pillow);
        ASSERT_EQ(want.size(), 3u);
        for (unsigned set = 0; set < 16; ++set) {
            GifOptimizeSettings settings;
            settings.options = 0;
            for (unsigned b = 0; b < 4; ++b)
                if (set & (1u << b))
                    settings.options |= boxes[b];
            SCOPED_TRACE(std::string(pillow ? "Pillow" : "ImageMagick") + ", options " +
                         std::to_string(settings.options));
            const auto output = dir / "out.gif";
            core::WriteFileAtomically(output, OptimizeGif(core::ReadWholeFile(input), settings));
            EXPECT_EQ(shownElsewhere(output, pillow), want);
        }
    }
}

TEST(GifOptimizer, LossyKeepsEveryColourWithinTheDistanceAndStillPixelsStill)
{
    // A gradient that shifts a little each frame over a still border: lossy frames are smaller, every
    // shown pixel stays within the distance of the input's, and the still border is never touched.
    std::vector<Step> steps;
    for (int f = 0; f < 4; ++f) {
        Bitmap b(64, 48, Blue);
        for (int y = 4; y < 44; ++y)
            for (int x = 4; x < 60; ++x)
                b.setPixel(x, y, 0xFF000000u | static_cast<Argb>(((x * 4 + f * 3) & 0xFF) << 16 | (y * 5) << 8 | 0x40));
        steps.push_back({b});
    }
    const auto input = writeGif(64, 48, steps);
    GifOptimizeSettings settings;
    const auto lossless = OptimizeGif(input, settings);
    settings.lossy = 30;
    const auto lossy = OptimizeGif(input, settings);
    EXPECT_LT(lossy.size(), lossless.size());
    const auto a = load(input);
    const auto b = load(lossy);
    ASSERT_EQ(b->Frames.size(), 4u);
    const auto want = test::ComposeAll(*a);
    const auto got = test::ComposeAll(*b);
    for (std::size_t f = 0; f < want.size(); ++f) {
        for (std::size_t p = 0; p < want[f].pixelCount(); ++p) {
            const Argb x = want[f].bits()[p], y = got[f].bits()[p];
            int d2 = 0;
            for (const int shift : {0, 8, 16}) {
                const int d = int((x >> shift) & 0xFF) - int((y >> shift) & 0xFF);
                d2 += d * d;
            }
            ASSERT_LE(d2, 30 * 30) << "frame " << f << " pixel " << p;
            if (x == Blue) {
                ASSERT_EQ(y, Blue) << "frame " << f << " pixel " << p;
            }
        }
    }
}

TEST(GifOptimizer, CropsAndMergesAMovingSprite)
{
    const auto input = writeGif(64, 32, movingSquare(6, 64, 32), 3);
    GifOptimizeSettings settings;
    settings.options = OptimizeCrop | OptimizeMerge | OptimizeColorMap;
    settings.verify = true;
    const auto out = OptimizeGif(input, settings);
    EXPECT_LT(out.size() * 2, input.size());
    const auto p = load(out);
    ASSERT_EQ(p->Frames.size(), 6u);
    EXPECT_EQ(p->Frames[0]->width(), 64);
    for (std::size_t i = 1; i < p->Frames.size(); ++i) {
        // The square moves 3 pixels: old and new place together are 11 x 8.
        EXPECT_EQ(p->Frames[i]->width(), 11) << i;
        EXPECT_EQ(p->Frames[i]->height(), 8) << i;
        EXPECT_TRUE(p->Frames[i]->LocalPalette.empty()) << "colours folded into the global table";
        EXPECT_EQ(p->Frames[i]->delay(), 5);
    }
    EXPECT_EQ(p->LoopCount, 3);
}

TEST(GifOptimizer, PixelsThatBecomeTransparentAgainAreRestoredByDisposal)
{
    // Frame 2 shows less than frame 1 on a transparent screen: only "restore to background" can do that.
    Bitmap big(20, 20, Green), small(20, 20, Blue);
    for (int y = 5; y < 10; ++y)
        for (int x = 5; x < 10; ++x)
            small.setPixel(x, y, Red);
    small.transparent = true; // blue is the key colour
    small.transparentColor = image::ArgbToColor(Blue);
    player::TTolvex writer;
    writer.ScreenWidth = writer.ScreenHeight = 20;
    writer.AddFrame(0, 0, big, image::gif::Disposal::RestoreBackground, 10);
    writer.AddFrame(0, 0, small, image::gif::Disposal::Keep, 10);
    writer.AddFrame(0, 0, big, image::gif::Disposal::Keep, 10);
    const auto input = writer.SaveToBytes();
    for (const auto& settings : Lossless) {
        SCOPED_TRACE(settings.options);
        const auto out = OptimizeGif(input, settings);
        EXPECT_EQ(CompareComposition(input, out), "");
        EXPECT_EQ(load(out)->Frames[0]->disposal(), image::gif::Disposal::RestoreBackground);
    }
}

TEST(GifOptimizer, ManyColoursAcrossFramesKeepLocalTablesAndComposeExactly)
{
    // 3 frames of 200 different colours each: too many for one table, and the string table fills up.
    std::mt19937 rng(7);
    std::vector<Step> steps;
    for (int f = 0; f < 3; ++f) {
        Bitmap b(100, 100);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                b.setPixel(x, y, 0xFF000000u | static_cast<Argb>(f * 200 + rng() % 200) * 77777u % 0xFFFFFFu);
        steps.push_back({b});
    }
    const auto input = writeGif(100, 100, steps);
    GifOptimizeSettings settings;
    settings.verify = true;
    const auto out = OptimizeGif(input, settings);
    const auto p = load(out);
    ASSERT_EQ(p->Frames.size(), 3u);
    EXPECT_FALSE(p->Frames[1]->LocalPalette.empty());
}

TEST(GifOptimizer, KeepsLoopBlockPresenceCommentsAndMusicalDataAfterTheLastFrame)
{
    const std::vector<std::uint8_t> data(600, 0xAB);
    const auto input = writeGif(64, 32, movingSquare(3, 64, 32), 0, data);
    const auto out = OptimizeGif(input, {});
    const auto p = load(out);
    EXPECT_EQ(p->ExtensionData, data);
    // The block sits right before the trailer: 11-byte identifier, then 600 bytes in 255-byte blocks.
    const std::size_t blockSize = 3 + 11 + (1 + 255) * 2 + (1 + 90) + 1;
    ASSERT_GT(out.size(), blockSize + 1);
    const std::size_t at = out.size() - 1 - blockSize;
    EXPECT_EQ(out[at], 0x21);
    EXPECT_EQ(out[at + 1], 0xFF);
    EXPECT_EQ(std::string(out.begin() + static_cast<long>(at) + 3, out.begin() + static_cast<long>(at) + 14),
              "TOLVEX  1.0");
    EXPECT_EQ(out.back(), 0x3B);

    // A file without a loop block stays without one (other viewers then play it once).
    auto noLoop = input;
    const std::string netscape = "NETSCAPE2.0";
    const auto it = std::search(noLoop.begin(), noLoop.end(), netscape.begin(), netscape.end());
    ASSERT_NE(it, noLoop.end());
    noLoop.erase(it - 3, it + 11 + 5); // 0x21 0xFF 0x0B, identifier, 0x03 0x01 u16 0x00
    const auto outNoLoop = OptimizeGif(noLoop, {});
    EXPECT_EQ(std::search(outNoLoop.begin(), outNoLoop.end(), netscape.begin(), netscape.end()), outNoLoop.end());
    const auto outLoop = OptimizeGif(input, {});
    EXPECT_NE(std::search(outLoop.begin(), outLoop.end(), netscape.begin(), netscape.end()), outLoop.end());
}

TEST(GifOptimizer, KeepsCommentsAndForeignBlocksAfterTheLastImage)
{
    auto input = writeGif(64, 32, movingSquare(3, 64, 32));
    ASSERT_EQ(input.back(), 0x3B);
    input.pop_back();
    const std::vector<std::uint8_t> tail = {0x21, 0xFE, 5,   'h', 'e', 'l', 'l', 'o', 0, // comment
                                            0x21, 0xFF, 11,  'F', 'O', 'R', 'E', 'I', 'G',
                                            'N',  'A',  'P', 'P', '1', 2,   7,   8,   0, // foreign block
                                            0x3B};
    input.insert(input.end(), tail.begin(), tail.end());
    const auto out = OptimizeGif(input, {});
    const auto p = load(out);
    ASSERT_EQ(p->TrailingExtensions.size(), 2u);
    EXPECT_EQ(p->TrailingExtensions[0].label, 0xFE);
    EXPECT_EQ(p->Comments, std::vector<std::string>{"hello"});
    const std::vector<std::uint8_t> written(out.end() - static_cast<long>(tail.size()), out.end());
    EXPECT_EQ(written, tail) << "both blocks come back, in order, right before the trailer";
    // The player's own writer keeps them too, the comment once: as its comment, in front of the frames.
    const auto again = load(p->SaveToBytes());
    ASSERT_EQ(again->TrailingExtensions.size(), 1u);
    EXPECT_EQ(again->TrailingExtensions[0], p->TrailingExtensions[1]);
    EXPECT_EQ(again->Comments, std::vector<std::string>{"hello"});
    const auto resaved = again->SaveToBytes();
    const std::string hello = "hello";
    EXPECT_EQ(std::search(std::search(resaved.begin(), resaved.end(), hello.begin(), hello.end()) + 1, resaved.end(),
                          hello.begin(), hello.end()),
              resaved.end())
        << "one comment block";
}

TEST(GifOptimizer, ColourReductionUsesTheChosenPalette)
{
    Bitmap b(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            b.setPixel(x, y, 0xFF000000u | static_cast<Argb>(x * 8 << 16 | y * 8 << 8 | 0x41));
    const auto input = writeGif(32, 32, {{b}, {b}});
    GifOptimizeSettings settings;
    settings.options = OptimizeAll;
    settings.reduction = {image::ReductionMode::Netscape, image::DitherMode::Nearest, 8};
    auto p = load(OptimizeGif(input, settings));
    const auto& shown = p->FrameBitmap(*p->Frames[0]);
    for (std::size_t i = 0; i < shown.pixelCount(); ++i) {
        const Argb c = shown.bits()[i];
        for (int shift : {0, 8, 16})
            ASSERT_EQ(((c >> shift) & 0xFF) % 0x33, 0u) << std::hex << c;
    }
}

TEST(GifOptimizer, EveryReductionModeFitsAFullOpaquePaletteBesideTheTransparentEntry)
{
    // Two opaque frames of 256 colours each, 512 in all: every palette the reduction makes is full, and
    // the frames still need a transparent entry for the pixels that stay.
    std::vector<Step> steps;
    for (int f = 0; f < 2; ++f) {
        Bitmap b(32, 16);
        for (int i = 0; i < 512; ++i)
            b.setPixel(i % 32, i / 32, 0xFF000000u | static_cast<Argb>((f * 256 + i % 256) * 32749u % 0xFFFFFFu));
        steps.push_back({b});
    }
    const auto input = writeGif(32, 16, steps);
    for (const auto mode :
         {image::ReductionMode::Quantize, image::ReductionMode::Netscape, image::ReductionMode::QuantizeWindows}) {
        SCOPED_TRACE(static_cast<int>(mode));
        GifOptimizeSettings settings;
        settings.options = OptimizeAll;
        settings.reduction = {mode, image::DitherMode::FloydSteinberg, 8};
        const auto p = load(OptimizeGif(input, settings));
        ASSERT_EQ(p->Frames.size(), 2u);
    }
}

TEST(GifOptimizer, DamagedFilesAreRefusedAndTheCommandWritesNothing)
{
    const auto good = writeGif(64, 32, movingSquare(3, 64, 32));
    const std::vector<std::vector<std::uint8_t>> damaged = {
        {good.begin(), good.begin() + static_cast<long>(good.size() / 2)}, // cut inside a frame
        {good.begin(), good.begin() + 10},                                 // cut inside the screen
        {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B},         // no frame at all
        {'P', 'N', 'G'},
    };
    // A 1 x 1 frame on a 65535 x 65535 screen: refused before any screen-sized picture exists.
    const std::vector<std::uint8_t> hugeScreen = {'G', 'I',  'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0,    0,
                                                  0,   0x2C, 0,   0,   0,   0,   1,    0,    1,    0,    0x80, 0,
                                                  0,   0,    255, 255, 255, 2,   2,    0x44, 0x01, 0,    0x3B};
    EXPECT_THROW(OptimizeGif(hugeScreen, {}), core::TolvexException);
    for (const auto& bytes : damaged) {
        try {
            OptimizeGif(bytes, {});
            ADD_FAILURE() << "accepted " << bytes.size() << " bytes";
        } catch (const core::TolvexException& e) {
            EXPECT_EQ(std::string(e.what()).rfind(DamagedGifMessage, 0), 0u) << e.what();
        }
    }

    // The command leaves its input alone and creates no output.
    const auto cli = test::BinaryDir() / "src" / "app" / "tolvex-cli";
    if (!std::filesystem::exists(cli))
        GTEST_SKIP() << "tolvex-cli not built";
    test::ScratchDir dir;
    const auto in = dir / "cut.gif";
    core::WriteFileAtomically(in, damaged[0]);
    const std::string command =
        cli.string() + " optimize " + in.string() + " -o " + (dir / "out.gif").string() + " 2>/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.gif"));
    EXPECT_EQ(core::ReadWholeFile(in), damaged[0]);
    const std::string inPlace = cli.string() + " optimize " + in.string() + " 2>/dev/null";
    EXPECT_NE(std::system(inPlace.c_str()), 0);
    EXPECT_EQ(core::ReadWholeFile(in), damaged[0]);
}

TEST(GifOptimizer, TwoPassProcedure)
{
    const auto animation = writeGif(64, 32, movingSquare(4, 64, 32));
    const auto still = writeGif(64, 32, movingSquare(1, 64, 32));
    struct Case {
        const char* name;
        const std::vector<std::uint8_t>* gif;
        bool twoPass;
        unsigned first, second, skipped;
    };
    // Merging and clean-up being one choice, the first pass would write what the second writes.
    const Case cases[] = {
        {"animation, two-pass", &animation, true, 31, 0, 29},
        {"one frame, two-pass: one pass with all five", &still, true, 31, 0, 0},
        {"boxes only, reduction ignored", &animation, false, 1 | 2 | 4 | 8, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OptimizerChoice choice;
        choice.twoPass = c.twoPass;
        choice.reduction = image::ReductionMode::Netscape;
        const auto run = RunOptimizer(*c.gif, choice);
        EXPECT_EQ(run.passOptions[0], c.first);
        EXPECT_EQ(run.passOptions[1], c.second);
        EXPECT_EQ(run.skippedPass, c.skipped);
        if (c.gif == &animation) {
            ASSERT_TRUE(run.improved);
        }
        if (run.improved) {
            EXPECT_EQ(run.message, "Old size : " + std::to_string(c.gif->size()) +
                                       " -> New size : " + std::to_string(run.result.size()));
        } else {
            EXPECT_EQ(run.message, "File is already optimized");
            EXPECT_TRUE(run.result.empty());
        }
        if (!c.twoPass) {
            EXPECT_EQ(CompareComposition(*c.gif, run.result), "");
        }
    }
    EXPECT_NE(CompareComposition(animation, still), "");
    // What the optimiser wrote cannot be shrunk again by the same procedure.
    OptimizerChoice lossless;
    const auto once = RunOptimizer(animation, lossless);
    const auto twice = RunOptimizer(once.result, lossless);
    EXPECT_FALSE(twice.improved);
    EXPECT_EQ(twice.message, "File is already optimized");

    OptimizerChoice boxes;
    boxes.twoPass = false;
    boxes.crop = false;
    SetTwoPass(boxes, false);
    EXPECT_FALSE(boxes.crop);
    SetTwoPass(boxes, true);
    EXPECT_TRUE(boxes.crop && boxes.merge && boxes.cleanup && boxes.colorMap);
    const image::ReductionChoice none, netscape{image::ReductionMode::Netscape};
    EXPECT_EQ(EffectiveOptions(OptimizeCrop | OptimizeMerge, none),
              EffectiveOptions(OptimizeCrop | OptimizeCleanup, none));
    EXPECT_EQ(EffectiveOptions(OptimizeAll, none), EffectiveOptions(OptimizeAll & ~OptimizeReduceColors, none));
    EXPECT_NE(EffectiveOptions(OptimizeAll, netscape), EffectiveOptions(OptimizeAll & ~OptimizeReduceColors, netscape));
    EXPECT_EQ(OptimizerListReduction(0), image::ReductionMode::None);
    EXPECT_EQ(OptimizerListReduction(1), image::ReductionMode::Quantize);
    EXPECT_EQ(OptimizerListReduction(2), image::ReductionMode::Netscape);
    EXPECT_EQ(OptimizerListReduction(3), image::ReductionMode::QuantizeWindows);
}

} // namespace
} // namespace tvx::tools
