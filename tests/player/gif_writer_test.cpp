// What the writer produces, judged by outside decoders (giflib, ImageMagick, Pillow) and by our reader.

#include "gif_test_util.h"

#include "core/byte_io.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "image/gif/gif_blocks.h"
#include "player/ttolvex.h"
#include "support/test_support.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace tvx::player {
namespace {

namespace fs = std::filesystem;
using image::Argb;
using image::Bitmap;

// giflib's view of a file: each image's pixels as ARGB (transparent index -> 0), not composed.
struct GiflibImage {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<Argb> pixels;
};

struct MemoryInput {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at = 0;
};

int readMemory(GifFileType* gif, GifByteType* out, int n)
{
    auto* in = static_cast<MemoryInput*>(gif->UserData);
    const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), in->bytes->size() - in->at);
    std::memcpy(out, in->bytes->data() + in->at, take);
    in->at += take;
    return static_cast<int>(take);
}

std::vector<GiflibImage> giflibImages(const std::vector<std::uint8_t>& bytes)
{
    MemoryInput input{&bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&input, readMemory, &error);
    if (!gif) {
        ADD_FAILURE() << "giflib cannot open: " << GifErrorString(error);
        return {};
    }
    std::vector<GiflibImage> images;
    if (DGifSlurp(gif) != GIF_OK) {
        ADD_FAILURE() << "giflib cannot read: " << GifErrorString(gif->Error);
    } else {
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& s = gif->SavedImages[i];
            GraphicsControlBlock gcb{};
            gcb.TransparentColor = NO_TRANSPARENT_COLOR;
            DGifSavedExtensionToGCB(gif, i, &gcb);
            const ColorMapObject* map = s.ImageDesc.ColorMap ? s.ImageDesc.ColorMap : gif->SColorMap;
            GiflibImage img{s.ImageDesc.Left, s.ImageDesc.Top, s.ImageDesc.Width, s.ImageDesc.Height, {}};
            for (int p = 0; p < img.width * img.height; ++p) {
                const int index = s.RasterBits[p];
                if (index == gcb.TransparentColor || !map || index >= map->ColorCount) {
                    img.pixels.push_back(index == gcb.TransparentColor ? 0u : 0xDEADBEEFu);
                    continue;
                }
                const GifColorType c = map->Colors[index];
                img.pixels.push_back(0xFF000000u | (Argb(c.Red) << 16) | (Argb(c.Green) << 8) | c.Blue);
            }
            images.push_back(std::move(img));
        }
    }
    DGifCloseFile(gif, &error);
    return images;
}

std::vector<std::vector<Argb>> pillowFrames(const fs::path& gif, std::size_t frameBytes)
{
    const std::string script = "import sys\nfrom PIL import Image, ImageSequence\n"
                               "for f in ImageSequence.Iterator(Image.open(sys.argv[1])):\n"
                               "    sys.stdout.buffer.write(f.convert('RGBA').tobytes())\n";
    const auto rgba = test::RunCapture("/usr/bin/python3 -c \"" + script + "\" '" + gif.string() + "' 2>/dev/null");
    std::vector<std::vector<Argb>> frames;
    for (std::size_t at = 0; at + frameBytes <= rgba.size(); at += frameBytes)
        frames.push_back(
            test::RgbaToArgb(std::vector<std::uint8_t>(rgba.begin() + static_cast<std::ptrdiff_t>(at),
                                                       rgba.begin() + static_cast<std::ptrdiff_t>(at + frameBytes))));
    return frames;
}

// Pictures the builder hands over: opaque pixels, and with transparency a key colour.
Bitmap pictureWithColours(int w, int h, int colours, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<Argb> palette;
    for (int i = 0; i < colours; ++i)
        palette.push_back(0xFF000000u | (rng() & 0xFFFFFFu));
    Bitmap b(w, h);
    for (std::size_t i = 0; i < b.pixelCount(); ++i)
        b.bits()[i] = palette[rng() % palette.size()];
    return b;
}

Bitmap gradient(int w, int h)
{
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.setPixel(x, y,
                       0xFF000000u | Argb(x * 255 / (w - 1)) << 16 | Argb(y * 255 / (h - 1)) << 8 |
                           Argb((x + y) & 0xFF));
    return b;
}

