#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/byte_io.h"
#include "image/bitmap.h"
#include "project/canvas.h"
#include "project/effect_table.h"

namespace tvx::core {
class StreamReader;
}

namespace tvx::project {

struct ProjectDescription;

using image::TColor;

// Frame kinds (file-type codes of the frame's encoded bytes).
inline constexpr std::int16_t BitmapFrameKind = 51;
inline constexpr std::int16_t JpegFrameKind = 52;

// MediaFlags bits.
inline constexpr std::uint8_t MediaMidi = 0x01;
inline constexpr std::uint8_t MediaWav = 0x02;
inline constexpr std::uint8_t MediaMp3 = 0x04;
inline constexpr std::uint8_t MediaModule = 0x08;
inline constexpr std::uint8_t MediaEffects = 0x10;
inline constexpr std::uint8_t MediaProjectBackground = 0x20;
inline constexpr std::uint8_t MediaSoundBits = MediaMidi | MediaWav | MediaMp3 | MediaModule;

// The MediaFlags bit of a sound file's type code; 0 for codes that are not sounds.
std::uint8_t MediaFlagForFile(const std::string& fileName);

// How a sound reference plays. The values are the stored bytes; a byte of no known mode is carried
// through as it is, so a file written back keeps it.
enum class PlayMode : std::uint8_t {
    Once = 1,
    RestartWithAnimation = 2,
    Continuous = 3,
};
PlayMode PlayModeFromByte(std::uint8_t stored);
std::uint8_t PlayModeByte(PlayMode mode);
// "Play once", "Loop when animation restart", "Continous Play"; "unknown" for another byte.
const char* PlayModeName(PlayMode mode);

// The project's background: a plain colour or a picture, and how the picture covers the window. The values
// are those of the options word; other values are carried through as they are.
enum class BackgroundStyle : std::uint8_t {
    Color = 1,
    Picture = 2,
};
enum class BackgroundDisplay : std::uint8_t {
    Tile = 1,
    Stretch = 2,
    Centre = 3,
};
BackgroundStyle BackgroundStyleFromByte(std::uint8_t stored);
std::uint8_t BackgroundStyleByte(BackgroundStyle style);
BackgroundDisplay BackgroundDisplayFromByte(std::uint8_t stored);
std::uint8_t BackgroundDisplayByte(BackgroundDisplay display);
// "tile", "stretch", "center"; "unknown" for another value.
const char* BackgroundDisplayName(BackgroundDisplay display);

// Delays are 1/100 s. The project stores them as signed 16-bit values, a GIF as unsigned ones, and players
// show a delay of 0 for 100 ms. Every delay crossing between them goes through this one clamp, so that a
// stored -1 is the 0 a player shows for 100 ms (not the 65535 of a cast) and a GIF's 65535 is the
// longest delay a project can hold.
std::int16_t ClampDelay(int delay);

// Size of the GIF-settings block as stored (Transparent .. Reserved2).
inline constexpr std::size_t GIFSettingsSize = 24;

// A frame's GIF settings: the 24-byte block copied, saved and loaded as a unit, in stored order.
struct TGIFSettings {
    std::uint8_t Transparent = 0;
    std::uint8_t ReservedAfterTransparent = 0;
    std::uint8_t Disposal = 0; // 0 none, 1 keep, 2 restore background, 3 restore previous
    std::uint8_t ReservedAfterDisposal = 0;
    std::int16_t Delay = 10;
    std::uint16_t ReservedAfterDelay = 0;
    TColor TransparentColor = 0;
    std::uint32_t ReservedAfterColor = 0;
    std::int32_t Reserved1 = -1;
    std::int32_t Reserved2 = -1;

