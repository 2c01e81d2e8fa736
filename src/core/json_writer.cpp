#include "core/json_writer.h"

#include <stdexcept>

namespace tvx::core {
namespace {

// Length of the valid UTF-8 sequence at text[i], or 0 when the bytes there are not one.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80u)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

std::string JsonWriter::Quote(std::string_view text, StrayBytes stray)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            if (stray == StrayBytes::Escaped) {
                // U+DC80 + the byte: what Python's file names hold for such a byte, so that the name a
                // script reads opens the file it names.
                out += "\\udc";
                out += Hex[(c >> 4) & 0xF];
                out += Hex[c & 0xF];
            } else {
                out += "\\ufffd";
            }
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\u00";
                out += Hex[c >> 4];
                out += Hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
    return out;
}

void JsonWriter::newline()
{
    m_out += '\n';
    m_out.append(m_stack.size() * 2, ' ');
}

void JsonWriter::beforeValue()
{
    if (m_stack.empty()) {
        if (m_hasRoot)
            throw std::logic_error("JsonWriter: a second root value");
        m_hasRoot = true;
        return;
    }
    Level& level = m_stack.back();
    if (level.isObject) {
        if (!m_afterKey)
            throw std::logic_error("JsonWriter: object value without key");
        m_afterKey = false;
        return;
    }
    if (!level.empty)
        m_out += ',';
    level.empty = false;
    newline();
}

JsonWriter& JsonWriter::key(std::string_view name)
{
    if (m_stack.empty() || !m_stack.back().isObject || m_afterKey)
        throw std::logic_error("JsonWriter: key outside an object");
    Level& level = m_stack.back();
    if (!level.empty)
        m_out += ',';
    level.empty = false;
    newline();
    m_out += Quote(name);
    m_out += ": ";
    m_afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::beginObject()
{
    beforeValue();
    m_out += '{';
    m_stack.push_back({true});
    return *this;
}

JsonWriter& JsonWriter::beginArray()
{
    beforeValue();
    m_out += '[';
    m_stack.push_back({false});
    return *this;
}

JsonWriter& JsonWriter::endObject()
{
    if (m_stack.empty() || !m_stack.back().isObject || m_afterKey)
        throw std::logic_error("JsonWriter: unbalanced object");
    const bool empty = m_stack.back().empty;
    m_stack.pop_back();
    if (!empty)
        newline();
    m_out += '}';
    return *this;
}

JsonWriter& JsonWriter::endArray()
{
    if (m_stack.empty() || m_stack.back().isObject)
        throw std::logic_error("JsonWriter: unbalanced array");
    const bool empty = m_stack.back().empty;
    m_stack.pop_back();
    if (!empty)
        newline();
    m_out += ']';
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text)
{
    beforeValue();
    m_out += Quote(text);
    return *this;
}

JsonWriter& JsonWriter::fileName(std::string_view name)
{
    beforeValue();
    m_out += Quote(name, StrayBytes::Escaped);
    return *this;
}

JsonWriter& JsonWriter::value(bool flag)
{
    beforeValue();
    m_out += flag ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::value(std::int64_t number)
{
    beforeValue();
    m_out += std::to_string(number);
    return *this;
}

JsonWriter& JsonWriter::value(std::uint64_t number)
{
    beforeValue();
    m_out += std::to_string(number);
    return *this;
}

JsonWriter& JsonWriter::null()
{
    beforeValue();
    m_out += "null";
    return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json)
{
    beforeValue();
    // Indent the other writer's lines to our depth, leaving the insides of strings alone.
    const std::string indent(m_stack.size() * 2, ' ');
    bool inString = false;
    bool escaped = false;
    for (const char c : json) {
        m_out += c;
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '\n') {
            m_out += indent;
        }
    }
    while (!m_out.empty() && (m_out.back() == ' ' || m_out.back() == '\n'))
        m_out.pop_back();
    return *this;
}

} // namespace tvx::core
