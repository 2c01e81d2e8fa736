#include "image/picture_helpers.h"

#include "core/errors.h"
#include "core/file_io.h"
#include "image/bmp_codec.h"
#include "image/jpeg_codec.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tvx::image {
namespace {

TEST(FitFactor, FirstPowerOfNinetyFivePercentThatFitsBelowTheBox)
{
    const struct {
        int width, height, maxWidth, maxHeight;
        int power; // factor = 0.95^power
    } rows[] = {
        {100, 100, 100, 100, 0},                      // fits as it is
        {101, 100, 100, 100, 1},                      // 101 x 0.95 = 95.95 -> 96, below 100
        {50, 50, 60, 50, 0},     {70, 60, 60, 50, 4}, // 0.95^3: 60.02 / 51.4 -> 60, 51 (not below); 0.95^4: 57, 49
        {1000, 10, 50, 50, 59},                       // 1000 x 0.95^59 = 48.5 -> 48; 0.95^58 gives 51
        {40, 200, 50, 50, 28},                        // 200 x 0.95^28 = 47.6 -> 48; 0.95^27 gives 50, not below
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << "x" << row.height);
        double expected = 1.0;
        for (int i = 0; i < row.power; ++i)
            expected *= 0.95;
        EXPECT_DOUBLE_EQ(FitFactor(row.width, row.height, row.maxWidth, row.maxHeight), expected);
    }
}

TEST(FitFactor, BoxesNothingCanFitStillGiveAnAnswer)
{
    // Without a stop the search would never end: no size rounds below 0.
    for (const auto& [maxWidth, maxHeight] : {std::pair{0, 0}, std::pair{-5, 10}, std::pair{10, 0}}) {
        const double factor = FitFactor(500, 400, maxWidth, maxHeight);
        EXPECT_GT(factor, 0.0);
        EXPECT_LT(factor, 1.0);
        EXPECT_LE(std::lround(500 * factor), 0);
    }
}

TEST(ScaleToFit, GivesAnOpaqueTrueColourPictureOfTheRoundedSize)
{
    Bitmap picture(101, 100, 0x00336699); // alpha 0: a 24-bit picture has none
    picture.transparent = true;
    const auto scaled = ScaleToFit(100, 100, picture);
    EXPECT_EQ(scaled.width(), 96);
    EXPECT_EQ(scaled.height(), 95);
    EXPECT_EQ(scaled.sourceBitsPerPixel, 24);
    EXPECT_FALSE(scaled.transparent);
    const auto small = ScaleToFit(50, 50, Bitmap(20, 10, 0x00AABBCC));
    EXPECT_EQ(small.width(), 20);
    EXPECT_EQ(small.pixel(5, 5), 0xFFAABBCCu);
}

TEST(ToBitmap32, TransparentColourBecomesZeroAndEverythingElseOpaque)
{
    Bitmap picture(3, 1);
    picture.setPixel(0, 0, ColorToArgb(0x0000FF00));       // the key colour, opaque
    picture.setPixel(1, 0, ColorToArgb(0x0000FF00, 0x10)); // the key colour, whatever its alpha
    picture.setPixel(2, 0, ColorToArgb(0x00123456, 0x00)); // another colour becomes opaque
    Bitmap target;
    ToBitmap32(picture, target, UseTransparency::Yes, 0x0000FF00);
    EXPECT_EQ(target.pixel(0, 0), 0u);
    EXPECT_EQ(target.pixel(1, 0), 0u);
    EXPECT_EQ(target.pixel(2, 0), ColorToArgb(0x00123456));
    EXPECT_EQ(target.drawMode, DrawMode::Blend);

    ToBitmap32(picture, target, UseTransparency::No, 0x0000FF00);
    EXPECT_EQ(target, picture);
}

TEST(FirstTransparentPixel, ScansRowsTopToBottomThenColumns)
{
    Bitmap picture(4, 3, ColorToArgb(0x00FFFFFF));
    EXPECT_EQ(FirstTransparentPixel(picture, 0x000000FF), (PixelPosition{-1, -1}));
    picture.setPixel(0, 2, ColorToArgb(0x000000FF));
    picture.setPixel(3, 1, ColorToArgb(0x000000FF, 0));
    EXPECT_EQ(FirstTransparentPixel(picture, 0x000000FF), (PixelPosition{3, 1}));
    picture.sourceBitsPerPixel = 8; // palette pictures give the same answer
    EXPECT_EQ(FirstTransparentPixel(picture, 0x000000FF), (PixelPosition{3, 1}));
    EXPECT_EQ(FirstTransparentPixel(Bitmap(), 0), (PixelPosition{-1, -1}));
}

