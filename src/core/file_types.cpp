#include "core/file_types.h"

#include <array>
#include <utility>

namespace tvx::core {

std::string FileExtension(std::string_view fileName)
{
    const auto slash = fileName.find_last_of('/');
    const auto leaf = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const auto dot = leaf.find_last_of('.');
    if (dot == std::string_view::npos)
        return "";
    return std::string(leaf.substr(dot));
}

std::string AsciiUpper(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

std::string UpperExtension(std::string_view fileName)
{
    return AsciiUpper(FileExtension(fileName));
}

std::uint16_t FileTypeCode(std::string_view fileName)
{
    static constexpr std::array<std::pair<std::string_view, std::uint16_t>, 13> codes{{
        {".GIF", GifFileCode},
        {".BMP", BmpFileCode},
        {".JPG", JpgFileCode},
        {".SWF", SwfFileCode},
        {".MID", MidFileCode},
        {".WAV", WavFileCode},
        {".MP3", Mp3FileCode},
        {".MOD", ModFileCode},
        {".ITZ", ItzFileCode},
        {".S3M", S3mFileCode},
        {".XM", XmFileCode},
        {".MPP", MppFileCode},
        {".TVX", TvxFileCode},
    }};
    const std::string ext = UpperExtension(fileName);
    for (const auto& [name, code] : codes)
        if (ext == name)
            return code;
    return UnknownFileCode;
}

} // namespace tvx::core
