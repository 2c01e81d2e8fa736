#include "app_fixtures.h"

#include "core/byte_io.h"

#include <fstream>

namespace tvx::test {

void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> SolidBmp(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    constexpr int Width = 16, Height = 12, Row = Width * 3;
    tvx::core::ByteWriter w;
    w.text("BM");
    w.u32(54 + Row * Height); // file size
    w.u32(0);                 // reserved
    w.u32(54);                // pixel offset
    w.u32(40);                // info header size
    w.i32(Width);
    w.i32(Height); // bottom-up
    w.u16(1);      // planes
    w.u16(24);     // bits per pixel
    w.u32(0);      // no compression
    w.u32(Row * Height);
    w.zeros(16); // resolution, colours used, important colours
    for (int i = 0; i < Width * Height; ++i) {
        w.u8(b);
        w.u8(g);
        w.u8(r);
    }
    return w.take();
}

std::vector<std::uint8_t> ToneWav()
{
    constexpr int Rate = 44100, Frames = Rate / 20;
    tvx::core::ByteWriter w;
    w.text("RIFF");
    w.u32(36 + Frames * 4);
    w.text("WAVE");
    w.text("fmt ");
    w.u32(16);
    w.u16(1); // PCM
    w.u16(2); // channels
    w.u32(Rate);
    w.u32(Rate * 4);
    w.u16(4);
    w.u16(16);
    w.text("data");
    w.u32(Frames * 4);
    for (int i = 0; i < Frames; ++i) {
        const std::int16_t v = (i / 50) % 2 ? -12000 : 12000;
        w.i16(v);
        w.i16(v);
    }
    return w.take();
}

} // namespace tvx::test