// What a picture written by AddFrame is meant to show: its colours, and nothing where it is transparent.
std::vector<Argb> meant(const Bitmap& picture)
{
    std::vector<Argb> out;
    const Argb key = image::ColorToArgb(picture.transparentColor) & 0xFFFFFFu;
    for (std::size_t i = 0; i < picture.pixelCount(); ++i) {
        const Argb p = picture.bits()[i];
        out.push_back(picture.transparent && ((p >> 24) == 0 || (p & 0xFFFFFFu) == key) ? 0u : (p | 0xFF000000u));
    }
    return out;
}

TEST(GifWriter, FewColourPicturesKeepEveryPixelInEveryDecoder)
{
    struct Case {
        const char* name;
        Bitmap picture;
    };
    Bitmap keyed = pictureWithColours(40, 30, 256, 5);
    keyed.transparent = true;
    keyed.transparentColor = image::ArgbToColor(keyed.pixel(3, 2)); // one of its 256 colours
    Bitmap twoColours = pictureWithColours(17, 9, 2, 6);
    Bitmap threeColours = pictureWithColours(8, 8, 3, 7);
    std::vector<Case> cases = {
        {"256 colours", pictureWithColours(64, 48, 256, 1)}, {"two colours", twoColours},
        {"three colours: a 4-entry table", threeColours},    {"256 colours, one of them the transparent key", keyed},
        {"one pixel", pictureWithColours(1, 1, 1, 8)},
    };
    test::ScratchDir dir;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTolvex writer;
        writer.ScreenWidth = static_cast<std::uint16_t>(c.picture.width());
        writer.ScreenHeight = static_cast<std::uint16_t>(c.picture.height());
        writer.AddFrame(0, 0, c.picture, image::gif::Disposal::Unspecified, 10);
        const auto bytes = writer.SaveToBytes();
        const auto want = meant(c.picture);

        const auto images = giflibImages(bytes);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].pixels, want) << "giflib";

        TTolvex reader;
        reader.LoadFromBytes(bytes);
        EXPECT_TRUE(reader.Warnings.empty());
        ASSERT_EQ(reader.Frames.size(), 1u);
        EXPECT_EQ(test::Pixels(reader.FrameBitmap(*reader.Frames[0])), want) << "our reader";

        const fs::path file = dir / "out.gif";
        core::WriteFileAtomically(file, bytes);
        if (test::HaveTool("convert")) {
            int w = 0, h = 0;
            const auto frames = test::ImageMagickFrames(file, w, h);
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_EQ(frames[0], want) << "ImageMagick";
        }
        const auto pillow = pillowFrames(file, c.picture.pixelCount() * 4);
        ASSERT_EQ(pillow.size(), 1u);
        EXPECT_EQ(pillow[0], want) << "Pillow";
    }
}

TEST(GifWriter, TrueColourPicturesAreReducedWithoutCrossingTransparency)
{
    // More than 256 colours: quantised. Whatever the palette, the decoders must agree with our reader, and a
    // transparent pixel must stay transparent while no opaque pixel may turn transparent.
    Bitmap picture = gradient(120, 90);
    picture.transparent = true;
    picture.transparentColor = image::ArgbToColor(picture.pixel(10, 10));
    for (int x = 0; x < 120; ++x)
        picture.setPixel(x, 45, image::ColorToArgb(picture.transparentColor)); // a transparent line
    TTolvex writer;
    writer.ScreenWidth = 120;
    writer.ScreenHeight = 90;
    const TTolvexFrame& frame = writer.AddFrame(0, 0, picture, image::gif::Disposal::Unspecified, 5);
    EXPECT_TRUE(frame.Transparent);
    EXPECT_EQ(frame.LocalPalette.count(), 256);
    const auto bytes = writer.SaveToBytes();

    TTolvex reader;
    reader.LoadFromBytes(bytes);
    const auto ours = test::Pixels(reader.FrameBitmap(*reader.Frames[0]));
    const auto images = giflibImages(bytes);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].pixels, ours);
    const auto want = meant(picture);
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(want[i] == 0, ours[i] == 0) << "pixel " << i;
        if (want[i] != 0) {
            // The quantiser may move a colour, but not far.
            for (int shift : {0, 8, 16})
                ASSERT_LE(std::abs(int((want[i] >> shift) & 0xFF) - int((ours[i] >> shift) & 0xFF)), 48) << i;
        }
    }
}

