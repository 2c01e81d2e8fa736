#include "image/gif/lzw.h"

#include "core/byte_io.h"
#include "image/gif/gif_blocks.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <vector>

namespace tvx::image::gif {
namespace {

std::vector<std::uint8_t> randomPixels(std::size_t n, int colours, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, colours - 1);
    std::vector<std::uint8_t> v(n);
    for (auto& p : v)
        p = static_cast<std::uint8_t>(pick(rng));
    return v;
}

// Strips the code size byte and the sub-block framing the encoder wrote.
std::vector<std::uint8_t> payload(const std::vector<std::uint8_t>& encoded)
{
    core::ByteReader reader(std::span<const std::uint8_t>(encoded).subspan(1));
    std::vector<std::uint8_t> data;
    ReadSubBlockData(reader, data);
    EXPECT_TRUE(reader.atEnd()) << "terminator must be the last byte";
    return data;
}

// Packs codes LSB first, as a hand-written stream.
std::vector<std::uint8_t> packCodes(const std::vector<std::pair<int, int>>& codes)
{
    std::vector<std::uint8_t> out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (auto [code, width] : codes) {
        acc |= static_cast<std::uint32_t>(code) << bits;
        bits += width;
        while (bits >= 8) {
            out.push_back(static_cast<std::uint8_t>(acc));
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0)
        out.push_back(static_cast<std::uint8_t>(acc));
    return out;
}

TEST(GifLzw, RoundTripsEveryKindOfInput)
{
    struct Case {
        const char* name;
        int codeSize;
        std::vector<std::uint8_t> pixels;
    };
    std::vector<Case> cases = {
        {"one pixel", 2, {1}},
        {"two colours", 2, randomPixels(10000, 2, 1)},
        {"sixteen colours", 4, randomPixels(50000, 16, 2)},
        {"noise fills the table many times", 8, randomPixels(300000, 256, 3)},
        {"one long run, strings up to the table's end", 8, std::vector<std::uint8_t>(2000000, 7)},
        {"empty", 8, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> encoded;
        LzwEncode(c.codeSize, c.pixels, encoded);
        ASSERT_EQ(encoded[0], c.codeSize) << c.name;
        std::vector<std::uint8_t> decoded(c.pixels.size() + 16, 0xEE);
        const auto result = LzwDecode(c.codeSize, payload(encoded), decoded);
        EXPECT_EQ(result.end, LzwEnd::EndCode) << c.name;
        ASSERT_EQ(result.pixels, c.pixels.size()) << c.name;
        decoded.resize(c.pixels.size());
        EXPECT_EQ(decoded, c.pixels) << c.name;
    }
}

TEST(GifLzw, EndCodeFollowsTheLastPixelWhereverTheTableResets)
{
    // Around the first table reset the last pixel may be the one sent just before the clear code; the
    // stream must still hold exactly the pixels given, none twice.
    const auto pixels = randomPixels(6000, 256, 9);
    for (std::size_t n = 3700; n < 6000; ++n) {
        std::vector<std::uint8_t> encoded;
        LzwEncode(8, std::span(pixels).first(n), encoded);
        std::vector<std::uint8_t> decoded(n + 8);
        const auto result = LzwDecode(8, payload(encoded), decoded);
        ASSERT_EQ(result.pixels, n) << "length " << n;
        ASSERT_EQ(result.end, LzwEnd::EndCode) << "length " << n;
        ASSERT_TRUE(std::equal(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(n), decoded.begin()));
    }
}

TEST(GifLzw, OnePixelIsClearPixelEnd)
{
    std::vector<std::uint8_t> encoded;
    LzwEncode(2, std::vector<std::uint8_t>{3}, encoded);
    // code size 2; one sub-block of clear (4), pixel 3 and end (5), three bits each, LSB first:
    // bits 0-2 = 100b, 3-5 = 011b, 6-8 = 101b -> 0x5C 0x01
    EXPECT_EQ(encoded, (std::vector<std::uint8_t>{0x02, 0x02, 0x5C, 0x01, 0x00}));
}

TEST(GifLzw, SubBlocksAreFullExceptTheLast)
{
    std::vector<std::uint8_t> encoded;
    LzwEncode(8, randomPixels(5000, 256, 4), encoded);
    std::size_t at = 1;
    std::vector<std::size_t> sizes;
    while (encoded[at] != 0) {
        sizes.push_back(encoded[at]);
        at += encoded[at] + 1u;
    }
    ASSERT_GT(sizes.size(), 2u);
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i)
        EXPECT_EQ(sizes[i], 255u);
}

TEST(GifLzw, HandWrittenStreams)
{
    // Code size 2: clear 4, end 5, first free code 6, codes 3 bits wide until entry 7 is added.
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> codes;
        std::size_t want;
        std::vector<std::uint8_t> pixels;
        LzwEnd end;
    };
    const std::vector<Case> cases = {
        {"starts without a clear code", {{1, 3}, {1, 3}, {5, 3}}, 4, {1, 1}, LzwEnd::EndCode},
        {"double clear", {{4, 3}, {4, 3}, {2, 3}, {5, 3}}, 4, {2}, LzwEnd::EndCode},
        // 1, then 6 = "1"+"1" (the KwKwK case: 6 is the code being defined), then 6 again
        {"KwKwK", {{4, 3}, {1, 3}, {6, 3}, {6, 3}, {5, 4}}, 8, {1, 1, 1, 1, 1}, LzwEnd::EndCode},
        {"code beyond the next free one", {{4, 3}, {1, 3}, {7, 3}}, 4, {1}, LzwEnd::InvalidCode},
        {"table code right after a clear", {{4, 3}, {6, 3}}, 4, {}, LzwEnd::InvalidCode},
        {"data runs out", {{4, 3}, {2, 3}}, 4, {2}, LzwEnd::OutOfCodes},
        {"surplus pixels are cut", {{4, 3}, {3, 3}, {6, 3}}, 2, {3, 3}, LzwEnd::Complete},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out(c.want, 0xEE);
        const auto result = LzwDecode(2, packCodes(c.codes), out);
        EXPECT_EQ(result.end, c.end) << c.name;
        ASSERT_EQ(result.pixels, c.pixels.size()) << c.name;
        out.resize(result.pixels);
        EXPECT_EQ(out, c.pixels) << c.name;
    }
}

TEST(GifLzw, FullTableKeepsTwelveBitCodesWithoutNewEntries)
{
    // Code size 8: after clear, 256 + 3839 codes fill entries 258..4095; from then on codes stay 12 bits
    // and no entry is added, so code 4095 keeps meaning what it meant when the table filled.
    std::vector<std::pair<int, int>> codes = {{256, 9}};
    std::vector<std::uint8_t> expected;
    int width = 9;
    int next = 258;
    bool firstCode = true;
    while (next < 4096) {
        const int pixel = static_cast<int>(expected.size() % 251);
        codes.push_back({pixel, width});
        expected.push_back(static_cast<std::uint8_t>(pixel));
        if (!firstCode) {
            ++next;
            if (next == (1 << width) && width < 12)
                ++width;
        }
        firstCode = false;
    }
    // entry 4095 = previous literal + first char of the last literal
    const std::uint8_t a = expected[expected.size() - 2];
    const std::uint8_t b = expected.back();
    codes.push_back({4095, 12});
    expected.push_back(a);
    expected.push_back(b);
    codes.push_back({4095, 12});
    expected.push_back(a);
    expected.push_back(b);
    codes.push_back({257, 12});
    std::vector<std::uint8_t> out(expected.size() + 10);
    const auto result = LzwDecode(8, packCodes(codes), out);
    EXPECT_EQ(result.end, LzwEnd::EndCode);
    ASSERT_EQ(result.pixels, expected.size());
    out.resize(expected.size());
    EXPECT_EQ(out, expected);
}

TEST(GifLzw, LiteralsAboveAByteAndBadCodeSizesAreRefused)
{
    // Code size 9: literal 300 cannot be a palette index.
    std::vector<std::uint8_t> out(4);
    EXPECT_EQ(LzwDecode(9, packCodes({{512, 10}, {300, 10}}), out).end, LzwEnd::InvalidCode);
    EXPECT_FALSE(IsValidMinimumCodeSize(0));
    EXPECT_FALSE(IsValidMinimumCodeSize(12));
    EXPECT_TRUE(IsValidMinimumCodeSize(11));
}

TEST(GifLzw, InterlacedRowOrder)
{
    EXPECT_EQ(InterlacedRowOrder(1), (std::vector<int>{0}));
    EXPECT_EQ(InterlacedRowOrder(3), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(InterlacedRowOrder(5), (std::vector<int>{0, 4, 2, 1, 3}));
    EXPECT_EQ(InterlacedRowOrder(10), (std::vector<int>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
}

} // namespace
} // namespace tvx::image::gif
