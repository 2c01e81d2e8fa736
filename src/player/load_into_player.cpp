#include "player/load_into_player.h"

#include "core/file_types.h"
#include "player/extension_reader.h"
#include "player/sound_cues.h"
#include "project/pool_cues.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

namespace tvx::player {

namespace {

// The part of the frame's picture inside the canvas, unscaled, with the transparent colour made fully
// transparent and every other pixel opaque.
void BuildFrame(const project::TTVXImage& source, int canvasWidth, int canvasHeight, TTolvexFrame& frame)
{
    const image::Bitmap& picture = source.Bitmap;
    const int cutLeft = source.Left < 0 ? std::min(-source.Left, picture.width()) : 0;
    const int cutTop = source.Top < 0 ? std::min(-source.Top, picture.height()) : 0;
    const int left = std::max(source.Left, 0);
    const int top = std::max(source.Top, 0);
    int width = std::max(0, std::min(picture.width() - cutLeft, canvasWidth - left));
    int height = std::max(0, std::min(picture.height() - cutTop, canvasHeight - top));
    if (width == 0)
        height = 0;
    if (height == 0)
        width = 0;

    image::Bitmap bitmap(width, height);
    const bool transparent = source.GIF.Transparent != 0;
    const image::Argb key = image::ColorToArgb(source.GIF.TransparentColor) & 0x00FFFFFFu;
    for (int y = 0; y < height; ++y) {
        const image::Argb* from = picture.scanLine(y + cutTop) + cutLeft;
        image::Argb* to = bitmap.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const image::Argb rgb = from[x] & 0x00FFFFFFu;
            to[x] = transparent && rgb == key ? 0 : (rgb | 0xFF000000u);
        }
    }
    bitmap.drawMode = image::DrawMode::Blend;

    frame.PixelCount = 1;
    frame.Left = left;
    frame.Top = top;
    frame.Descriptor.left = static_cast<std::uint16_t>(left);
    frame.Descriptor.top = static_cast<std::uint16_t>(top);
    frame.Descriptor.width = static_cast<std::uint16_t>(width);
    frame.Descriptor.height = static_cast<std::uint16_t>(height);
    frame.Bitmap = std::move(bitmap);
    if (source.HasGIFInfo != 0) {
        frame.HasControl = true;
        frame.Control.packed = 0;
        frame.Control.setDisposal(gif::DisposalFromBits(std::min<int>(source.GIF.Disposal, 3)));
        frame.Control.delay = static_cast<std::uint16_t>(project::ClampDelay(source.GIF.Delay));
        frame.Control.transparentIndex = source.GIF.Transparent;
        frame.Transparent = transparent;
    }
}

char KindOfFile(const std::string& fileName)
{
    const auto code = core::FileTypeCode(fileName);
    const char kind = static_cast<char>(code);
    return IsSoundKind(kind) ? kind : 0;
}

void AddSound(const project::TTVXFile& project, std::size_t entry, TTolvex& player)
{
    const std::string& fileName = project.MediaPool()[entry]->FileName;
    TTolvexMedia& media = player.NewMedia();
    media.FileName = fileName;
    media.DeleteFile = false;
    // The record keeps 32 cues; references past them name frames that start nothing.
    for (const project::PoolCue& cue : project::PoolEntryCues(project, entry)) {
        if (media.CueCount >= TTolvexMedia::MaxCues)
            break;
        media.CueFrames[media.CueCount] = static_cast<std::uint16_t>(cue.FrameIndex + 1);
        media.CueModes[media.CueCount] = cue.Mode;
        ++media.CueCount;
    }
    media.Kind = KindOfFile(fileName);
    media.Player = CreateMediaPlayer(player);
    if (!media.Player)
        return;
    try {
        media.Player->SetFileName(fileName);
        media.Player->Open();
        media.Kind = media.Player->Kind();
    } catch (const std::exception& error) {
        // One sound that cannot be opened leaves the animation playing without it, as a sound in a
        // musical GIF whose data cannot be loaded does.
        player.Warnings.push_back(error.what());
        media.Player.reset();
    }
}

} // namespace

void LoadIntoPlayer(const project::TTVXFile& project, TTolvex& player)
{
    player.Clear();
    player.ScreenWidth = project.Width();
    player.ScreenHeight = project.Height();
    player.LoopCount = project.Loop;
    player.FullScreen = project.FullScreen;
    player.CloseOnEnd = project.CloseOnEnd;
    player.BackgroundColor = image::ColorToArgb(project.BackgroundColor);
    if (project.BackgroundStyle == project::BackgroundStyle::Picture) {
        player.BackgroundDisplay = project::BackgroundDisplayByte(project.BackgroundDisplay);
        player.BackgroundImage = DecodeBackgroundPicture(project.BackgroundKind, project.BackgroundData);
    }

    for (int index = 0; index < project.Count(); ++index) {
        const project::TTVXImage& source = *project.Images(index);
        auto frame = player.NewFrame();
        BuildFrame(source, project.Width(), project.Height(), *frame);
        player.Frames.push_back(std::move(frame));
        for (const auto& effect : source.Effects)
            player.AddEffect(player.Frames.size() - 1, effect->EffectId, effect->Parameters);
    }

    const auto& pool = project.MediaPool();
    for (std::size_t entry = 0; entry < pool.size(); ++entry) {
        std::error_code missing;
        if (!std::filesystem::is_regular_file(pool[entry]->FileName, missing))
            continue;
        AddSound(project, entry, player);
    }
    player.Loaded = true;
}

} // namespace tvx::player