    bool operator==(const TGIFSettings&) const = default;
};

TGIFSettings ReadGIFSettings(core::ByteReader& reader);
void WriteGIFSettings(core::ByteWriter& writer, const TGIFSettings& settings);

// A sound reference on a frame.
struct TTVXMedia {
    std::string FileName; // full path, upper-cased when attached by AddSound
    std::int32_t MediaIndex = -1;
    std::int32_t Size = 0;
    project::PlayMode PlayMode = project::PlayMode::Once;
    std::uint8_t IsTemporary = 0;
};

// One entry of the sound pool.
struct TTVXMediaStream {
    std::string FileName;
    std::int16_t UseCount = 0;
    std::uint8_t IsTemporary = 0;
};

// One transition effect instance. What a playback works out from it (its step, its tables) is the
// player's state, not the project's.
struct TEffectConfig {
    std::string Name;
    std::uint8_t Kind = 16;
    std::int16_t FrameIndex = 0;
    std::uint16_t EffectId = 0;
    std::vector<std::uint8_t> Parameters; // tagged parameter stream (effect_table.h)
    std::array<std::int32_t, MaxEffectParameters> Values{};
};

// Names one frame for as long as it lives: a frame keeps it through moves, saves and the undo records
// that hold it while it is out of the project, so that an edit finds its frame whatever has moved. Ids
// are given by the project a frame enters, are unique within it, and are never stored in a file.
enum class FrameId : std::uint64_t { None = 0 };

// One frame.
struct TTVXImage {
    FrameId Id = FrameId::None;
    image::Bitmap Bitmap;
    std::vector<std::uint8_t> JPEG; // the JPEG file bytes when Kind = 52, else empty
    std::int16_t Kind = BitmapFrameKind;
    std::vector<std::uint8_t> Data; // BMP file image (51) or JPEG file bytes (52)
    std::string Text;
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::uint8_t HasGIFInfo = 0; // GIF holds meaningful values
    TGIFSettings GIF;

    std::vector<std::unique_ptr<TTVXMedia>> Sounds;
    std::vector<std::unique_ptr<TEffectConfig>> Effects;
    std::int16_t Index = 0;
    std::uint8_t Dirty = 1;
};

// The frame's bitmap as a 32-bit picture with the transparent colour (when Transparent is set) made
// fully transparent (0) and every other pixel opaque.
image::Bitmap TransparentPicture(const TTVXImage& image);
// Applies Transparent/TransparentColor to the bitmap's own transparency.
void ApplyTransparency(TTVXImage& image);

// Decodes Data by Kind: a BMP file image into Bitmap (51), or JPEG bytes into JPEG and Bitmap (52);
// keeps the frame's transparency on the new bitmap. Throws TolvexException for an undecodable picture.
void DecodeFrameData(TTVXImage& image);
// The frame's current bitmap as a 24-bit BMP file image (what a kind-51 frame stores).
std::vector<std::uint8_t> FrameBitmapFile(const TTVXImage& image);
// The encoded bytes a frame stores: the BMP file image of its bitmap (51) or its JPEG bytes (52).
std::vector<std::uint8_t> FrameStoredData(const TTVXImage& image);

// An effect of a definition row with these parameters (the row's defaults when empty), as added to the
// frame at frameIndex.
std::unique_ptr<TEffectConfig> MakeEffect(const TPlugInCode& row, std::span<const EffectParameter> parameters,
                                          int frameIndex);

// The project-wide settings a musical GIF carries in its extension, each present only when the GIF has
// it: the author and home page of its info text, its window options and its background picture.
struct ImportedSettings {
    std::optional<std::string> Author;
    std::optional<std::string> URL;
    std::optional<bool> FullScreen;
    std::optional<bool> CloseOnEnd;
    struct Background {
        project::BackgroundDisplay Display = project::BackgroundDisplay::Stretch;
        std::uint8_t Kind = 0; // 50 GIF, 51 BMP, 52 JPEG
        std::vector<std::uint8_t> Data;
    };
    std::optional<Background> BackgroundPicture;

