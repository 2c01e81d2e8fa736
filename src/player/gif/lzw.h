#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// GIF's variable-length LZW (GIF89a, Appendix F), shared by the reader, the writer and the optimiser.
// Only code streams live here; the sub-block framing around them belongs to the block reader and writer.
namespace tvx::player::gif {

constexpr int MaxLzwBits = 12;
constexpr int MaxLzwCodes = 1 << MaxLzwBits; // 4096

// Minimum code sizes a stream may declare. 0 has no room for the clear and end codes, and from 12 on the
// clear code would lie outside the 4096-entry table, so such image data is refused.
constexpr bool IsValidMinimumCodeSize(int size)
{
    return size >= 1 && size <= 11;
}

enum class LzwEnd {
    Complete,    // every requested pixel was written
    EndCode,     // the end code came before the image was full
    OutOfCodes,  // the data ran out before the image was full
    InvalidCode, // a code that names no table entry (or a literal above 255)
};

struct LzwDecodeResult {
    std::size_t pixels = 0; // how many of out's first bytes were written
    LzwEnd end = LzwEnd::Complete;
};

// Decodes the concatenated data bytes of an image (sub-block payloads, without length bytes) into out,
// stopping when out is full. Decoding starts as after a clear code, the table stops growing at 4095
// entries until the next clear code (the deferred clear many encoders rely on), and a code that is not in
// the table yet is only accepted when it is the next one to be added (the KwKwK case).
// minimumCodeSize must satisfy IsValidMinimumCodeSize.
LzwDecodeResult LzwDecode(int minimumCodeSize, std::span<const std::uint8_t> data, std::span<std::uint8_t> out);

// Encodes pixels (each below 1 << minimumCodeSize, minimumCodeSize 2..8) as GIF image data: the minimum
// code size byte, data sub-blocks of at most 255 bytes and the zero-length terminator, appended to out.
// A clear code is sent whenever the table reaches 4094 codes.
void LzwEncode(int minimumCodeSize, std::span<const std::uint8_t> pixels, std::vector<std::uint8_t>& out);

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

// Rewrites out as the last encoding made with table (by LzwEncodeChoices with keepFull, on the same
// pixels and choices), with the codes of every stretch in which its table was full replaced by the fewest
// that cover it: what optimalFull gives, for only the encoding a caller keeps of several.
void LzwShortenFullStretches(std::span<const std::uint8_t> first, std::span<const std::int16_t> second,
                             LzwChoiceTable& table, std::vector<std::uint8_t>& out);

// The order in which an interlaced image stores its rows: every 8th row from 0, every 8th from 4, every
// 4th from 2, every 2nd from 1. Element i is the picture row of the i-th stored row.
std::vector<int> InterlacedRowOrder(int height);

} // namespace tvx::player::gif
