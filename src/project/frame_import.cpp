// GIF files as project frames: each image with its own rectangle, or each as the whole screen after it.

#include "project/frame_import.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <set>
#include <string>

#include "core/byte_io.h"
#include "core/errors.h"
#include "core/file_types.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "image/gif/compositing.h"
#include "image/gif/gif_stream.h"
#include "image/gif/image_data.h"
#include "project/gif_app_extension.h"

namespace tvx::project {
namespace {

namespace gif = image::gif;
using image::Argb;
using image::Bitmap;

// The decoded pictures of one import stay below this many pixels together (1 GiB of ARGB, beside their
// BMP copies): a few bytes of GIF can ask for a screen-sized picture per image.
constexpr std::uint64_t MaxImportPixels = image::MaxPixels;
// Frame positions are 16-bit in the project.
constexpr std::size_t MaxImportFrames = 32767;
// A frame without a control block in frame mode; the full-canvas mode uses the project's default.
constexpr std::int16_t FrameModeDelay = 10;

struct GifFacts {
    bool hasLoop = false;
    std::uint16_t loopCount = 0;
};

bool startsWith(std::span<const std::uint8_t> block, const char* text)
{
    const std::size_t n = std::strlen(text);
    return block.size() >= n && std::memcmp(block.data(), text, n) == 0;
}

// Walks the blocks of a GIF the player has read. The player keeps whatever frames precede a cut or a
// damaged block, which suits a preview; an import that silently lost the rest of an animation would not,
// so here the same file is an error. The walk also tells a missing loop block (the import's loop count 1)
// from one that says 0 (endless), which the player's loop count alone cannot.
GifFacts ScanGif(std::span<const std::uint8_t> bytes)
{
    core::ByteReader reader(bytes, "Damaged GIF file: the data ends inside a block");
    GifFacts facts;
    reader.skip(gif::HeaderOffset(bytes).value_or(0) + gif::HeaderSize); // the player accepted the header
    reader.skip(4);                                                      // 18. Logical Screen Descriptor: width, height
    const std::uint8_t flags = reader.u8();
    reader.skip(2);
    if ((flags & 0x80) != 0)
        reader.skip(3 * static_cast<std::size_t>(gif::TableEntries(flags & 7)));
    for (;;) {
        if (reader.atEnd())
            return facts; // no trailer: the frames are all there
        const std::uint8_t introducer = reader.u8();
        if (introducer == 0)
            continue; // padding the player also passes over
        if (introducer == gif::Trailer)
            return facts;
        if (introducer == gif::ImageSeparator) {
            // 20. Image Descriptor: position and size, then the packed field.
            reader.skip(8);
            const std::uint8_t packed = reader.u8();
            if ((packed & 0x80) != 0)
                reader.skip(3 * static_cast<std::size_t>(gif::TableEntries(packed & 7)));
            reader.skip(1); // 22. LZW minimum code size
            gif::SkipSubBlocks(reader);
            continue;
        }
        if (introducer != gif::ExtensionIntroducer)
            throw core::FormatError("Damaged GIF file: unknown block");
        const std::uint8_t label = reader.u8();
        if (label != gif::ApplicationLabel) {
            gif::SkipSubBlocks(reader);
            continue;
        }
        // 26. Application Extension; the NETSCAPE2.0 block's sub-block 1 holds the loop count.
        const auto identifier = reader.bytes(reader.u8());
        const bool loopBlock =
            identifier.size() >= 11 && (startsWith(identifier, "NETSCAPE") || startsWith(identifier, "ANIMEXTS"));
        for (;;) {
            const std::uint8_t length = reader.u8();
            if (length == 0)
                break;
            const auto sub = reader.bytes(length);
            if (loopBlock && (sub[0] & 7) == 1 && length >= 3) {
                facts.hasLoop = true;
                facts.loopCount = static_cast<std::uint16_t>(sub[1] | (sub[2] << 8));
            }
        }
    }
}

// The stream of a GIF file, with its musical extension's data gathered for the project to read itself.
gif::GifStream Load(std::span<const std::uint8_t> bytes)
{
    gif::GifReadOptions options;
    options.collect = [](std::span<const std::uint8_t> identifier) {
        return project::IsTolvexAppIdentifier(identifier);
    };
    gif::GifStream stream = gif::ReadGif(bytes, options);
    if (stream.Frames.size() > MaxImportFrames)
        throw core::TolvexException("Too many frames in the GIF file");
    return stream;
}

const gif::Palette& PaletteOf(const gif::GifStream& gif, const gif::GifFrame& frame)
{
    return frame.LocalPalette.empty() ? gif.GlobalPalette : frame.LocalPalette;
}

bool IsTransparent(const gif::GifFrame& frame)
{
    return frame.HasControl && frame.Control.transparent();
}

std::vector<std::uint8_t> IndicesOf(const gif::GifFrame& frame)
{
    return gif::FrameIndices(frame, IsTransparent(frame), frame.Descriptor.interlaced());
}

Argb OpaqueEntry(const gif::Palette& palette, int index)
{
    // Indices beyond the table show as black, as the player draws them.
    return index < palette.count() ? (palette.argb(index) | 0xFF000000u) : 0xFF000000u;
}

struct FramePicture {
    Bitmap bitmap;
    image::TColor key = 0; // the colour the transparent pixels carry
};

// The image's own rectangle with every pixel opaque; transparent pixels carry a key colour. The key is
// the transparent entry's colour unless a visible pixel shares it, in which case an unused colour takes
// its place so that the key hides exactly the pixels the GIF hides.
FramePicture OwnPicture(const gif::GifStream& gif, const gif::GifFrame& frame, bool keyed)
{
    const gif::Palette& palette = PaletteOf(gif, frame);
    const std::vector<std::uint8_t> indices = IndicesOf(frame);
    std::array<Argb, 256> lookup{};
    for (int i = 0; i < 256; ++i)
        lookup[static_cast<std::size_t>(i)] = OpaqueEntry(palette, i);
    const std::uint8_t hidden = frame.Control.transparentIndex;
    Argb key = lookup[hidden];
    if (keyed) {
        std::array<bool, 256> used{};
        for (const std::uint8_t index : indices)
            used[index] = true;
        std::set<Argb> visible;
        for (int i = 0; i < 256; ++i) {
            if (used[static_cast<std::size_t>(i)] && i != hidden)
                visible.insert(lookup[static_cast<std::size_t>(i)]);
        }
        // At most 255 colours are visible, so one of the first 256 candidates is free.
        for (Argb candidate = key; visible.contains(candidate);)
            candidate = key = 0xFF000000u | ((candidate + 1) & 0x00FFFFFFu);
        lookup[hidden] = key;
    }
    FramePicture result;
    result.bitmap = Bitmap(frame.width(), frame.height());
    Argb* out = result.bitmap.bits();
    const std::size_t n = std::min(indices.size(), result.bitmap.pixelCount());
    for (std::size_t i = 0; i < n; ++i)
        out[i] = lookup[indices[i]];
    for (std::size_t i = n; i < result.bitmap.pixelCount(); ++i)
        out[i] = lookup[0];
    result.key = image::ArgbToColor(key);
    return result;
}

void FinishFrame(project::TTVXImage& frame)
{
    frame.Kind = project::BitmapFrameKind;
    frame.HasGIFInfo = 1;
    project::ApplyTransparency(frame);
    frame.Data = project::FrameBitmapFile(frame);
}

void DecodeFrames(project::TTVXFile& project, const gif::GifStream& gif)
{
    std::uint64_t pixels = 0;
    for (std::size_t i = 0; i < gif.Frames.size(); ++i) {
        core::ProgressStep("Importing frame " + std::to_string(i + 1));
        const gif::GifFrame& source = gif.Frames[i];
        pixels += std::uint64_t(source.width()) * source.height();
        if (pixels > MaxImportPixels)
            throw core::TolvexException("GIF frames too large");
        auto frame = project::TTVXFile::NewImage();
        frame->Left = source.Descriptor.left;
        frame->Top = source.Descriptor.top;
        // The first image is the base of the animation and is never transparent.
        const bool transparent = IsTransparent(source) && i > 0;
        FramePicture picture = OwnPicture(gif, source, transparent);
        frame->Bitmap = std::move(picture.bitmap);
        if (source.HasControl) {
            frame->GIF.Delay = project::ClampDelay(source.delay());
            frame->GIF.Transparent = transparent ? 1 : 0;
            frame->GIF.TransparentColor = picture.key;
            // 4-7 are not defined by GIF89a; they act as "no disposal".
            const int disposal = gif::DisposalBits(source.disposal());
            frame->GIF.Disposal = static_cast<std::uint8_t>(disposal <= 3 ? disposal : 0);
        } else {
            frame->GIF.Delay = FrameModeDelay;
            frame->GIF.Transparent = 0;
            frame->GIF.Disposal = 0;
        }
        FinishFrame(*frame);
        project.DecodeList.push_back(std::move(frame));
    }
}

void DecodeFullCanvas(project::TTVXFile& project, const gif::GifStream& gif)
{
    const image::TColor background = CanvasBackground(gif);
    ComposeFullCanvas(gif, [&](std::size_t index, CanvasFrame&& composed) {
        core::ProgressStep("Importing frame " + std::to_string(index + 1));
        auto frame = project::TTVXFile::NewImage();
        frame->Bitmap = std::move(composed.Picture);
        frame->GIF.Transparent = composed.Transparent ? 1 : 0;
        frame->GIF.TransparentColor = background;
        frame->GIF.Disposal = 2;
        frame->GIF.Delay = composed.HasControl ? project::ClampDelay(composed.Delay) : project.DefaultDelay;
        FinishFrame(*frame);
        project.DecodeList.push_back(std::move(frame));
    });
}

struct ScreenSize {
    int width = 0;
    int height = 0;
};

// The logical screen, except that a side of 0 (written by some encoders) takes the extent of the images:
// taken literally it would make every full-canvas picture empty and every frame lie off the canvas.
ScreenSize EffectiveScreen(const gif::GifStream& gif)
{
    ScreenSize size{gif.ScreenWidth, gif.ScreenHeight};
    if (size.width > 0 && size.height > 0)
        return size;
    int right = 0;
    int bottom = 0;
    for (const auto& frame : gif.Frames) {
        right = std::max(right, frame.Descriptor.left + frame.width());
        bottom = std::max(bottom, frame.Descriptor.top + frame.height());
    }
    if (size.width == 0)
        size.width = std::min(right, 0xFFFF);
    if (size.height == 0)
        size.height = std::min(bottom, 0xFFFF);
    return size;
}

// The screen is one number in the header, unlike the images, whose size the reader holds against their
// data. It becomes a canvas (here, and the project's canvas in the editor), so a screen far larger than
// all the image data could ever paint is a request for memory, not a picture; small screens pass whatever
// they hold.
void CheckScreen(const gif::GifStream& gif)
{
    const ScreenSize size = EffectiveScreen(gif);
    std::uint64_t imageData = 0;
    for (const auto& frame : gif.Frames)
        imageData += frame.ImageData.size();
    const std::uint64_t screen = std::uint64_t(size.width) * std::uint64_t(size.height);
    if (!gif::ScreenFitsData(screen, imageData))
        throw core::TolvexException("GIF screen too large");
}

} // namespace

image::TColor CanvasBackground(const gif::GifStream& gif)
{
    // Black for a missing table and for an index beyond it.
    return image::ArgbToColor(gif.backgroundColor());
}

void ComposeFullCanvas(const gif::GifStream& gif, const std::function<void(std::size_t index, CanvasFrame&&)>& sink)
{
    const auto [width, height] = EffectiveScreen(gif);
    const std::uint64_t screen = std::uint64_t(width) * std::uint64_t(height);
    if (gif.Frames.empty())
        return; // a screen with nothing on it needs no canvas, however large it claims to be
    if (screen * gif.Frames.size() > MaxImportPixels)
        throw core::TolvexException("GIF frames too large");
    CheckScreen(gif);
    const bool globalTable = gif.hasGlobalTable();
    // Restoring the background restores the canvas colour.
    const Bitmap background(width, height, image::ColorToArgb(CanvasBackground(gif)));
    Bitmap canvas = background;
    Bitmap saved;
    for (std::size_t i = 0; i < gif.Frames.size(); ++i) {
        const gif::GifFrame& source = gif.Frames[i];
        const bool transparent = IsTransparent(source);
        const Bitmap picture = gif::FramePicture(IndicesOf(source), source, gif.GlobalPalette, transparent);
        CanvasFrame composed;
        gif::ComposeFrame(canvas, saved, background, picture, source.Descriptor.left, source.Descriptor.top,
                          source.disposal(), &composed.Picture);
        composed.HasControl = source.HasControl;
        composed.Delay = source.HasControl ? source.delay() : 0;
        const bool coversScreen = source.Descriptor.left == 0 && source.Descriptor.top == 0 &&
                                  source.width() >= width && source.height() >= height;
        // A smaller image leaves background around it, which shows through as the background colour.
        composed.Transparent = coversScreen ? transparent : globalTable;
        sink(i, std::move(composed));
    }
}

GifImportMode GifImportModeSetting()
{
    try {
        return core::GetInteger("GIFAsBitmap", 0) == 1 ? GifImportMode::FullCanvas : GifImportMode::Frames;
    } catch (const std::exception&) {
        // An unreadable settings store leaves the default mode.
        return GifImportMode::Frames;
    }
}

void DecodeGif(project::TTVXFile& project, std::span<const std::uint8_t> bytes, GifImportMode mode)
{
    gif::GifStream gif = Load(bytes);
    // The project reads the musical extension itself, into frames and files of its own.
    project.ImportExtension = std::move(gif.Collected);
    const GifFacts facts = ScanGif(bytes);
    CheckScreen(gif);

    core::ProgressStart(static_cast<int>(gif.Frames.size()));
    struct CloseProgress {
        ~CloseProgress() { core::ProgressClose(); }
    } closeProgress;

    if (gif.hasGlobalTable())
        project.ImportBackgroundColor = CanvasBackground(gif);
    const ScreenSize screen = EffectiveScreen(gif);
    project.ImportWidth = static_cast<std::uint16_t>(screen.width);
    project.ImportHeight = static_cast<std::uint16_t>(screen.height);
    project.ImportLoop = facts.hasLoop ? static_cast<std::int16_t>(facts.loopCount) : 1;
    if (mode == GifImportMode::FullCanvas)
        DecodeFullCanvas(project, gif);
    else
        DecodeFrames(project, gif);
}

} // namespace tvx::project
