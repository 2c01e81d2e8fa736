#pragma once

#include <string>
#include <string_view>

namespace tvx::core {

// Strings in stored files are bytes. Files we write hold UTF-8; older files hold Windows-1252. A byte
// string that is valid UTF-8 is taken as it is, anything else is read as Windows-1252, so every stored
// string turns into valid UTF-8 for display.
std::string DecodeStoredText(std::string_view bytes);
// The bytes to store for a UTF-8 text (UTF-8 as it is).
std::string EncodeStoredText(std::string_view utf8);

bool IsValidUtf8(std::string_view bytes);
// Windows-1252 bytes as UTF-8; the five bytes the code page leaves undefined map to U+0081 etc., as
// browsers read them.
std::string Windows1252ToUtf8(std::string_view bytes);

} // namespace tvx::core
