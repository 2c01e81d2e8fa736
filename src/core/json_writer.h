#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::core {

// A small streaming JSON writer for machine-readable reports (tolvex-cli info and friends). Output is
// deterministic: keys in the order written, two-space indentation, "\n" line ends, no trailing newline.
// Strings are written as UTF-8; bytes that are not valid UTF-8 become U+FFFD, so any byte string from a
// file gives valid JSON.
class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    // The key of the next value inside an object.
    JsonWriter& key(std::string_view name);

    JsonWriter& value(std::string_view text);
    JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(bool flag);
    JsonWriter& value(std::int64_t number);
    JsonWriter& value(std::uint64_t number);
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, std::int64_t> &&
             !std::same_as<T, std::uint64_t>) JsonWriter& value(T number)
    {
        if constexpr (std::is_signed_v<T>)
            return value(static_cast<std::int64_t>(number));
        else
            return value(static_cast<std::uint64_t>(number));
    }
    JsonWriter& null();
    // A complete JSON text written by someone else, placed as one value (re-indented to fit).
    JsonWriter& raw(std::string_view json);

    // key(name).value(v) in one call.
    template <typename T> JsonWriter& field(std::string_view name, const T& v)
    {
        key(name);
        return value(v);
    }

    // The text so far; complete once every object and array is closed.
    const std::string& str() const { return m_out; }
    bool complete() const { return m_stack.empty() && m_hasRoot; }

    // A file name, which is bytes: valid UTF-8 as it is, and each other byte as the lone surrogate
    // U+DC80 + byte, the form Python gives such names, so that a script's open() of what it read opens
    // the same file. (Readers that take no lone surrogates show U+FFFD there.)
    JsonWriter& fileName(std::string_view name);

    // How bytes that are no UTF-8 are written: as U+FFFD, or escaped as file names are.
    enum class StrayBytes { Replaced, Escaped };
    // The JSON string literal of a text, quotes included.
    static std::string Quote(std::string_view text, StrayBytes stray = StrayBytes::Replaced);

private:
    struct Level {
        bool isObject;
        bool empty = true;
    };
    void beforeValue();
    void newline();

    std::string m_out;
    std::vector<Level> m_stack;
    bool m_afterKey = false;
    bool m_hasRoot = false;
};

} // namespace tvx::core