TEST(GifWriter, AnimationsComposeAlikeInOtherDecoders)
{
    // Positions, every disposal and transparency: ImageMagick and Pillow must compose our animation to the
    // pictures our player shows (on a transparent screen: the first frame has transparent pixels).
    const int w = 24, h = 16;
    Bitmap first = pictureWithColours(w, h, 5, 11);
    first.transparent = true;
    first.transparentColor = image::ArgbToColor(first.pixel(0, 0));
    // Pillow clears a disposal-2 area with the frame's transparent index, or else with the background
    // index of its palette where other decoders show the screen's background; a transparent frame keeps
    // every decoder on the same picture.
    Bitmap second = pictureWithColours(10, 6, 3, 12);
    second.transparent = true;
    second.transparentColor = image::ArgbToColor(second.pixel(1, 0));
    Bitmap third = gradient(8, 8);
    third.transparent = true;
    third.transparentColor = image::ArgbToColor(third.pixel(4, 4));
    Bitmap fourth = pictureWithColours(5, 5, 2, 13);
    TTolvex writer;
    writer.ScreenWidth = w;
    writer.ScreenHeight = h;
    writer.LoopCount = 2;
    writer.AddFrame(0, 0, first, image::gif::Disposal::Keep, 10);
    writer.AddFrame(3, 2, second, image::gif::Disposal::RestoreBackground, 10);
    writer.AddFrame(12, 7, third, image::gif::Disposal::RestorePrevious, 10);
    writer.AddFrame(19, 11, fourth, image::gif::Disposal::Unspecified, 10);
    test::ScratchDir dir;
    const fs::path file = dir / "animation.gif";
    writer.SaveToFile(file);

    TTolvex reader;
    reader.LoadFromFile(file);
    const auto shown = test::ComposeAll(reader);
    ASSERT_EQ(shown.size(), 4u);
    std::vector<std::vector<Argb>> ours;
    for (const auto& b : shown)
        ours.push_back(test::Pixels(b));
    if (test::HaveTool("convert")) {
        int iw = 0, ih = 0;
        EXPECT_EQ(test::ImageMagickFrames(file, iw, ih), ours) << "ImageMagick";
    }
    const auto pillow = pillowFrames(file, std::size_t(w) * h * 4);
    ASSERT_EQ(pillow.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i)
        for (std::size_t p = 0; p < ours[i].size(); ++p)
            ASSERT_EQ(pillow[i][p], ours[i][p]) << "Pillow, frame " << i << " pixel " << p;
}

TEST(GifWriter, TransparentFlagWithoutTransparentPixelsWritesAnOpaqueFrame)
{
    Bitmap picture = pictureWithColours(4, 4, 3, 2);
    picture.transparent = true;
    picture.transparentColor = 0x00123456; // not in the picture
    TTolvex writer;
    writer.ScreenWidth = writer.ScreenHeight = 4;
    EXPECT_FALSE(writer.AddFrame(0, 0, picture, image::gif::Disposal::Unspecified, 0).Transparent);
    const auto images = giflibImages(writer.SaveToBytes());
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].pixels, meant(Bitmap(picture)));
}

TEST(GifWriter, ReadAndWrittenAgainKeepsEveryPixel)
{
    // Real files with local palettes, interlace, transparency and every disposal.
    const fs::path corpus = test::SharedDir() / "corpus" / "gif";
    if (!fs::exists(corpus))
        GTEST_SKIP() << "no corpus";
    int files = 0;
    for (const char* name :
         {"peterdn-gif-test-suite/animated_loop_interlaced.gif",
          "peterdn-gif-test-suite/animated_transparent_restoreprev_loop.gif",
          "peterdn-gif-test-suite/animated_transparent_frame_restorebackground_loop.gif", "wuffs/animated-red-blue.gif",
          "wuffs/muybridge.gif", "pillow/dispose_prev.gif", "pillow/chi.gif", "pygif-test-suite/high-color.gif"}) {
        SCOPED_TRACE(name);
        if (!fs::exists(corpus / name))
            continue;
        ++files;
        TTolvex first;
        first.LoadFromFile(corpus / name);
        const auto before = test::ComposeAll(first);
        const auto bytes = first.SaveToBytes();
        TTolvex second;
        second.LoadFromBytes(bytes);
        EXPECT_EQ(second.LoopCount, first.LoopCount);
        const auto after = test::ComposeAll(second);
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(test::Pixels(after[i]), test::Pixels(before[i])) << "frame " << i;
        EXPECT_EQ(giflibImages(bytes).size(), before.size());
    }
    EXPECT_GT(files, 4);
}

