#include "image/color_reduction.h"

#include "core/settings.h"
#include "image/palettes.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>

namespace tvx::image {
namespace {

const DitherMode AllDithers[] = {DitherMode::Nearest, DitherMode::FloydSteinberg,    DitherMode::Stucki,
                                 DitherMode::Sierra,  DitherMode::JarvisJudiceNinke, DitherMode::StevensonArce,
                                 DitherMode::Burkes};
const DitherMode Kernels[] = {DitherMode::FloydSteinberg,    DitherMode::Stucki,        DitherMode::Sierra,
                              DitherMode::JarvisJudiceNinke, DitherMode::StevensonArce, DitherMode::Burkes};
const ReductionMode AllModes[] = {ReductionMode::None,
                                  ReductionMode::WindowsSystem,
                                  ReductionMode::WindowsHalftone,
                                  ReductionMode::WindowsGrayscale,
                                  ReductionMode::Monochrome,
                                  ReductionMode::Grayscale,
                                  ReductionMode::Netscape,
                                  ReductionMode::Quantize,
                                  ReductionMode::QuantizeWindows};

constexpr Argb Rgb(std::uint32_t rgb)
{
    return 0xFF000000u | rgb;
}

int R(Argb c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}
int G(Argb c)
{
    return static_cast<int>((c >> 8) & 0xFF);
}
int B(Argb c)
{
    return static_cast<int>(c & 0xFF);
}

std::string Name(ReductionMode mode, DitherMode dither)
{
    return "mode " + std::to_string(static_cast<int>(mode)) + " dither " + std::to_string(static_cast<int>(dither));
}

// A smooth true-colour picture with far more than 256 colours.
Bitmap ColourGradient(int width, int height)
{
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto r = static_cast<std::uint32_t>(x * 255 / (width - 1));
            const auto g = static_cast<std::uint32_t>(y * 255 / (height - 1));
            const auto b = static_cast<std::uint32_t>((x + y) * 255 / (width + height - 2));
            bitmap.setPixel(x, y, Rgb(r << 16 | g << 8 | b));
        }
    return bitmap;
}

// Checks the invariants every result keeps: sizes, palette bounds, indices inside the palette, the
// transparent entry fully transparent.
void ExpectWellFormed(const IndexedPicture& picture, const Bitmap& source, const std::string& what)
{
    EXPECT_EQ(picture.width, source.width()) << what;
    EXPECT_EQ(picture.height, source.height()) << what;
    ASSERT_EQ(picture.indices.size(), source.pixelCount()) << what;
    ASSERT_GE(picture.palette.size(), 1u) << what;
    ASSERT_LE(picture.palette.size(), 256u) << what;
    for (const auto index : picture.indices)
        ASSERT_LT(index, picture.palette.size()) << what;
    if (picture.transparentIndex >= 0) {
        EXPECT_EQ(picture.palette[static_cast<std::size_t>(picture.transparentIndex)], 0u) << what;
    }
}

TEST(ColorReduction, FixedPalettesHaveTheirCountsAndEntries)
{
    const auto& system = WindowsSystemPalette();
    const std::vector<Argb> cube = [] {
        std::vector<Argb> c;
        for (std::uint32_t r = 0; r < 256; r += 0x33)
            for (std::uint32_t g = 0; g < 256; g += 0x33)
                for (std::uint32_t b = 0; b < 256; b += 0x33)
                    c.push_back(Rgb(r << 16 | g << 8 | b));
        return c;
    }();
    const struct {
        const char* name;
        const std::vector<Argb>& palette;
        std::size_t count;
        std::size_t distinct;
        std::vector<std::pair<std::size_t, Argb>> known;
    } cases[] = {
        {"system",
         system,
         20,
         20,
         {{0, Rgb(0x000000)},
          {1, Rgb(0x800000)},
          {7, Rgb(0xC0C0C0)},
          {8, Rgb(0xC0DCC0)},
          {9, Rgb(0xA6CAF0)},
          {10, Rgb(0xFFFBF0)},
          {11, Rgb(0xA0A0A4)},
          {12, Rgb(0x808080)},
          {13, Rgb(0xFF0000)},
          {19, Rgb(0xFFFFFF)}}},
        // The cube repeats eight system colours (black, white and the six bright primaries).
        {"halftone",
         WindowsHalftonePalette(),
         256,
         248,
         {{0, Rgb(0x000000)},
          {9, Rgb(0xA6CAF0)},
          {10, Rgb(0x000000)},
          {11, Rgb(0x000033)},
          {245, Rgb(0xF3F3F3)},
          {246, Rgb(0xFFFBF0)},
          {255, Rgb(0xFFFFFF)}}},
        {"windows gray",
         WindowsGrayscalePalette(),
         4,
         4,
         {{0, Rgb(0x000000)}, {1, Rgb(0x808080)}, {2, Rgb(0xC0C0C0)}, {3, Rgb(0xFFFFFF)}}},
        {"monochrome", MonochromePalette(), 2, 2, {{0, Rgb(0x000000)}, {1, Rgb(0xFFFFFF)}}},
        {"grays", GrayscalePalette(), 256, 256, {{0, Rgb(0x000000)}, {0x80, Rgb(0x808080)}, {255, Rgb(0xFFFFFF)}}},
        {"web",
         NetscapePalette(),
         216,
         216,
         {{0, Rgb(0x000000)}, {1, Rgb(0x000033)}, {6, Rgb(0x003300)}, {36, Rgb(0x330000)}, {215, Rgb(0xFFFFFF)}}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.palette.size(), c.count) << c.name;
        EXPECT_EQ(std::set<Argb>(c.palette.begin(), c.palette.end()).size(), c.distinct) << c.name;
        for (const Argb entry : c.palette)
            EXPECT_EQ(entry >> 24, 0xFFu) << c.name;
        for (const auto& [index, value] : c.known)
            EXPECT_EQ(c.palette[index], value) << c.name << " entry " << index;
    }
    // The halftone palette holds every system colour and the whole web cube.
    const auto& halftone = WindowsHalftonePalette();
    for (const Argb colour : system)
        EXPECT_NE(std::find(halftone.begin(), halftone.end(), colour), halftone.end());
    EXPECT_EQ(std::vector<Argb>(halftone.begin() + 10, halftone.begin() + 226), cube);
    EXPECT_EQ(NetscapePalette(), cube);
}

TEST(ColorReduction, PicturesWithFewColoursKeepEveryPixel)
{
    // 256 distinct colours scattered over the picture, including a first pixel that is not colour 0.
    Bitmap picture(64, 48);
    std::mt19937 random(7);
    std::vector<Argb> colours;
    for (int i = 0; i < 256; ++i)
        colours.push_back(Rgb(static_cast<std::uint32_t>(random()) & 0xFFFFFF));
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, colours[static_cast<std::size_t>((x * 7 + y * 13) % 256)]);
    const std::size_t distinct = std::set<Argb>(colours.begin(), colours.end()).size();

