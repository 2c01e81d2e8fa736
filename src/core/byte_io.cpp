#include "core/byte_io.h"

#include "core/errors.h"

namespace tvx::core {

ByteReader::ByteReader(std::span<const std::uint8_t> data, std::string truncatedMessage)
    : m_data(data), m_truncatedMessage(std::move(truncatedMessage))
{
}

void ByteReader::require(std::size_t count) const
{
    if (count > remaining())
        fail();
}

void ByteReader::seek(std::size_t position)
{
    if (position > m_data.size())
        fail();
    m_position = position;
}

void ByteReader::skip(std::size_t count)
{
    require(count);
    m_position += count;
}

std::uint8_t ByteReader::u8()
{
    require(1);
    return m_data[m_position++];
}

std::uint16_t ByteReader::u16()
{
    require(2);
    const auto value = static_cast<std::uint16_t>(m_data[m_position] | (m_data[m_position + 1] << 8));
    m_position += 2;
    return value;
}

std::uint32_t ByteReader::u32()
{
    require(4);
    const auto value = static_cast<std::uint32_t>(m_data[m_position]) |
                       (static_cast<std::uint32_t>(m_data[m_position + 1]) << 8) |
                       (static_cast<std::uint32_t>(m_data[m_position + 2]) << 16) |
                       (static_cast<std::uint32_t>(m_data[m_position + 3]) << 24);
    m_position += 4;
    return value;
}

std::span<const std::uint8_t> ByteReader::bytes(std::size_t count)
{
    require(count);
    auto view = m_data.subspan(m_position, count);
    m_position += count;
    return view;
}

std::vector<std::uint8_t> ByteReader::copy(std::size_t count)
{
    auto view = bytes(count);
    return {view.begin(), view.end()};
}

std::string ByteReader::text(std::size_t count)
{
    auto view = bytes(count);
    return {view.begin(), view.end()};
}

std::string ByteReader::zeroTerminated()
{
    for (std::size_t i = m_position; i < m_data.size(); ++i) {
        if (m_data[i] == 0) {
            std::string result(m_data.begin() + static_cast<std::ptrdiff_t>(m_position),
                               m_data.begin() + static_cast<std::ptrdiff_t>(i));
            m_position = i + 1;
            return result;
        }
    }
    fail();
}

void ByteReader::fail() const
{
    throw FormatError(m_truncatedMessage);
}

void ByteReader::fail(const std::string& message) const
{
    throw FormatError(message);
}

void ByteWriter::u8(std::uint8_t value)
{
    m_data.push_back(value);
}

void ByteWriter::u16(std::uint16_t value)
{
    m_data.push_back(static_cast<std::uint8_t>(value));
    m_data.push_back(static_cast<std::uint8_t>(value >> 8));
}

void ByteWriter::u32(std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        m_data.push_back(static_cast<std::uint8_t>(value >> shift));
}

void ByteWriter::bytes(std::span<const std::uint8_t> data)
{
    m_data.insert(m_data.end(), data.begin(), data.end());
}

void ByteWriter::text(std::string_view data)
{
    m_data.insert(m_data.end(), data.begin(), data.end());
}

void ByteWriter::zeros(std::size_t count)
{
    m_data.insert(m_data.end(), count, 0);
}

void ByteWriter::patchU8(std::size_t position, std::uint8_t value)
{
    if (position >= m_data.size() || m_data.size() - position < 1)
        throw TolvexException("ByteWriter patch out of range");
    m_data[position] = value;
}

void ByteWriter::patchU16(std::size_t position, std::uint16_t value)
{
    if (position >= m_data.size() || m_data.size() - position < 2)
        throw TolvexException("ByteWriter patch out of range");
    m_data[position] = static_cast<std::uint8_t>(value);
    m_data[position + 1] = static_cast<std::uint8_t>(value >> 8);
}

void ByteWriter::patchU32(std::size_t position, std::uint32_t value)
{
    if (position >= m_data.size() || m_data.size() - position < 4)
        throw TolvexException("ByteWriter patch out of range");
    for (int i = 0; i < 4; ++i)
        m_data[position + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace tvx::core
