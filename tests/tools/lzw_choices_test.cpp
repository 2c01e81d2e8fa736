// The optimiser's encoder with free choices, through the shared decoder: whatever it picks, every pixel
// reads back as one of the values it was allowed to take.
#include "tools/optimizer/lzw_choices.h"

#include "core/byte_io.h"
#include "core/errors.h"
#include "image/gif/gif_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <span>
#include <vector>

namespace tvx::tools {
namespace {

namespace gif = image::gif;

std::vector<std::uint8_t> payload(const std::vector<std::uint8_t>& encoded)
{
    core::ByteReader reader(std::span<const std::uint8_t>(encoded).subspan(1));
    std::vector<std::uint8_t> data;
    gif::ReadSubBlockData(reader, data);
    EXPECT_TRUE(reader.atEnd()) << "bytes after the terminator";
    return data;
}

TEST(LzwChoices, EveryPolicyDecodesToAnAllowedValue)
{
    const LzwChoicePolicy policies[] = {
        {},
        {false, true, true, 1.1},
        {true, true, true, 1.3, true, true},
        {true, false, false, 1.7, false, false},
        {.flexible = true, .optimalFull = false},
        {.flexible = true, .clearHorizon = 0},
        {.flexible = true, .rowWidth = 100, .gapColour = 8},   // rows that do not divide the picture
        {.flexible = false, .rowWidth = 1, .gapColour = 1000}, // every run touches an edge
    };
    struct Picture {
        const char* name;
        int codeSize;
        std::size_t pixels;
        int runs;      // 1: noise; larger: runs of one value, so strings grow long and the table fills
        int freeShare; // one pixel in this many has a second choice (0: none)
    };
    const Picture pictures[] = {
        {"noise, 8 bits, some free", 8, 40000, 1, 3},
        {"runs, 8 bits, most free: the table fills and clears", 8, 300000, 7, 1},
        {"2 bits, no choices", 2, 9000, 3, 0},
        {"one pixel", 4, 1, 1, 1},
        {"empty", 3, 0, 1, 1},
    };
    std::mt19937 rng(11);
    LzwChoiceTable table;
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.name);
        const int values = 1 << p.codeSize;
        std::vector<std::uint8_t> first(p.pixels);
        std::vector<std::int16_t> second(p.freeShare ? p.pixels : 0, -1);
        for (std::size_t i = 0; i < p.pixels; ++i) {
            first[i] =
                i % static_cast<std::size_t>(p.runs) == 0 ? static_cast<std::uint8_t>(rng() % values) : first[i - 1];
            if (p.freeShare && rng() % static_cast<unsigned>(p.freeShare) == 0)
                second[i] = static_cast<std::int16_t>(values - 1);
        }
        for (const auto& policy : policies) {
            std::vector<std::uint8_t> encoded;
            LzwEncodeChoices(p.codeSize, first, second, policy, table, encoded);
            ASSERT_EQ(encoded.front(), p.codeSize);
            std::vector<std::uint8_t> decoded(p.pixels + 1, 0);
            const auto data = payload(encoded);
            const auto result = gif::LzwDecode(p.codeSize, data, decoded);
            ASSERT_EQ(result.pixels, p.pixels);
            ASSERT_EQ(result.end, gif::LzwEnd::EndCode);
            for (std::size_t i = 0; i < p.pixels; ++i) {
                const bool allowed = decoded[i] == first[i] || (!second.empty() && decoded[i] == second[i]);
                ASSERT_TRUE(allowed) << "pixel " << i;
            }
        }
    }
}