    for (const auto mode : {ReductionMode::None, ReductionMode::Quantize})
        for (const auto dither : AllDithers) {
            const auto reduced = ReducePicture(picture, mode, dither, 8);
            ASSERT_TRUE(reduced) << Name(mode, dither);
            ExpectWellFormed(*reduced, picture, Name(mode, dither));
            EXPECT_EQ(reduced->palette.size(), distinct) << Name(mode, dither);
            EXPECT_EQ(reduced->transparentIndex, -1);
            const Bitmap back = reduced->toBitmap();
            EXPECT_TRUE(std::equal(picture.bits(), picture.bits() + picture.pixelCount(), back.bits()))
                << Name(mode, dither);
        }

    // Few colours under a smaller Quantize palette are still kept exactly; one colour more is not.
    Bitmap eight(8, 2);
    for (int x = 0; x < 8; ++x) {
        eight.setPixel(x, 0, colours[static_cast<std::size_t>(x)]);
        eight.setPixel(x, 1, colours[static_cast<std::size_t>(x)]);
    }
    const auto kept = ReducePicture(eight, ReductionMode::Quantize, DitherMode::FloydSteinberg, 3);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->toBitmap().bits()[9], eight.bits()[9]);
    EXPECT_EQ(kept->palette.size(), 8u);
    // Quantize-Windows keeps them too, beside the 20 system colours.
    const auto windows = ReducePicture(eight, ReductionMode::QuantizeWindows, DitherMode::Stucki);
    ASSERT_TRUE(windows);
    EXPECT_EQ(windows->palette.size(), 28u);
    EXPECT_EQ(windows->toBitmap(), [&] {
        Bitmap expected = eight;
        expected.sourceBitsPerPixel = 8;
        return expected;
    }());
    eight.setPixel(0, 1, Rgb(0x123456));
    const auto squeezed = ReducePicture(eight, ReductionMode::Quantize, DitherMode::Nearest, 3);
    ASSERT_TRUE(squeezed);
    EXPECT_LE(squeezed->palette.size(), 8u);

    // One colour more than a palette holds: None says so, and the writer falls back.
    Argb extra = Rgb(0xFEDCBA);
    while (std::find(colours.begin(), colours.end(), extra) != colours.end())
        ++extra;
    picture.setPixel(0, 0, extra);
    ASSERT_GT(std::set<Argb>(picture.bits(), picture.bits() + picture.pixelCount()).size(), distinct);
    EXPECT_FALSE(ReducePicture(picture, ReductionMode::None, DitherMode::Nearest));
    EXPECT_FALSE(ExactColours(picture, TransparentEntry::None));
}

