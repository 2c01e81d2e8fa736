#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tvx::core {

// File-type codes: one small integer per extension. The file formats store them as single bytes, which
// read as the characters '2'..'5', 'd'..'l' and 'o'.
inline constexpr std::uint16_t UnknownFileCode = 0;
inline constexpr std::uint16_t GifFileCode = 50;
inline constexpr std::uint16_t BmpFileCode = 51;
inline constexpr std::uint16_t JpgFileCode = 52;
inline constexpr std::uint16_t SwfFileCode = 53;
inline constexpr std::uint16_t MidFileCode = 100;
inline constexpr std::uint16_t WavFileCode = 101;
inline constexpr std::uint16_t Mp3FileCode = 102;
inline constexpr std::uint16_t ModFileCode = 104;
inline constexpr std::uint16_t ItzFileCode = 105;
inline constexpr std::uint16_t S3mFileCode = 106;
inline constexpr std::uint16_t XmFileCode = 107;
inline constexpr std::uint16_t MppFileCode = 108;
inline constexpr std::uint16_t TvxFileCode = 111;

// text with a-z turned into A-Z and every other byte kept.
std::string AsciiUpper(std::string_view text);

// The extension of the last path component, with its dot, as written ("" when it has none).
std::string FileExtension(std::string_view fileName);
// The same, upper-cased (ASCII), the form extensions are compared in.
std::string UpperExtension(std::string_view fileName);

// The code of the file's extension, compared without regard to case; 0 for any other extension
// (".JPEG" and ".IT" included).
std::uint16_t FileTypeCode(std::string_view fileName);

} // namespace tvx::core
