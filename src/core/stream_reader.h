#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace tvx::core {

class MemoryClaim;

// Bytes pulled on demand: an inflater, an archive entry, a span. A reader takes what each record holds
// as it goes, so memory follows the records read, never what a stream claims it will produce.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to count bytes into out; fewer only at the end of the stream, 0 once it has ended. Throws
    // core::FormatError for damaged data.
    std::size_t read(std::uint8_t* out, std::size_t count) { return onRead(out, count); }

protected:
    virtual std::size_t onRead(std::uint8_t* out, std::size_t count) = 0;
};

class SpanSource : public ByteSource {
public:
    explicit SpanSource(std::span<const std::uint8_t> data) : m_data(data) {}

protected:
    std::size_t onRead(std::uint8_t* out, std::size_t count) override;

private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_position = 0;
};

// ByteReader's reads over a ByteSource, with the same little-endian fields and the same rule: a read
// that the stream cannot satisfy throws FormatError with the reader's message. Counts from the stream
// are never trusted for an allocation: bytes() grows its result as the bytes arrive, claiming them
// against the memory budget.
class StreamReader {
public:
    explicit StreamReader(ByteSource& source, std::string truncatedMessage = "Unexpected end of data");

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }

    // Exactly out.size() bytes.
    void read(std::span<std::uint8_t> out);
    // count bytes; keep, when given, goes on claiming them for as long as the caller holds them.
    std::vector<std::uint8_t> bytes(std::size_t count, MemoryClaim* keep = nullptr);
    std::string text(std::size_t count);
    // Bytes up to a zero byte, which is consumed; more than maxLength of them is an error.
    std::string zeroTerminated(std::size_t maxLength = std::size_t(16) << 20);
    void skip(std::uint64_t count);
    // Reads what is left and drops it.
    void skipToEnd();
    // Hands count bytes to sink in pieces (of at most 64 KiB), for records copied straight elsewhere.
    void pass(std::uint64_t count, const std::function<void(std::span<const std::uint8_t>)>& sink);

    bool atEnd();
    // Bytes taken from the stream so far.
    std::uint64_t position() const { return m_consumed; }

    [[noreturn]] void fail() const;
    [[noreturn]] void fail(const std::string& message) const;

private:
    bool fill();
    std::span<const std::uint8_t> take(std::size_t most);

    ByteSource& m_source;
    std::string m_truncatedMessage;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::uint64_t m_consumed = 0;
    bool m_ended = false;
};

} // namespace tvx::core
