// Writing a GifStream: one function per block, in GIF89a order.

#include "image/gif/gif_stream.h"

#include "core/byte_io.h"

namespace tvx::image::gif {

using core::ByteWriter;

namespace {

// 17. Header and 18. Logical Screen Descriptor, with 19. Global Color Table when the flags say so.
void writeHeaderAndScreen(ByteWriter& w, const GifGlobals& globals)
{
    w.text("GIF89a");
    w.u16(globals.ScreenWidth);
    w.u16(globals.ScreenHeight);
    w.u8(globals.ScreenFlags);
    w.u8(globals.BackgroundIndex);
    w.u8(globals.AspectRatio);
    if (globals.hasGlobalTable())
        WritePalette(w, globals.GlobalPalette, globals.globalTableBits());
}

// 20. Image Descriptor, 21. Local Color Table and 22. Table Based Image Data.
void writeImage(ByteWriter& w, const GifFrame& frame)
{
    ImageDescriptor d = frame.Descriptor;
    // The table bits follow the palette the frame holds, whatever the descriptor said when it was read.
    const int sizeBits = frame.LocalPalette.empty() ? -1 : TableSizeBits(frame.LocalPalette.count());
    d.setLocalTable(sizeBits);
    WriteImageDescriptor(w, d);
    if (sizeBits >= 0)
        WritePalette(w, frame.LocalPalette, sizeBits);
    w.bytes(frame.ImageData.view());
}

} // namespace

std::vector<std::uint8_t> WriteGif(const GifGlobals& globals, std::span<const GifFrame* const> frames,
                                   std::string_view applicationIdentifier,
                                   std::span<const std::uint8_t> applicationData)
{
    ByteWriter w;
    writeHeaderAndScreen(w, globals);
    bool first = true;
    for (const GifFrame* frame : frames) {
        if (first) {
            WriteLoopExtension(w, globals.LoopCount);
            if (!globals.Comments.empty())
                WriteCommentExtension(w, globals.Comments);
            first = false;
        }
        for (const auto& extension : frame->Extensions)
            WriteRawExtension(w, extension);
        if (frame->HasControl)
            WriteGraphicControl(w, frame->Control);
        if (!frame->ImageData.empty())
            writeImage(w, *frame);
    }
    // A comment after the last image is also the last comment read, already written in front of the
    // first frame.
    for (const auto& extension : globals.TrailingExtensions)
        if (extension.label != CommentLabel)
            WriteRawExtension(w, extension);
    if (!applicationIdentifier.empty())
        WriteApplicationExtension(w, applicationIdentifier, applicationData);
    w.u8(Trailer);
    return w.take();
}

} // namespace tvx::image::gif