TEST(ColorReduction, TransparentAndOpaquePixelsNeverTrade)
{
    // A gradient with three kinds of transparent pixel: alpha 0 with a colour that an opaque pixel also
    // has, alpha 0 black, and opaque pixels of the key colour. An opaque pixel one step off the key must
    // stay opaque under every mode and dither mode.
    Bitmap picture = ColourGradient(40, 30);
    const Argb key = Rgb(0x336699);
    picture.transparent = true;
    picture.transparentColor = ArgbToColor(key);
    const Argb shared = picture.pixel(21, 15);
    std::vector<bool> expected(picture.pixelCount());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const std::size_t i = static_cast<std::size_t>(y * picture.width() + x);
            if ((x + y) % 7 == 0) {
                picture.setPixel(x, y, shared & 0x00FFFFFF);
                expected[i] = true;
            } else if (x < 5 && y < 5) {
                picture.setPixel(x, y, 0);
                expected[i] = true;
            } else if (x == 30 && y % 2 == 0) {
                picture.setPixel(x, y, key);
                expected[i] = true;
            } else if (x == 31) {
                picture.setPixel(x, y, key + 1);
            }
        }

    for (const auto mode : AllModes)
        for (const auto dither : AllDithers) {
            const auto reduced = ReducePicture(picture, mode, dither, 4, TransparentEntry::Reserve);
            if (mode == ReductionMode::None) {
                EXPECT_FALSE(reduced);
                continue;
            }
            const std::string what = Name(mode, dither);
            ASSERT_TRUE(reduced) << what;
            ExpectWellFormed(*reduced, picture, what);
            ASSERT_GE(reduced->transparentIndex, 0) << what;
            if (mode == ReductionMode::Quantize) {
                EXPECT_LE(reduced->palette.size(), 16u) << what;
            }
            const auto t = static_cast<std::uint8_t>(reduced->transparentIndex);
            for (std::size_t i = 0; i < expected.size(); ++i)
                ASSERT_EQ(reduced->indices[i] == t, expected[i]) << what << " pixel " << i;
            const Bitmap back = reduced->toBitmap();
            EXPECT_EQ(back.pixel(0, 0), 0u) << what;
            EXPECT_EQ(back.pixel(31, 3) >> 24, 0xFFu) << what;
        }

    // Without a reserved entry every pixel is reduced by its colour and stays opaque.
    const auto plain = ReducePicture(picture, ReductionMode::Netscape, DitherMode::Nearest, 8);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->transparentIndex, -1);
    EXPECT_EQ(plain->toBitmap().pixel(1, 0), Rgb(0x000000));

    // The exact-colour path with transparency: 255 opaque colours fit beside the transparent entry,
    // 256 do not.
    Bitmap exact(256, 2);
    for (int x = 0; x < 256; ++x) {
        exact.setPixel(x, 0, Rgb(static_cast<std::uint32_t>(x) * 0x010101));
        exact.setPixel(x, 1, 0);
    }
    EXPECT_FALSE(ExactColours(exact, TransparentEntry::Reserve));
    ASSERT_TRUE(ExactColours(exact, TransparentEntry::None));
    exact.setPixel(255, 0, 0);
    const auto fits = ExactColours(exact, TransparentEntry::Reserve);
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->palette.size(), 256u);
    EXPECT_EQ(fits->transparentIndex, 255);
    EXPECT_EQ(fits->indices[256], 255);
}

