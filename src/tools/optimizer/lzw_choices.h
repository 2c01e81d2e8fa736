#pragma once

#include "image/gif/lzw.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// The optimiser's LZW search: an encoder for pixels that may each take one of two values (their colour
// or the frame's transparent index, where either shows the same picture), which spends those free
// choices, and when to clear a full table, on the shortest stream. Its output is plain GIF image data
// that every decoder reads.
namespace tvx::tools {

// How LzwEncodeChoices spends its free choices and when it clears a full table. No one policy wins on
// every picture, so a caller after the smallest stream tries a few and keeps the shortest.
struct LzwChoicePolicy {
    bool deferredClear = true; // keep a full table while it serves (else clear as soon as it is full)
    bool lookahead = true;     // look one pixel ahead where a choice is free
    bool flexible = false;     // end a string one pixel early when the next one gets longer for it
    // A window of strings this much shorter than the best one since the table filled clears it.
    double clearThreshold = 1.1;
    // A free pixel starts out on its second choice unless its first continues the previous pixel (or the
    // other way round).
    bool preferSecond = true;
    // With flexible parsing: a new string starts with the choice that makes it longest.
    bool longestStart = false;
    // Once the table is full, the fewest codes that cover each stretch until it is cleared.
    bool optimalFull = true;
    // Without optimalFull: keep what LzwShortenFullStretches needs to do the same afterwards.
    bool keepFull = false;
    // Within this many pixels of the end, a clear the window rule asks for is made only when a fresh
    // table would take fewer bits than the full one for the rest (0: always made).
    std::size_t clearHorizon = 32768;
    // The picture's width, for gapColour.
    std::size_t rowWidth = 0;
    // When above 0: free pixels in runs of at most this many between changed pixels (those without a
    // second choice) of one row start out on their first choice, all other free pixels on their second
    // (this replaces preferSecond's rule).
    std::size_t gapColour = 0;
    // Every free pixel takes its second value: no choice is left to the encoder (where changes are
    // scattered, as in dithered pictures, one value everywhere packs better than choices made greedily).
    bool fixSecond = false;

    bool operator==(const LzwChoicePolicy&) const = default;
};

// The string table LzwEncodeChoices works in, kept by the caller so that repeated encodings reuse its
// memory. One table serves one encoding at a time.
class LzwChoiceTable {
public:
    LzwChoiceTable();
    ~LzwChoiceTable();
    LzwChoiceTable(LzwChoiceTable&&) noexcept;
    LzwChoiceTable& operator=(LzwChoiceTable&&) noexcept;

    struct Impl;
    Impl& impl();

private:
    std::unique_ptr<Impl> m_impl;
    friend void LzwEncodeChoices(int, std::span<const std::uint8_t>, std::span<const std::int16_t>,
                                 const LzwChoicePolicy&, LzwChoiceTable&, std::vector<std::uint8_t>&);
    friend void LzwShortenFullStretches(std::span<const std::uint8_t>, std::span<const std::int16_t>, LzwChoiceTable&,
                                        std::vector<std::uint8_t>&);
};

// Encodes pixels of which some may take either of two values, as GIF image data appended to out (code
// size byte, sub-blocks, terminator) in the same framing as LzwEncode. first holds every pixel's first
// value; second is empty or as long as first, holding -1 where the pixel has no alternative. Every
// decoder reads the result as some mix of the two choices per pixel. A full table is kept while strings
// stay long (a deferred clear) unless the policy says otherwise. Values must lie below 1 <<
// minimumCodeSize (2..8).
void LzwEncodeChoices(int minimumCodeSize, std::span<const std::uint8_t> first, std::span<const std::int16_t> second,
                      const LzwChoicePolicy& policy, LzwChoiceTable& table, std::vector<std::uint8_t>& out);

// LzwEncodeChoices with each of the policies, keeping the shortest stream (the first of equal ones) in out
// and its table in best; trying is the table the others are made in. Policies that make the same stream
// on these pixels (those that differ only in how they spend choices where there are none) are tried once.
void LzwEncodeShortest(int minimumCodeSize, std::span<const std::uint8_t> first, std::span<const std::int16_t> second,
                       std::span<const LzwChoicePolicy> policies, LzwChoiceTable& best, LzwChoiceTable& trying,
                       std::vector<std::uint8_t>& out);

// Rewrites out as the last encoding made with table (by LzwEncodeChoices with keepFull, on the same
// pixels and choices), with the codes of every stretch in which its table was full replaced by the fewest
// that cover it: what optimalFull gives, for only the encoding a caller keeps of several.
void LzwShortenFullStretches(std::span<const std::uint8_t> first, std::span<const std::int16_t> second,
                             LzwChoiceTable& table, std::vector<std::uint8_t>& out);

// Lossy encoding: where the string table has no entry for the wanted pixel after the current string, the
// string goes on with the entry whose colour lies nearest to the wanted one, when that is within
// maxDistance (Euclidean, in RGB levels); a free pixel (second >= 0) may take its second value at no cost.
// palette gives each index's colour (0xAARRGGBB); index transparent (or -1) is never taken for an opaque
// pixel. Appends GIF image data as LzwEncode does.
void LzwEncodeLossy(int minimumCodeSize, std::span<const std::uint8_t> first, std::span<const std::int16_t> second,
                    std::span<const std::uint32_t> palette, int transparent, int maxDistance,
                    std::vector<std::uint8_t>& out);

} // namespace tvx::tools
