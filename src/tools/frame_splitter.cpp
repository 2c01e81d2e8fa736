#include "tools/frame_splitter.h"

#include "core/errors.h"
#include "core/file_io.h"
#include "core/interaction.h"
#include "image/bmp_codec.h"
#include "player/ttolvex.h"

#include <algorithm>
#include <array>

namespace tvx::tools {

std::string SplitFrameFileName(std::string_view baseName, std::size_t index, TrailingZeros zeros)
{
    std::string number = std::to_string(index);
    // The four-digit suffix used to repeat from frame 10000 on, so frame 12345 overwrote frame 2345's
    // file; a wider number keeps every frame and still sorts after the four-digit ones.
    if (zeros == TrailingZeros::On && number.size() < 4)
        number.insert(0, 4 - number.size(), '0');
    return std::string(baseName) + number + ".BMP";
}

std::filesystem::path SplitBaseName(const std::filesystem::path& folder, const std::filesystem::path& gif)
{
    return folder / gif.stem();
}

namespace {

// A frame's own colours: the palette entry of every index, the transparent one included, since a BMP
// keeps no transparency and that entry is the colour the author gave the hole.
image::Bitmap framePicture(const player::TTolvex& gif, const player::TTolvexFrame& frame)
{
    const image::gif::Palette& palette = frame.LocalPalette.empty() ? gif.GlobalPalette : frame.LocalPalette;
    std::array<image::Argb, 256> lookup;
    lookup.fill(0xFF000000u);
    for (int i = 0; i < std::min(palette.count(), 256); ++i)
        lookup[static_cast<std::size_t>(i)] = palette.argb(i);
    const std::vector<std::uint8_t> indices = gif.FrameIndices(frame);
    image::Bitmap picture(frame.width(), frame.height());
    image::Argb* out = picture.bits();
    const std::size_t n = std::min(indices.size(), picture.pixelCount());
    for (std::size_t i = 0; i < n; ++i)
        out[i] = lookup[indices[i]];
    return picture;
}

} // namespace

SplitResult SplitGifFrames(const std::filesystem::path& gif, const std::filesystem::path& folder, TrailingZeros zeros)
{
    SplitResult result;
    bool progressShown = false;
    try {
        player::TTolvex reader;
        // Only the pictures count: the sounds of a musical GIF are not unpacked.
        reader.ReadMediaSection = false;
        reader.LoadFromFile(gif);
        const std::string base = SplitBaseName(folder, gif).string();
        core::ProgressStart(static_cast<int>(std::min<std::size_t>(reader.Frames.size(), 65535)));
        progressShown = true;
        for (std::size_t n = 0; n < reader.Frames.size(); ++n) {
            if (core::ProgressCancelled()) {
                result.cancelled = true;
                break;
            }
            const std::filesystem::path file = SplitFrameFileName(base, n, zeros);
            core::ProgressStep(file.filename().string());
            core::WriteFileAtomically(file, image::WriteBmp(framePicture(reader, *reader.Frames[n])));
            result.written.push_back(file);
        }
    } catch (const std::exception& error) {
        result.error = error.what();
    }
    if (progressShown)
        core::ProgressClose();
    return result;
}

std::string SplitReport(const SplitResult& result)
{
    std::string text = "File saved on";
    const std::size_t listed = std::min(result.written.size(), SplitReportLines);
    for (std::size_t i = 0; i < listed; ++i)
        text += "\n" + result.written[i].string();
    if (const std::size_t rest = result.written.size() - listed; rest > 0)
        text += "\n... and " + std::to_string(rest) + " more in " + result.written.back().parent_path().string();
    return text;
}

} // namespace tvx::tools