    bool Empty() const { return !Author && !URL && !FullScreen && !CloseOnEnd && !BackgroundPicture; }
};

class TTVXFile;
namespace edit {
struct ModelAccess;
}

// What changed in the frame list, for a view that mirrors it (a frame strip).
struct FrameListChange {
    enum class Kind { Reset, Inserted, Removed, Moved };
    Kind kind = Kind::Reset;
    int index = 0; // first frame inserted or removed; the moved frame's old place
    int count = 0; // frames inserted or removed
    int to = 0;    // the moved frame's new place
};

// How a GIF's images become frames (frame_import.h).
enum class GifImportMode {
    // Every image keeps its own rectangle, position and GIF settings.
    Frames,
    // Every image becomes a picture of the whole screen as it looks after that image.
    FullCanvas,
};

// InsertFromFile placement: centred on the canvas, at the decoded position, scaled to fit and centred,
// scaled to fit at the top-left corner.
inline constexpr int PositionCentred = 0;
inline constexpr int PositionKeepOffset = 1;
inline constexpr int PositionStretchCentred = 2;
inline constexpr int PositionStretchLeft = 3;
// InsertFromFile space around a scaled picture: the fill colour, or the picture's transparent colour with
// the frame made transparent.
inline constexpr int SpaceFillColor = 0;
inline constexpr int SpaceTransparent = 1;

// Version magics of the project file.
inline constexpr std::uint32_t ProjectMagic = 0x8805;
inline constexpr std::uint32_t ArchivedProjectMagic = 0x8804;
inline constexpr std::uint32_t OldestProjectMagicFirst = 0x8801;
inline constexpr std::uint32_t OldestProjectMagicLast = 0x8803;

// The project: an ordered list of frames, a pool of sound files shared by the frames, per-frame sound
// references and effects, and the settings the builders use. Owns every record and every temporary
// file it made; destroying it deletes them.
class TTVXFile {
public:
    explicit TTVXFile(TCanvas* canvas = nullptr);
    ~TTVXFile();
    TTVXFile(const TTVXFile&) = delete;
    TTVXFile& operator=(const TTVXFile&) = delete;

    // --- Plain fields (defaults are those Clear restores) ---
    std::string Author;
    std::string URL = "http://";
    std::string FlashSound;          // not reset by Clear
    std::uint8_t FlashSoundMode = 0; // 0 play once, 1 continuous; not reset by Clear
    bool Modified = false;
    std::uint16_t Loop = 0; // 0 = endless
    bool FullScreen = false;
    bool CloseOnEnd = false;
    bool ShowBorder = true;
    bool ShowMenu = true;
    bool FitToScreen = true;
    project::BackgroundStyle BackgroundStyle = project::BackgroundStyle::Color;
    TColor BackgroundColor = 0;
    std::string BackgroundImage;
    project::BackgroundDisplay BackgroundDisplay = project::BackgroundDisplay::Stretch;
    std::vector<std::uint8_t> BackgroundData;
    std::uint8_t BackgroundKind = 0; // 50, 51 or 52; not reset by Clear
    std::int16_t DefaultDelay = 10;
    std::uint16_t ImportWidth = 0;
    std::uint16_t ImportHeight = 0;
    std::int16_t ImportLoop = 1;
    std::vector<std::string> ImportComments;
    TColor ImportBackgroundColor = 0xFFFFFF;
    // A musical GIF's extension data found by the last GIF decode (the decoder fills it), and the settings
    // read from it. Its sounds and effects are already on the decoded frames.
    std::vector<std::uint8_t> ImportExtension;
    ImportedSettings ImportMusic;
    std::vector<std::string> Comments;
    std::uint8_t MediaFlags = 0;
    bool EditorCreated = false; // not reset by Clear
    std::string SWFLoadingText;
    std::int32_t SWFLoadingPosition = 3;
    std::uint8_t SWFLoadingMode = 0; // not reset by Clear
    // MP3 engine and module-player library copies made for this project; Clear deletes the flagged ones.
    std::array<bool, 2> PlayerLibrariesExtracted{false, false};
    std::array<std::string, 2> PlayerLibraryFiles;
    std::string WindowTitle;
    std::uint16_t WindowWidth = 0;
    std::uint16_t WindowHeight = 0;
    std::string FileName; // not reset by Clear
    // Loading stops after the first frame: a preview (a file manager's thumbnail) needs no more, and no
    // sound is extracted for it. Not reset by Clear.
    bool FirstFrameOnly = false;
    std::vector<std::unique_ptr<TTVXImage>> DecodeList;
    std::vector<std::string> TempFiles;

    // --- Events (each called only when set) ---
    std::function<void(TTVXFile& sender, int index)> OnSelect;
    std::function<void(int oldLeft, int oldTop, int newLeft, int newTop)> OnMove;
    std::function<void(int index)> OnImageChanged;
    // After frames were inserted, removed or moved, or the whole list was replaced.
    std::function<void(const FrameListChange& change)> OnFrameListChanged;

