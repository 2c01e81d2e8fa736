#include "image/bmp_codec.h"

#include "core/budget.h"
#include "core/byte_io.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "image/pillow.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tvx::image {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::filesystem::path corpus(const std::string& name)
{
    return test::SharedDir() / "corpus" / "bmp" / name;
}

// Where the two pictures differ by more than tolerance in any channel, the first such pixel as text;
// empty when they match. Fully transparent pixels match whatever their colour.
std::string difference(const Bitmap& actual, const Bitmap& expected, int tolerance = 0)
{
    if (actual.width() != expected.width() || actual.height() != expected.height())
        return "size " + std::to_string(actual.width()) + "x" + std::to_string(actual.height()) + " instead of " +
               std::to_string(expected.width()) + "x" + std::to_string(expected.height());
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            const Argb a = actual.pixel(x, y);
            const Argb e = expected.pixel(x, y);
            if ((a >> 24) == 0 && (e >> 24) == 0)
                continue;
            for (int shift = 0; shift < 32; shift += 8) {
                const int da = int((a >> shift) & 0xFF);
                const int de = int((e >> shift) & 0xFF);
                if (std::abs(da - de) > tolerance) {
                    char text[96];
                    std::snprintf(text, sizeof(text), "pixel (%d,%d) is %08X instead of %08X", x, y, a, e);
                    return text;
                }
            }
        }
    }
    return {};
}

struct Rendering {
    const char* file;
    const char* reference;
    int bitsPerPixel;
    // Fields wider than 8 bits were made from the rendering by rounding; reading them back can land one
    // step away.
    int tolerance = 0;
};

// Every good file, and the questionable ones we read, against the suite author's rendering. For RLE
// files that skip pixels the rendering with transparent skipped pixels is the one to match.
const Rendering Renderings[] = {
    {"g/pal1.bmp", "pal1.png", 1},
    {"g/pal1wb.bmp", "pal1.png", 1},
    {"g/pal1bg.bmp", "pal1bg.png", 1},
    {"g/pal4.bmp", "pal4.png", 4},
    {"g/pal4gs.bmp", "pal4gs.png", 4},
    {"g/pal4rle.bmp", "pal4.png", 4},
    {"g/pal8.bmp", "pal8.png", 8},
    {"g/pal8-0.bmp", "pal8.png", 8},
    {"g/pal8gs.bmp", "pal8gs.png", 8},
    {"g/pal8rle.bmp", "pal8.png", 8},
    {"g/pal8w126.bmp", "pal8w126.png", 8},
    {"g/pal8w125.bmp", "pal8w125.png", 8},
    {"g/pal8w124.bmp", "pal8w124.png", 8},
    {"g/pal8topdown.bmp", "pal8.png", 8},
    {"g/pal8nonsquare.bmp", "pal8nonsquare-e.png", 8},
    {"g/pal8os2.bmp", "pal8.png", 8},
    {"g/pal8v4.bmp", "pal8.png", 8},
    {"g/pal8v5.bmp", "pal8.png", 8},
    {"g/rgb16.bmp", "rgb16.png", 16},
    {"g/rgb16bfdef.bmp", "rgb16.png", 16},
    {"g/rgb16-565.bmp", "rgb16-565.png", 16},
    {"g/rgb16-565pal.bmp", "rgb16-565.png", 16},
    {"g/rgb24.bmp", "rgb24.png", 24},
    {"g/rgb24pal.bmp", "rgb24.png", 24},
    {"g/rgb32.bmp", "rgb24.png", 32},
    {"g/rgb32bfdef.bmp", "rgb24.png", 32},
    {"g/rgb32bf.bmp", "rgb24.png", 32},
    {"q/pal1p1.bmp", "pal1p1.png", 1},
    {"q/pal2.bmp", "pal2.png", 2},
    {"q/pal2color.bmp", "pal2color.png", 2},
    {"q/pal4rletrns.bmp", "pal4rletrns.png", 4},
    {"q/pal4rlecut.bmp", "pal4rlecut.png", 4},
    {"q/pal8rletrns.bmp", "pal8rletrns.png", 8},
    {"q/pal8rlecut.bmp", "pal8rlecut.png", 8},
    {"q/pal8offs.bmp", "pal8.png", 8},
    {"q/pal8oversizepal.bmp", "pal8.png", 8},
    {"q/pal8os2-sz.bmp", "pal8.png", 8},
    {"q/pal8os2-hs.bmp", "pal8.png", 8},
    {"q/pal8os2sp.bmp", "pal8.png", 8},
    {"q/pal8os2v2.bmp", "pal8.png", 8},
    {"q/pal8os2v2-16.bmp", "pal8.png", 8},
    {"q/pal8os2v2-sz.bmp", "pal8.png", 8},
    {"q/pal8os2v2-40sz.bmp", "pal8.png", 8},
    {"q/rgb16faketrns.bmp", "rgb16.png", 16},
    {"q/rgb16-231.bmp", "rgb16-231.png", 16},
    {"q/rgb16-3103.bmp", "rgb16-3103.png", 16, 1},
    {"q/rgba16-4444.bmp", "rgba16-4444.png", 16},
    {"q/rgba16-5551.bmp", "rgba16-5551.png", 16},
    {"q/rgba16-1924.bmp", "rgba16-1924.png", 16},
    {"q/rgb24largepal.bmp", "rgb24.png", 24},
    {"q/rgb24prof.bmp", "rgb24.png", 24},
    {"q/rgb24lprof.bmp", "rgb24.png", 24},
    {"q/rgb32h52.bmp", "rgb24.png", 32},
    {"q/rgb32-xbgr.bmp", "rgb24.png", 32},
    {"q/rgb32fakealpha.bmp", "rgb24.png", 32},
    {"q/rgb32-111110.bmp", "rgb24.png", 32, 1},
    {"q/rgb32-7187.bmp", "rgb32-7187.png", 32, 1},
    {"q/rgba32-1.bmp", "rgba32.png", 32},
    {"q/rgba32-2.bmp", "rgba32.png", 32},
    {"q/rgba32-1010102.bmp", "rgba32-1010102.png", 32, 1},
    {"q/rgba32-81284.bmp", "rgba32-81284.png", 32, 1},
    {"q/rgba32-61754.bmp", "rgba32-61754.png", 32, 1},
    {"q/rgba32abf.bmp", "rgba32.png", 32},
    {"q/rgba32h56.bmp", "rgba32.png", 32},
    {"x/ba-bm.bmp", "pal8.png", 8},
};

