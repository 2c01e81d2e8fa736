#include "swf_test_util.h"

#include "core/byte_io.h"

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
    image->Delay = static_cast<std::int16_t>(delay);
    image->Disposal = static_cast<std::uint8_t>(disposal);
    return project.AppendImage(std::move(image));
}

std::vector<std::uint8_t> Wav(int rate, int channels, int bits, int frames)
{
    const std::uint32_t block = static_cast<std::uint32_t>(channels * bits / 8);
    const std::uint32_t size = block * static_cast<std::uint32_t>(frames);
    core::ByteWriter w;
    w.text("RIFF");
    w.u32(36 + size);
    w.text("WAVE");
    w.text("fmt ");
    w.u32(16);
    w.u16(1);
    w.u16(static_cast<std::uint16_t>(channels));
    w.u32(static_cast<std::uint32_t>(rate));
    w.u32(static_cast<std::uint32_t>(rate) * block);
    w.u16(static_cast<std::uint16_t>(block));
    w.u16(static_cast<std::uint16_t>(bits));
    w.text("data");
    w.u32(size);
    for (std::uint32_t i = 0; i < size; ++i)
        w.u8(static_cast<std::uint8_t>((i * 37) & 0xFF));
    return w.take();
}

} // namespace tvx::builders::swftest
