// The GIF stream on its own: what the reader keeps of each block, and that writing it back keeps it.

#include "image/gif/gif_stream.h"

#include "core/errors.h"
#include "image/gif_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tvx::image::gif {
namespace {

using test::GifBytes;

// A 4 x 2 screen with a four-colour table and background index 2, then:
//   loop block (3 passes), a comment "hi";
//   frame 1: control (restore background, 20 cs, transparent index 3), image 4 x 2;
//   an unknown extension (label 0x2A) and an application block "ABCDEFGH1.0" with 3 data bytes;
//   frame 2: control (restore previous, user input), image 2 x 1 at (1, 1), interlaced, with a 2-entry local table;
//   after the last image: a comment "bye" and an application block "XMP DataXMP" (foreign, kept);
//   the trailer.
std::vector<std::uint8_t> Sample()
{
    GifBytes g;
    g.screen(4, 2, {0x000000, 0xFFFFFF, 0xFF0000, 0x0000FF}, 2);
    g.raw({0x21, 0xFF, 11}).text("NETSCAPE2.0").raw({3, 1, 3, 0, 0});
    g.raw({0x21, 0xFE, 2}).text("hi").raw({0});
    g.control(2, 20, 3).image(0, 0, 4, 2, {0, 1, 2, 3, 3, 2, 1, 0});
    g.raw({0x21, 0x2A, 1, 'z', 0});
    g.raw({0x21, 0xFF, 11}).text("ABCDEFGH1.0").raw({3, 7, 8, 9, 0});
    g.raw({0x21, 0xF9, 4, (3 << 2) | 2, 5, 0, 0, 0});
    g.raw({0x2C}).u16(1).u16(1).u16(2).u16(1).raw({0x80 | 0x40}).raw({10, 20, 30, 40, 50, 60});
    g.append([] {
        std::vector<std::uint8_t> data;
        LzwEncode(2, std::vector<std::uint8_t>{1, 0}, data);
        return data;
    }());
    g.raw({0x21, 0xFE, 3}).text("bye").raw({0});
    g.raw({0x21, 0xFF, 11}).text("XMP DataXMP").raw({1, 'x', 0});
    return g.raw({0x3B}).bytes();
}

bool IsAbc(std::span<const std::uint8_t> identifier)
{
    return std::memcmp(identifier.data(), "ABCDEFGH1.0", 11) == 0;
}

TEST(GifStream, ReadsEveryBlockIntoItsPlace)
{
    GifReadOptions options;
    options.collect = IsAbc;
    const GifStream s = ReadGif(Sample(), options);
    EXPECT_EQ(s.ScreenWidth, 4);
    EXPECT_EQ(s.ScreenHeight, 2);
    EXPECT_TRUE(s.hasGlobalTable());
    EXPECT_EQ(s.GlobalPalette.count(), 4);
    EXPECT_EQ(s.backgroundColor(), 0xFFFF0000u);
    EXPECT_TRUE(s.HasLoopBlock);
    EXPECT_EQ(s.LoopCount, 3);
    EXPECT_EQ(s.Comments, (std::vector<std::string>{"bye"})) << "the last comment read";
    ASSERT_EQ(s.Frames.size(), 2u);

    const GifFrame& first = s.Frames[0];
    EXPECT_TRUE(first.HasControl);
    EXPECT_EQ(first.disposal(), Disposal::RestoreBackground);
    EXPECT_EQ(first.delay(), 20);
    EXPECT_TRUE(first.Control.transparent());
    EXPECT_EQ(first.Control.transparentIndex, 3);
    EXPECT_TRUE(first.HasComment);
    EXPECT_EQ(first.CommentLines, (std::vector<std::string>{"hi"}));
    EXPECT_TRUE(first.Extensions.empty()) << "loop and comment blocks are read, not kept raw";

    const GifFrame& second = s.Frames[1];
    EXPECT_EQ(second.disposal(), Disposal::RestorePrevious);
    EXPECT_TRUE(second.Control.userInput());
    EXPECT_FALSE(second.Control.transparent());
    EXPECT_EQ(second.Descriptor.left, 1);
    EXPECT_TRUE(second.Descriptor.interlaced());
    EXPECT_EQ(second.LocalPalette.count(), 2);
    ASSERT_EQ(second.Extensions.size(), 1u) << "the collected block is not kept";
    EXPECT_EQ(second.Extensions[0], (RawExtension{0x2A, {1, 'z', 0}}));
    EXPECT_TRUE(s.HasCollected);
    EXPECT_EQ(s.Collected, (std::vector<std::uint8_t>{7, 8, 9}));

    ASSERT_EQ(s.TrailingExtensions.size(), 2u);
    EXPECT_EQ(s.TrailingExtensions[0].label, CommentLabel);
    EXPECT_EQ(s.TrailingExtensions[1].label, ApplicationLabel);
    EXPECT_EQ(s.Warnings, (std::vector<std::string>{"Unknown Extension"}));

    // Without being asked to collect it, the application block stays with its frame.
    const GifStream plain = ReadGif(Sample());
    EXPECT_FALSE(plain.HasCollected);
    EXPECT_EQ(plain.Frames[1].Extensions.size(), 2u);
}

TEST(GifStream, WritesBackWhatItRead)
{
    GifReadOptions options;
    options.collect = IsAbc;
    const GifStream s = ReadGif(Sample(), options);
    std::vector<const GifFrame*> frames;
    for (const GifFrame& frame : s.Frames)
        frames.push_back(&frame);
    const std::vector<std::uint8_t> written = WriteGif(s, frames, "ABCDEFGH1.0", s.Collected);
    const GifStream again = ReadGif(written, options);

    EXPECT_EQ(again.ScreenFlags, s.ScreenFlags);
    EXPECT_EQ(again.BackgroundIndex, s.BackgroundIndex);
    EXPECT_EQ(again.GlobalPalette, s.GlobalPalette);
    EXPECT_EQ(again.LoopCount, 3);
    EXPECT_EQ(again.Collected, s.Collected);
    ASSERT_EQ(again.Frames.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const GifFrame& a = s.Frames[i];
        const GifFrame& b = again.Frames[i];
        EXPECT_EQ(b.Descriptor, a.Descriptor);
        EXPECT_EQ(b.Control, a.Control);
        EXPECT_EQ(b.LocalPalette, a.LocalPalette);
        EXPECT_EQ(std::vector<std::uint8_t>(b.ImageData.view().begin(), b.ImageData.view().end()),
                  std::vector<std::uint8_t>(a.ImageData.view().begin(), a.ImageData.view().end()));
        EXPECT_EQ(b.Extensions, a.Extensions);
    }
    // The last comment goes in front of the first frame; the foreign block after the last image stays there.
    EXPECT_EQ(again.Frames[0].CommentLines, (std::vector<std::string>{"bye"}));
    ASSERT_EQ(again.TrailingExtensions.size(), 1u);
    EXPECT_EQ(again.TrailingExtensions[0], s.TrailingExtensions[1]);
}

TEST(GifStream, PackedBitsByName)
{
    GraphicControl control;
    control.packed = 0xE2; // reserved bits and user input set
    for (const Disposal d :
         {Disposal::Unspecified, Disposal::Keep, Disposal::RestoreBackground, Disposal::RestorePrevious}) {
        control.setDisposal(d);
        EXPECT_EQ(control.disposal(), d);
        EXPECT_EQ(control.packed & 0xE3, 0xE2) << "the other bits stay";
    }
    control.setTransparent(true);
    EXPECT_EQ(control.packed & 1, 1);
    EXPECT_EQ(DisposalFromBits(5), static_cast<Disposal>(5)) << "undefined methods are kept as read";
    EXPECT_EQ(DisposalBits(DisposalFromBits(13)), 5);

    ImageDescriptor d;
    d.packed = 0x20 | 0x18 | 0x03; // sort flag, reserved bits, a table size without its flag
    d.setLocalTable(7);
    EXPECT_TRUE(d.hasLocalTable());
    EXPECT_EQ(d.localTableBits(), 7);
    d.setInterlaced(true);
    d.setLocalTable(-1);
    EXPECT_EQ(d.packed, 0x20 | 0x18 | 0x40);
}

TEST(GifStream, AnUnreadableStartIsAnErrorAndACutTailAWarning)
{
    GifBytes junk;
    junk.screen(2, 2, {0, 0xFFFFFF}).text("junk");
    EXPECT_THROW(ReadGif(junk.bytes()), core::FormatError);

    GifBytes cut;
    cut.screen(2, 2, {0, 0xFFFFFF}).image(0, 0, 2, 2, {0, 1, 1, 0}).raw({0x21, 0xF9, 4, 0});
    const GifStream s = ReadGif(cut.bytes());
    EXPECT_EQ(s.Frames.size(), 1u);
    EXPECT_EQ(s.Warnings, (std::vector<std::string>{"Out of stream"}));
}

} // namespace
} // namespace tvx::image::gif
