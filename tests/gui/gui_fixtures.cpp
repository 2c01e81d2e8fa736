#include "gui_fixtures.h"

#include "core/byte_io.h"
#include "core/file_io.h"
#include "image/bmp_codec.h"
#include "image/jpeg_codec.h"
#include "player/ttolvex.h"
#include "project/effect_table.h"
#include "project/tvx_file.h"
#include "tools/gif_builder.h"

#include <fstream>

namespace tvx::test {

void WriteGif(const std::filesystem::path& file, const GifSpec& spec)
{
    player::TTolvex gif;
    gif.ScreenWidth = static_cast<std::uint16_t>(spec.width);
    gif.ScreenHeight = static_cast<std::uint16_t>(spec.height);
    gif.LoopCount = static_cast<std::uint16_t>(spec.loop);
    for (const image::Argb colour : spec.frames) {
        image::Bitmap picture(spec.width, spec.height, colour);
        if ((colour >> 24) == 0) {
            // Transparent where the colour is; the writer finds the key colour by its RGB.
            picture.fill(0xFF00FF00u);
            picture.transparent = true;
            picture.transparentColor = image::ArgbToColor(0xFF00FF00u);
        }
        gif.AddFrame(0, 0, picture, image::gif::Disposal::Keep, spec.delay);
    }
    gif.SaveToFile(file);
}

void WriteMusicalGif(const std::filesystem::path& file, const MusicalSpec& spec)
{
    project::TTVXFile project;
    project.SetWidth(static_cast<std::uint16_t>(spec.gif.width));
    project.SetHeight(static_cast<std::uint16_t>(spec.gif.height));
    project.Loop = static_cast<std::uint16_t>(spec.gif.loop);
    project.Author = spec.author;
    project.FullScreen = spec.fullScreen;
    project.CloseOnEnd = spec.closeOnEnd;
    for (const image::Argb colour : spec.gif.frames) {
        auto frame = project::TTVXFile::NewImage();
        frame->Bitmap = image::Bitmap(spec.gif.width, spec.gif.height, colour | 0xFF000000u);
        frame->GIF.Delay = static_cast<std::int16_t>(spec.gif.delay);
        project.AppendImage(std::move(frame));
    }
    if (!spec.sound.empty()) {
        project.SetItemIndex(spec.soundFrame);
        project.AddSound(spec.sound.string(), project::PlayMode::Once);
    } else {
        // The extension is written only for a project that has something for it to carry.
        project.SetItemIndex(0);
        project.AddEffect(project::FindPlugInCodeByName("Clear Screen")->Id);
    }
    std::vector<std::uint8_t> bytes;
    tools::BuildGIFOrThrow(project, bytes, true, tools::GifOptimizeLevel::None, 8);
    core::WriteFileAtomically(file, bytes);
}

void WriteBmp(const std::filesystem::path& file, int width, int height, image::Argb colour)
{
    core::WriteFileAtomically(file, image::WriteBmp(image::Bitmap(width, height, colour)));
}

void WriteJpeg(const std::filesystem::path& file, int width, int height, image::Argb colour)
{
    core::WriteFileAtomically(file, image::EncodeJpeg(image::Bitmap(width, height, colour), 90));
}

void WriteSwf(const std::filesystem::path& file, int width, int height)
{
    // SWF file header: "FWS", version, file length; then the frame RECT (Nbits = 16: xmin 0, xmax, ymin
    // 0, ymax, in twips), frame rate 8.8 and frame count; then the End tag.
    std::uint64_t bits = 0;
    int used = 0;
    std::vector<std::uint8_t> packed;
    auto put = [&](std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            bits = (bits << 1) | ((value >> i) & 1);
            if (++used == 8) {
                packed.push_back(static_cast<std::uint8_t>(bits));
                bits = 0;
                used = 0;
            }
        }
    };
    put(16, 5);
    put(0, 16);
    put(static_cast<std::uint32_t>(width * 20), 16);
    put(0, 16);
    put(static_cast<std::uint32_t>(height * 20), 16);
    if (used)
        put(0, 8 - used);
    core::ByteWriter w;
    w.text("FWS");
    w.u8(6);
    const std::uint32_t length = static_cast<std::uint32_t>(8 + packed.size() + 4 + 2);
    w.u32(length);
    w.bytes(packed);
    w.u16(12 << 8); // 12 frames per second
    w.u16(1);
    w.u16(0); // End tag
    core::WriteFileAtomically(file, w.data());
}

void WriteText(const std::filesystem::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

} // namespace tvx::test
