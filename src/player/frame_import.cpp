// GIF files as project frames: each image with its own rectangle, or each as the whole screen after it.

#include "player/frame_import.h"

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
#include "image/bmp_codec.h"
#include "image/gif/compositing.h"
#include "image/gif/gif_blocks.h"
#include "image/gif/image_data.h"
#include "player/ttolvex.h"

namespace tvx::player {
namespace {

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

void Load(TTolvex& gif, std::span<const std::uint8_t> bytes)
{
    gif.LoadFromBytes(bytes);
    if (gif.Frames.size() > MaxImportFrames)
        throw core::TolvexException("Too many frames in the GIF file");
}

const gif::Palette& PaletteOf(const TTolvex& gif, const TTolvexFrame& frame)
{
    return frame.LocalPalette.empty() ? gif.GlobalPalette : frame.LocalPalette;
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
FramePicture OwnPicture(const TTolvex& gif, const TTolvexFrame& frame, bool keyed)
{
    const gif::Palette& palette = PaletteOf(gif, frame);
    const std::vector<std::uint8_t> indices = gif.FrameIndices(frame);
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

void FillRect(Bitmap& target, int left, int top, int width, int height, Argb value)
{
    const int x0 = std::max(left, 0);
    const int y0 = std::max(top, 0);
    const int x1 = std::min(left + width, target.width());
    const int y1 = std::min(top + height, target.height());
    for (int y = y0; y < y1; ++y)
        std::fill(target.scanLine(y) + x0, target.scanLine(y) + std::max(x0, x1), value);
}

void DecodeFrames(project::TTVXFile& project, TTolvex& gif)
{
    std::uint64_t pixels = 0;
    for (std::size_t i = 0; i < gif.Frames.size(); ++i) {
        core::ProgressStep("Importing frame " + std::to_string(i + 1));
        const TTolvexFrame& source = *gif.Frames[i];
        pixels += source.PixelCount;
        if (pixels > MaxImportPixels)
            throw core::TolvexException("GIF frames too large");
        auto frame = project::TTVXFile::NewImage();
        frame->Left = source.Left;
        frame->Top = source.Top;
        // The first image is the base of the animation and is never transparent.
        const bool transparent = source.HasControl && source.Transparent && i > 0;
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

void DecodeFullCanvas(project::TTVXFile& project, TTolvex& gif)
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
ScreenSize EffectiveScreen(const TTolvex& gif)
{
    ScreenSize size{gif.ScreenWidth, gif.ScreenHeight};
    if (size.width > 0 && size.height > 0)
        return size;
    int right = 0;
    int bottom = 0;
    for (const auto& frame : gif.Frames) {
        right = std::max(right, frame->Left + frame->width());
        bottom = std::max(bottom, frame->Top + frame->height());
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
void CheckScreen(const TTolvex& gif)
{
    const ScreenSize size = EffectiveScreen(gif);
    std::uint64_t imageData = 0;
    for (const auto& frame : gif.Frames)
        imageData += frame->ImageData.size();
    const std::uint64_t screen = std::uint64_t(size.width) * std::uint64_t(size.height);
    if (!gif::ScreenFitsData(screen, imageData))
        throw core::TolvexException("GIF screen too large");
}

} // namespace

image::TColor CanvasBackground(const TTolvex& gif)
{
    // The reader gives black for a missing table and for an index beyond it.
    return image::ArgbToColor(gif.BackgroundColor);
}

void ComposeFullCanvas(TTolvex& gif, const std::function<void(std::size_t index, CanvasFrame&&)>& sink)
{
    const auto [width, height] = EffectiveScreen(gif);
    const std::uint64_t screen = std::uint64_t(width) * std::uint64_t(height);
    if (gif.Frames.empty())
        return; // a screen with nothing on it needs no canvas, however large it claims to be
    if (screen * gif.Frames.size() > MaxImportPixels)
        throw core::TolvexException("GIF frames too large");
    CheckScreen(gif);
    const bool globalTable = (gif.ScreenFlags & 0x80) != 0;
    const Argb fill = image::ColorToArgb(CanvasBackground(gif));
    Bitmap canvas(width, height, fill);
    Bitmap saved;
    for (std::size_t i = 0; i < gif.Frames.size(); ++i) {
        TTolvexFrame& source = *gif.Frames[i];
        const gif::Disposal disposal = source.HasControl ? source.disposal() : gif::Disposal::Unspecified;
        if (disposal == gif::Disposal::RestorePrevious)
            saved = canvas;
        const Bitmap& picture = gif.FrameBitmap(source);
        gif::DrawBitmap(canvas, picture, source.Left, source.Top);

        CanvasFrame composed;
        composed.Picture = canvas;
        composed.HasControl = source.HasControl;
        composed.Delay = source.HasControl ? source.delay() : 0;
        const bool coversScreen =
            source.Left == 0 && source.Top == 0 && source.width() >= width && source.height() >= height;
        // A smaller image leaves background around it, which shows through as the background colour.
        composed.Transparent = coversScreen ? source.HasControl && source.Transparent : globalTable;

        if (disposal == gif::Disposal::RestoreBackground) {
            FillRect(canvas, source.Left, source.Top, picture.width(), picture.height(), fill);
        } else if (disposal == gif::Disposal::RestorePrevious) {
            canvas = saved;
        }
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
    TTolvex gif;
    // The project reads the musical extension itself, into frames and files of its own.
    gif.ReadMediaSection = false;
    Load(gif, bytes);
    project.ImportExtension = std::move(gif.ExtensionData);
    const GifFacts facts = ScanGif(bytes);
    CheckScreen(gif);

    core::ProgressStart(static_cast<int>(gif.Frames.size()));
    struct CloseProgress {
        ~CloseProgress() { core::ProgressClose(); }
    } closeProgress;

    if ((gif.ScreenFlags & 0x80) != 0)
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

void RegisterGifImport()
{
    project::TTVXFile::RegisterDecoder(core::GifFileCode,
                                       [](project::TTVXFile& project, std::span<const std::uint8_t> bytes, int) {
                                           DecodeGif(project, bytes, GifImportModeSetting());
                                       });
}

void RegisterGifImport(GifImportMode mode)
{
    project::TTVXFile::RegisterDecoder(core::GifFileCode,
                                       [mode](project::TTVXFile& project, std::span<const std::uint8_t> bytes, int) {
                                           DecodeGif(project, bytes, mode);
                                       });
}

} // namespace tvx::player
