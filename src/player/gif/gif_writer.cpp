// The GIF writer of the player: one function per block, GIF89a order.

#include "player/ttolvex.h"

#include "core/byte_io.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "image/color_reduction.h"
#include "image/gif/gif_blocks.h"
#include "image/gif/lzw.h"

#include <algorithm>
#include <ostream>

namespace tvx::player {

using core::ByteWriter;

namespace {

// 17. Header and 18. Logical Screen Descriptor, with 19. Global Color Table when the flags say so.
void writeHeaderAndScreen(ByteWriter& w, const TTolvex& player)
{
    w.text("GIF89a");
    w.u16(player.ScreenWidth);
    w.u16(player.ScreenHeight);
    w.u8(player.ScreenFlags);
    w.u8(player.BackgroundIndex);
    w.u8(player.AspectRatio);
    if (player.ScreenFlags & 0x80)
        gif::WritePalette(w, player.GlobalPalette, player.ScreenFlags & 7);
}

// 20. Image Descriptor, 21. Local Color Table and 22. Table Based Image Data.
void writeImage(ByteWriter& w, const TTolvexFrame& frame)
{
    // The position is the frame's own: callers move frames through Left and Top.
    gif::ImageDescriptor d = frame.Descriptor;
    d.left = static_cast<std::uint16_t>(std::clamp(frame.Left, 0, 65535));
    d.top = static_cast<std::uint16_t>(std::clamp(frame.Top, 0, 65535));
    d.packed &= 0x20 | 0x18; // keep the sort flag and the reserved bits; the rest follows the frame
    int sizeBits = 0;
    if (!frame.LocalPalette.empty()) {
        sizeBits = gif::TableSizeBits(frame.LocalPalette.count());
        d.packed |= 0x80 | static_cast<std::uint8_t>(sizeBits);
    }
    if (frame.Interlaced)
        d.packed |= 0x40;
    gif::WriteImageDescriptor(w, d);
    if (!frame.LocalPalette.empty())
        gif::WritePalette(w, frame.LocalPalette, sizeBits);
    w.bytes(frame.ImageData.view());
}

} // namespace

namespace {

// The minimum code size for a palette of count entries, from the depths a palette picture has: 1 bit
// (written as 2), 4 or 8.
int minimumCodeSizeFor(int count)
{
    if (count <= 2)
        return 2;
    if (count <= 16)
        return 4;
    return 8;
}

} // namespace

void TTolvex::encodeFrame(TTolvexFrame& frame, const image::Bitmap& picture)
{
    // A frame with pixels of its own marks transparent pixels with alpha 0; a new picture also by its
    // transparent colour. Either way the transparent pixels get an entry that no opaque pixel maps to, and
    // a frame without any transparent pixel is written opaque (a transparent index on an opaque picture
    // would make its colour vanish in every viewer). Few colours are kept exactly, so a GIF read and
    // written again keeps every pixel; more are quantised.
    image::Bitmap source = picture;
    auto entry = image::TransparentEntry::None;
    if (frame.PixelCount > 0 && frame.Transparent) {
        source.transparent = false;
        entry = image::TransparentEntry::Reserve;
    } else if (frame.PixelCount == 0 && picture.transparent) {
        entry = image::TransparentEntry::Reserve;
    }
    auto reduced = image::ReducePicture(source, image::ReductionMode::Quantize, image::DitherMode::FloydSteinberg,
                                        image::MaxPaletteBits, entry);
    if (!reduced)
        throw core::TolvexException("Bitmap not supported");

    frame.Interlaced = false;
    frame.LocalPalette.rgb.clear();
    for (const image::Argb c : reduced->palette)
        frame.LocalPalette.rgb.insert(
            frame.LocalPalette.rgb.end(),
            {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)});
    frame.Transparent = reduced->transparentIndex >= 0;
    if (frame.Transparent)
        frame.Control.transparentIndex = static_cast<std::uint8_t>(reduced->transparentIndex);
    frame.Descriptor.width = static_cast<std::uint16_t>(picture.width());
    frame.Descriptor.height = static_cast<std::uint16_t>(picture.height());
    frame.PixelCount = static_cast<std::uint32_t>(picture.pixelCount());

    std::vector<std::uint8_t> data;
    gif::LzwEncode(minimumCodeSizeFor(frame.LocalPalette.count()), reduced->indices, data);
    frame.ImageData = gif::SharedBytes(std::move(data));
    frame.Indices.clear();
}

TTolvexFrame& TTolvex::AddFrame(int left, int top, const image::Bitmap& picture, int disposal, int delay)
{
    if (picture.width() > 65535 || picture.height() > 65535)
        throw core::TolvexException("Image too large");
    auto frame = NewFrame();
    frame->Bitmap = picture;
    frame->Left = left;
    frame->Top = top;
    frame->Descriptor.left = static_cast<std::uint16_t>(left);
    frame->Descriptor.top = static_cast<std::uint16_t>(top);
    frame->Transparent = picture.transparent;
    frame->HasControl = true;
    frame->Control.delay = static_cast<std::uint16_t>(delay);
    frame->Control.packed = static_cast<std::uint8_t>((disposal & 7) << 2);
    encodeFrame(*frame, picture);
    Frames.push_back(std::move(frame));
    return *Frames.back();
}

std::vector<std::uint8_t> TTolvex::SaveToBytes()
{
    ByteWriter w;
    writeHeaderAndScreen(w, *this);
    bool first = true;
    for (auto& framePtr : Frames) {
        TTolvexFrame& frame = *framePtr;
        if (frame.ImageData.empty() && (frame.Bitmap || frame.PixelCount > 0)) {
            const image::Bitmap picture = FrameBitmap(frame);
            encodeFrame(frame, picture);
        }
        if (first) {
            gif::WriteLoopExtension(w, LoopCount);
            if (!Comments.empty())
                gif::WriteCommentExtension(w, Comments);
            first = false;
        }
        for (const auto& extension : frame.Extensions)
            gif::WriteRawExtension(w, extension);
        if (frame.HasControl) {
            gif::GraphicControl control = frame.Control;
            control.packed = static_cast<std::uint8_t>((control.packed & ~1) | (frame.Transparent ? 1 : 0));
            gif::WriteGraphicControl(w, control);
        }
        if (!frame.ImageData.empty())
            writeImage(w, frame);
    }
    // A comment after the last image is also the player's Comments, already written in front of the
    // first frame.
    for (const auto& extension : TrailingExtensions)
        if (extension.label != gif::CommentLabel)
            gif::WriteRawExtension(w, extension);
    if (HasExtensionData())
        gif::WriteApplicationExtension(w, "TOLVEX  1.0", ExtensionData);
    w.u8(gif::Trailer);
    return w.take();
}

void TTolvex::SaveToStream(std::ostream& stream)
{
    const std::vector<std::uint8_t> bytes = SaveToBytes();
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!stream)
        throw core::TolvexException("Error writing GIF");
}

void TTolvex::SaveToFile(const std::filesystem::path& fileName)
{
    core::WriteFileAtomically(fileName, SaveToBytes());
}

} // namespace tvx::player
