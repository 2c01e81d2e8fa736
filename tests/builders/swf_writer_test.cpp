// The SWF writer: bit-packed records, the file header and its patches, tags as the published SWF file
// format lays them out, lossless bitmaps, sounds and the header reader.

#include "builders/swf/swf_file.h"
#include "builders/swf/swf_sound_data.h"
#include "builders/swf/tswf.h"
#include "builders/swf/tswf_player.h"
#include "core/byte_io.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "swf_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <zlib.h>

namespace tvx::builders {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes built(TSWF& movie)
{
    movie.Build();
    return movie.Body.data();
}

Bytes inflated(std::span<const std::uint8_t> block, std::size_t size)
{
    Bytes out(size + 16);
    uLongf length = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(out.data(), &length, block.data(), static_cast<uLong>(block.size())), Z_OK);
    out.resize(length);
    return out;
}

class Bits : public TSWFObj {
public:
    Bits() : TSWFObj(0, false) {}
    void WriteTo(core::ByteWriter&) override {}
};

TEST(SWFWriter, BitWidthsAndBitPacking)
{
    struct Case {
        std::int64_t n;
        int bits;
    };
    for (const Case c : {Case{0, 1}, Case{1, 2}, Case{-1, 2}, Case{20, 6}, Case{-20, 6}, Case{11000, 15},
                         Case{20480, 16}, Case{0x140000, 22}}) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(SignedBitCount(c.n), c.bits);
    }
    EXPECT_EQ(UnsignedBitCount(0), 0);
    EXPECT_EQ(UnsignedBitCount(1), 1);
    EXPECT_EQ(UnsignedBitCount(2), 2);
    EXPECT_EQ(UnsignedBitCount(255), 8);

    // 101 then -1 in two bits: 10111 and three zero bits; a byte written after pending bits flushes them.
    Bits bits;
    bits.WriteBits(0b101, 3);
    bits.WriteBits(-1, 2);
    bits.WriteByte(0x42);
    EXPECT_EQ(bits.Body.data(), (Bytes{0xB8, 0x42}));
}

TEST(SWFWriter, RecordsMatchHandPackedBytes)
{
    struct Case {
        const char* name;
        TSWFMatrix matrix;
        Bytes expected;
    };
    TSWFMatrix moved;
    moved.ScaleX = moved.ScaleY = 0x10000;
    moved.TranslateX = -40;
    moved.TranslateY = 60;
    // A new matrix: scale 20 (22 bits each), no rotation, five zero bits for no translation.
    for (const Case& c : {Case{"new", TSWFMatrix{}, {0xD9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x00}},
                          Case{"moved", moved, {0xC9, 0x00, 0x00, 0x40, 0x00, 0x07, 0xB0, 0xF0}}}) {
        SCOPED_TRACE(c.name);
        Bits bits;
        bits.WriteMatrix(c.matrix);
        EXPECT_EQ(bits.Body.data(), c.expected);
        SWFBitReader reader(bits.Body.data());
        EXPECT_EQ(reader.ReadMatrix(), c.matrix);
    }
    // Colour transform: no add terms, multiply terms in 10 bits, each held to 0..255 first.
    TSWFCXForm form;
    form.HasMultTerms = true;
    form.MultTerms = {300, 255, 255, 128};
    Bits cx;
    cx.WriteCXForm(form);
    EXPECT_EQ(cx.Body.data(), (Bytes{0x68, 0xFF, 0x3F, 0xCF, 0xF2, 0x00}));
}