TEST(GifWriter, BlocksAroundTheFrames)
{
    TTolvex writer;
    writer.ScreenWidth = 2;
    writer.ScreenHeight = 2;
    writer.LoopCount = 0;
    writer.Comments = {std::string(300, 'c'), "", "second"};
    writer.ExtensionData.assign(600, 0x5A);
    writer.AddFrame(0, 0, pictureWithColours(2, 2, 2, 3), image::gif::Disposal::RestoreBackground, 7);
    const auto bytes = writer.SaveToBytes();

    core::ByteReader r(bytes);
    EXPECT_EQ(r.text(6), "GIF89a");
    r.skip(7); // screen, no global table
    // Loop block before the first frame even for an endless loop.
    EXPECT_EQ(r.copy(19), (std::vector<std::uint8_t>{0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.',
                                                     '0', 0x03, 0x01, 0x00, 0x00, 0x00}));
    // Comments: 255 bytes of the long line, the empty line left out, then "second".
    EXPECT_EQ(r.u8(), 0x21);
    EXPECT_EQ(r.u8(), 0xFE);
    EXPECT_EQ(r.u8(), 255);
    r.skip(255);
    EXPECT_EQ(r.u8(), 6);
    EXPECT_EQ(r.text(6), "second");
    EXPECT_EQ(r.u8(), 0);
    // Graphic control: disposal 2, delay 7.
    EXPECT_EQ(r.copy(8), (std::vector<std::uint8_t>{0x21, 0xF9, 0x04, 0x08, 0x07, 0x00, 0x00, 0x00}));
    // Descriptor with a 2-entry local table, then code size 2.
    EXPECT_EQ(r.u8(), 0x2C);
    r.skip(8);
    EXPECT_EQ(r.u8(), 0x80);
    r.skip(6);
    EXPECT_EQ(r.u8(), 2);
    gif::SkipSubBlocks(r);
    // Our own block: 600 bytes as 255 + 255 + 90.
    EXPECT_EQ(r.copy(3), (std::vector<std::uint8_t>{0x21, 0xFF, 0x0B}));
    EXPECT_EQ(r.text(11), "TOLVEX  1.0");
    for (int n : {255, 255, 90}) {
        EXPECT_EQ(r.u8(), n);
        r.skip(static_cast<std::size_t>(n));
    }
    EXPECT_EQ(r.u8(), 0);
    EXPECT_EQ(r.u8(), 0x3B);
    EXPECT_TRUE(r.atEnd());

    TTolvex reader;
    reader.LoadFromBytes(bytes);
    EXPECT_EQ(reader.ExtensionData, writer.ExtensionData);
    EXPECT_EQ(reader.Comments, (std::vector<std::string>{std::string(255, 'c'), "second"}));
    EXPECT_EQ(reader.Frames[0]->disposal(), image::gif::Disposal::RestoreBackground);
    EXPECT_EQ(reader.Frames[0]->delay(), 7);

    writer.ExtensionData.clear();
    const auto plain = writer.SaveToBytes();
    EXPECT_EQ(std::search(plain.begin(), plain.end(), std::begin("TOLVEX"), std::end("TOLVEX") - 1), plain.end());
}

TEST(GifWriter, ProjectFramesWithAlphaAreEncodedOnSave)
{
    // Frames that carry only a bitmap (as a project hands them over) are encoded when saved; their
    // transparent pixels are those with alpha 0, and opaque black stays opaque.
    TTolvex player;
    player.ScreenWidth = 3;
    player.ScreenHeight = 1;
    auto frame = player.NewFrame();
    Bitmap b(3, 1);
    b.bits()[0] = 0;
    b.bits()[1] = 0xFF000000u;
    b.bits()[2] = 0xFFFF0000u;
    b.drawMode = image::DrawMode::Blend;
    frame->Bitmap = b;
    frame->PixelCount = 1;
    frame->Transparent = true;
    frame->HasControl = true;
    frame->Descriptor.width = 3;
    frame->Descriptor.height = 1;
    player.Frames.push_back(std::move(frame));
    const auto images = giflibImages(player.SaveToBytes());
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].pixels, (std::vector<Argb>{0u, 0xFF000000u, 0xFFFF0000u}));
}

} // namespace
} // namespace tvx::player