TEST(ColorReduction, FullPalettesGiveUpTheirClosestEntryForTransparency)
{
    Bitmap picture = ColourGradient(32, 32);
    picture.setPixel(3, 3, 0);
    // Halftone: a duplicated cube entry goes, so every distinct colour is still there.
    const auto halftone =
        ReducePicture(picture, ReductionMode::WindowsHalftone, DitherMode::Nearest, 8, TransparentEntry::Reserve);
    ASSERT_TRUE(halftone);
    ASSERT_EQ(halftone->palette.size(), 256u);
    EXPECT_EQ(halftone->transparentIndex, 255);
    std::set<Argb> opaque(halftone->palette.begin(), halftone->palette.end() - 1);
    EXPECT_EQ(opaque, std::set<Argb>(WindowsHalftonePalette().begin(), WindowsHalftonePalette().end()));

    // 256 grays: one gray goes, and pictures of every other gray keep them.
    const auto grays =
        ReducePicture(picture, ReductionMode::Grayscale, DitherMode::Nearest, 8, TransparentEntry::Reserve);
    ASSERT_TRUE(grays);
    EXPECT_EQ(grays->palette.size(), 256u);
    EXPECT_EQ(std::set<Argb>(grays->palette.begin(), grays->palette.end()).size(), 256u);
}

// Mean absolute difference between the local averages (over size x size blocks) of two gray pictures:
// what a viewer sees once the pattern blurs.
double BlockError(const std::vector<int>& a, const std::vector<int>& b, int width, int height, int size)
{
    double total = 0;
    int blocks = 0;
    for (int by = 0; by + size <= height; by += size)
        for (int bx = 0; bx + size <= width; bx += size) {
            double sa = 0, sb = 0;
            for (int y = by; y < by + size; ++y)
                for (int x = bx; x < bx + size; ++x) {
                    sa += a[static_cast<std::size_t>(y * width + x)];
                    sb += b[static_cast<std::size_t>(y * width + x)];
                }
            total += std::abs(sa - sb) / (size * size);
            ++blocks;
        }
    return total / blocks;
}