TEST(SWFWriter, HeaderRectangleFrameCountAndLength)
{
    // The empty movie: 19 bytes up to the frame rate, the frame count at 19, the End tag.
    TSWF empty;
    const Bytes bytes = built(empty);
    ASSERT_EQ(bytes.size(), 23u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), (Bytes{'F', 'W', 'S', 4, 23, 0, 0, 0}));
    EXPECT_EQ(bytes[8] >> 3, 15);        // NBits of 11000 x 8000 twips
    EXPECT_EQ(bytes[16] & 0x7F, 0);      // seven zero bits end the 9-byte RECT
    EXPECT_EQ(bytes[17], 0);             // 8.8 frame rate: no fraction
    EXPECT_EQ(bytes[18], 18);            // 18 frames per second
    EXPECT_EQ(bytes[19] | bytes[20], 0); // frame count
    EXPECT_EQ(bytes[21] | bytes[22], 0); // End

    struct Case {
        int width, height; // pixels
        int nbits;
        std::size_t countAt;
    };
    for (const Case c : {Case{550, 400, 15, 19}, Case{1024, 768, 16, 19}, Case{1, 1, 6, 14}}) {
        SCOPED_TRACE(c.width);
        TSWF movie;
        movie.FrameRect = {0, 0, c.width * 20, c.height * 20};
        movie.Protect = true;
        movie.ShowFrame();
        movie.ShowFrame();
        const Bytes b = built(movie);
        EXPECT_EQ(b[8] >> 3, c.nbits);
        EXPECT_EQ(b[c.countAt] | b[c.countAt + 1] << 8, 2);
        EXPECT_EQ(movie.FrameCount, 2);
        EXPECT_EQ(b[4] | b[5] << 8 | b[6] << 16 | b[7] << 24, static_cast<int>(b.size()));
        const SWFHeader header = ReadSWFHeader(b);
        EXPECT_EQ(header.FrameRect, movie.FrameRect);
        EXPECT_EQ(header.HeaderSize, c.countAt + 2);
        // Protect comes first, as a short tag without body.
        EXPECT_EQ(swftest::TagCodes(b),
                  (std::vector<std::uint16_t>{swftag::Protect, swftag::ShowFrame, swftag::ShowFrame}));
    }
}

TEST(SWFWriter, BitmapShapeBytesAndPlacement)
{
    TSWF movie;
    movie.AddBitmapShape(0, 0, 1, 0, 0, 0, 7, 1, 255); // a 2 x 1 pixel part of bitmap 7 at (0, 0)
    ASSERT_EQ(movie.Tags.size(), 2u);
    core::ByteWriter out;
    movie.Tags[0]->WriteTo(out);
    // Long header of DefineShape, then: id 1; RECT 0..40 x 0..20 in 7 bits; one clipped bitmap fill of 7
    // with the new matrix; no line style; 1 fill bit, 0 line bits; the move to (40, 20) selecting fill 1;
    // the four edges counter-clockwise from the far corner; the end record.
    const Bytes expected{0xBF, 0x00, 32,   0,    0,    0,    0x01, 0x00, 0x38, 0x05, 0x00, 0x0A, 0x00,
                         0x01, 0x41, 0x07, 0x00, 0xD9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x10,
                         0x14, 0xEA, 0x0A, 0x75, 0x2C, 0x68, 0xD9, 0xA8, 0xA3, 0x54, 0xA0, 0x00};
    EXPECT_EQ(out.data(), expected);

    // Placing at an empty depth has Move clear; placing again there sets it and replaces the character.
    core::ByteWriter place;
    movie.Tags[1]->WriteTo(place);
    EXPECT_EQ(place.data(), (Bytes{0x85, 0x06, 0x02, 0x01, 0x00, 0x01, 0x00}));
    movie.AddBitmapShape(0, 0, 1, 0, 0, 0, 7, 1, 128);
    core::ByteWriter again;
    movie.Tags[3]->WriteTo(again);
    const Bytes a = again.data();
    ASSERT_GE(a.size(), 7u);
    EXPECT_EQ(a[2], PlaceHasCharacter | PlaceMove | PlaceHasMatrix | PlaceHasColorTransform);
    EXPECT_EQ(a[5] | a[6] << 8, 3); // the second shape's identifier: three tags came before it
    EXPECT_EQ(movie.DepthTable[1], 3);
    movie.RemoveObject(1);
    EXPECT_EQ(movie.DepthTable[1], 0);
}