// Once the table is full it no longer changes, so the fewest codes covering that stretch are found
// exactly; the stream can only get shorter for it, and does where strings vary in length.
TEST(LzwChoices, ShortestParseOfAFullTableNeverLengthensTheStream)
{
    std::mt19937 rng(5);
    struct Picture {
        const char* name;
        int runs;
        int freeShare;
    };
    const Picture pictures[] = {{"noise", 1, 0}, {"noise with free pixels", 1, 4}, {"short runs, many free", 4, 2}};
    LzwChoiceTable table;
    std::size_t saved = 0;
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.name);
        const std::size_t n = 200000;
        std::vector<std::uint8_t> first(n);
        std::vector<std::int16_t> second(p.freeShare ? n : 0, -1);
        for (std::size_t i = 0; i < n; ++i) {
            first[i] = i % static_cast<std::size_t>(p.runs) == 0 ? static_cast<std::uint8_t>(rng() % 40) : first[i - 1];
            if (p.freeShare && rng() % static_cast<unsigned>(p.freeShare) == 0)
                second[i] = 40;
        }
        for (const bool flexible : {false, true}) {
            std::vector<std::uint8_t> greedy, shortest;
            LzwEncodeChoices(8, first, second, {.flexible = flexible, .optimalFull = false}, table, greedy);
            LzwEncodeChoices(8, first, second, {.flexible = flexible, .optimalFull = true}, table, shortest);
            EXPECT_LE(shortest.size(), greedy.size());
            // Shortening afterwards, as the optimiser does for the encoding it keeps, gives the same stream.
            std::vector<std::uint8_t> later;
            LzwEncodeChoices(8, first, second, {.flexible = flexible, .optimalFull = false, .keepFull = true}, table,
                             later);
            EXPECT_EQ(later, greedy);
            LzwShortenFullStretches(first, second, table, later);
            EXPECT_EQ(later, shortest);
            saved += greedy.size() - std::min(greedy.size(), shortest.size());
            std::vector<std::uint8_t> decoded(n);
            const auto data = payload(shortest);
            ASSERT_EQ(gif::LzwDecode(8, data, decoded).pixels, n);
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_TRUE(decoded[i] == first[i] || (!second.empty() && decoded[i] == second[i])) << "pixel " << i;
        }
    }
    EXPECT_GT(saved, 0u);
}

TEST(LzwChoices, RefusesValuesTheCodeSizeCannotHold)
{
    LzwChoiceTable table;
    std::vector<std::uint8_t> out;
    const std::vector<std::uint8_t> small = {0, 1, 2, 3};
    const std::vector<std::int16_t> choices = {-1, 3, -1, 0};
    struct Case {
        const char* name;
        int codeSize;
        std::vector<std::uint8_t> first;
        std::vector<std::int16_t> second;
    };
    const Case cases[] = {
        {"code size 1", 1, small, {}},
        {"code size 9", 9, small, {}},
        {"first value too large", 2, {0, 4}, {}},
        {"second value too large", 2, small, {-1, 4, -1, 0}},
        {"second value below -1", 2, small, {-2, 1, -1, 0}},
        {"second shorter than first", 2, small, {-1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(LzwEncodeChoices(c.codeSize, c.first, c.second, {}, table, out), core::TolvexException);
    }
    out.clear();
    LzwEncodeChoices(2, small, choices, {}, table, out);
    EXPECT_FALSE(out.empty());
}

TEST(LzwChoices, LossyEncodingStaysWithinTheDistanceAndGetsShorter)
{
    // A smooth gradient with noise on a 64-entry grey ramp, some pixels free to be transparent: a
    // decoder must show each pixel its own grey, its free value, or a grey within the distance, never
    // transparency in place of a colour.
    constexpr int Transparent = 63;
    std::vector<std::uint32_t> palette;
    for (int i = 0; i < 64; ++i)
        palette.push_back(0xFF000000u | static_cast<std::uint32_t>(i * 4) * 0x010101u);
    std::mt19937 rng(7);
    const std::size_t n = 200 * 150;
    std::vector<std::uint8_t> first(n);
    std::vector<std::int16_t> second(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        first[i] = static_cast<std::uint8_t>(std::clamp<int>(int(i % 200) / 4 + int(rng() % 5) - 2, 0, 62));
        if (rng() % 4 == 0)
            second[i] = Transparent;
    }
    std::vector<std::uint8_t> exact;
    LzwEncodeLossy(6, first, second, palette, Transparent, 0, exact);
    std::size_t previous = exact.size();
    for (const int distance : {0, 8, 20, 60}) {
        SCOPED_TRACE(distance);
        std::vector<std::uint8_t> out;
        LzwEncodeLossy(6, first, second, palette, Transparent, distance, out);
        std::vector<std::uint8_t> decoded(n);
        const auto data = payload(out);
        ASSERT_EQ(gif::LzwDecode(6, data, decoded).pixels, n);
        for (std::size_t i = 0; i < n; ++i) {
            if (decoded[i] == first[i] || decoded[i] == second[i])
                continue;
            ASSERT_NE(decoded[i], Transparent) << "pixel " << i;
            const int step = std::abs(int(decoded[i]) - int(first[i])) * 4;
            ASSERT_LE(step * step * 3, distance * distance) << "pixel " << i;
        }
        if (distance > 0) {
            EXPECT_LT(out.size(), previous);
        }
        previous = out.size();
    }
}

} // namespace
} // namespace tvx::tools