TEST(BmpReader, SuiteFilesDecodeToTheReferenceRendering)
{
    if (!std::filesystem::exists(corpus("g")))
        GTEST_SKIP() << "no BMP corpus";
    if (!test::ReadWithPillow(corpus("reference/pal1.png")))
        GTEST_SKIP() << "Pillow is not available";
    for (const auto& rendering : Renderings) {
        SCOPED_TRACE(rendering.file);
        const auto expected = test::ReadWithPillow(corpus(std::string("reference/") + rendering.reference));
        ASSERT_TRUE(expected.has_value());
        const auto bitmap = ReadBmpFile(corpus(rendering.file));
        EXPECT_EQ(difference(bitmap, *expected, rendering.tolerance), "");
        EXPECT_EQ(bitmap.sourceBitsPerPixel, rendering.bitsPerPixel);
    }
}

TEST(BmpReader, AlphaFieldsKeepAlphaAndBlendWhileOpaqueFormatsStayOpaque)
{
    if (!std::filesystem::exists(corpus("q")))
        GTEST_SKIP() << "no BMP corpus";
    const auto alpha = ReadBmpFile(corpus("q/rgba32-1.bmp"));
    EXPECT_EQ(alpha.drawMode, DrawMode::Blend);
    bool someTranslucent = false;
    for (std::size_t i = 0; i < alpha.pixelCount(); ++i)
        someTranslucent |= (alpha.bits()[i] >> 24) < 255;
    EXPECT_TRUE(someTranslucent);
    // The unused byte of a plain 32-bit file is not alpha, whatever it holds.
    const auto fake = ReadBmpFile(corpus("q/rgb32fakealpha.bmp"));
    EXPECT_EQ(fake.drawMode, DrawMode::Opaque);
    for (std::size_t i = 0; i < fake.pixelCount(); ++i)
        ASSERT_EQ(fake.bits()[i] >> 24, 255u);
}

