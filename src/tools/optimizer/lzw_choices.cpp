#include "tools/optimizer/lzw_choices.h"

#include "core/errors.h"

#include <algorithm>
#include <array>
#include <memory>

namespace tvx::tools {

namespace gif = image::gif;

namespace {

// The string table of the choice encoder, which looks up two or more strings per pixel where the plain
// encoder looks up one: a slot holds the string's key (prefix << 8 | pixel, plus 1: prefixes stay below
// 4095) above its code (12 bits), so a look-up reads one word, and 0 marks a free slot. Emptying it
// writes 64 KB, once per table started.
class ChoiceStringTable {
public:
    static constexpr int SlotBits = 14;
    static constexpr std::size_t Slots = std::size_t(1) << SlotBits; // four times the codes it ever holds

    ChoiceStringTable() { clear(); }
    void clear() { m_slots.fill(0); }

    // The code of (prefix, pixel), or -1 with slot set to where it would go.
    int find(int prefixCode, int pixel, std::size_t& slot) const
    {
        const std::uint32_t key =
            ((static_cast<std::uint32_t>(prefixCode) << 8) | static_cast<std::uint32_t>(pixel)) + 1;
        for (std::size_t s = (key * 0x9E3779B1u) >> (32 - SlotBits);; s = (s + 1) & (Slots - 1)) {
            const std::uint32_t entry = m_slots[s];
            if ((entry >> 12) == key)
                return static_cast<int>(entry & 0xFFF);
            if (entry == 0) {
                slot = s;
                return -1;
            }
        }
    }
    int find(int prefixCode, int pixel) const
    {
        std::size_t slot = 0;
        return find(prefixCode, pixel, slot);
    }
    void insert(std::size_t slot, int prefixCode, int pixel, int code)
    {
        const std::uint32_t key =
            ((static_cast<std::uint32_t>(prefixCode) << 8) | static_cast<std::uint32_t>(pixel)) + 1;
        m_slots[slot] = key << 12 | static_cast<std::uint32_t>(code);
    }

private:
    std::array<std::uint32_t, Slots> m_slots;
};

// A stretch of an encoding during which the table was full, kept to be re-parsed later: the table's
// strings as they were (code << 20 | prefix << 8 | pixel, 16 KB where a copy of the hash table took 96),
// and where the stretch lies in the pixels and in the codes.
struct FullStretch {
    std::vector<std::uint32_t> entries;
    std::array<std::uint16_t, gif::MaxLzwCodes> lengths{};
    std::size_t begin = 0, end = 0;           // pixels
    std::size_t firstCode = 0, codeCount = 0; // in the codes of the encoding
    int firstPixel = 0;                       // the value the stretch's first pixel must keep
};

// Working memory of the shortest parse.
struct ParseScratch {
    std::vector<std::uint32_t> cost; // codes needed from each pixel on
    std::vector<std::uint16_t> stepCode;
    std::vector<std::uint32_t> stepLength;
    std::vector<std::uint32_t> heuristic; // code | length << 12 of the string the encoder chose there, or 0
    std::vector<std::pair<int, std::uint32_t>> stack;
    std::vector<std::uint32_t> shorter;
    ChoiceStringTable table; // a stretch's strings, looked up
};

} // namespace

// The choice encoder's table: the encoder's own, plus lookups that answer -1 and insertions that keep
// the older code of a string already there (flexible parsing may add a string twice, as the decoder
// does; lookups then give the first).
struct LzwChoiceTable::Impl {
    ChoiceStringTable table;
    // The strings in table since it was last emptied, as FullStretch keeps them.
    std::vector<std::uint32_t> entries;
    // How many pixels each code stands for (literals: 1).
    std::array<std::uint16_t, gif::MaxLzwCodes> lengths{};
    // Codes with their widths (code | width << 16) until the stream is packed, so that the codes of a
    // full table's stretch can be replaced by a shorter parse.
    std::vector<std::uint32_t> codes;
    int minimumCodeSize = 0;
    // The full stretches of the last encoding, when it was asked to keep them (the first stretchCount).
    std::vector<std::unique_ptr<FullStretch>> stretches;
    std::size_t stretchCount = 0;
    ParseScratch scratch;
    ChoiceStringTable fresh;              // a table started over, to see what clearing would give
    std::vector<std::uint8_t> keepColour; // free pixels that start out on their first choice
    std::vector<std::uint8_t> fixed;      // the pixels with every free one on its second value

