#pragma once

#include "image/bitmap.h"
#include "image/gif/gif_stream.h"
#include "player/media_interface.h"
#include "project/extension_data.h"
#include "project/tvx_file.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tvx::player {

// The GIF codec the player reads and writes with.
namespace gif = image::gif;

class TolvexPlayback;

// One frame of the animation: a GIF frame (descriptor, control block, image data, kept extensions) and
// what the player adds to it. Frames read from a GIF keep their image data (the LZW part exactly as in
// the file) and build Indices and Bitmap from it when asked; frames from a project or AddFrame carry a
// Bitmap of their own.
struct TTolvexFrame : gif::GifFrame {
    // One palette index per pixel, row by row. Empty for frames read from a file until FrameIndices asks
    // for them: the image data is the kept form, so a long animation does not hold every frame twice.
    std::vector<std::uint8_t> Indices;
    std::uint32_t PixelCount = 0;
    std::optional<image::Bitmap> Bitmap;
    // The control block's transparency flag and the descriptor's interlace flag as the player holds them;
    // the writer puts them back into the blocks.
    bool Transparent = false;
    bool Interlaced = false;
    // The position on the screen; the writer puts it into the descriptor.
    int Left = 0;
    int Top = 0;
    // Effects to run for this frame, in order (which one runs when is the playback's schedule).
    std::vector<project::TEffectConfig> Effects;
    // When the bitmap was last asked for, to drop the least recently shown one first.
    std::uint64_t BitmapUse = 0;
};

// One sound and the frames that trigger it.
struct TTolvexMedia {
    static constexpr int MaxCues = 32;
    std::string FileName;
    char Kind = 0;
    std::uint16_t CueFrames[MaxCues] = {};
    project::PlayMode CueModes[MaxCues] = {};
    std::uint16_t CueCount = 0;
    std::uint16_t PlayCounts[MaxCues] = {};
    // None when sound was unavailable at load time; such a sound never plays.
    std::unique_ptr<TolvexMediaPlayer> Player;
    bool DeleteFile = false;

    TTolvexMedia() = default;
    TTolvexMedia(const TTolvexMedia&) = delete;
    TTolvexMedia& operator=(const TTolvexMedia&) = delete;
    ~TTolvexMedia();
};

// The player component: an animation ready to be shown, read from a GIF or handed over by a project,
// and the GIF writer over the same frames. It is a GIF stream (the globals here, the frames in Frames),
// its composition and its media; reading a file reads the stream first and then, as a step of its own,
// makes the media of its musical extension.
class TTolvex : public gif::GifGlobals {
public:
    TTolvex();
    ~TTolvex();
    TTolvex(const TTolvex&) = delete;
    TTolvex& operator=(const TTolvex&) = delete;

    std::vector<std::unique_ptr<TTolvexFrame>> Frames;
    std::vector<std::unique_ptr<TTolvexMedia>> Media;
    // Non-fatal reader messages; only a new object starts with none.
    std::vector<std::string> Warnings;
    // The musical extension's data: its sub-blocks joined, as read or to be written.
    std::vector<std::uint8_t> ExtensionData;

    image::Argb BackgroundColor = 0xFF000000u;
    std::uint16_t FrameLimit = 65535;

    // The musical extension's header (extension_reader.h); cleared unless both signatures matched.
    project::ExtensionHeader ExtensionHeader;
    bool HeaderValid = false;
    std::string Author;
    // False reads the frames only and leaves the extension's media section alone (a background picture,
    // a file only being described).
    bool ReadMediaSection = true;
    // False checks no frame's image data: frames are described (sizes, places, delays, palettes), and
    // no picture of any size is refused, since none is decoded (tolvex-cli info). Showing such a frame
    // still decodes it, and the budget may refuse it then.
    bool DecodeImages = true;
    // The old layout's attached file, kept in the temporary folder until the next Clear.
    std::string AttachmentFile;

