#include "core/stream_reader.h"

#include "core/budget.h"
#include "core/errors.h"

#include <algorithm>
#include <cstring>

namespace tvx::core {
namespace {

constexpr std::size_t BufferSize = 1 << 16;

} // namespace

std::size_t SpanSource::onRead(std::uint8_t* out, std::size_t count)
{
    const std::size_t n = std::min(count, m_data.size() - m_position);
    if (n != 0)
        std::memcpy(out, m_data.data() + m_position, n);
    m_position += n;
    return n;
}

StreamReader::StreamReader(ByteSource& source, std::string truncatedMessage)
    : m_source(source), m_truncatedMessage(std::move(truncatedMessage)), m_buffer(BufferSize)
{
}

bool StreamReader::fill()
{
    if (m_begin < m_end)
        return true;
    if (m_ended)
        return false;
    m_begin = 0;
    m_end = m_source.read(m_buffer.data(), m_buffer.size());
    if (m_end == 0)
        m_ended = true;
    return m_end != 0;
}

std::span<const std::uint8_t> StreamReader::take(std::size_t most)
{
    if (!fill())
        fail();
    const std::size_t n = std::min(most, m_end - m_begin);
    const std::span<const std::uint8_t> piece(m_buffer.data() + m_begin, n);
    m_begin += n;
    m_consumed += n;
    return piece;
}

void StreamReader::read(std::span<std::uint8_t> out)
{
    std::size_t done = 0;
    while (done < out.size()) {
        const auto piece = take(out.size() - done);
        std::memcpy(out.data() + done, piece.data(), piece.size());
        done += piece.size();
    }
}

std::uint8_t StreamReader::u8()
{
    return take(1)[0];
}

std::uint16_t StreamReader::u16()
{
    std::uint8_t b[2];
    read(b);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t StreamReader::u32()
{
    std::uint8_t b[4];
    read(b);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::vector<std::uint8_t> StreamReader::bytes(std::size_t count, MemoryClaim* keep)
{
    // A count beyond what the budget could ever grant is refused before a byte is read; within it, what
    // the data has shown so far is what is reserved: a count alone buys nothing.
    CheckMemory(count);
    std::vector<std::uint8_t> out;
    MemoryClaim claim;
    while (out.size() < count) {
        const auto piece = take(count - out.size());
        if (out.capacity() < out.size() + piece.size()) {
            const std::size_t grown = std::min(count, std::max(out.capacity() * 2, out.size() + piece.size()));
            claim.resize(grown);
            out.reserve(grown);
        }
        out.insert(out.end(), piece.begin(), piece.end());
    }
    if (keep) {
        claim.resize(0);
        keep->resize(keep->bytes() + out.capacity());
    }
    return out;
}

std::string StreamReader::text(std::size_t count)
{
    const auto raw = bytes(count);
    return {raw.begin(), raw.end()};
}

std::string StreamReader::zeroTerminated(std::size_t maxLength)
{
    std::string out;
    for (;;) {
        if (!fill())
            fail();
        const auto* start = m_buffer.data() + m_begin;
        const auto* stop = m_buffer.data() + m_end;
        const auto* zero = std::find(start, stop, std::uint8_t{0});
        out.append(start, zero);
        const auto used = static_cast<std::size_t>(zero - start) + (zero != stop ? 1 : 0);
        m_begin += used;
        m_consumed += used;
        if (out.size() > maxLength)
            fail("Text too long");
        if (zero != stop)
            return out;
    }
}

void StreamReader::skip(std::uint64_t count)
{
    pass(count, [](std::span<const std::uint8_t>) {});
}

void StreamReader::pass(std::uint64_t count, const std::function<void(std::span<const std::uint8_t>)>& sink)
{
    while (count > 0) {
        const auto piece = take(static_cast<std::size_t>(std::min<std::uint64_t>(count, BufferSize)));
        sink(piece);
        count -= piece.size();
    }
}

void StreamReader::skipToEnd()
{
    while (fill()) {
        m_consumed += m_end - m_begin;
        m_begin = m_end;
    }
}

bool StreamReader::atEnd()
{
    return !fill();
}

void StreamReader::fail() const
{
    throw FormatError(m_truncatedMessage);
}

void StreamReader::fail(const std::string& message) const
{
    throw FormatError(message);
}

} // namespace tvx::core