TEST(SWFWriter, LosslessBitmapsArePaddedAndKeepTheirPixels)
{
    EXPECT_EQ(PaddedBitmapSize(64), 96);
    EXPECT_EQ(PaddedBitmapSize(100), 128);
    EXPECT_EQ(PaddedBitmapSize(31), 32);

    // 100 colours, one per column: few enough for the 8-bit format to keep every one.
    image::Bitmap picture(100, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 100; ++x)
            picture.setPixel(x, y, swftest::Pattern(100, 1).pixel(x, 0));
    const image::TColor key = image::ArgbToColor(picture.pixel(5, 1));
    struct Case {
        const char* name;
        int format;
        bool alpha;
        std::uint16_t code;
    };
    for (const Case c : {Case{"32-bit", LosslessTrueColor, false, swftag::DefineBitsLossless},
                         Case{"32-bit alpha", LosslessTrueColor, true, swftag::DefineBitsLossless2},
                         Case{"8-bit", LosslessColorMapped, false, swftag::DefineBitsLossless},
                         Case{"8-bit alpha", LosslessColorMapped, true, swftag::DefineBitsLossless2}}) {
        SCOPED_TRACE(c.name);
        TSWF movie;
        movie.FrameRect = {0, 0, 2000, 60};
        const std::uint16_t id = movie.AddLosslessBitmap(picture, c.alpha, c.format, key);
        ASSERT_EQ(id, 1);
        ASSERT_FALSE(movie.LastBitmapData.empty());
        movie.AddBitmapShape(0, 0, 99, 2, 0, 0, id, 1, 255);
        movie.ShowFrame();
        const Bytes file = built(movie);
        const auto bodies = swftest::TagBodies(file, c.code);
        ASSERT_EQ(bodies.size(), 1u);
        const Bytes& body = bodies[0];
        EXPECT_EQ(body[2], c.format);
        EXPECT_EQ(body[3] | body[4] << 8, 128); // 100 pixels wide declared as 128
        EXPECT_EQ(body[5] | body[6] << 8, 32);
        const std::size_t header = c.format == LosslessColorMapped ? 8 : 7;
        const std::size_t colors = c.format == LosslessColorMapped ? body[7] + 1u : 0;
        const std::size_t entry = c.alpha ? 4 : 3;
        const std::size_t pixelBytes = c.format == LosslessColorMapped ? 1 : 4;
        const Bytes block = inflated(std::span(body).subspan(header), colors * entry + 128 * 32 * pixelBytes);
        ASSERT_EQ(block.size(), colors * entry + 128 * 32 * pixelBytes);
        EXPECT_EQ(Bytes(block.end() - 4, block.end()), (Bytes{0, 0, 0, 0})); // padding pixels are 0
        if (c.format == LosslessTrueColor) {
            const image::Argb p = picture.pixel(3, 2);
            const std::size_t at = (2 * 128 + 3) * 4;
            EXPECT_EQ(Bytes(block.begin() + at, block.begin() + at + 4),
                      (Bytes{255, static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                             static_cast<std::uint8_t>(p)}));
            const std::size_t keyAt = (1 * 128 + 5) * 4;
            EXPECT_EQ(block[keyAt], c.alpha ? 0 : 255);
        }
        // Our player shows the picture back, the transparent colour cleared under alpha.
        TSWFPlayer player;
        player.LoadFromBytes(file);
        const image::Bitmap& shown = player.Render();
        int wrong = 0;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 100; ++x) {
                const bool cleared = c.alpha && image::ArgbToColor(picture.pixel(x, y)) == key;
                const image::Argb want = cleared ? 0xFFFFFFFFu : picture.pixel(x, y); // white stage behind
                wrong += shown.pixel(x, y) != want;
            }
        EXPECT_EQ(wrong, 0);
    }
    // A picture whose padded size passes 16 bits cannot be a bitmap: 0 and no kept block.
    TSWF movie;
    EXPECT_EQ(movie.AddLosslessBitmap(image::Bitmap(65530, 1), false, LosslessTrueColor, 0), 0);
    EXPECT_TRUE(movie.LastBitmapData.empty());
}

