#include "tools/thumbnailer.h"

#include "core/byte_io.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "image/gif/compositing.h"
#include "image/gif/gif_blocks.h"
#include "image/resample.h"
#include "player/ttolvex.h"
#include "project/tvx_file.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>

namespace tvx::tools {

namespace fs = std::filesystem;

namespace {

// The first bytes of a regular file; anything else is refused before a byte is read.
std::vector<std::uint8_t> readPrefix(const fs::path& file, std::uint64_t limit)
{
    std::error_code error;
    if (!fs::is_regular_file(file, error))
        throw core::TolvexException("Not a regular file " + file.string());
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw core::TolvexException(core::WithReason("Cannot open file " + file.string(), errno));
    const auto size = std::min<std::uint64_t>(fs::file_size(file, error), limit);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

bool isProject(std::span<const std::uint8_t> head)
{
    if (head.size() < 4)
        return false;
    core::ByteReader reader(head, "Truncated");
    const std::uint32_t magic = reader.u32();
    return magic == project::ProjectMagic || magic == project::ArchivedProjectMagic ||
           (magic >= project::OldestProjectMagicFirst && magic <= project::OldestProjectMagicLast);
}

image::Bitmap gifPicture(const std::vector<std::uint8_t>& bytes)
{
    player::TTolvex gif;
    gif.ReadMediaSection = false; // no sound, no background picture: the frames only
    gif.FrameLimit = 1;
    gif.LoadFromBytes(bytes);
    if (gif.Frames.empty())
        throw core::FormatError("No frame");
    // Around the first frame the canvas stays clear, as browsers show a GIF, and the file manager's own
    // background shows through.
    gif.BackgroundColor = 0;
    gif.PrepareComposition();
    gif.ShowPicture(*gif.Frames.front());
    return gif.Target;
}

image::Bitmap projectPicture(const fs::path& file)
{
    project::TTVXFile project;
    project.FirstFrameOnly = true;
    project.FileName = file.string();
    project.LoadFromFileOrThrow(core::ReadWholeFile(file, ThumbnailProjectLimit));
    const project::TTVXImage* frame = project.Images(0);
    if (!frame)
        throw core::FormatError("No frame");
    // Clear around the frame: the background comes after every frame in the file, which is not read.
    image::Bitmap canvas(project.Width(), project.Height(), 0);
    image::gif::DrawBitmap(canvas, project::TransparentPicture(*frame), frame->Left, frame->Top);
    return canvas;
}

} // namespace

image::Bitmap MakeThumbnail(const fs::path& file, int size)
{
    const std::vector<std::uint8_t> head = readPrefix(file, ThumbnailGifPrefix);
    image::Bitmap picture;
    if (image::gif::HeaderOffset(head))
        picture = gifPicture(head);
    else if (isProject(head))
        picture = projectPicture(file);
    else
        throw core::FormatError("Not a project or GIF file");
    if (picture.empty())
        throw core::FormatError("No picture");
    const int w = picture.width();
    const int h = picture.height();
    if (size <= 0 || (w <= size && h <= size))
        return picture;
    // The longer side becomes size; the other keeps the proportion, at least one pixel.
    const double scale = static_cast<double>(size) / std::max(w, h);
    const int tw = std::max(1, static_cast<int>(w * scale + 0.5));
    const int th = std::max(1, static_cast<int>(h * scale + 0.5));
    image::Bitmap thumbnail = image::Resample(picture, tw, th, image::StretchFilter::Linear);
    thumbnail.drawMode = image::DrawMode::Opaque;
    return thumbnail;
}

} // namespace tvx::tools
