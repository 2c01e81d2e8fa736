#include "project/load_picture_frames.h"

#include <exception>

#include "core/file_io.h"
#include "core/file_types.h"
#include "image/picture_helpers.h"
#include "project/frame_import.h"

namespace tvx::project {

void LoadPictureFrames(int defaultDelay, const std::string& fileName, std::vector<PictureFrame>& list)
{
    list.clear();
    try {
        const int code = core::FileTypeCode(fileName);
        if (code == core::GifFileCode) {
            const image::gif::GifStream gif = image::gif::ReadGif(core::ReadWholeFile(fileName));
            const image::TColor background = CanvasBackground(gif);
            ComposeFullCanvas(gif, [&](std::size_t, CanvasFrame&& composed) {
                PictureFrame frame;
                frame.Picture = std::move(composed.Picture);
                frame.Delay = composed.Delay != 0 ? composed.Delay : defaultDelay;
                frame.Transparent = composed.Transparent;
                frame.TransparentColor = background;
                list.push_back(std::move(frame));
            });
        } else if (code == core::BmpFileCode || code == core::JpgFileCode) {
            PictureFrame frame;
            frame.Picture = image::DecodeBmpOrJpeg(core::ReadWholeFile(fileName), code);
            frame.Delay = defaultDelay;
            list.push_back(std::move(frame));
        }
    } catch (const std::exception&) {
        list.clear();
    }
}

} // namespace tvx::project
