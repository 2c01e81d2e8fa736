#include "image/resample.h"

#include "core/errors.h"

#include <gtest/gtest.h>

#include <string>

namespace tvx::image {
namespace {

const StretchFilter AllFilters[] = {StretchFilter::Nearest, StretchFilter::Linear, StretchFilter::WideLinear,
                                    StretchFilter::Spline};

// Every pixel equal to value, or the first one that is not.
std::string solidDifference(const Bitmap& bitmap, Argb value)
{
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            if (bitmap.pixel(x, y) != value)
                return "(" + std::to_string(x) + "," + std::to_string(y) + ")";
    return {};
}

TEST(Resample, SolidPicturesStaySolidWithEveryFilterAndSize)
{
    const struct {
        int fromWidth, fromHeight, toWidth, toHeight;
    } sizes[] = {{10, 10, 20, 20}, {10, 10, 3, 7}, {17, 5, 100, 1}, {1, 1, 9, 4}, {300, 200, 31, 29}};
    for (const auto filter : AllFilters)
        for (const auto& size : sizes)
            for (const Argb colour : {0xFF3C7AE1u, 0x80FFFFFFu, 0x00000000u}) {
                SCOPED_TRACE(testing::Message() << int(filter) << " " << size.toWidth << "x" << size.toHeight << " "
                                                << std::hex << colour);
                const auto result =
                    Resample(Bitmap(size.fromWidth, size.fromHeight, colour), size.toWidth, size.toHeight, filter);
                ASSERT_EQ(result.width(), size.toWidth);
                ASSERT_EQ(result.height(), size.toHeight);
                EXPECT_EQ(solidDifference(result, colour), "");
            }
}

TEST(Resample, NearestUpscaleByTwoDuplicatesEveryPixel)
{
    Bitmap source(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            source.setPixel(x, y, 0x01000000u * Argb(40 * x + 100 * y + 1) | Argb(x * 16 + y));
    const auto result = Resample(source, 6, 4, StretchFilter::Nearest);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(result.pixel(x, y), source.pixel(x / 2, y / 2)) << x << "," << y;
    // And halving picks one of each pair back.
    EXPECT_EQ(Resample(result, 3, 2, StretchFilter::Nearest).bits()[0], source.bits()[0]);
}

TEST(Resample, SmoothingFiltersBlendNeighboursAndShrinkWithoutAliasing)
{
    // A one-pixel black and white checkerboard halved: nearest keeps picking one colour, filters that
    // widen their kernel when shrinking give the average grey.
    Bitmap board(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            board.setPixel(x, y, (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u);
    for (const auto filter : {StretchFilter::Linear, StretchFilter::WideLinear, StretchFilter::Spline}) {
        SCOPED_TRACE(int(filter));
        const auto half = Resample(board, 8, 8, filter);
        const int grey = int(half.pixel(4, 4) & 0xFF);
        EXPECT_NEAR(grey, 128, 24);
    }
    // Upscaling a step edge with linear gives intermediate values between the two sides.
    Bitmap edge(2, 1);
    edge.setPixel(0, 0, 0xFF000000u);
    edge.setPixel(1, 0, 0xFFC8C8C8u);
    const auto wide = Resample(edge, 8, 1, StretchFilter::Linear);
    EXPECT_EQ(wide.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(wide.pixel(7, 0), 0xFFC8C8C8u);
    for (int x = 1; x < 8; ++x)
        EXPECT_GE(wide.pixel(x, 0) & 0xFF, wide.pixel(x - 1, 0) & 0xFF);
    EXPECT_GT(wide.pixel(4, 0) & 0xFF, 0u);
    EXPECT_LT(wide.pixel(4, 0) & 0xFF, 0xC8u);
}

TEST(Resample, TransparentPixelsDoNotDarkenTheirNeighbours)
{
    // Left half fully transparent (black), right half opaque red: every pixel that shows any alpha
    // after filtering must still be pure red.
    Bitmap source(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 4; x < 8; ++x)
            source.setPixel(x, y, 0xFFFF0000u);
    for (const auto filter : {StretchFilter::Linear, StretchFilter::WideLinear, StretchFilter::Spline}) {
        SCOPED_TRACE(int(filter));
        const auto result = Resample(source, 13, 5, filter);
        bool someTranslucent = false;
        for (std::size_t i = 0; i < result.pixelCount(); ++i) {
            const Argb p = result.bits()[i];
            if ((p >> 24) == 0)
                continue;
            someTranslucent |= (p >> 24) < 255;
            EXPECT_EQ(p & 0xFFFFFF, 0xFF0000u);
        }
        EXPECT_TRUE(someTranslucent);
    }
}

TEST(Resample, ScaledCopyKeepsTheBitmapsAttributesAndHandlesDegenerateSizes)
{
    Bitmap source(4, 4, 0xFF102030u);
    source.transparent = true;
    source.transparentColor = 0x00FF00FF;
    source.drawMode = DrawMode::Blend;
    source.masterAlpha = 77;
    source.sourceBitsPerPixel = 8;
    for (int index = 0; index < 4; ++index) {
        Bitmap target;
        ScaledCopy(source, target, 6, index, 3);
        EXPECT_EQ(target.width(), 6);
        EXPECT_EQ(target.height(), 3);
        EXPECT_TRUE(target.transparent);
        EXPECT_EQ(target.transparentColor, 0x00FF00FFu);
        EXPECT_EQ(target.drawMode, DrawMode::Blend);
        EXPECT_EQ(target.masterAlpha, 77);
        EXPECT_EQ(target.sourceBitsPerPixel, 8);
    }
    // In place works: the result is built aside first.
    ScaledCopy(source, source, 8, 1, 8);
    EXPECT_EQ(source.width(), 8);
    EXPECT_EQ(solidDifference(source, 0xFF102030u), "");

    Bitmap target(5, 5);
    ScaledCopy(source, target, 0, 1, 10);
    EXPECT_TRUE(target.empty());
    ScaledCopy(Bitmap(), target, 10, 1, 10);
    EXPECT_TRUE(target.empty());
    ScaledCopy(source, target, -3, 2, -3);
    EXPECT_TRUE(target.empty());
    EXPECT_THROW(ScaledCopy(source, target, 1 << 15, 0, 1 << 15), core::TolvexException);
    // An unknown list index is the first filter.
    EXPECT_EQ(StretchFilterFromIndex(9), StretchFilter::Nearest);
}

} // namespace
} // namespace tvx::image