    // --- Properties with behaviour ---
    std::uint16_t Width() const { return m_width; }
    std::uint16_t Height() const { return m_height; }
    void SetWidth(std::uint16_t width);
    void SetHeight(std::uint16_t height);
    int Count() const { return static_cast<int>(m_images.size()); }
    std::int32_t ItemIndex() const { return m_itemIndex; }
    void SetItemIndex(std::int32_t index); // renumbers, redraws nothing
    // The frame at index, or nullptr outside 0..Count-1.
    TTVXImage* Images(int index) const;
    TTVXImage* CurrentImage() const { return Images(m_itemIndex); }
    // The frames in play order, for reading. Frames enter through the loaders, AppendImage and the
    // edits (project/edit/), which are the only ones to insert, move and remove them.
    const std::vector<std::unique_ptr<TTVXImage>>& ImageList() const { return m_images; }
    // The position of the frame with this id, or -1.
    int IndexOf(FrameId id) const;
    TTVXImage* FindImage(FrameId id) const { return Images(IndexOf(id)); }
    std::vector<std::unique_ptr<TTVXMediaStream>>& MediaPool() { return m_mediaPool; }
    const std::vector<std::unique_ptr<TTVXMediaStream>>& MediaPool() const { return m_mediaPool; }
    TCanvas* Canvas() const { return m_canvas; }

    // --- Operations ---
    void Clear();
    static std::unique_ptr<TTVXImage> NewImage();
    // Appends a frame (ownership passes to the project), gives it an id when it has none or one the
    // project already uses, sets its Index and pools its sounds.
    TTVXImage& AppendImage(std::unique_ptr<TTVXImage> image);

    // Picture decoding: GIF (50), BMP (51) and JPEG (52).
    static bool HasDecoder(int typeCode);
    // How GIF files become frames here; none follows the "GIFAsBitmap" setting at each decode. Not reset
    // by Clear.
    std::optional<GifImportMode> GifImport;
    // Fills DecodeList and the Import* fields. Throws TolvexException for an unreadable picture; a code
    // without decoder shows "File is not supported" and returns false.
    bool DecodePicture(std::span<const std::uint8_t> bytes, int typeCode);
    bool DecodeFile(const std::string& fileName);
    // The picture becomes the project. False when its type is not supported; throws for an undecodable
    // picture. In both cases the project is unchanged.
    bool OpenPicture(const std::string& fileName);
    // OpenPicture from bytes already in memory; text is what the frames' Text becomes.
    bool OpenPictureBytes(std::span<const std::uint8_t> bytes, int typeCode, const std::string& text);
    bool AddFromFile(const std::string& fileName);
    // Decodes the file and inserts its frames at ItemIndex, ItemIndex + 1, ... (at the start when there
    // is no current frame), placed by positionMode (Position* below) and spaceMode (Space* below). delay
    // replaces a decoded delay of 0. Every inserted frame is a bitmap frame. False when the type is not
    // supported; throws for an undecodable file; in both cases the project is unchanged.
    bool InsertFromFile(std::int16_t delay, int positionMode, const std::string& fileName, TColor fillColor,
                        int spaceMode);
    // InsertFromFile's frames placed for this project but not inserted, with their sounds and effects, for
    // an edit to insert (edit::InsertFrames); ImportMusic then holds the file's project-wide settings.
    bool PlaceFromFile(std::int16_t delay, int positionMode, const std::string& fileName, TColor fillColor,
                       int spaceMode, std::vector<std::unique_ptr<TTVXImage>>& placed);