    std::optional<image::Bitmap> BackgroundImage;
    int BackgroundDisplay = 2;
    bool FullScreen = false;
    bool CloseOnEnd = false;
    bool Loaded = false;

    // Sounds (sound_cues.h): where their objects come from, whether any can be heard, and the index in
    // Media of the MIDI sound started last (-1 for none).
    std::shared_ptr<MediaProvider> MediaSource;
    bool SoundAvailable = true;
    int LastMidi = -1;

    // The frame now shown, -1 for none.
    int FrameIndex = -1;

    // Composition buffers (PrepareComposition).
    image::Bitmap BackgroundLayer;
    image::Bitmap Canvas;
    image::Bitmap SavedCanvas;
    image::Bitmap Target;

    // Built bitmaps of frames read from a file may be dropped to keep memory bounded and are rebuilt from
    // their image data when shown again; this is the most their pixels may take together.
    std::size_t BitmapBudgetBytes = std::size_t(128) << 20;

    // Stops every playback of this player, then empties it.
    void Clear();

    // Reading. Fatal errors throw core::TolvexException with the reader's message.
    void LoadFromFile(const std::filesystem::path& fileName);
    void LoadFromBytes(std::span<const std::uint8_t> data);
    // Reads from the stream's current position to its end; on failure the position is put back.
    void LoadFromStream(std::istream& stream);

    // One frame at a time, for a preview while reading. Errors end the reading and are never thrown.
    void OpenProgressive(const std::filesystem::path& fileName);
    void ReadNextFrame();
    bool ProgressiveOpen() const { return m_progressive != nullptr; }
    // Ends a reading one frame at a time; the frames read so far stay.
    void CloseProgressive();

    bool HasExtensionData() const { return !ExtensionData.empty(); }
    std::unique_ptr<TTolvexFrame> NewFrame() const;
    TTolvexMedia& NewMedia();
    // Attaches an effect to the frame at frameIndex; ignored when there is no such frame.
    void AddEffect(std::size_t frameIndex, std::uint16_t effectId, std::vector<std::uint8_t> parameters);

    // The frame's palette indices, decoded from its image data when it holds none.
    std::vector<std::uint8_t> FrameIndices(const TTolvexFrame& frame) const;
    // The frame's 32-bit picture, built on first use (and after it was dropped).
    const image::Bitmap& FrameBitmap(TTolvexFrame& frame);
    // Builds the background layer, canvas and saved canvas from the screen size, the background colour
    // and the background image; the canvas starts as the background layer.
    void PrepareComposition();
    // Resets the canvas to the background layer (start of a pass).
    void ResetCanvas();
    // Draws one picture onto the canvas, copies the canvas to Target, then applies the frame's disposal.
    void ShowPicture(TTolvexFrame& frame);

    // Writing.
    TTolvexFrame& AddFrame(int left, int top, const image::Bitmap& picture, gif::Disposal disposal, int delay);
    std::vector<std::uint8_t> SaveToBytes();
    void SaveToStream(std::ostream& stream);
    void SaveToFile(const std::filesystem::path& fileName);

private:
    friend class TolvexPlayback;
    struct Progressive;
    void LoadShared(std::shared_ptr<const std::vector<std::uint8_t>> data);
    // The loading steps after the stream's reader: its frames and globals become the player's, and its
    // musical extension's data and header are taken in.
    void takeFrames(gif::GifStream& stream);
    void takeGlobals(gif::GifStream& stream);
    void trimBitmaps(const TTolvexFrame& keep);
    void encodeFrame(TTolvexFrame& frame, const image::Bitmap& picture);

    std::unique_ptr<Progressive> m_progressive;
    // The playbacks drawing this player: Clear (and so every reload) stops them first, as a timer left
    // running would go on ticking over frames and buffers that are no longer the ones it prepared.
    std::vector<TolvexPlayback*> m_playbacks;
    std::uint64_t m_bitmapClock = 0;
    std::size_t m_builtBytes = 0; // bitmaps built from image data and not dropped, give or take removed frames
};

} // namespace tvx::player