TEST(SWFWriter, WavSoundFields)
{
    tvx::test::ScratchDir dir;
    struct Case {
        const char* name;
        int rate, channels, bits;
        std::uint8_t soundRate, soundSize, soundType;
    };
    for (const Case c :
         {Case{"44.1 kHz stereo 16", 44100, 2, 16, 3, 1, 1}, Case{"48 kHz mono 16", 48000, 1, 16, 0, 1, 0},
          Case{"22 kHz mono 8", 22050, 1, 8, 2, 0, 0}, Case{"11 kHz stereo 8", 11025, 2, 8, 1, 0, 1}}) {
        SCOPED_TRACE(c.name);
        const auto file = dir / "a.wav";
        core::WriteFileAtomically(file, swftest::Wav(c.rate, c.channels, c.bits, 1000));
        TSWF movie;
        const std::uint16_t id = movie.AddSound(file.string(), 1);
        const Bytes bytes = built(movie);
        const auto bodies = swftest::TagBodies(bytes, swftag::DefineSound);
        ASSERT_EQ(bodies.size(), 1u);
        const Bytes& body = bodies[0];
        EXPECT_EQ(body[0] | body[1] << 8, id);
        EXPECT_EQ(body[2] >> 4, 0);
        EXPECT_EQ((body[2] >> 2) & 3, c.soundRate);
        EXPECT_EQ((body[2] >> 1) & 1, c.soundSize);
        EXPECT_EQ(body[2] & 1, c.soundType);
        EXPECT_EQ(body[3] | body[4] << 8 | body[5] << 16 | body[6] << 24, 1000);
        EXPECT_EQ(body.size(), 7u + 1000u * c.channels * c.bits / 8);
    }

    // Damaged WAVs say why and give an empty sound.
    swftest::RecordingInteraction said;
    swftest::UseInteraction use(said);
    core::ByteWriter dataFirst;
    dataFirst.text("RIFF");
    dataFirst.u32(4 + 8 + 2);
    dataFirst.text("WAVE");
    dataFirst.text("data");
    dataFirst.u32(2);
    dataFirst.u16(0);
    struct Bad {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    for (const Bad& c : {Bad{"not RIFF", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0}, "Not a RIFF format file"},
                         Bad{"not WAVE", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, "Not a WAV file"},
                         Bad{"data first", dataFirst.take(), "No format tag"}}) {
        SCOPED_TRACE(c.name);
        said.messages.clear();
        const SWFSoundData sound = ReadSWFWavData(c.bytes, "x.wav");
        EXPECT_EQ(sound.sampleCount, 0u);
        EXPECT_TRUE(sound.data.empty());
        ASSERT_EQ(said.messages.size(), 1u);
        EXPECT_EQ(said.messages[0], c.message);
    }
}

TEST(SWFWriter, Mp3SoundThroughItsFrameHeaders)
{
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg is needed to make an MP3";
    tvx::test::ScratchDir dir;
    const auto mp3 = dir / "a.mp3";
    const std::string make = "ffmpeg -loglevel error -f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 "
                             "-ac 1 -c:a libmp3lame -b:a 32k -id3v2_version 0 -y " +
                             mp3.string() + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0)
        GTEST_SKIP() << "ffmpeg cannot encode MP3 here";
    // An ID3 version 1 tag at the end: "TAG" and 125 bytes of title, artist and so on.
    Bytes file = core::ReadWholeFile(mp3);
    Bytes tag(128, ' ');
    std::copy_n("TAG", 3, tag.begin());
    file.insert(file.end(), tag.begin(), tag.end());
    core::WriteFileAtomically(mp3, file);
    const SWFSoundData sound = ReadSWFSoundData(mp3.string());
    EXPECT_EQ(sound.format, 2);
    EXPECT_EQ(sound.rate, 2); // 22050 Hz
    EXPECT_EQ(sound.size, 1);
    EXPECT_EQ(sound.type, 0); // mono
    // About one second at 22050 Hz (the encoder may pad a frame).
    EXPECT_GE(sound.sampleCount, 22050u);
    EXPECT_LE(sound.sampleCount, 22050u + 1152u);
    // Seek samples 0, then the file without its ID3v1 tag.
    ASSERT_EQ(sound.data.size(), file.size() - 128 + 2);
    EXPECT_EQ(sound.data[0] | sound.data[1], 0);
    EXPECT_TRUE(std::equal(sound.data.begin() + 2, sound.data.end(), file.begin()));

    // Not an MP3 at all: an empty sound, all fields 0.
    const SWFSoundData none = ReadSWFMp3Data(Bytes(300, 0x55));
    EXPECT_EQ(none.format, 0);
    EXPECT_TRUE(none.data.empty());
}

