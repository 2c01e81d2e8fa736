#include "swf_test_util.h"

#include "sound/wav_stream.h"

namespace tvx::builders::swftest {

std::vector<std::uint16_t> TagCodes(const std::vector<std::uint8_t>& movie)
{
    const SWFMovieData data = ReadSWFMovie(movie);
    std::vector<std::uint16_t> codes;
    for (const auto& tag : data.Tags)
        codes.push_back(tag.Code);
    return codes;
}

std::vector<std::vector<std::uint8_t>> TagBodies(const std::vector<std::uint8_t>& movie, std::uint16_t code)
{
    const SWFMovieData data = ReadSWFMovie(movie);
    std::vector<std::vector<std::uint8_t>> bodies;
    for (const auto& tag : data.Tags)
        if (tag.Code == code) {
            const auto body = data.Body(tag);
            bodies.emplace_back(body.begin(), body.end());
        }
    return bodies;
}

int CountOf(const std::vector<std::uint16_t>& codes, std::uint16_t code)
{
    int n = 0;
    for (const auto c : codes)
        n += c == code;
    return n;
}

image::Bitmap Pattern(int width, int height, int seed)
{
    image::Bitmap b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b.setPixel(x, y,
                       0xFF000000u |
                           static_cast<image::Argb>(((x * 7 + seed * 31) & 0xFF) << 16 |
                                                    ((y * 11 + seed * 17) & 0xFF) << 8 | ((x + y + seed) & 0xFF)));
    return b;
}

image::Bitmap Flat(int width, int height, image::Argb rgb)
{
    return image::Bitmap(width, height, 0xFF000000u | rgb);
}

std::unique_ptr<project::TTVXFile> Project(int width, int height)
{
    auto p = std::make_unique<project::TTVXFile>();
    p->SetWidth(static_cast<std::uint16_t>(width));
    p->SetHeight(static_cast<std::uint16_t>(height));
    p->Loop = 0;
    p->SWFLoadingMode = 2;
    p->SWFLoadingText.clear();
    return p;
}

project::TTVXImage& AddFrame(project::TTVXFile& project, const image::Bitmap& picture, int left, int top, int delay,
                             int disposal)
{
    auto image = project::TTVXFile::NewImage();
    image->Bitmap = picture;
    image->Left = left;
    image->Top = top;
    image->HasGIFInfo = 1;
    image->GIF.Delay = static_cast<std::int16_t>(delay);
    image->GIF.Disposal = static_cast<std::uint8_t>(disposal);
    return project.AppendImage(std::move(image));
}

std::vector<std::uint8_t> Wav(int rate, int channels, int bits, int frames)
{
    sound::TWavStream wav;
    wav.SetFormat(sound::WaveFormat::Pcm(static_cast<std::uint32_t>(rate), static_cast<std::uint16_t>(channels),
                                         static_cast<std::uint16_t>(bits)));
    const std::size_t size = std::size_t(channels * bits / 8) * std::size_t(frames);
    for (std::size_t i = 0; i < size; ++i)
        wav.Data().push_back(static_cast<std::uint8_t>((i * 37) & 0xFF));
    return wav.SaveToBytes();
}

} // namespace tvx::builders::swftest