TEST(ColorReduction, ErrorDiffusionKeepsTheAverageOfAGradient)
{
    // A horizontal gray ramp reduced to black and white, and a colour gradient reduced to the 20 system
    // colours. Banding (nearest colour) is far off in every block; each kernel must stay close, and its
    // overall mean must match the source.
    const int width = 128, height = 64;
    Bitmap ramp(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ramp.setPixel(x, y, Rgb(static_cast<std::uint32_t>(x * 2) * 0x010101));
    const Bitmap colour = ColourGradient(width, height);

    const struct {
        const char* name;
        const Bitmap& picture;
        ReductionMode mode;
        double maxMeanDrift;
        double maxBlockError;
    } cases[] = {
        {"ramp to monochrome", ramp, ReductionMode::Monochrome, 1.5, 8.0},
        // Twenty colours leave parts of the gradient that no choice of nearest colours reaches, so some
        // error is lost where values saturate; the blocks must still beat banding.
        {"gradient to system colours", colour, ReductionMode::WindowsSystem, 5.0, 12.0},
        {"ramp to four grays", ramp, ReductionMode::WindowsGrayscale, 1.0, 4.0},
        {"gradient to web cube", colour, ReductionMode::Netscape, 1.0, 3.0},
    };
    for (const auto& c : cases)
        for (int channel = 0; channel < 3; ++channel) {
            std::vector<int> source(c.picture.pixelCount());
            for (std::size_t i = 0; i < source.size(); ++i)
                source[i] = channel == 0   ? R(c.picture.bits()[i])
                            : channel == 1 ? G(c.picture.bits()[i])
                                           : B(c.picture.bits()[i]);
            auto channelOf = [&](DitherMode dither) {
                const Bitmap out = ReducePicture(c.picture, c.mode, dither)->toBitmap();
                std::vector<int> values(out.pixelCount());
                for (std::size_t i = 0; i < values.size(); ++i)
                    values[i] = channel == 0 ? R(out.bits()[i]) : channel == 1 ? G(out.bits()[i]) : B(out.bits()[i]);
                return values;
            };
            const double banding = BlockError(source, channelOf(DitherMode::Nearest), width, height, 8);
            double sourceMean = 0;
            for (int v : source)
                sourceMean += v;
            sourceMean /= static_cast<double>(source.size());
            for (const auto dither : Kernels) {
                const std::string what = std::string(c.name) + " channel " + std::to_string(channel) + " dither " +
                                         std::to_string(static_cast<int>(dither));
                const auto values = channelOf(dither);
                double mean = 0;
                for (int v : values)
                    mean += v;
                mean /= static_cast<double>(values.size());
                EXPECT_NEAR(mean, sourceMean, c.maxMeanDrift) << what;
                const double error = BlockError(source, values, width, height, 8);
                EXPECT_LT(error, c.maxBlockError) << what;
                EXPECT_LT(error, banding) << what << " banding " << banding;
            }
        }
}

TEST(ColorReduction, EveryKernelKeepsTheLevelOfFlatGrays)
{
    // Black and white only: the share of white pixels must give the gray's level back. A kernel whose
    // weights do not add up to its divisor, or that sends error to pixels already done, drifts by
    // several levels; what remains here is the error lost over the picture's edges.
    for (const int level : {4, 20, 64, 128, 190, 250}) {
        const Bitmap picture(128, 128, Rgb(static_cast<std::uint32_t>(level) * 0x010101));
        for (const auto dither : Kernels) {
            const Bitmap out = ReducePicture(picture, ReductionMode::Monochrome, dither)->toBitmap();
            double mean = 0;
            for (std::size_t i = 0; i < out.pixelCount(); ++i)
                mean += B(out.bits()[i]);
            mean /= static_cast<double>(out.pixelCount());
            EXPECT_NEAR(mean, level, 2.0) << "level " << level << " dither " << static_cast<int>(dither);
        }
    }
}

TEST(ColorReduction, ErrorNeverLeavesTransparentPixels)
{
    // Opaque pixels sit exactly on palette colours; transparent ones have colours far from any entry.
    // Any error spread from a transparent pixel would move an opaque one off its colour.
    Bitmap picture(24, 24);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            picture.setPixel(x, y, (x / 3 + y) % 2 ? Rgb(0x808080) : 0x00404040u);
    for (const auto dither : AllDithers) {
        const auto reduced =
            ReducePicture(picture, ReductionMode::WindowsGrayscale, dither, 8, TransparentEntry::Reserve);
        ASSERT_TRUE(reduced);
        const Bitmap back = reduced->toBitmap();
        for (std::size_t i = 0; i < back.pixelCount(); ++i)
            ASSERT_EQ(back.bits()[i], (picture.bits()[i] >> 24) ? Rgb(0x808080) : 0u)
                << "dither " << static_cast<int>(dither) << " pixel " << i;
    }
}

TEST(ColorReduction, NearestColourMatchesAFullSearch)
{
    // The cell-accelerated search must give what comparing every entry gives, ties to the lowest index,
    // for palettes that are clustered, spread and duplicated.
    std::mt19937 random(11);
    Bitmap picture(97, 61);
    for (std::size_t i = 0; i < picture.pixelCount(); ++i)
        picture.bits()[i] = Rgb(static_cast<std::uint32_t>(random()) & 0xFFFFFF);
    std::vector<Argb> clustered;
    for (int i = 0; i < 200; ++i)
        clustered.push_back(Rgb(0x404040 + (static_cast<std::uint32_t>(random()) & 0x1F1F1F)));
    clustered.push_back(Rgb(0xFFFFFF));
    std::vector<Argb> spread;
    for (int i = 0; i < 256; ++i)
        spread.push_back(Rgb(static_cast<std::uint32_t>(random()) & 0xFFFFFF));
    spread[100] = spread[7]; // a duplicate: index 7 must win
    const std::vector<Argb> palettes[] = {clustered, spread, WindowsHalftonePalette(), {Rgb(0x123456)}};

    for (const auto& palette : palettes) {
        const IndexedPicture mapped = MapToPalette(picture, palette, DitherMode::Nearest);
        ExpectWellFormed(mapped, picture, "nearest");
        for (std::size_t i = 0; i < picture.pixelCount(); ++i) {
            const Argb p = picture.bits()[i];
            std::size_t best = 0;
            int bestDistance = 1 << 30;
            for (std::size_t k = 0; k < palette.size(); ++k) {
                const int d = (R(p) - R(palette[k])) * (R(p) - R(palette[k])) +
                              (G(p) - G(palette[k])) * (G(p) - G(palette[k])) +
                              (B(p) - B(palette[k])) * (B(p) - B(palette[k]));
                if (d < bestDistance) {
                    bestDistance = d;
                    best = k;
                }
            }
            ASSERT_EQ(mapped.indices[i], best) << "palette of " << palette.size() << " pixel " << i;
        }
    }
}

TEST(ColorReduction, GrayPalettesFollowBrightness)
{
    // Gray modes go by luma, so pure green is light and pure blue is dark, whatever RGB distance says.
    const struct {
        Argb colour;
        ReductionMode mode;
        Argb expected;
    } cases[] = {
        {Rgb(0x00FF00), ReductionMode::Grayscale, Rgb(0x969696)},
        {Rgb(0x0000FF), ReductionMode::Grayscale, Rgb(0x1D1D1D)},
        {Rgb(0xFF0000), ReductionMode::Grayscale, Rgb(0x4C4C4C)},
        {Rgb(0x0000FF), ReductionMode::Monochrome, Rgb(0x000000)},
        {Rgb(0xFFFF00), ReductionMode::Monochrome, Rgb(0xFFFFFF)},
        {Rgb(0x00FF00), ReductionMode::WindowsGrayscale, Rgb(0x808080)},
        {Rgb(0x00FFFF), ReductionMode::WindowsGrayscale, Rgb(0xC0C0C0)},
    };
    for (const auto& c : cases) {
        const Bitmap picture(3, 3, c.colour);
        const auto reduced = ReducePicture(picture, c.mode, DitherMode::Nearest);
        ASSERT_TRUE(reduced);
        EXPECT_EQ(reduced->toBitmap().pixel(1, 1), c.expected) << std::hex << c.colour;
    }
}

TEST(ColorReduction, QuantizedPalettesFitTheirSizeAndFollowThePicture)
{
    const Bitmap picture = ColourGradient(96, 64);
    const struct {
        int bits;
        DitherMode dither;
    } cases[] = {{2, DitherMode::FloydSteinberg},
                 {3, DitherMode::Nearest},
                 {5, DitherMode::Burkes},
                 {8, DitherMode::FloydSteinberg},
                 {9, DitherMode::Nearest}};
    for (const auto& c : cases) {
        const int size = 1 << std::clamp(c.bits, MinPaletteBits, MaxPaletteBits);
        const std::string what = "bits " + std::to_string(c.bits);
        const auto reduced = ReducePicture(picture, ReductionMode::Quantize, c.dither, c.bits);
        ASSERT_TRUE(reduced) << what;
        ExpectWellFormed(*reduced, picture, what);
        EXPECT_LE(reduced->palette.size(), static_cast<std::size_t>(size)) << what;
        EXPECT_GT(reduced->palette.size(), static_cast<std::size_t>(size / 2)) << what;
        // The generated palette follows the picture: the average colour error stays below what a palette
        // of the same size spread evenly over the whole cube would give.
        const Bitmap back = reduced->toBitmap();
        double error = 0;
        for (std::size_t i = 0; i < back.pixelCount(); ++i)
            error += std::abs(R(back.bits()[i]) - R(picture.bits()[i])) +
                     std::abs(G(back.bits()[i]) - G(picture.bits()[i])) +
                     std::abs(B(back.bits()[i]) - B(picture.bits()[i]));
        error /= static_cast<double>(back.pixelCount()) * 3;
        EXPECT_LT(error, 64.0 / std::cbrt(size)) << what;
    }

    // Quantize-Windows: the 20 system colours and generated ones, 256 at most.
    const auto windows = ReducePicture(picture, ReductionMode::QuantizeWindows, DitherMode::Sierra);
    ASSERT_TRUE(windows);
    ExpectWellFormed(*windows, picture, "windows");
    EXPECT_GT(windows->palette.size(), 200u);
    for (const Argb colour : WindowsSystemPalette())
        EXPECT_NE(std::find(windows->palette.begin(), windows->palette.end(), colour), windows->palette.end());
}

TEST(ColorReduction, EmptyAndTinyPicturesGiveValidPalettes)
{
    const Bitmap empty;
    const Bitmap single(1, 1, Rgb(0x102030));
    Bitmap hidden(2, 2, 0);
    for (const auto mode : AllModes)
        for (const auto dither : {DitherMode::Nearest, DitherMode::StevensonArce}) {
            const std::string what = Name(mode, dither);
            const auto a = ReducePicture(empty, mode, dither, 8, TransparentEntry::Reserve);
            ASSERT_TRUE(a) << what;
            ExpectWellFormed(*a, empty, what);
            const auto b = ReducePicture(single, mode, dither, 3);
            ASSERT_TRUE(b) << what;
            ExpectWellFormed(*b, single, what);
            const auto c = ReducePicture(hidden, mode, dither, 3, TransparentEntry::Reserve);
            ASSERT_TRUE(c) << what;
            ExpectWellFormed(*c, hidden, what);
            EXPECT_EQ(c->toBitmap().pixel(1, 1), 0u) << what;
        }
}

TEST(ColorReduction, SettingsChooseModeDitherAndPaletteBits)
{
    const ReductionChoice own{ReductionMode::Netscape, DitherMode::Burkes, 6};
    const struct {
        ColorSettingValues values;
        ReductionChoice expected;
    } cases[] = {
        // No settings at all: optimised, nearest colour, 5 bits.
        {{}, {ReductionMode::Quantize, DitherMode::Nearest, 5}},
        // Optimised wins over any stored reduction.
        {{1, 6, 3, 2}, {ReductionMode::Quantize, DitherMode::Stucki, 8}},
        {{0, 1, 0, 0}, {ReductionMode::None, DitherMode::Nearest, 3}},
        {{0, 4, 6, 6}, {ReductionMode::Netscape, DitherMode::Burkes, 6}},
        {{0, 3, 1, 5}, {ReductionMode::WindowsSystem, DitherMode::StevensonArce, 5}},
        // The last list entry, "Optimized Windows", is mode 8.
        {{0, 5, 7, 4}, {ReductionMode::QuantizeWindows, DitherMode::JarvisJudiceNinke, 7}},
        {{0, {}, 5, 1}, {ReductionMode::Grayscale, DitherMode::FloydSteinberg, 5}},
        // Any other ColorOptimized value is "not optimised".
        {{2, 0, 2, 3}, {ReductionMode::WindowsHalftone, DitherMode::Sierra, 5}},
        // Out-of-range values leave the image's own choice.
        {{0, 7, 8, 7}, own},
        {{0, -1, -1, -1}, own},
    };
    for (const auto& c : cases) {
        const auto got = ApplyColorSettings(c.values, own);
        EXPECT_EQ(got.mode, c.expected.mode) << c.values.colorReduction.value_or(-99);
        EXPECT_EQ(got.dither, c.expected.dither) << c.values.colorDither.value_or(-99);
        EXPECT_EQ(got.paletteBits, c.expected.paletteBits) << c.values.colorDepth.value_or(-99);
    }

    test::ResetSettingsStore();
    EXPECT_EQ(ApplyStoredColorSettings(own), (ReductionChoice{ReductionMode::Quantize, DitherMode::Nearest, 5}));
    core::SetInteger("ColorOptimized", 0);
    core::SetInteger("ColorReduction", 7);
    core::SetInteger("ColorDither", 1);
    core::SetInteger("ColorDepth", 6);
    EXPECT_EQ(ApplyStoredColorSettings(own),
              (ReductionChoice{ReductionMode::QuantizeWindows, DitherMode::FloydSteinberg, 8}));
}

} // namespace
} // namespace tvx::image