    int find(int prefixCode, int pixel) const
    {
        std::size_t slot = 0;
        return table.find(prefixCode, pixel, slot);
    }
    void insert(int prefixCode, int pixel, int code)
    {
        std::size_t slot = 0;
        if (table.find(prefixCode, pixel, slot) < 0) {
            table.insert(slot, prefixCode, pixel, code);
            entries.push_back(static_cast<std::uint32_t>(code) << 20 | static_cast<std::uint32_t>(prefixCode) << 8 |
                              static_cast<std::uint32_t>(pixel));
        }
        lengths[static_cast<std::size_t>(code)] =
            static_cast<std::uint16_t>(lengths[static_cast<std::size_t>(prefixCode)] + 1);
    }
};

LzwChoiceTable::LzwChoiceTable() : m_impl(std::make_unique<Impl>()) {}
LzwChoiceTable::~LzwChoiceTable() = default;
LzwChoiceTable::LzwChoiceTable(LzwChoiceTable&&) noexcept = default;
LzwChoiceTable& LzwChoiceTable::operator=(LzwChoiceTable&&) noexcept = default;

LzwChoiceTable::Impl& LzwChoiceTable::impl()
{
    if (!m_impl)
        m_impl = std::make_unique<Impl>();
    return *m_impl;
}

namespace {

// The fewest codes that cover the pixels of a full stretch with its table (every code of a full table has
// the same width, so fewer codes is a shorter stream), into scratch.shorter. The stretch's first pixel
// keeps its value; elsewhere either choice of a pixel may be taken. False, with nothing chosen, when the
// given codes (the encoder's own for the stretch) are no longer than that.
bool ShortestParse(const FullStretch& st, std::span<const std::uint32_t> given, std::span<const std::uint8_t> first,
                   std::span<const std::int16_t> second, ParseScratch& t)
{
    // Where strings average more than this many pixels, the search is long (it walks each of them from
    // every pixel) and finds little: a test card's stretches gave back 0.02 % for 15 % of the time.
    constexpr std::size_t LongStrings = 12;
    if (st.end <= st.begin || given.empty() || st.end - st.begin > LongStrings * given.size())
        return false;
    t.table.clear();
    for (const std::uint32_t e : st.entries) {
        std::size_t slot = 0;
        const int prefix = static_cast<int>((e >> 8) & 0xFFF), pixel = static_cast<int>(e & 0xFF);
        if (t.table.find(prefix, pixel, slot) < 0)
            t.table.insert(slot, prefix, pixel, static_cast<int>(e >> 20));
    }
    auto find = [&](int prefix, int pixel) {
        std::size_t slot = 0;
        return t.table.find(prefix, pixel, slot);
    };
    const std::size_t begin = st.begin;
    const std::size_t n = st.end - begin;
    const std::uint32_t width = given[0] >> 16;
    t.cost.assign(n + 1, 0);
    t.stepCode.resize(n);
    t.stepLength.resize(n);
    // The encoder's own strings stay candidates, so that the search can stop at MaxDepth pixels (long
    // runs of flat colour would otherwise cost a walk of their whole length from every pixel) and still
    // never end up with more codes than the encoder chose.
    t.heuristic.assign(n, 0);
    {
        std::size_t p = 0;
        for (const std::uint32_t c : given) {
            if (p >= n)
                return false;
            const std::uint32_t code = c & 0xFFFF;
            const std::uint32_t length = st.lengths[code];
            t.heuristic[p] = code | length << 12;
            p += length;
        }
        if (p != n)
            return false; // the codes do not cover the stretch as expected: keep them
    }
    constexpr std::uint32_t MaxDepth = 32;
    // Each path the search follows is a string of the table, so one pixel may cost thousands of look-ups
    // where the table holds many mixes of the two choices; past this budget the encoder's codes stay.
    std::size_t budget = 64 * n;
    auto& stack = t.stack;
    for (std::size_t j = n; j-- > 0;) {
        const std::size_t at = begin + j;
        std::uint32_t best = UINT32_MAX;
        if (t.heuristic[j] != 0) {
            const std::uint32_t length = t.heuristic[j] >> 12;
            best = 1 + t.cost[j + length];
            t.stepCode[j] = static_cast<std::uint16_t>(t.heuristic[j] & 0xFFF);
            t.stepLength[j] = length;
        }
        stack.clear();
        if (j == 0) {
            stack.emplace_back(st.firstPixel, 1);
        } else {
            stack.emplace_back(first[at], 1);
            if (!second.empty() && second[at] >= 0 && second[at] != first[at])
                stack.emplace_back(second[at], 1);
        }
        while (!stack.empty()) {
            const auto [code, length] = stack.back();
            stack.pop_back();
            const std::uint32_t c = 1 + t.cost[j + length];
            // Longer strings first on equal cost: fewer steps to follow when the stream is written.
            if (c < best || (c == best && length > t.stepLength[j])) {
                best = c;
                t.stepCode[j] = static_cast<std::uint16_t>(code);
                t.stepLength[j] = length;
            }
            if (j + length >= n || length >= MaxDepth)
                continue;
            if (budget < 2)
                return false;
            budget -= 2;
            const std::size_t k = at + length;
            const int a = find(code, first[k]);
            if (a >= 0)
                stack.emplace_back(a, length + 1);
            if (!second.empty() && second[k] >= 0 && second[k] != first[k]) {
                const int b = find(code, second[k]);
                if (b >= 0)
                    stack.emplace_back(b, length + 1);
            }
        }
        t.cost[j] = best;
    }
    if (t.cost[0] >= given.size())
        return false;
    t.shorter.clear();
    for (std::size_t j = 0; j < n; j += t.stepLength[j])
        t.shorter.push_back(t.stepCode[j] | width << 16);
    return true;
}

void PackCodes(int minimumCodeSize, std::span<const std::uint32_t> codes, std::vector<std::uint8_t>& out)
{
    out.push_back(static_cast<std::uint8_t>(minimumCodeSize));
    gif::LzwBitPacker packer(out);
    for (const std::uint32_t c : codes)
        packer.put(static_cast<int>(c & 0xFFFF), static_cast<int>(c >> 16));
    packer.finish();
}

// Bits a greedy parse of [begin, end) takes with the table as it is (full: nothing is added), the pixel at
// begin taking firstPixel, elsewhere the first value wherever it continues a string.
std::size_t FullTableBits(const LzwChoiceTable::Impl& t, std::span<const std::uint8_t> first,
                          std::span<const std::int16_t> second, std::size_t begin, std::size_t end, int firstPixel)
{
    std::size_t codes = 0;
    int code = firstPixel;
    for (std::size_t k = begin + 1; k < end; ++k) {
        int c = t.find(code, first[k]);
        if (c < 0 && !second.empty() && second[k] >= 0)
            c = t.find(code, second[k]);
        if (c >= 0) {
            code = c;
            continue;
        }
        ++codes;
        code = first[k];
    }
    return (codes + 1) * gif::MaxLzwBits;
}

// Bits the same stretch takes after a clear code, greedily, with a table that starts over and grows.
std::size_t FreshTableBits(ChoiceStringTable& t, int minimumCodeSize, std::span<const std::uint8_t> first,
                           std::span<const std::int16_t> second, std::size_t begin, std::size_t end, int firstPixel)
{
    t.clear();
    const int endCode = (1 << minimumCodeSize) + 1;
    int nextCode = endCode + 1;
    int bits = minimumCodeSize + 1;
    int limit = 1 << bits;
    std::size_t total = 0;
    int code = firstPixel;
    for (std::size_t k = begin + 1; k < end; ++k) {
        std::size_t slot = 0;
        int c = t.find(code, first[k], slot);
        if (c < 0 && !second.empty() && second[k] >= 0) {
            std::size_t other = 0;
            c = t.find(code, second[k], other);
        }
        if (c >= 0) {
            code = c;
            continue;
        }
        total += static_cast<std::size_t>(bits);
        if (nextCode < 4095) {
            t.insert(slot, code, first[k], nextCode++);
            if (nextCode >= limit && bits < gif::MaxLzwBits) {
                ++bits;
                limit = 1 << bits;
            }
        }
        code = first[k];
    }
    return total + static_cast<std::size_t>(bits);
}

// Both encoders refuse what a decoder could not read back: code sizes outside 2..8, choices that do not
// match the pixels, and values at or past `values`.
void checkChoices(int minimumCodeSize, std::span<const std::uint8_t> first, std::span<const std::int16_t> second,
                  std::size_t values)
{
    if (minimumCodeSize < 2 || minimumCodeSize > 8)
        throw core::TolvexException("Bad LZW code size");
    if (!second.empty() && second.size() != first.size())
        throw core::TolvexException("LZW choices do not match the pixels");
    // Reductions without a branch per pixel: the check runs once for every encoding tried.
    std::uint8_t highest = 0;
    for (const std::uint8_t p : first)
        highest = std::max(highest, p);
    std::int16_t low = -1, high = -1;
    for (const std::int16_t p : second) {
        low = std::min(low, p);
        high = std::max(high, p);
    }
    if ((!first.empty() && highest >= values) || low < -1 ||
        high >= static_cast<int>(std::size_t(1) << minimumCodeSize))
        throw core::TolvexException("Pixel outside the palette");
}

// The encoder, compiled apart for pixels with and without second values: the tests of a pixel's choices
// cost as much as its table look-ups where no pixel has one.
template <bool HasSecond>
void EncodeChoices(int minimumCodeSize, std::span<const std::uint8_t> first, std::span<const std::int16_t> second,
                   const LzwChoicePolicy& policy, LzwChoiceTable::Impl& table)
{
    constexpr int None = -1;
    const int clearCode = 1 << minimumCodeSize;
    const int endCode = clearCode + 1;
    std::fill(table.lengths.begin(), table.lengths.begin() + clearCode, std::uint16_t(1));

    std::vector<std::uint32_t>& codes = table.codes;
    codes.clear();
    int nextCode = endCode + 1;
    int bits = minimumCodeSize + 1;
    int limit = 1 << bits;
    auto emit = [&](int code) {
        codes.push_back(static_cast<std::uint32_t>(code) | static_cast<std::uint32_t>(bits) << 16);
        if (nextCode >= limit && code <= 4095 && bits < gif::MaxLzwBits) {
            ++bits;
            limit = 1 << bits;
        }
    };
    table.table.clear();
    table.entries.clear();
    emit(clearCode);
    int current = None;
    int last = None;
    std::size_t windowStart = 0, windowCodes = 0;
    double bestRate = 0;
    // Pixels per code measured over windows of this many pixels.
    constexpr std::size_t ClearWindow = 512;
    const double clearThreshold = policy.clearThreshold;
    const bool forceClear = !policy.deferredClear;
    const bool lookahead = policy.lookahead;
    // While the table is full it no longer changes, so the codes of that stretch can be chosen afterwards
    // as the fewest that cover it (a shortest path over the pixels); only its first pixel is fixed, being
    // the last of the entry that filled the table.
    bool full = false;
    std::size_t keepUntil = 0; // a tried clear lost up to here
    std::size_t fullStart = 0, fullFirstCode = 0;
    int fullFirstPixel = 0;
    table.stretchCount = 0;
    auto reparseFull = [&](std::size_t end) {
        // Each kept stretch holds a copy of the table (about 100 KB): past MaxKeptStretches an encoding's
        // later stretches stay as encoded.
        constexpr std::size_t MaxKeptStretches = 64;
        if (full && (policy.optimalFull || (policy.keepFull && table.stretchCount < MaxKeptStretches))) {
            if (table.stretches.size() <= table.stretchCount)
                table.stretches.push_back(std::make_unique<FullStretch>());
            FullStretch& st = *table.stretches[table.stretchCount];
            st.entries = table.entries;
            st.lengths = table.lengths;
            st.begin = fullStart;
            st.end = end;
            st.firstCode = fullFirstCode;
            st.codeCount = codes.size() - fullFirstCode;
            st.firstPixel = fullFirstPixel;
            if (policy.optimalFull) {
                if (ShortestParse(st, std::span(codes).subspan(st.firstCode), first, second, table.scratch)) {
                    codes.resize(st.firstCode);
                    codes.insert(codes.end(), table.scratch.shorter.begin(), table.scratch.shorter.end());
                }
            } else {
                ++table.stretchCount;
            }
        }
        full = false;
    };
    // After a code was sent: the entry the decoder adds too, or, with the table full, the decision to
    // clear it. start is where the string that follows begins, pixel its first value.
    auto addEntry = [&](int prefix, int pixel, std::size_t i, std::size_t start) {
        if (nextCode < 4095) {
            table.insert(prefix, pixel, nextCode++);
            if (nextCode == 4095) {
                windowStart = i;
                windowCodes = 0;
                bestRate = 0;
                full = true;
                fullStart = start;
                fullFirstPixel = pixel;
                fullFirstCode = codes.size();
            }
            return;
        }
        // A full table keeps serving while it still fits the picture (a deferred clear, which decoders
        // have long accepted); once strings get clearly shorter than at its best, a fresh table pays for
        // its start-up.
        ++windowCodes;
        if (i - windowStart < ClearWindow)
            return;
        const double rate = double(i - windowStart) / double(windowCodes);
        bool clear = (rate * clearThreshold < bestRate || forceClear) && start >= keepUntil;
        if (clear && first.size() - start <= policy.clearHorizon) {
            // A fresh table needs a while to pay for itself, which the last pixels of a picture may not
            // give it: both are tried on what is left.
            const std::size_t horizon = first.size();
            const std::size_t kept = FullTableBits(table, first, second, start, horizon, pixel);
            const std::size_t fresh =
                FreshTableBits(table.fresh, minimumCodeSize, first, second, start, horizon, pixel);
            if (fresh + gif::MaxLzwBits >= kept) {
                clear = false;
                keepUntil = horizon;
            }
        }
        if (clear) {
            reparseFull(start);
            emit(clearCode);
            nextCode = endCode + 1;
            bits = minimumCodeSize + 1;
            limit = 1 << bits;
            table.table.clear();
            table.entries.clear();
        } else {
            bestRate = std::max(bestRate, rate);
            windowStart = i;
            windowCodes = 0;
        }
    };
    // The longest string the table knows from pos, and the first pixel's choice that gives it.
    auto walk = [&](std::size_t pos, int& start) {
        std::size_t best = 0;
        for (int choice = 0; choice < (HasSecond ? 2 : 1); ++choice) {
            const int v = choice == 0 ? first[pos] : second[pos];
            if (v == None)
                continue;
            int code = v;
            std::size_t length = 1;
            while (pos + length < first.size()) {
                const std::size_t at = pos + length;
                int c = table.find(code, first[at]);
                if (HasSecond && c == None && second[at] != None)
                    c = table.find(code, second[at]);
                if (c == None)
                    break;
                code = c;
                ++length;
            }
            if (length > best) {
                best = length;
                start = v;
            }
        }
        return best;
    };
    // Short runs of free pixels between changed ones on a row keep their colour: the picture's own
    // pattern goes on through them, as it does on the rows where those pixels changed. Longer runs, and
    // runs that reach the edge, start out on their second choice (transparency), which packs into long
    // strings of its own.
    std::vector<std::uint8_t>& keepColour = table.keepColour;
    keepColour.clear();
    const std::size_t rowWidth = policy.rowWidth;
    if (HasSecond && policy.gapColour > 0 && rowWidth > 0) {
        keepColour.assign(first.size(), 0);
        for (std::size_t row = 0; row + rowWidth <= first.size(); row += rowWidth) {
            std::size_t x = 0;
            while (x < rowWidth) {
                if (second[row + x] == None) {
                    ++x;
                    continue;
                }
                std::size_t end = x;
                while (end < rowWidth && second[row + end] != None)
                    ++end;
                if (x > 0 && end < rowWidth && end - x <= policy.gapColour)
                    std::fill(keepColour.begin() + static_cast<std::ptrdiff_t>(row + x),
                              keepColour.begin() + static_cast<std::ptrdiff_t>(row + end), std::uint8_t(1));
                x = end;
            }
        }
    }
    int previous = None; // the code of the current string without its last pixel
    const std::size_t n = first.size();
    const bool useKeep = HasSecond && !keepColour.empty();
    const bool preferSecond = policy.preferSecond;
    // One pixel of lookahead: of two ways to go on, the one the next pixel can extend.
    auto extendsNext = [&](int code, std::size_t i) {
        if (!lookahead || i + 1 >= n)
            return false;
        if (table.find(code, first[i + 1]) != None)
            return true;
        if constexpr (HasSecond)
            return second[i + 1] != None && table.find(code, second[i + 1]) != None;
        return false;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const int a = first[i];
        int preferred = a;
        int other = None;
        if constexpr (HasSecond) {
            const int b = second[i];
            if (b != None) {
                other = b;
                if (useKeep ? keepColour[i] == 0 : (preferSecond ? a != last : b == last)) {
                    preferred = b;
                    other = a;
                }
            }
        }
        if (current == None) {
            current = preferred;
            last = preferred;
            continue;
        }
        int found = table.find(current, preferred);
        int chosen = preferred;
        if (HasSecond && other != None) {
            const int alternative = table.find(current, other);
            if (alternative != None && (found == None || (!extendsNext(found, i) && extendsNext(alternative, i)))) {
                found = alternative;
                chosen = other;
            }
        }
        if (found != None) {
            previous = current;
            current = found;
            last = chosen;
            continue;
        }
        // Flexible parsing: a decoder takes any code the table knows, so the string may end one pixel
        // before its longest match when the string that then starts there is longer by more than that.
        int longest = None;
        if (policy.flexible && previous != None) {
            int restart = None;
            const std::size_t early = walk(i - 1, restart);
            if (early > walk(i, longest) + 1) {
                emit(previous);
                addEntry(previous, restart, i, i - 1);
                current = restart;
                last = restart;
                previous = None;
                --i; // pixel i is taken up again by the string that now starts at i - 1
                continue;
            }
        }
        emit(current);
        // The new string's first pixel is also the last of the entry added now: decide it first.
        if (policy.longestStart && longest != None)
            preferred = longest;
        else if (other != None && extendsNext(other, i) && !extendsNext(preferred, i))
            preferred = other;
        addEntry(current, preferred, i, i);
        previous = None;
        current = preferred;
        last = preferred;
    }
    if (current != None)
        emit(current);
    reparseFull(first.size());
    emit(endCode);
    table.minimumCodeSize = minimumCodeSize;
}

} // namespace

namespace {

// The encoder without the checks of its arguments; the codes stay in the table.
void EncodeChecked(int minimumCodeSize, std::span<const std::uint8_t> first, std::span<const std::int16_t> second,
                   const LzwChoicePolicy& policy, LzwChoiceTable::Impl& table);

// The length of PackCodes' stream, without writing it: the code size byte, the bits in sub-blocks of 255
// bytes with a length byte each, and the terminator.
std::size_t PackedSize(std::span<const std::uint32_t> codes)
{
    std::size_t bits = 0;
    for (const std::uint32_t c : codes)
        bits += c >> 16;
    const std::size_t data = (bits + 7) / 8;
    return 1 + data + (data + 254) / 255 + 1;
}

// Interior runs of free pixels on the rows (those with a changed pixel at both ends), by length up to
// MaxGap: what gapColour acts on.
constexpr std::size_t MaxGap = 64;
std::array<bool, MaxGap + 1> InteriorGaps(std::span<const std::int16_t> second, std::size_t rowWidth)
{
    std::array<bool, MaxGap + 1> lengths{};
    for (std::size_t row = 0; rowWidth > 0 && row + rowWidth <= second.size(); row += rowWidth) {
        std::size_t x = 0;
        while (x < rowWidth) {
            if (second[row + x] < 0) {
                ++x;
                continue;
            }
            std::size_t end = x;
            while (end < rowWidth && second[row + end] >= 0)
                ++end;
            if (x > 0 && end < rowWidth)
                lengths[std::min(end - x, MaxGap)] = true;
            x = end;
        }
    }
    return lengths;
}

// The policy with every field that cannot change the stream on these pixels set to one value, so that
// equal results mean equal streams.
LzwChoicePolicy Canonical(LzwChoicePolicy p, bool anyFree, const std::array<bool, MaxGap + 1>& gaps)
{
    const LzwChoicePolicy plain;
    if (!anyFree || p.fixSecond) {
        // Every pixel has one value: only the parse and the clears are left.
        p.lookahead = plain.lookahead;
        p.preferSecond = plain.preferSecond;
        p.longestStart = plain.longestStart;
        p.rowWidth = plain.rowWidth;
        p.gapColour = plain.gapColour;
        p.fixSecond = true;
        return p;
    }
    if (!p.flexible)
        p.longestStart = false;
    if (p.gapColour > 0 && p.rowWidth > 0 && p.gapColour < MaxGap) {
        // The same runs keep their colour under any limit between the longest run within it and itself.
        std::size_t g = p.gapColour;
        while (g > 1 && !gaps[g])
            --g;
        p.gapColour = g;
        p.preferSecond = plain.preferSecond;
    }
    return p;
}

} // namespace

void LzwEncodeShortest(int minimumCodeSize, std::span<const std::uint8_t> first, std::span<const std::int16_t> second,
                       std::span<const LzwChoicePolicy> policies, LzwChoiceTable& best, LzwChoiceTable& trying,
                       std::vector<std::uint8_t>& out)
{
    checkChoices(minimumCodeSize, first, second, 1 << minimumCodeSize);
    const bool anyFree = std::any_of(second.begin(), second.end(), [](std::int16_t v) { return v >= 0; });
    std::array<bool, MaxGap + 1> gaps{};
    std::size_t gapsWidth = 0; // the row width gaps was found for (0: not yet)
    std::vector<LzwChoicePolicy> tried;
    std::size_t shortest = 0;
    for (const LzwChoicePolicy& policy : policies) {
        if (anyFree && policy.gapColour > 0 && policy.rowWidth > 0 && policy.rowWidth != gapsWidth) {
            gaps = InteriorGaps(second, policy.rowWidth);
            gapsWidth = policy.rowWidth;
        }
        const LzwChoicePolicy canonical = Canonical(policy, anyFree, gaps);
        if (std::find(tried.begin(), tried.end(), canonical) != tried.end())
            continue;
        LzwChoiceTable::Impl& t = trying.impl();
        EncodeChecked(minimumCodeSize, first, second, policy, t);
        // Only the stream that is kept is packed.
        const std::size_t size = PackedSize(t.codes);
        if (tried.empty() || size < shortest) {
            std::swap(best, trying);
            shortest = size;
        }
        tried.push_back(canonical);
    }
    out.clear();
    if (!tried.empty())
        PackCodes(minimumCodeSize, best.impl().codes, out);
}

void LzwEncodeChoices(int minimumCodeSize, std::span<const std::uint8_t> first, std::span<const std::int16_t> second,
                      const LzwChoicePolicy& policy, LzwChoiceTable& tableOwner, std::vector<std::uint8_t>& out)
{
    checkChoices(minimumCodeSize, first, second, 1 << minimumCodeSize);
    LzwChoiceTable::Impl& table = tableOwner.impl();
    EncodeChecked(minimumCodeSize, first, second, policy, table);
    PackCodes(minimumCodeSize, table.codes, out);
}

namespace {

void EncodeChecked(int minimumCodeSize, std::span<const std::uint8_t> first, std::span<const std::int16_t> second,
                   const LzwChoicePolicy& policy, LzwChoiceTable::Impl& table)
{
    if (second.empty()) {
        EncodeChoices<false>(minimumCodeSize, first, second, policy, table);
    } else if (policy.fixSecond) {
        std::vector<std::uint8_t>& fixed = table.fixed;
        fixed.assign(first.begin(), first.end());
        for (std::size_t i = 0; i < fixed.size(); ++i)
            if (second[i] >= 0)
                fixed[i] = static_cast<std::uint8_t>(second[i]);
        // What is kept for the shortest parse holds for the pixels with their choices too: every string
        // of this table is one of the values a pixel may take.
        EncodeChoices<false>(minimumCodeSize, fixed, {}, policy, table);
    } else {
        EncodeChoices<true>(minimumCodeSize, first, second, policy, table);
    }
}

} // namespace

void LzwShortenFullStretches(std::span<const std::uint8_t> first, std::span<const std::int16_t> second,
                             LzwChoiceTable& tableOwner, std::vector<std::uint8_t>& out)
{
    if (!tableOwner.m_impl || tableOwner.m_impl->minimumCodeSize == 0)
        throw core::TolvexException("No encoding to shorten");
    LzwChoiceTable::Impl& t = *tableOwner.m_impl;
    std::vector<std::uint32_t> codes;
    codes.reserve(t.codes.size());
    std::size_t next = 0; // the first code of the encoding not yet taken over
    for (std::size_t k = 0; k < t.stretchCount; ++k) {
        const FullStretch& st = *t.stretches[k];
        if (st.firstCode < next || st.firstCode + st.codeCount > t.codes.size())
            throw core::TolvexException("The kept stretches do not match the encoding");
        codes.insert(codes.end(), t.codes.begin() + static_cast<std::ptrdiff_t>(next),
                     t.codes.begin() + static_cast<std::ptrdiff_t>(st.firstCode));
        const auto given = std::span(t.codes).subspan(st.firstCode, st.codeCount);
        if (st.end <= first.size() && ShortestParse(st, given, first, second, t.scratch))
            codes.insert(codes.end(), t.scratch.shorter.begin(), t.scratch.shorter.end());
        else
            codes.insert(codes.end(), given.begin(), given.end());
        next = st.firstCode + st.codeCount;
    }
    codes.insert(codes.end(), t.codes.begin() + static_cast<std::ptrdiff_t>(next), t.codes.end());
    out.clear();
    PackCodes(t.minimumCodeSize, codes, out);
}

void LzwEncodeLossy(int minimumCodeSize, std::span<const std::uint8_t> first, std::span<const std::int16_t> second,
                    std::span<const std::uint32_t> palette, int transparent, int maxDistance,
                    std::vector<std::uint8_t>& out)
{
    constexpr int None = -1;
    checkChoices(minimumCodeSize, first, second,
                 std::min<std::size_t>(std::size_t(1) << minimumCodeSize, palette.size()));
    const int clearCode = 1 << minimumCodeSize;
    const int endCode = clearCode + 1;

    // Squared distances between palette entries, looked up for every child of every string tried.
    const std::size_t n = palette.size();
    std::vector<std::uint32_t> distance(n * n);
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = 0; b < n; ++b) {
            const int dr = int((palette[a] >> 16) & 0xFF) - int((palette[b] >> 16) & 0xFF);
            const int dg = int((palette[a] >> 8) & 0xFF) - int((palette[b] >> 8) & 0xFF);
            const int db = int(palette[a] & 0xFF) - int(palette[b] & 0xFF);
            distance[a * n + b] = static_cast<std::uint32_t>(dr * dr + dg * dg + db * db);
        }
    }
    const std::uint32_t limit = static_cast<std::uint32_t>(maxDistance) * static_cast<std::uint32_t>(maxDistance);

    // The table as a tree: each code's children in a list, so that every continuation of a string can be
    // weighed, and the exact one found through the hash.
    auto table = std::make_unique<gif::LzwStringTable>();
    std::array<std::int16_t, gif::MaxLzwCodes> firstChild;
    std::array<std::int16_t, gif::MaxLzwCodes> nextSibling;
    std::array<std::uint8_t, gif::MaxLzwCodes> suffix;
    auto resetTree = [&] {
        std::fill(firstChild.begin(), firstChild.end(), std::int16_t(None));
        table->clear();
    };
    resetTree();

    // May the pixel at k show value v? Its own value, its free one, or (opaque pixels only) a colour
    // within the limit.
    auto allowed = [&](std::size_t k, int v) {
        const int wanted = first[k];
        if (v == wanted || (!second.empty() && v == second[k]))
            return true;
        if (v == transparent || wanted == transparent || v >= static_cast<int>(n))
            return false;
        return distance[static_cast<std::size_t>(wanted) * n + static_cast<std::size_t>(v)] <= limit;
    };
    // The longest string of the table from code at position k on whose every pixel may show its value: a
    // search over the tree of continuations, within a budget of steps per pixel (the tree may hold many
    // strings near a run of similar colours).
    struct Step {
        int code;
        std::size_t length;
    };
    std::vector<Step> stack;
    auto longest = [&](int root, std::size_t k, std::size_t& length) {
        int best = root;
        length = 1;
        std::size_t budget = 256;
        stack.clear();
        stack.push_back({root, 1});
        while (!stack.empty() && budget > 0) {
            const Step step = stack.back();
            stack.pop_back();
            if (step.length > length) {
                best = step.code;
                length = step.length;
            }
            const std::size_t at = k + step.length;
            if (at >= first.size())
                continue;
            // Exact continuations last on the stack, so that they are followed first.
            const std::size_t mark = stack.size();
            for (int c = firstChild[static_cast<std::size_t>(step.code)]; c != None && budget > 0;
                 c = nextSibling[static_cast<std::size_t>(c)], --budget) {
                const int v = suffix[static_cast<std::size_t>(c)];
                if (!allowed(at, v))
                    continue;
                stack.push_back({c, step.length + 1});
                if (v == first[at] || (!second.empty() && v == second[at]))
                    std::swap(stack[mark], stack.back());
            }
            std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
        }
        return best;
    };

    out.push_back(static_cast<std::uint8_t>(minimumCodeSize));
    gif::LzwBitPacker packer(out);
    int width = minimumCodeSize + 1;
    int capacity = 1 << width;
    int lastCode = endCode;
    packer.put(clearCode, width);
    std::size_t i = 0;
    int start = second.empty() || second[0] == None ? first[0] : second[0];
    while (i < first.size()) {
        std::size_t length = 1;
        const int code = longest(start, i, length);
        packer.put(code, width);
        i += length;
        if (i >= first.size()) {
            if (lastCode > endCode && lastCode + 1 == capacity && capacity < gif::MaxLzwCodes)
                ++width;
            break;
        }
        // The decoder adds the string just sent followed by the first value of the next one.
        start = second.empty() || second[i] == None ? first[i] : second[i];
        std::size_t slot = 0;
        if (lastCode < gif::MaxLzwCodes - 2 && table->find(code, start, slot) < 0) {
            ++lastCode;
            table->insert(slot, code, start, lastCode);
            suffix[static_cast<std::size_t>(lastCode)] = static_cast<std::uint8_t>(start);
            firstChild[static_cast<std::size_t>(lastCode)] = None;
            nextSibling[static_cast<std::size_t>(lastCode)] = firstChild[static_cast<std::size_t>(code)];
            firstChild[static_cast<std::size_t>(code)] = static_cast<std::int16_t>(lastCode);
            if (lastCode == capacity && width < gif::MaxLzwBits) {
                capacity *= 2;
                ++width;
            }
        } else if (lastCode >= gif::MaxLzwCodes - 2) {
            packer.put(clearCode, width);
            lastCode = endCode;
            width = minimumCodeSize + 1;
            capacity = 1 << width;
            resetTree();
        } else {
            ++lastCode; // the decoder adds the string again; it keeps the first code for it, as we do
            if (lastCode == capacity && width < gif::MaxLzwBits) {
                capacity *= 2;
                ++width;
            }
        }
    }
    packer.put(endCode, width);
    packer.finish();
}

} // namespace tvx::tools
