#include "image/gif/lzw.h"

#include "core/errors.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace tvx::image::gif {

namespace {

// LSB-first bit reader over the joined sub-block payloads. Refills up to 8 bytes at a time so the
// common path is one shift and one mask per code.
class CodeReader {
public:
    explicit CodeReader(std::span<const std::uint8_t> data) : m_data(data.data()), m_size(data.size()) {}

    // -1 when fewer than width bits are left.
    int read(int width)
    {
        if (m_bits < width) {
            refill();
            if (m_bits < width)
                return -1;
        }
        const int code = static_cast<int>(m_acc & ((std::uint64_t(1) << width) - 1));
        m_acc >>= width;
        m_bits -= width;
        return code;
    }

private:
    void refill()
    {
        if (m_pos + 8 <= m_size) {
            std::uint64_t word = 0;
            for (int i = 7; i >= 0; --i)
                word = (word << 8) | m_data[m_pos + static_cast<std::size_t>(i)];
            m_acc |= word << m_bits;
            const int taken = (63 - m_bits) >> 3;
            m_pos += static_cast<std::size_t>(taken);
            m_bits += taken * 8;
            // The bytes beyond `taken` were shifted in only partly or not at all; clear them so the next
            // refill can OR its bytes in.
            m_acc &= (m_bits == 64) ? ~std::uint64_t(0) : ((std::uint64_t(1) << m_bits) - 1);
            return;
        }
        while (m_bits <= 56 && m_pos < m_size) {
            m_acc |= std::uint64_t(m_data[m_pos++]) << m_bits;
            m_bits += 8;
        }
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    std::uint64_t m_acc = 0;
    int m_bits = 0;
};

} // namespace

LzwDecodeResult LzwDecode(int minimumCodeSize, std::span<const std::uint8_t> data, std::span<std::uint8_t> out)
{
    if (!IsValidMinimumCodeSize(minimumCodeSize))
        throw core::TolvexException("Bad LZW code size");

    // Tables are per call, on the stack: nothing is allocated per code. Strings are written straight into
    // the output from their last character backwards, which the stored lengths make possible.
    std::array<std::uint16_t, MaxLzwCodes> prefix;
    std::array<std::uint8_t, MaxLzwCodes> suffix;
    std::array<std::uint8_t, MaxLzwCodes> first;
    std::array<std::uint16_t, MaxLzwCodes> length;
    std::array<std::uint8_t, MaxLzwCodes> spill; // a string that runs past the end of out

    const int clearCode = 1 << minimumCodeSize;
    const int endCode = clearCode + 1;
    const int literals = std::min(clearCode, 256);
    for (int c = 0; c < literals; ++c) {
        prefix[static_cast<std::size_t>(c)] = 0;
        suffix[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c);
        first[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c);
        length[static_cast<std::size_t>(c)] = 1;
    }

    CodeReader reader(data);
    int width = minimumCodeSize + 1;
    int next = clearCode + 2;
    int limit = 2 * clearCode;
    int previous = -1;

    std::uint8_t* const output = out.data();
    const std::size_t count = out.size();
    std::size_t pos = 0;
    LzwDecodeResult result;

    while (pos < count) {
        const int code = reader.read(width);
        if (code < 0) {
            result.end = LzwEnd::OutOfCodes;
            break;
        }
        if (code == clearCode) {
            width = minimumCodeSize + 1;
            next = clearCode + 2;
            limit = 2 * clearCode;
            previous = -1;
            continue;
        }
        if (code == endCode) {
            result.end = LzwEnd::EndCode;
            break;
        }
        if (previous < 0) {
            // First code after a clear (or of the stream): only a literal makes sense.
            if (code >= literals) {
                result.end = LzwEnd::InvalidCode;
                break;
            }
            output[pos++] = static_cast<std::uint8_t>(code);
            previous = code;
            continue;
        }

        int stringCode = code;
        std::size_t stringLength;
        std::uint8_t firstChar;
        bool kwkwk = false;
        if (code < next) {
            if (code < clearCode && code >= literals) {
                result.end = LzwEnd::InvalidCode;
                break;
            }
            stringLength = length[static_cast<std::size_t>(code)];
            firstChar = first[static_cast<std::size_t>(code)];
        } else if (code == next && next < MaxLzwCodes) {
            // KwKwK: the string of the previous code followed by its own first character.
            kwkwk = true;
            stringCode = previous;
            stringLength = std::size_t(length[static_cast<std::size_t>(previous)]) + 1;
            firstChar = first[static_cast<std::size_t>(previous)];
        } else {
            result.end = LzwEnd::InvalidCode;
            break;
        }

        const bool fits = pos + stringLength <= count;
        std::uint8_t* dest = fits ? output + pos : spill.data();
        std::size_t i = stringLength - 1;
        if (kwkwk)
            dest[i--] = firstChar;
        int c = stringCode;
        while (i > 0) {
            dest[i--] = suffix[static_cast<std::size_t>(c)];
            c = prefix[static_cast<std::size_t>(c)];
        }
        dest[0] = suffix[static_cast<std::size_t>(c)];
        if (fits) {
            pos += stringLength;
        } else {
            std::memcpy(output + pos, spill.data(), count - pos);
            pos = count;
        }

        if (next < MaxLzwCodes) {
            const auto n = static_cast<std::size_t>(next);
            prefix[n] = static_cast<std::uint16_t>(previous);
            suffix[n] = firstChar;
            first[n] = first[static_cast<std::size_t>(previous)];
            length[n] = static_cast<std::uint16_t>(length[static_cast<std::size_t>(previous)] + 1);
            ++next;
            if (next >= limit && limit < MaxLzwCodes) {
                limit *= 2;
                ++width;
            }
        }
        previous = code;
    }
    result.pixels = pos;
    return result;
}

void LzwEncode(int minimumCodeSize, std::span<const std::uint8_t> pixels, std::vector<std::uint8_t>& out)
{
    if (minimumCodeSize < 2 || minimumCodeSize > 8)
        throw core::TolvexException("Bad LZW code size");
    const int clearCode = 1 << minimumCodeSize;
    const int endCode = clearCode + 1;
    if (minimumCodeSize < 8) {
        for (const std::uint8_t p : pixels) {
            if (p >= clearCode)
                throw core::TolvexException("Pixel outside the palette");
        }
    }

    out.push_back(static_cast<std::uint8_t>(minimumCodeSize));
    out.reserve(out.size() + pixels.size() / 2 + 64);
    LzwBitPacker packer(out);
    const auto tableOwner = std::make_unique<LzwStringTable>();
    LzwStringTable& table = *tableOwner;

    int width = minimumCodeSize + 1;
    int capacity = 1 << width;
    int lastCode = endCode;
    packer.put(clearCode, width);

    int current = -1; // -1: no string pending (start, or right after a clear code)
    for (const std::uint8_t g : pixels) {
        if (current < 0) {
            current = g;
            continue;
        }
        std::size_t slot = 0;
        const int found = table.find(current, g, slot);
        if (found >= 0) {
            current = found;
            continue;
        }
        packer.put(current, width);
        ++lastCode;
        table.insert(slot, current, g, lastCode);
        current = g;
        if (lastCode == capacity) {
            capacity *= 2;
            ++width;
        } else if (lastCode >= MaxLzwCodes - 2) {
            // Send the pending single pixel before the clear code so the decoder's table (one entry
            // behind ours) fills its last slot, then start over.
            packer.put(current, width);
            packer.put(clearCode, width);
            current = -1;
            lastCode = endCode;
            width = minimumCodeSize + 1;
            capacity = 1 << width;
            table.clear();
        }
    }
    // A string is pending unless the last pixel was already sent before a clear code. The decoder adds a
    // table entry for the last code too (unless it is the first after a clear) and may widen its codes
    // for the end code because of it; the end code must be written at that width or it reads as garbage.
    if (current >= 0) {
        packer.put(current, width);
        if (lastCode > endCode && lastCode + 1 == capacity && capacity < MaxLzwCodes)
            ++width;
    }
    packer.put(endCode, width);
    packer.finish();
}

std::vector<int> InterlacedRowOrder(int height)
{
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(std::max(height, 0)));
    static constexpr int starts[4] = {0, 4, 2, 1};
    static constexpr int steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int r = starts[pass]; r < height; r += steps[pass])
            rows.push_back(r);
    }
    return rows;
}

} // namespace tvx::image::gif
