#include "image/outside_tools.h"

#include <array>
#include <cstdio>
#include <sstream>

namespace tvx::test {

std::vector<image::Argb> RgbaToArgb(const std::vector<std::uint8_t>& rgba)
{
    std::vector<image::Argb> out(rgba.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint32_t a = rgba[i * 4 + 3];
        out[i] = a == 0 ? 0
                        : (a << 24) | (std::uint32_t(rgba[i * 4]) << 16) | (std::uint32_t(rgba[i * 4 + 1]) << 8) |
                              rgba[i * 4 + 2];
    }
    return out;
}

std::vector<image::Argb> Pixels(const image::Bitmap& b)
{
    std::vector<image::Argb> out(b.bits(), b.bits() + b.pixelCount());
    for (auto& p : out) {
        if ((p >> 24) == 0)
            p = 0;
    }
    return out;
}

std::vector<std::uint8_t> RunCapture(const std::string& command, int* exitCode)
{
    std::vector<std::uint8_t> out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    std::array<char, 65536> buffer;
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    const int status = ::pclose(pipe);
    if (exitCode)
        *exitCode = status;
    return out;
}

bool HaveTool(const std::string& name)
{
    int code = -1;
    RunCapture("command -v " + name + " >/dev/null 2>&1", &code);
    return code == 0;
}

std::vector<std::vector<image::Argb>> ImageMagickFrames(const std::filesystem::path& gif, int& width, int& height)
{
    const auto size = RunCapture("convert '" + gif.string() + "[0]' -format '%W %H' info: 2>/dev/null");
    std::istringstream in(std::string(size.begin(), size.end()));
    in >> width >> height;
    std::vector<std::vector<image::Argb>> frames;
    if (width <= 0 || height <= 0)
        return frames;
    const auto rgba = RunCapture("convert '" + gif.string() + "' -coalesce -depth 8 rgba:- 2>/dev/null");
    const std::size_t frameBytes = std::size_t(width) * std::size_t(height) * 4;
    for (std::size_t at = 0; at + frameBytes <= rgba.size(); at += frameBytes)
        frames.push_back(
            RgbaToArgb(std::vector<std::uint8_t>(rgba.begin() + static_cast<std::ptrdiff_t>(at),
                                                 rgba.begin() + static_cast<std::ptrdiff_t>(at + frameBytes))));
    return frames;
}

} // namespace tvx::test