TEST(BmpReader, EmbeddedJpegDecodesLikeTheJpegItself)
{
    if (!std::filesystem::exists(corpus("q")))
        GTEST_SKIP() << "no BMP corpus";
    const auto expected = test::ReadWithPillow(corpus("reference/rgb24.jpg"));
    if (!expected)
        GTEST_SKIP() << "Pillow is not available";
    EXPECT_EQ(difference(ReadBmpFile(corpus("q/rgb24jpeg.bmp")), *expected, 2), "");
}

TEST(BmpReader, BrokenAndUnsupportedSuiteFilesFailWithOneClearError)
{
    if (!std::filesystem::exists(corpus("b")))
        GTEST_SKIP() << "no BMP corpus";
    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"b/badbitcount.bmp", "Invalid bitmap"},
        {"b/badheadersize.bmp", "Invalid bitmap"},
        {"b/badplanes.bmp", "Invalid bitmap"},
        {"b/badwidth.bmp", "Invalid bitmap"},
        {"b/reallybig.bmp", "Image too large"},
        {"b/rletopdown.bmp", "Invalid bitmap"},
        {"b/shortfile.bmp", "Invalid bitmap"},
        {"q/rgba64.bmp", "Unsupported bitmap format"},
        {"q/rgb24png.bmp", "Unsupported bitmap format"},
        {"q/pal1huffmsb.bmp", "Unsupported bitmap format"},
        {"q/rgb24rle24.bmp", "Unsupported bitmap format"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto path = corpus(c.file);
        try {
            ReadBmpFile(path);
            ADD_FAILURE() << "decoded";
        } catch (const core::FormatError& error) {
            EXPECT_EQ(std::string(error.what()), std::string(c.message) + ": " + path.string());
        }
    }
}

TEST(BmpReader, EveryBadSuiteFileIsRejectedWithOneErrorNamingIt)
{
    if (!std::filesystem::exists(corpus("b")))
        GTEST_SKIP() << "no BMP corpus";
    // Sizes claimed beyond the file, absurd densities and palette counts, indices past the palette,
    // RLE codes that overrun, channels without bits: each is a broken file, not a picture.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus("b"))) {
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        try {
            ReadBmpFile(entry.path());
            ADD_FAILURE() << "decoded";
        } catch (const core::FormatError& error) {
            const std::string message = error.what();
            EXPECT_TRUE(message == "Invalid bitmap: " + entry.path().string() ||
                        message == "Image too large: " + entry.path().string())
                << message;
        }
    }
    EXPECT_GE(files, 20);
}

// File header + 40-byte info header for the hand-built fixtures below.
void writeHeaders(core::ByteWriter& w, std::int32_t width, std::int32_t height, std::uint16_t bits,
                  std::uint32_t compression, std::uint32_t colors, std::uint32_t bitsOffset)
{
    w.u8('B');
    w.u8('M');
    w.u32(0);          // file size: ignored
    w.u32(0);          // reserved
    w.u32(bitsOffset); // pixel bits
    w.u32(40);         // info header size
    w.i32(width);
    w.i32(height);
    w.u16(1);    // planes
    w.u16(bits); // bits per pixel
    w.u32(compression);
    w.u32(0); // image size
    w.i32(0); // pixels per metre
    w.i32(0);
    w.u32(colors); // colours used
    w.u32(0);      // colours important
}