    void AddSound(const std::string& fileName, project::PlayMode playMode);
    void RemoveSound(int index);
    void AddEffect(std::uint16_t effectId);
    void RemoveEffect(int index);
    void Select(int index);
    void RefreshTransparency(int index);
    void ImageChanged();
    // ImageChanged's bookkeeping for any frame, without touching ItemIndex or a JPEG: Modified, the
    // builder's cache, Dirty and OnImageChanged(index). The edits call it for every frame they change.
    void FrameChanged(int index);
    void Renumber();
    // A deep copy of the picture and GIF settings, keeping the id; no sounds, no effects. A copy that
    // enters the project while its original is there gets an id of its own.
    static std::unique_ptr<TTVXImage> CloneImage(const TTVXImage& image);
    // Frees a frame that is no longer in Images: temporary files of its sound references go with it
    // unless the pool still names them.
    void FreeImage(std::unique_ptr<TTVXImage> image);
    void RebuildMediaPool();
    bool HasMedia() const;
    std::string TempFileName(const std::string& ext) const;
    void SetBackgroundImage(const std::string& fileName);
    void SetBackgroundColor(TColor color);
    // Takes every setting present (extension_import.cpp).
    void TakeImportedSettings(const ImportedSettings& settings);
    // The settings this project has none of its own of: an empty author, the default address, a window
    // option that is off, no background picture.
    ImportedSettings UnsetOnly(ImportedSettings settings) const;

    // --- Project file (project_file.cpp) ---
    // Writes the uncompressed body; reports a failure itself (error dialog, "Error saving file") and
    // returns false, leaving stream as it was.
    bool SaveToStream(core::ByteWriter& stream);
    // SaveToStream's work without the report: throws, leaving stream as it was.
    void SaveToStreamOrThrow(core::ByteWriter& stream);
    // Replaces the project by a body; version 0x8805 inflates bitmap frames. Throws TolvexException /
    // FormatError; the project keeps what was read up to the error, and no extracted sound is left.
    void LoadFromStream(std::span<const std::uint8_t> body, std::uint16_t version);
    // Saves the whole file or nothing; reports failures itself and returns false.
    bool SaveToFile(const std::string& fileName);
    // Replaces the project by the file; reports "Error loading <name>" itself and returns false.
    bool LoadFromFile(const std::string& fileName);
    // LoadFromFile's work without the report: throws on error.
    void LoadFromFileOrThrow(const std::string& fileName);
    // The same for a file already in memory (FileName is left as it is).
    void LoadFromFileOrThrow(std::span<const std::uint8_t> file);
    // What a project file holds, read as LoadFromFileOrThrow reads it but without decoding a picture or
    // extracting a sound (tolvex-cli info): frames keep no bitmap, pool entries name no file, and the
    // description (project_file.h) has the pictures' sizes from their headers and the sounds' sizes.
    void DescribeFromFileOrThrow(std::span<const std::uint8_t> file, ProjectDescription& description);

    // --- Musical GIF extension (extension_writer.cpp) ---
    void WriteExtensionFiles(core::ByteWriter& stream);
    void BuildExtensionData(std::vector<std::uint8_t>& out);

private:
    friend struct edit::ModelAccess;

    // The frame list changes only here. insertImages adopts the frames (ids, Index, pooled sounds);
    // takeImage and moveImage leave ItemIndex a valid index (-1 without frames).
    void insertImages(int at, std::vector<std::unique_ptr<TTVXImage>> frames);
    std::unique_ptr<TTVXImage> takeImage(int index);
    void moveImage(int from, int to);
    void adopt(TTVXImage& frame);
    void notify(const FrameListChange& change);
    // Pool entries for sound references that name none yet (temporary when the reference is), then
    // every reference's MediaIndex and every entry's UseCount counted again. Deletes nothing.
    void poolSounds();
    void deleteTemporaryFile(const std::string& path);
    void appendDecoded(const std::string& text);
    // Puts the sounds and effects of ImportExtension on the frames of DecodeList and reads ImportMusic;
    // says what it had to leave out (extension_import.cpp).
    void attachImportedExtension();
    // Frees DecodeList's frames, with the sound files extracted for them.
    void discardDecoded();
    void checkRoomFor(std::size_t frames) const;
    // The reading of a file and of a body (project_file.cpp); description is null for a full load.
    void loadFile(std::span<const std::uint8_t> file, ProjectDescription* description);
    void loadBody(core::StreamReader& reader, std::uint16_t version, ProjectDescription* description);

    TCanvas* m_canvas = nullptr;
    std::uint16_t m_width = 0;
    std::uint16_t m_height = 0;
    std::int32_t m_itemIndex = -1;
    std::vector<std::unique_ptr<TTVXImage>> m_images;
    std::vector<std::unique_ptr<TTVXMediaStream>> m_mediaPool;
    std::uint64_t m_lastFrameId = 0;
};

} // namespace tvx::project
