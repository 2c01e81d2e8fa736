#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::core {

// Bounds-checked little-endian reader over bytes that may come from anywhere. Every read checks what
// remains first and throws FormatError with the reader's message, so a record reader never allocates or
// copies on the strength of a count the data cannot back.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data, std::string truncatedMessage = "Unexpected end of data");

    std::size_t size() const { return m_data.size(); }
    std::size_t position() const { return m_position; }
    std::size_t remaining() const { return m_data.size() - m_position; }
    bool atEnd() const { return m_position == m_data.size(); }

    // Throws unless at least count bytes remain.
    void require(std::size_t count) const;
    void seek(std::size_t position);
    void skip(std::size_t count);

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }

    // A view of the next count bytes; valid as long as the underlying data.
    std::span<const std::uint8_t> bytes(std::size_t count);
    std::vector<std::uint8_t> copy(std::size_t count);
    // count raw bytes as a byte string (no decoding).
    std::string text(std::size_t count);
    // Bytes up to (not including) a zero byte, which is consumed; throws when there is none.
    std::string zeroTerminated();

    std::span<const std::uint8_t> rest() const { return m_data.subspan(m_position); }

    [[noreturn]] void fail() const;
    [[noreturn]] void fail(const std::string& message) const;

private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_position = 0;
    std::string m_truncatedMessage;
};

// Little-endian writer into a growing buffer. patch* rewrite bytes already written (sizes known only
// at the end of a record).
class ByteWriter {
public:
    void u8(std::uint8_t value);
    void u16(std::uint16_t value);
    void u32(std::uint32_t value);
    void i8(std::int8_t value) { u8(static_cast<std::uint8_t>(value)); }
    void i16(std::int16_t value) { u16(static_cast<std::uint16_t>(value)); }
    void i32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
    void bytes(std::span<const std::uint8_t> data);
    void text(std::string_view data);
    void zeros(std::size_t count);

    void patchU8(std::size_t position, std::uint8_t value);
    void patchU16(std::size_t position, std::uint16_t value);
    void patchU32(std::size_t position, std::uint32_t value);

    std::size_t size() const { return m_data.size(); }
    const std::vector<std::uint8_t>& data() const { return m_data; }
    std::vector<std::uint8_t> take() { return std::move(m_data); }
    void reserve(std::size_t count) { m_data.reserve(count); }

private:
    std::vector<std::uint8_t> m_data;
};

} // namespace tvx::core
