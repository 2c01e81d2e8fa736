#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// GIF's variable-length LZW (GIF89a, Appendix F), shared by the reader, the writer and the optimiser:
// the decoder, the plain encoder, and the string table and bit packer every encoder is built from. Only
// code streams and their data sub-blocks live here; the blocks around them belong to the block reader
// and writer.
namespace tvx::image::gif {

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

// Packs codes LSB first into data sub-blocks of 255 bytes (without the code size byte in front).
class LzwBitPacker {
public:
    explicit LzwBitPacker(std::vector<std::uint8_t>& out) : m_out(out) {}

    void put(int code, int width)
    {
        m_acc |= std::uint64_t(static_cast<unsigned>(code)) << m_bits;
        m_bits += width;
        while (m_bits >= 8) {
            m_block[m_fill++] = static_cast<std::uint8_t>(m_acc);
            m_acc >>= 8;
            m_bits -= 8;
            if (m_fill == 255)
                writeBlock();
        }
    }

    // Writes the partial byte and block, then the zero-length terminator.
    void finish()
    {
        if (m_bits > 0) {
            m_block[m_fill++] = static_cast<std::uint8_t>(m_acc);
            m_acc = 0;
            m_bits = 0;
            if (m_fill == 255)
                writeBlock();
        }
        if (m_fill > 0)
            writeBlock();
        m_out.push_back(0);
    }

private:
    void writeBlock()
    {
        m_out.push_back(static_cast<std::uint8_t>(m_fill));
        m_out.insert(m_out.end(), m_block.begin(), m_block.begin() + static_cast<std::ptrdiff_t>(m_fill));
        m_fill = 0;
    }

    std::vector<std::uint8_t>& m_out;
    std::array<std::uint8_t, 255> m_block{};
    std::size_t m_fill = 0;
    std::uint64_t m_acc = 0;
    int m_bits = 0;
};

// Open-addressing table from (prefix code, pixel) to the code of that string. A slot holds the 20-bit key
// with the generation it was filled in above it, so a lookup is one compare and emptying the table after
// a clear code is one increment.
class LzwStringTable {
public:
    static constexpr int SlotBits = 14;
    static constexpr std::size_t Slots = std::size_t(1) << SlotBits; // four times the codes it ever holds

    LzwStringTable()
    {
        m_keys.fill(0);
        m_codes.fill(0);
    }

    void clear()
    {
        if (++m_generation == 0x1000) { // 12 generation bits; start over rarely
            m_keys.fill(0);
            m_generation = 1;
        }
    }

    // The code of (prefix, pixel), or -1 with slot set to where it would go.
    int find(int prefixCode, int pixel, std::size_t& slot) const
    {
        const std::uint32_t key = (static_cast<std::uint32_t>(prefixCode) << 8) | static_cast<std::uint32_t>(pixel);
        const std::uint32_t tagged = (m_generation << 20) | key;
        // A multiplicative hash: folding the pixel into the code's bits let (p, c) and (p ^ d << 6, c ^ d)
        // share a slot, and on noise the probe chains grew so long that they took 98 % of the encoder's time.
        std::size_t s = (key * 0x9E3779B1u) >> (32 - SlotBits);
        for (;;) {
            const std::uint32_t entry = m_keys[s];
            if (entry == tagged)
                return m_codes[s];
            if ((entry >> 20) != m_generation) {
                slot = s;
                return -1;
            }
            s = (s + 1) & (Slots - 1);
        }
    }

    void insert(std::size_t slot, int prefixCode, int pixel, int code)
    {
        const std::uint32_t key = (static_cast<std::uint32_t>(prefixCode) << 8) | static_cast<std::uint32_t>(pixel);
        m_keys[slot] = (m_generation << 20) | key;
        m_codes[slot] = static_cast<std::uint16_t>(code);
    }

private:
    std::array<std::uint32_t, Slots> m_keys;
    std::array<std::uint16_t, Slots> m_codes;
    std::uint32_t m_generation = 1;
};

// The order in which an interlaced image stores its rows: every 8th row from 0, every 8th from 4, every
// 4th from 2, every 2nd from 1. Element i is the picture row of the i-th stored row.
std::vector<int> InterlacedRowOrder(int height);

} // namespace tvx::image::gif