TEST(SWFWriter, StartSoundsByPlayMode)
{
    struct Case {
        int mode;
        std::vector<Bytes> bodies;
    };
    // Play once: loop count 1, sync "no multiple"; restart: a stop first; continuous: 32000 loops; other
    // modes start nothing. Loop count 0 writes no loop field: a body of 3 bytes.
    for (const Case& c : {Case{1, {{1, 0, 0x14, 1, 0}}}, Case{2, {{1, 0, 0x24, 1, 0}, {1, 0, 0x14, 1, 0}}},
                          Case{3, {{1, 0, 0x14, 0x00, 0x7D}}}, Case{7, {}}}) {
        SCOPED_TRACE(c.mode);
        TSWF movie;
        movie.AddSound("/nonexistent.mp3", c.mode);
        std::vector<Bytes> bodies;
        for (std::size_t i = 1; i < movie.Tags.size(); ++i) {
            core::ByteWriter out;
            movie.Tags[i]->WriteTo(out);
            bodies.emplace_back(out.data().begin() + 2, out.data().end());
        }
        EXPECT_EQ(bodies, c.bodies);
    }
    core::ByteWriter out;
    TSWFStartSound(5).WriteTo(out);
    EXPECT_EQ(out.data(), (Bytes{0xC3, 0x03, 5, 0, 0x10}));
}

TEST(SWFWriter, ReadHeaderTakesUncompressedMoviesOnly)
{
    tvx::test::ScratchDir dir;
    TSWF movie;
    movie.FrameRect = {0, 0, 20 * 320, 20 * 240};
    movie.SaveToFile(dir / "a.swf");
    TSWF reader;
    ASSERT_TRUE(reader.ReadHeader(dir / "a.swf"));
    EXPECT_EQ(reader.FrameRect, movie.FrameRect);

    Bytes compressed = core::ReadWholeFile(dir / "a.swf");
    compressed[0] = 'C';
    core::WriteFileAtomically(dir / "c.swf", compressed);
    core::WriteFileAtomically(dir / "short.swf", Bytes{'F', 'W', 'S', 4, 0, 0, 0, 0, 0x78});
    core::WriteFileAtomically(dir / "gif.swf", Bytes{'G', 'I', 'F', '8', '9', 'a'});
    for (const char* name : {"c.swf", "short.swf", "gif.swf", "missing.swf"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(reader.ReadHeader(dir / name));
    }
}

TEST(SWFWriter, AWriteFailureNamesTheTagAndLeavesNoFile)
{
    tvx::test::ScratchDir dir;
    TSWF movie;
    movie.ShowFrame();
    movie.AddJPEGFromFile(dir / "missing.jpg");
    try {
        movie.SaveToFile(dir / "a.swf");
        FAIL() << "no error";
    } catch (const core::TolvexException& error) {
        EXPECT_EQ(std::string(error.what()).rfind("1 21:", 0), 0u) << error.what();
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "a.swf"));
}

} // namespace
} // namespace tvx::builders
