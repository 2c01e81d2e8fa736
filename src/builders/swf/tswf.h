#pragma once

#include "builders/swf/tswf_obj.h"
#include "image/bitmap.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tvx::builders {

// The stage rectangle in twips. Held in 32 bits: a 16-bit field would wrap for stages over 3276 pixels.
struct TSWFRect {
    std::int32_t Xmin = 0;
    std::int32_t Ymin = 0;
    std::int32_t Xmax = 11000;
    std::int32_t Ymax = 8000;
    bool operator==(const TSWFRect&) const = default;
};

// Pixel formats of a lossless bitmap.
inline constexpr int LosslessColorMapped = 3;
inline constexpr int LosslessTrueColor = 5;

// The size a lossless bitmap is declared with: rounded down to a multiple of 32, plus 32 (64 -> 96).
int PaddedBitmapSize(int size);

// The compressed pixel block of a lossless bitmap, and the colour count of a colour-mapped one.
struct LosslessBlock {
    int Format = LosslessTrueColor;
    int Colors = 0;
    std::vector<std::uint8_t> Data;
};
// Builds the block of a picture as AddLosslessBitmap does (any thread may call it). Throws
// core::TolvexException for a picture that cannot be a bitmap.
LosslessBlock EncodeLosslessBlock(const image::Bitmap& picture, bool alpha, int format, TColor transparentColor);

// The movie: the ordered tags, written after the file header, with the frame count and file length
// patched in at the end (SWF version 4, uncompressed, signature FWS).
class TSWF : public TSWFObj {
public:
    TSWF();
    ~TSWF() override;

    // Builds the file into Body and writes it to stream.
    void WriteTo(core::ByteWriter& stream) override;

    TSWFRect FrameRect;
    // The character placed at each depth, 0 for none. Every 16-bit depth has an entry: an animation uses
    // a new depth for most frames, and long ones pass any smaller table.
    std::vector<std::uint16_t> DepthTable;
    std::uint16_t FrameRate = 18;
    std::uint16_t FrameCount = 0;
    std::vector<std::unique_ptr<TSWFObj>> Tags;
    // Shapes made by the zoom effects (owned by Tags).
    std::vector<TSWFShape*> EffectShapes;
    bool Protect = false;
    std::function<void(TSWF& sender)> OnShowFrame;
    // The compressed pixel block of the last lossless bitmap built, and for a colour-mapped one the
    // colour count it was built with.
    std::vector<std::uint8_t> LastBitmapData;
    int LastBitmapColors = 0;
    int LastBitmapFormat = 0;

    void Reset();
    // The identifier the next defining tag gets: the number of tags so far plus one.
    std::uint16_t NextCharacterID() const;
    // Appends a tag; the movie owns it.
    TSWFObj& Append(std::unique_ptr<TSWFObj> tag);

    void SetBackgroundColor(TColor color);
    // A lossless bitmap of the picture (format 3 or 5); with alpha, pixels of transparentColor become
    // fully transparent. Returns its identifier, or 0 (LastBitmapData cleared) when it cannot be built.
    std::uint16_t AddLosslessBitmap(const image::Bitmap& picture, bool alpha, int format, TColor transparentColor);
    // A lossless bitmap whose compressed block is a copy of one built before for a picture of this size.
    std::uint16_t AddLosslessFromData(int width, int height, int format, bool alpha,
                                      std::span<const std::uint8_t> block, int colors);
    // The same without a copy: the tag shares the kept block.
    std::uint16_t AddLosslessFromData(int width, int height, int format, bool alpha,
                                      std::shared_ptr<const std::vector<std::uint8_t>> block, int colors);
    std::uint16_t AddJPEGFromStream(std::vector<std::uint8_t> jpeg);
    std::uint16_t AddJPEGFromFile(const std::filesystem::path& fileName);
    // A rectangle shape showing the source rectangle left..right, top..bottom (inclusive) of the bitmap at
    // (x, y) pixels, placed at depth; an alpha below 255 attaches a colour transform.
    void AddBitmapShape(int left, int top, int right, int bottom, int x, int y, std::uint16_t bitmapId,
                        std::uint16_t depth, std::uint8_t alpha);
    // A rectangle between two corners (twips) with a fill of one colour and (unless told otherwise) a
    // one-pixel border of it, placed at depth (replacing what stands there).
    enum class RectBorder { Line, None };
    void AddColorRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint16_t depth,
                      TColor color, RectBorder border = RectBorder::Line);
    // A sound definition and its start tags for the play mode: 1 once, 2 stop and start again, 3 loop
    // 32000 times; other modes start nothing. Returns the sound's identifier.
    std::uint16_t AddSound(const std::string& fileName, int playMode);
    void AddStartSound(std::uint16_t soundId, std::uint16_t loopCount, std::uint8_t sync);
    void RemoveObject(std::uint16_t depth);
    void ShowFrame();

    // Writes the whole file into Body. Throws core::TolvexException naming the tag index and code when a
    // tag cannot be written (a file that would be incomplete is never handed on).
    void Build();
    void SaveToStream(core::ByteWriter& stream) { WriteTo(stream); }
    // The file whole or not at all.
    void SaveToFile(const std::filesystem::path& fileName);

    // Reads the frame rectangle of an uncompressed movie into FrameRect; false unless the file starts
    // with "FWS" and holds a whole rectangle.
    bool ReadHeader(const std::filesystem::path& fileName);

    // Places a new character at depth with HasCharacter, and Move when the depth holds one (then with a
    // matrix and colour transform, plain unless given).
    void placeCharacter(std::uint16_t depth, std::uint16_t id, std::optional<TSWFCXForm> cxform,
                        std::optional<TSWFMatrix> matrix = std::nullopt);
};

} // namespace tvx::builders