// A picture whose every pixel names its own position, so a crop shows which part it kept.
Bitmap numbered(int width, int height)
{
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.setPixel(x, y, 0xFF000000u | Argb(y) << 12 | Argb(x));
    return bitmap;
}

TEST(PlaceOnCanvas, KeepsThePartOfTheFrameThatLiesOnTheCanvas)
{
    const struct {
        const char* what;
        int left, top, width, height, canvasWidth, canvasHeight;
        int resultWidth, resultHeight, firstColumn, firstRow; // of the picture, at the result's (0, 0)
    } cases[] = {
        {"off the left edge", -20, 0, 100, 100, 50, 50, 50, 50, 20, 0},
        {"past the right edge", 10, 0, 100, 40, 50, 50, 40, 40, 0, 0},
        {"past both far edges", -20, -20, 140, 140, 100, 100, 100, 100, 20, 20},
        // Cutting one side leaves the other side's offset alone: a frame right of the left edge and
        // above the top keeps the rows that were on the canvas.
        {"right and above", 10, -20, 100, 100, 50, 50, 40, 50, 0, 20},
        {"left and below", -20, 10, 100, 100, 50, 50, 50, 40, 20, 0},
        // A side that fits keeps its own length: only the other side is cut.
        {"narrow but too tall", 10, 0, 30, 100, 50, 50, 30, 50, 0, 0},
        {"before the canvas, short", -20, 0, 50, 10, 50, 50, 30, 10, 20, 0},
        {"entirely off the canvas", 60, 0, 10, 10, 50, 50, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto picture = numbered(c.width, c.height);
        picture.transparent = true;
        picture.transparentColor = 0x00ABCDEF;
        const auto result = PlaceOnCanvas(picture, c.left, c.top, c.canvasWidth, c.canvasHeight);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->width(), c.resultWidth);
        EXPECT_EQ(result->height(), c.resultHeight);
        EXPECT_TRUE(result->transparent);
        EXPECT_EQ(result->transparentColor, 0x00ABCDEFu);
        if (result->empty())
            continue;
        EXPECT_EQ(result->pixel(0, 0), picture.pixel(c.firstColumn, c.firstRow));
        const int lastX = result->width() - 1;
        const int lastY = result->height() - 1;
        EXPECT_EQ(result->pixel(lastX, lastY), picture.pixel(c.firstColumn + lastX, c.firstRow + lastY));
    }
    EXPECT_FALSE(PlaceOnCanvas(numbered(50, 50), 0, 0, 50, 50).has_value());
    EXPECT_FALSE(PlaceOnCanvas(numbered(10, 10), 40, 40, 50, 50).has_value());
}

TEST(PictureLoading, DecodesByKindAndLoadPictureNeverThrows)
{
    test::ScratchDir scratch;
    Bitmap picture(8, 8, 0xFF204060u);
    const auto bmp = WriteBmp(picture);
    const auto jpeg = EncodeJpeg(picture, 90);
    EXPECT_EQ(DecodeBmpOrJpeg(bmp, 51).pixel(3, 3), 0xFF204060u);
    EXPECT_EQ(DecodeBmpOrJpeg(jpeg, 52).width(), 8);
    EXPECT_THROW(DecodeBmpOrJpeg(bmp, 50), core::FormatError);
    EXPECT_THROW(DecodeBmpOrJpeg(jpeg, 51), core::FormatError);

    core::WriteFileAtomically(scratch / "a.BMP", bmp);
    core::WriteFileAtomically(scratch / "b.jpg", jpeg);
    core::WriteFileAtomically(scratch / "c.jpeg", jpeg); // code 0: not a picture file
    core::WriteFileAtomically(scratch / "d.bmp", jpeg);  // wrong content
    EXPECT_EQ(LoadPicture((scratch / "a.BMP").string()).pixel(0, 0), 0xFF204060u);
    EXPECT_EQ(LoadPicture((scratch / "b.jpg").string()).width(), 8);
    EXPECT_TRUE(LoadPicture((scratch / "c.jpeg").string()).empty());
    EXPECT_TRUE(LoadPicture((scratch / "d.bmp").string()).empty());
    EXPECT_TRUE(LoadPicture((scratch / "missing.bmp").string()).empty());
}

} // namespace
} // namespace tvx::image