// A few bytes claiming a huge picture are refused before a pixel is allocated: the budget's observer
// sees what was refused, and nothing was claimed while the reader ran.
TEST(BmpReader, HugeClaimsInTinyFilesAreRefusedBeforeAllocating)
{
    struct Case {
        std::int32_t width, height;
        std::uint16_t bits;
        std::uint32_t compression;
        const char* message;
        bool budgetRefuses;
    };
    const Case cases[] = {
        {60000, 60000, 24, 0, "Image too large", false}, // beyond any picture the reader takes
        {16000, 16000, 24, 0, "Image too large", true},  // beyond the pixel budget
        {11000, 11000, 24, 0, "Invalid bitmap", false},  // within it, but the rows are not there
        {11000, 11000, 8, 1, "Image too large", false},  // RLE8: 46 bytes cannot make 121 million pixels
        {11000, -11000, 1, 0, "Invalid bitmap", false},  // top-down, truncated
    };
    std::vector<core::BudgetCheck> refused;
    core::SetBudgetObserver([&](const core::BudgetCheck& check) {
        if (check.refused)
            refused.push_back(check);
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        SCOPED_TRACE(c.message);
        core::ByteWriter w;
        writeHeaders(w, c.width, c.height, c.bits, c.compression, 0, 54);
        w.zeros(100 - w.size());
        refused.clear();
        core::ResetBudgetPeak();
        const auto claimed = core::CurrentBudgetCounters().claimed;
        try {
            ReadBmp(w.data());
            ADD_FAILURE() << "decoded";
        } catch (const core::FormatError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_EQ(core::CurrentBudgetCounters().peak, claimed) << "memory was claimed before the refusal";
        ASSERT_EQ(refused.size(), c.budgetRefuses ? 1u : 0u);
        if (c.budgetRefuses) {
            EXPECT_EQ(refused[0].kind, core::BudgetCheck::Kind::Pixels);
            EXPECT_EQ(refused[0].amount, std::uint64_t(c.width) * std::uint64_t(std::abs(c.height)));
        }
    }
    core::SetBudgetObserver({});
}

TEST(BmpReader, MalformedHeadersAreRejected)
{
    const auto valid = [] {
        core::ByteWriter w;
        writeHeaders(w, 2, 2, 24, 0, 0, 54);
        w.zeros(16); // two rows of 2 pixels, padded to 8 bytes
        return w.take();
    };
    ASSERT_NO_THROW(ReadBmp(valid()));
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint32_t value;
        int width; // bytes written at offset: 1, 2 or 4
    };
    const Case cases[] = {
        {"signature", 0, 'X', 1},
        {"header size 41", 14, 41, 4},
        {"planes 2", 26, 2, 2},
        {"bit count 7", 28, 7, 2},
        {"RLE8 with 24 bits", 30, 1, 4},
        {"bit fields with 24 bits", 30, 3, 4},
        {"unknown compression", 30, 9, 4},
        {"negative width", 18, 0xFFFFFFFE, 4},
        {"pixels past the end", 10, 1000, 4},
        {"file size past the end", 2, 75, 4},
        {"image size past the end", 34, 20, 4},
        {"density beyond any device", 38, 30000000, 4},
        {"negative density", 42, 0xFFFFFFFF, 4},
        {"palette larger than the space before the pixels", 46, 1, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = valid();
        for (int i = 0; i < c.width; ++i)
            bytes[c.offset + std::size_t(i)] = std::uint8_t(c.value >> (8 * i));
        EXPECT_THROW(ReadBmp(bytes), core::FormatError);
    }
    for (std::size_t cut : {std::size_t(0), std::size_t(10), std::size_t(30), std::size_t(60)}) {
        SCOPED_TRACE(cut);
        auto bytes = valid();
        bytes.resize(cut);
        EXPECT_THROW(ReadBmp(bytes), core::FormatError);
    }
}

TEST(BmpReader, Rle8EscapesPlacePixelsAndLeaveSkippedOnesTransparent)
{
    core::ByteWriter w;
    // 4 x 3, 8 bits, RLE8, 3 palette entries
    writeHeaders(w, 4, 3, 8, 1, 3, 54 + 12);
    w.u32(0x000000FF); // 0 blue
    w.u32(0x0000FF00); // 1 green
    w.u32(0x00FF0000); // 2 red
    // bottom row: a run of 3 pixels of index 2, end of line
    for (std::uint8_t b : {3, 2, 0, 0})
        w.u8(b);
    // middle row: literal run of 3 (0, 1, 0) padded to a word, delta +0 x / +1 y
    for (std::uint8_t b : {0, 3, 0, 1, 0, 0, 0, 2, 0, 1})
        w.u8(b);
    // top row starts at x = 3 after the delta: one pixel of index 1, end of bitmap
    for (std::uint8_t b : {1, 1, 0, 1})
        w.u8(b);
    const auto bitmap = ReadBmp(w.data());
    const Argb R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF;
    const std::vector<Argb> expected = {
        0, 0, 0, G, // top row: only the pixel after the delta
        B, G, B, 0, // middle row: literal, then skipped
        R, R, R, 0, // bottom row: run, then the end of line skips the last pixel
    };
    EXPECT_EQ(std::vector<Argb>(bitmap.bits(), bitmap.bits() + bitmap.pixelCount()), expected);
    EXPECT_EQ(bitmap.sourceBitsPerPixel, 8);
}

TEST(BmpReader, RleCodesThatOverrunOrNameMissingColoursAreBrokenFiles)
{
    // The streams of a 4 x 3 RLE8 picture with 3 palette entries.
    const std::vector<std::vector<std::uint8_t>> streams = {
        {5, 1, 0, 1},                   // a run past the row
        {0, 5, 0, 0, 0, 0, 0, 0, 0, 1}, // a literal run past the row
        {0, 2, 5, 0, 0, 1},             // a delta past the row end
        {0, 2, 0, 4, 0, 1},             // a delta past the last row
        {1, 7, 0, 1},                   // an index past the palette
        {0, 3, 0, 1},                   // a literal cut short
    };
    for (const auto& stream : streams) {
        SCOPED_TRACE(::testing::PrintToString(stream));
        core::ByteWriter w;
        writeHeaders(w, 4, 3, 8, 1, 3, 54 + 12);
        w.zeros(12);
        w.bytes(stream);
        EXPECT_THROW(ReadBmp(w.data()), core::FormatError);
    }
}

TEST(BmpReader, Rle4RunsAlternateNibbles)
{
    core::ByteWriter w;
    // 5 x 1, 4 bits, RLE4, 2 palette entries
    writeHeaders(w, 5, 1, 4, 2, 2, 54 + 8);
    w.u32(0x00000000); // 0 black
    w.u32(0x00FFFFFF); // 1 white
    // a run of 2 alternating 1 and 0, then a literal of 3 nibbles (1, 0, 1) in two bytes, end of bitmap
    for (std::uint8_t b : {2, 0x10, 0, 3, 0x10, 0x10, 0, 1})
        w.u8(b);
    const auto bitmap = ReadBmp(w.data());
    const Argb W = 0xFFFFFFFF, K = 0xFF000000;
    EXPECT_EQ(std::vector<Argb>(bitmap.bits(), bitmap.bits() + 5), (std::vector<Argb>{W, K, W, K, W}));
}

TEST(BmpReader, TopDownTrueColourRowsAndCorePaletteEntries)
{
    {
        core::ByteWriter w;
        writeHeaders(w, 1, -2, 24, 0, 0, 54);
        for (std::uint8_t b : {0x01, 0x02, 0x03, 0, 0x04, 0x05, 0x06, 0}) // BGR + pad, first row on top
            w.u8(b);
        const auto bitmap = ReadBmp(w.data());
        EXPECT_EQ(bitmap.pixel(0, 0), 0xFF030201u);
        EXPECT_EQ(bitmap.pixel(0, 1), 0xFF060504u);
    }
    {
        // OS/2 1.x: 12-byte header with u16 sizes, 3-byte palette entries, palette of 2 for 8 bits
        core::ByteWriter w;
        w.u8('B');
        w.u8('M');
        w.u32(0);
        w.u32(0);
        w.u32(14 + 12 + 6);
        w.u32(12);
        w.u16(3);                                                   // width
        w.u16(1);                                                   // height
        w.u16(1);                                                   // planes
        w.u16(8);                                                   // bits
        for (std::uint8_t b : {0x10, 0x20, 0x30, 0x40, 0x50, 0x60}) // two BGR entries
            w.u8(b);
        for (std::uint8_t b : {1, 0, 1, 0})
            w.u8(b);
        auto bytes = w.take();
        const auto bitmap = ReadBmp(bytes);
        EXPECT_EQ(bitmap.pixel(0, 0), 0xFF605040u);
        EXPECT_EQ(bitmap.pixel(1, 0), 0xFF302010u);
        EXPECT_EQ(bitmap.pixel(2, 0), 0xFF605040u);
        bytes[bytes.size() - 2] = 7; // an index past the palette is a broken file, not black
        EXPECT_THROW(ReadBmp(bytes), core::FormatError);
    }
}

Bitmap testPicture(int width, int height)
{
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.setPixel(x, y,
                            0xFF000000u | Argb(x * 37 % 256) << 16 | Argb(y * 59 % 256) << 8 | Argb((x ^ y) & 0xFF));
    return bitmap;
}

TEST(BmpWriter, WritesBottomUpPaddedRowsThatReadBackEverywhere)
{
    test::ScratchDir scratch;
    for (int width : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(width);
        auto picture = testPicture(width, 3);
        const auto bytes = WriteBmp(picture);
        const auto stride = std::size_t((width * 3 + 3) / 4 * 4);
        ASSERT_EQ(bytes.size(), 54 + stride * 3);
        core::ByteReader r(bytes);
        EXPECT_EQ(r.u16(), 0x4D42u);      // "BM"
        EXPECT_EQ(r.u32(), bytes.size()); // file size
        r.skip(4);
        EXPECT_EQ(r.u32(), 54u); // pixel offset
        EXPECT_EQ(r.u32(), 40u); // info header size
        EXPECT_EQ(r.i32(), width);
        EXPECT_EQ(r.i32(), 3); // positive: bottom-up
        r.skip(2);
        EXPECT_EQ(r.u16(), 24u);
        // The last stored row is the top one: its first pixel is (0, 0) in B, G, R order.
        const auto top = bytes.begin() + std::ptrdiff_t(54 + stride * 2);
        EXPECT_EQ(Argb(top[2]) << 16 | Argb(top[1]) << 8 | top[0], picture.pixel(0, 0) & 0xFFFFFF);

        EXPECT_EQ(ReadBmp(bytes), [&] {
            picture.sourceBitsPerPixel = 24;
            return picture;
        }());
        const auto file = scratch / ("w" + std::to_string(width) + ".bmp");
        core::WriteFileAtomically(file, bytes);
        if (const auto pillow = test::ReadWithPillow(file)) {
            EXPECT_EQ(difference(*pillow, picture), "");
        }
    }
}

TEST(BmpWriter, DropsAlphaAndWritesEmptyPicturesAsZeroSize)
{
    Bitmap translucent(1, 1, 0x40112233);
    const auto bitmap = ReadBmp(WriteBmp(translucent));
    EXPECT_EQ(bitmap.pixel(0, 0), 0xFF112233u);
    const auto empty = ReadBmp(WriteBmp(Bitmap()));
    EXPECT_TRUE(empty.empty());
}

} // namespace
} // namespace tvx::image

