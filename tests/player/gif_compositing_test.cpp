// Composition with disposal, judged against hand-worked pictures and against ImageMagick's -coalesce on
// files that ImageMagick and ffmpeg wrote.

#include "gif_test_util.h"

#include "core/file_io.h"
#include "image/gif/compositing.h"
#include "player/ttolvex.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace tvx::player {
namespace {

namespace fs = std::filesystem;
using image::Argb;
using test::GifBytes;

constexpr Argb K = 0xFF000000u; // black
constexpr Argb W = 0xFFFFFFFFu; // white
constexpr Argb R = 0xFFFF0000u; // red
constexpr Argb B = 0xFF0000FFu; // blue
const std::vector<std::uint32_t> palette = {0x000000, 0xFFFFFF, 0xFF0000, 0x0000FF};

TEST(GifCompositing, DisposalDecidesWhatTheNextFrameIsDrawnOn)
{
    // 2 x 2 screen with background colour index 1 (white). Frame 1 paints the whole screen red; frame 2, a
    // transparent 1 x 1 blue pixel at (1, 1); frame 3, a fully transparent 2 x 2 frame, shows what is left.
    struct Case {
        const char* name;
        int firstDisposal;
        int secondDisposal;
        std::vector<std::vector<Argb>> shown;
    };
    const std::vector<Case> cases = {
        {"keep, keep", 1, 1, {{R, R, R, R}, {R, R, R, B}, {R, R, R, B}}},
        {"background after the first", 2, 1, {{R, R, R, R}, {W, W, W, B}, {W, W, W, B}}},
        {"background after the second only where it was", 1, 2, {{R, R, R, R}, {R, R, R, B}, {R, R, R, W}}},
        {"previous after the first: the background layer", 3, 1, {{R, R, R, R}, {W, W, W, B}, {W, W, W, B}}},
        {"previous after the second", 1, 3, {{R, R, R, R}, {R, R, R, B}, {R, R, R, R}}},
        {"undefined disposals keep", 5, 7, {{R, R, R, R}, {R, R, R, B}, {R, R, R, B}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GifBytes g;
        g.screen(2, 2, palette, 1)
            .control(c.firstDisposal, 1)
            .image(0, 0, 2, 2, {2, 2, 2, 2})
            .control(c.secondDisposal, 1, 0)
            .image(1, 1, 1, 1, {3})
            .control(0, 1, 0)
            .image(0, 0, 2, 2, {0, 0, 0, 0})
            .raw({0x3B});
        TTolvex player;
        player.LoadFromBytes(g.bytes());
        ASSERT_EQ(player.BackgroundColor, W);
        player.PrepareComposition();
        for (std::size_t i = 0; i < 3; ++i) {
            player.ShowPicture(*player.Frames[i]);
            EXPECT_EQ(test::Pixels(player.Target), c.shown[i]) << "frame " << i;
        }
    }
}

TEST(GifCompositing, BackgroundImageLayouts)
{
    // A 3 x 2 image on a 4 x 3 screen of blue.
    image::Bitmap picture(3, 2);
    for (int i = 0; i < 6; ++i)
        picture.bits()[i] = 0xFF000000u | Argb(i + 1);
    auto p = [&](int i) { return 0xFF000000u | Argb(i + 1); };
    struct Case {
        const char* name;
        int display;
        std::vector<Argb> layer;
    };
    const std::vector<Case> cases = {
        {"tile", 1, {p(0), p(1), p(2), p(0), p(3), p(4), p(5), p(3), p(0), p(1), p(2), p(0)}},
        // ((4 - 3) div 2, (3 - 2) div 2): the halves round toward zero, to the top-left corner
        {"centre", 3, {p(0), p(1), p(2), B, p(3), p(4), p(5), B, B, B, B, B}},
        {"top-left", 9, {p(0), p(1), p(2), B, p(3), p(4), p(5), B, B, B, B, B}},
        {"stretch", 2, {p(0), p(0), p(1), p(2), p(0), p(0), p(1), p(2), p(3), p(3), p(4), p(5)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTolvex player;
        player.ScreenWidth = 4;
        player.ScreenHeight = 3;
        player.BackgroundColor = B;
        player.BackgroundImage = picture;
        player.BackgroundDisplay = c.display;
        player.PrepareComposition();
        EXPECT_EQ(test::Pixels(player.BackgroundLayer), c.layer);
        EXPECT_EQ(player.Canvas, player.BackgroundLayer);
    }

    // Centred and larger than the screen: a negative offset, cropped.
    image::Bitmap big(4, 4);
    for (int i = 0; i < 16; ++i)
        big.bits()[i] = 0xFF000000u | Argb(i);
    TTolvex player;
    player.ScreenWidth = 2;
    player.ScreenHeight = 2;
    player.BackgroundImage = big;
    player.BackgroundDisplay = 3;
    player.PrepareComposition();
    EXPECT_EQ(test::Pixels(player.BackgroundLayer),
              (std::vector<Argb>{big.pixel(1, 1), big.pixel(2, 1), big.pixel(1, 2), big.pixel(2, 2)}));
}

TEST(GifCompositing, BlendingHonoursAlphaAndMasterAlpha)
{
    image::Bitmap target(1, 1, 0xFF0000FFu);
    image::Bitmap half(1, 1, 0x80FF0000u);
    half.drawMode = image::DrawMode::Blend;
    gif::DrawBitmap(target, half, 0, 0);
    EXPECT_EQ(target.pixel(0, 0), 0xFF80007Fu);

    image::Bitmap solid(1, 1, 0xFFFF0000u);
    solid.drawMode = image::DrawMode::Blend;
    solid.masterAlpha = 0;
    target.fill(0xFF0000FFu);
    gif::DrawBitmap(target, solid, 0, 0);
    EXPECT_EQ(target.pixel(0, 0), 0xFF0000FFu);

    // Opaque pictures replace, clipped at every edge.
    image::Bitmap screen(2, 2, 0);
    image::Bitmap block(3, 3, R);
    gif::DrawBitmap(screen, block, 1, -2);
    EXPECT_EQ(test::Pixels(screen), (std::vector<Argb>{0, R, 0, 0}));
    gif::DrawBitmap(screen, block, 70000, 70000); // far outside: nothing
}

TEST(GifCompositing, DroppedBitmapsAreRebuiltUnchanged)
{
    // Forty 64 x 64 frames with a budget for four bitmaps: playing twice shows the same pictures, and never
    // more than the budget (plus the one being shown) is held.
    GifBytes g;
    g.screen(64, 64, palette);
    for (int f = 0; f < 40; ++f) {
        std::vector<std::uint8_t> indices(64 * 64);
        for (std::size_t i = 0; i < indices.size(); ++i)
            indices[i] = static_cast<std::uint8_t>((i / 64 + i % 64 + static_cast<std::size_t>(f)) % 4);
        g.control(0, 1).image(0, 0, 64, 64, indices, f % 2 == 1);
    }
    g.raw({0x3B});
    TTolvex player;
    player.LoadFromBytes(g.bytes());
    player.BitmapBudgetBytes = 4 * 64 * 64 * 4;
    std::vector<std::vector<Argb>> firstPass;
    player.PrepareComposition();
    for (int pass = 0; pass < 2; ++pass) {
        player.ResetCanvas();
        for (std::size_t i = 0; i < player.Frames.size(); ++i) {
            player.ShowPicture(*player.Frames[i]);
            if (pass == 0)
                firstPass.push_back(test::Pixels(player.Target));
            else
                EXPECT_EQ(test::Pixels(player.Target), firstPass[i]) << i;
            std::size_t held = 0;
            for (auto& f : player.Frames)
                held += f->Bitmap ? f->Bitmap->byteCount() : 0;
            EXPECT_LE(held, player.BitmapBudgetBytes);
        }
    }
}

TEST(GifCompositing, NothingToShowLeavesTheTargetAlone)
{
    TTolvex player;
    player.ScreenWidth = player.ScreenHeight = 1;
    player.PrepareComposition();
    player.Target.fill(R);
    auto empty = player.NewFrame();
    player.ShowPicture(*empty);
    EXPECT_EQ(player.Target.pixel(0, 0), R);
}

// ImageMagick and ffmpeg write the GIFs; `convert -coalesce` composes them; ours must agree.
TEST(GifCompositing, FilesFromOtherWritersComposeLikeImageMagick)
{
    if (!test::HaveTool("convert") || !test::HaveTool("ffmpeg"))
        GTEST_SKIP() << "needs ImageMagick and ffmpeg";
    test::ScratchDir dir;
    const std::string d = dir.path().string();
    struct Case {
        const char* name;
        std::string command;
    };
    const std::vector<Case> cases = {
        {"ImageMagick, disposal 2 and transparency",
         "convert -size 40x30 -dispose Background -delay 5 xc:none -fill red -draw 'rectangle 5,5 20,20' "
         "\\( -size 40x30 xc:none -fill blue -draw 'circle 25,15 30,20' \\) "
         "\\( -size 40x30 xc:none -fill green -draw 'rectangle 0,0 10,29' \\) -layers Optimize '" +
             d + "/a.gif'"},
        {"ImageMagick, disposal 3",
         "convert -size 40x30 xc:yellow -dispose Previous -delay 5 "
         "\\( -size 12x12 xc:red -repage +3+4 \\) \\( -size 12x12 xc:blue -repage +20+10 \\) '" +
             d + "/b.gif'"},
        {"ImageMagick, interlaced with local palettes",
         "convert -size 33x21 plasma:fractal -seed 4 -size 33x21 gradient:red-blue -interlace GIF "
         "-delay 10 '" +
             d + "/c.gif'"},
        {"ffmpeg, frame rectangles with transparency",
         "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=64x48:r=10:d=0.8 "
         "-vf 'split[a][b];[a]palettegen[p];[b][p]paletteuse' '" +
             d + "/d.gif'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = d + "/" + c.command.substr(c.command.size() - 6, 5);
        int code = -1;
        test::RunCapture(c.command + " 2>&1", &code);
        ASSERT_EQ(code, 0) << c.command;
        int w = 0, h = 0;
        const auto want = test::ImageMagickFrames(file, w, h);
        TTolvex player;
        player.LoadFromFile(file);
        const auto shown = test::ComposeAll(player, test::ImageMagickBackground(player));
        ASSERT_EQ(shown.size(), want.size());
        for (std::size_t i = 0; i < shown.size(); ++i)
            EXPECT_EQ(test::Pixels(shown[i]), want[i]) << "frame " << i;
    }
}

} // namespace
} // namespace tvx::player
