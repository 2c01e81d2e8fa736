#pragma once

#include "image/bitmap.h"
#include "image/gif/gif_blocks.h"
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

// One frame of the animation. Frames read from a GIF keep their image data (the LZW part exactly as in
// the file) and build Indices and Bitmap from it when asked; frames from a project or AddFrame carry a
// Bitmap of their own.
struct TTolvexFrame {
    // One palette index per pixel, row by row. Empty for frames read from a file until FrameIndices asks
    // for them: the image data is the kept form, so a long animation does not hold every frame twice.
    std::vector<std::uint8_t> Indices;
    std::uint32_t PixelCount = 0;
    // Code-size byte, sub-blocks and terminator as read (or as encoded by the writer).
    gif::SharedBytes ImageData;
    std::optional<image::Bitmap> Bitmap;
    gif::ImageDescriptor Descriptor;
    gif::GraphicControl Control;
    bool HasControl = false;
    std::vector<std::string> TextLines;
    bool HasText = false;
    std::vector<std::string> CommentLines;
    bool HasComment = false;
    gif::Palette LocalPalette;
    bool Transparent = false;
    bool Interlaced = false;
    int Left = 0;
    int Top = 0;
    // Extensions the reader does not interpret (unknown labels, foreign application blocks), in file order;
    // written back in front of the frame.
    std::vector<gif::RawExtension> Extensions;
    // Effects to run for this frame, in order (which one runs when is the playback's schedule).
    std::vector<project::TEffectConfig> Effects;
    // When the bitmap was last asked for, to drop the least recently shown one first.
    std::uint64_t BitmapUse = 0;

    int width() const { return Descriptor.width; }
    int height() const { return Descriptor.height; }
    int disposal() const { return (Control.packed >> 2) & 7; }
    int delay() const { return Control.delay; }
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
// and the GIF writer over the same frames.
class TTolvex {
public:
    TTolvex();
    ~TTolvex();
    TTolvex(const TTolvex&) = delete;
    TTolvex& operator=(const TTolvex&) = delete;

    std::vector<std::unique_ptr<TTolvexFrame>> Frames;
    std::vector<std::unique_ptr<TTolvexMedia>> Media;
    std::vector<std::string> Comments;
    // Comment, plain-text and foreign extensions after the last image, in file order, kept so that a file
    // written back (by SaveToStream or the optimiser) loses none of them.
    std::vector<gif::RawExtension> TrailingExtensions;
    // Non-fatal reader messages; only a new object starts with none.
    std::vector<std::string> Warnings;
    std::vector<std::uint8_t> ExtensionData;

    // Logical screen descriptor as read.
    std::uint16_t ScreenWidth = 0;
    std::uint16_t ScreenHeight = 0;
    std::uint8_t ScreenFlags = 0;
    std::uint8_t BackgroundIndex = 0;
    std::uint8_t AspectRatio = 0;
    gif::Palette GlobalPalette;
    image::Argb BackgroundColor = 0xFF000000u;
    std::uint16_t LoopCount = 0;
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
    TTolvexFrame& AddFrame(int left, int top, const image::Bitmap& picture, int disposal, int delay);
    std::vector<std::uint8_t> SaveToBytes();
    void SaveToStream(std::ostream& stream);
    void SaveToFile(const std::filesystem::path& fileName);

private:
    friend class TolvexPlayback;
    struct Progressive;
    void LoadShared(std::shared_ptr<const std::vector<std::uint8_t>> data);
    void readAll(const std::shared_ptr<const std::vector<std::uint8_t>>& data);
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