namespace tvx::image {
namespace {

// The header peek that callers budget with must tell the sizes the reader then decodes, for every file
// of the suite the reader accepts, and refuse what is no bitmap.
TEST(BmpHeader, PeekAgreesWithTheReaderOnTheSuite)
{
    if (!std::filesystem::exists(corpus("g")))
        GTEST_SKIP() << "no BMP corpus";
    int compared = 0;
    for (const char* folder : {"g", "q"}) {
        for (const auto& entry : std::filesystem::directory_iterator(corpus(folder))) {
            SCOPED_TRACE(entry.path().filename().string());
            const auto bytes = core::ReadWholeFile(entry.path());
            Bitmap decoded;
            try {
                decoded = ReadBmp(bytes);
            } catch (const core::FormatError&) {
                continue;
            }
            if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M')
                continue; // an OS/2 bitmap array, which the peek does not open
            BmpHeader header;
            try {
                header = ReadBmpHeader(std::span(bytes).first(std::min<std::size_t>(bytes.size(), 64)));
            } catch (const core::ImageTooLarge&) {
                // Only an embedded JPEG stream, whose bit count is 0, is refused although it decodes.
                EXPECT_EQ(bytes.at(28) | (bytes.at(29) << 8), 0);
                continue;
            }
            EXPECT_EQ(header.width, std::uint64_t(decoded.width()));
            EXPECT_EQ(header.height, std::uint64_t(decoded.height()));
            EXPECT_EQ(header.bitCount, std::uint32_t(decoded.sourceBitsPerPixel));
            ++compared;
        }
    }
    EXPECT_GT(compared, 40);
    const std::vector<std::uint8_t> notBitmap = {'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0};
    EXPECT_THROW(ReadBmpHeader(notBitmap), core::FormatError);
    const auto written = WriteBmp(Bitmap(3, 2));
    EXPECT_THROW(ReadBmpHeader(std::span(written).first(16)), core::FormatError) << "cut short";
}

} // namespace
} // namespace tvx::image
