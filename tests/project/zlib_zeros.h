#pragma once

// A zlib stream of prefix, a run of zero bytes and suffix, made without holding the run: the run is cut
// in 1 MiB blocks, each primed with the 32 KiB before it and ended with a full flush, so that every block
// after the first is the same bytes and a gigabyte costs one block of work. Fixtures for records that
// inflate far beyond what they hold.

#include <zlib.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace tvx::test {

inline std::vector<std::uint8_t> ZlibOfZeros(std::span<const std::uint8_t> prefix, std::uint64_t zeros,
                                             std::span<const std::uint8_t> suffix = {})
{
    constexpr std::size_t Block = 1 << 20;
    constexpr std::size_t Window = 32768;
    const std::vector<std::uint8_t> zero(Block, 0);
    const auto piece = [](std::span<const std::uint8_t> input, std::span<const std::uint8_t> dictionary, bool last) {
        z_stream s{};
        if (deflateInit2(&s, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2");
        if (!dictionary.empty())
            deflateSetDictionary(&s, dictionary.data(), static_cast<uInt>(dictionary.size()));
        std::vector<std::uint8_t> out(deflateBound(&s, static_cast<uLong>(input.size())) + 16);
        s.next_in = const_cast<Bytef*>(input.data());
        s.avail_in = static_cast<uInt>(input.size());
        s.next_out = out.data();
        s.avail_out = static_cast<uInt>(out.size());
        deflate(&s, last ? Z_FINISH : Z_FULL_FLUSH);
        out.resize(out.size() - s.avail_out);
        deflateEnd(&s);
        return out;
    };
    const auto tail = [&](std::span<const std::uint8_t> data) {
        return data.subspan(data.size() > Window ? data.size() - Window : 0);
    };
    std::vector<std::uint8_t> out = {0x78, 0xDA};
    const auto add = [&out](const std::vector<std::uint8_t>& bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
    };
    add(piece(prefix, {}, false));
    uLong adler = adler32(adler32(0L, Z_NULL, 0), prefix.data(), static_cast<uInt>(prefix.size()));
    const uLong blockAdler = adler32(adler32(0L, Z_NULL, 0), zero.data(), Block);
    std::uint64_t left = zeros;
    bool first = true;
    std::vector<std::uint8_t> same;
    while (left > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, Block));
        const auto input = std::span(zero).first(n);
        // The first block follows the prefix; later ones follow zeros, so their bytes repeat.
        if (first || n != Block) {
            add(piece(input, first ? tail(prefix) : std::span(zero).first(Window), false));
        } else {
            if (same.empty())
                same = piece(input, std::span(zero).first(Window), false);
            add(same);
        }
        adler = adler32_combine(
            adler, n == Block ? blockAdler : adler32(adler32(0L, Z_NULL, 0), zero.data(), static_cast<uInt>(n)),
            static_cast<z_off_t>(n));
        left -= n;
        first = false;
    }
    // The window before the suffix: the prefix's end and the zeros, the last 32 KiB of them.
    std::vector<std::uint8_t> before(tail(prefix).begin(), tail(prefix).end());
    before.resize(before.size() + static_cast<std::size_t>(std::min<std::uint64_t>(zeros, Window)), 0);
    before.erase(before.begin(), before.end() - static_cast<std::ptrdiff_t>(std::min(before.size(), Window)));
    add(piece(suffix, before, true));
    adler = adler32_combine(adler, adler32(adler32(0L, Z_NULL, 0), suffix.data(), static_cast<uInt>(suffix.size())),
                            static_cast<z_off_t>(suffix.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(adler >> shift));
    return out;
}

} // namespace tvx::test
