#include "project/editor/import_bitmap_logic.h"

namespace tvx::project::editor {

std::optional<image::Bitmap> ReducedPreview(const image::Bitmap& picture, const image::ReductionChoice& choice,
                                            std::string* why)
{
    if (picture.empty()) {
        if (why)
            *why = "The frame has no picture";
        return std::nullopt;
    }
    // The frame's key colour is a colour like any other here: the frame keeps its own transparency.
    image::Bitmap opaque = picture;
    opaque.transparent = false;
    for (std::size_t i = 0; i < opaque.pixelCount(); ++i)
        opaque.bits()[i] |= 0xFF000000u;
    const auto reduced = image::ReducePicture(opaque, choice.mode, choice.dither, choice.paletteBits);
    if (!reduced) {
        if (why)
            *why = "The picture has more than 256 colors; choose a palette";
        return std::nullopt;
    }
    image::Bitmap result = reduced->toBitmap();
    result.drawMode = image::DrawMode::Opaque;
    result.transparent = picture.transparent;
    result.transparentColor = picture.transparentColor;
    return result;
}

} // namespace tvx::project::editor
