// Writing the player's frames as a GIF: pictures without image data are encoded, what the player holds
// goes back into the blocks, and the stream's writer writes them.

#include "player/ttolvex.h"

#include "core/errors.h"
#include "core/file_io.h"
#include "image/color_reduction.h"
#include "image/gif/gif_stream.h"
#include "image/gif/lzw.h"
#include "project/gif_app_extension.h"

#include <algorithm>
#include <ostream>

namespace tvx::player {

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

TTolvexFrame& TTolvex::AddFrame(int left, int top, const image::Bitmap& picture, gif::Disposal disposal, int delay)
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
    frame->Control.setDisposal(disposal);
    encodeFrame(*frame, picture);
    Frames.push_back(std::move(frame));
    return *Frames.back();
}

std::vector<std::uint8_t> TTolvex::SaveToBytes()
{
    std::vector<const gif::GifFrame*> frames;
    frames.reserve(Frames.size());
    for (auto& framePtr : Frames) {
        TTolvexFrame& frame = *framePtr;
        if (frame.ImageData.empty() && (frame.Bitmap || frame.PixelCount > 0)) {
            const image::Bitmap picture = FrameBitmap(frame);
            encodeFrame(frame, picture);
        }
        // Callers move frames through Left and Top and say through Transparent and Interlaced what the
        // blocks are to say.
        frame.Descriptor.left = static_cast<std::uint16_t>(std::clamp(frame.Left, 0, 65535));
        frame.Descriptor.top = static_cast<std::uint16_t>(std::clamp(frame.Top, 0, 65535));
        frame.Descriptor.setInterlaced(frame.Interlaced);
        frame.Control.setTransparent(frame.Transparent);
        frames.push_back(&frame);
    }
    if (!HasExtensionData())
        return gif::WriteGif(*this, frames);
    const std::string identifier = std::string(project::TolvexAppIdentifier) + project::TolvexAppAuthentication;
    return gif::WriteGif(*this, frames, identifier, ExtensionData);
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
