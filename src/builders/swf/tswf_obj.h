#pragma once

// The SWF object model: every tag is an object that encodes its own body and writes its record header.
// Byte layouts follow the published SWF File Format Specification (version 4 subset; chapter "Basic Data
// Types" for the bit-packed records, chapters "Shapes", "Bitmaps", "Sounds", "Actions" and "The Display
// List" for the tags).

#include "core/byte_io.h"
#include "image/bitmap.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tvx::builders {

using image::TColor;

// Tag codes (SWF record header, upper 10 bits).
namespace swftag {
inline constexpr std::uint16_t End = 0;
inline constexpr std::uint16_t ShowFrame = 1;
inline constexpr std::uint16_t DefineShape = 2;
inline constexpr std::uint16_t PlaceObject = 4;
inline constexpr std::uint16_t RemoveObject = 5;
inline constexpr std::uint16_t DefineBits = 6;
inline constexpr std::uint16_t JPEGTables = 8;
inline constexpr std::uint16_t SetBackgroundColor = 9;
inline constexpr std::uint16_t DoAction = 12;
inline constexpr std::uint16_t DefineSound = 14;
inline constexpr std::uint16_t StartSound = 15;
inline constexpr std::uint16_t SoundStreamHead = 18;
inline constexpr std::uint16_t SoundStreamBlock = 19;
inline constexpr std::uint16_t DefineBitsLossless = 20;
inline constexpr std::uint16_t DefineBitsJPEG2 = 21;
inline constexpr std::uint16_t DefineShape2 = 22;
inline constexpr std::uint16_t Protect = 24;
inline constexpr std::uint16_t PlaceObject2 = 26;
inline constexpr std::uint16_t RemoveObject2 = 28;
inline constexpr std::uint16_t DefineShape3 = 32;
inline constexpr std::uint16_t DefineBitsJPEG3 = 35;
inline constexpr std::uint16_t DefineBitsLossless2 = 36;
inline constexpr std::uint16_t FrameLabel = 43;
inline constexpr std::uint16_t SoundStreamHead2 = 45;
} // namespace swftag

// A record header's length field is 6 bits; 63 says a 32-bit length follows.
inline constexpr std::uint32_t ShortTagLimit = 63;
// One pixel is 20 twips.
inline constexpr std::int32_t TwipsPerPixel = 20;

// The bits a signed bit field needs for n (its absolute value is used): 1 for 0, otherwise the bits of
// |n| plus a sign bit (1 -> 2, 20 -> 6, 11000 -> 15).
int SignedBitCount(std::int64_t n);
// The bits an unsigned count needs: 0 for 0, else the smallest i with count < 2^i.
int UnsignedBitCount(std::uint32_t count);

// MATRIX. A new matrix maps one bitmap pixel onto 20 twips.
struct TSWFMatrix {
    bool HasScale = true;
    std::int32_t ScaleX = 0x140000; // 16.16 fixed point
    std::int32_t ScaleY = 0x140000;
    bool HasRotate = false;
    std::int32_t RotateSkew0 = 0;
    std::int32_t RotateSkew1 = 0;
    std::int32_t TranslateX = 0; // twips
    std::int32_t TranslateY = 0;
    bool operator==(const TSWFMatrix&) const = default;
};

// GRADIENT as DefineShape stores it: at most 5 entries of ratio and colour.
struct TSWFGradient {
    struct Entry {
        std::uint8_t Ratio = 0;
        TColor Color = 0;
    };
    std::uint8_t Count = 0;
    std::array<Entry, 5> Entries{};
};

// CXFORMWITHALPHA: multiply terms (red, green, blue, alpha), then add terms. A new one has neither
// set and every term 255.
struct TSWFCXForm {
    bool HasAddTerms = false;
    bool HasMultTerms = false;
    std::array<std::int32_t, 4> MultTerms{255, 255, 255, 255};
    std::array<std::int32_t, 4> AddTerms{255, 255, 255, 255};
};

// The base of every tag: the record header fields, the body being built, and the bit writer that
// appends to it.
class TSWFObj {
public:
    TSWFObj(std::uint16_t tagCode, bool longHeader);
    virtual ~TSWFObj() = default;
    TSWFObj(const TSWFObj&) = delete;
    TSWFObj& operator=(const TSWFObj&) = delete;

    // Encodes the body, then writes the record header and the body to stream.
    virtual void WriteTo(core::ByteWriter& stream) = 0;
    // Empties the body (and whatever else the tag owns).
    virtual void Clear();
    // About how many bytes the tag will write, so that a movie can hold its file in one piece.
    virtual std::size_t SizeHint() const { return 64; }

    std::int32_t CharacterID = -1; // -1: the tag defines nothing
    std::uint16_t TagCode = 0;
    bool LongHeader = false;
    core::ByteWriter Body;

    // Appends the low count bits of value, most significant first (signed values: two's complement
    // truncated to the width).
    void WriteBits(std::int64_t value, int count);
    // Appends the pending bits as one byte, unused low bits zero.
    void FlushBits();
    // Whole bytes little-endian. Pending bits are flushed first so that none is lost.
    void WriteByte(std::uint8_t value);
    void WriteWord(std::uint16_t value);
    void WriteDWord(std::uint32_t value);
    void WriteMatrix(const TSWFMatrix& matrix);
    void WriteGradient(const TSWFGradient& gradient);
    void WriteCXForm(const TSWFCXForm& form);
    // RECT: one width for the four values, written Xmin, Xmax, Ymin, Ymax; flushed.
    void WriteRect(std::int32_t xMin, std::int32_t yMin, std::int32_t xMax, std::int32_t yMax);
    // The record header (short when allowed and the body fits, else long) and the body, followed by
    // payload: large data (pixels, sounds) goes to the stream once instead of through Body first.
    void WriteTagTo(core::ByteWriter& stream, std::span<const std::uint8_t> payload = {}) const;

protected:
    std::uint8_t BitBuffer = 0;
    std::uint8_t BitCount = 0;
};

class TSWFShowFrame final : public TSWFObj {
public:
    TSWFShowFrame();
    void WriteTo(core::ByteWriter& stream) override;
};

class TSWFProtectImport final : public TSWFObj {
public:
    TSWFProtectImport();
    void WriteTo(core::ByteWriter& stream) override;
};

class TSWFSetBackground final : public TSWFObj {
public:
    explicit TSWFSetBackground(TColor color);
    void WriteTo(core::ByteWriter& stream) override;
    TColor Color;
};

class TSWFRemoveObject2 final : public TSWFObj {
public:
    explicit TSWFRemoveObject2(std::uint16_t depth);
    void WriteTo(core::ByteWriter& stream) override;
    std::uint16_t Depth;
};

// PlaceObject2 flags.
inline constexpr std::uint8_t PlaceHasName = 0x20;
inline constexpr std::uint8_t PlaceHasRatio = 0x10;
inline constexpr std::uint8_t PlaceHasColorTransform = 0x08;
inline constexpr std::uint8_t PlaceHasMatrix = 0x04;
inline constexpr std::uint8_t PlaceHasCharacter = 0x02;
inline constexpr std::uint8_t PlaceMove = 0x01;

class TSWFPlaceObject2 final : public TSWFObj {
public:
    // flags carries Move and HasCharacter; the matrix and colour-transform flags follow what is attached.
    TSWFPlaceObject2(std::uint8_t flags, std::uint16_t depth, std::uint16_t character,
                     std::optional<TSWFMatrix> matrix = std::nullopt, std::optional<TSWFCXForm> cxform = std::nullopt);
    void WriteTo(core::ByteWriter& stream) override;
    void Clear() override;
    std::uint8_t Flags;
    std::uint16_t Depth;
    std::uint16_t Character;
    std::optional<TSWFMatrix> Matrix;
    std::optional<TSWFCXForm> CXForm;
};

// DoAction with the SWF 4 actions the exports use.
class TSWFAction final : public TSWFObj {
public:
    TSWFAction();
    void WriteTo(core::ByteWriter& stream) override;
    void Clear() override;

    void PushString(const std::string& text);
    void GetVariable();
    void SetVariable();
    void Add();
    void Less();
    void Not();
    void Stop();
    void Play();
    void GotoFrame(std::uint16_t frame); // zero-based
    void If(std::int16_t offset);        // from the end of the If record
    void Jump(std::int16_t offset);      // likewise
    // Pushes the current clip ("") and the property number, then GetProperty.
    void GetProperty(int property);

    // The action records as appended, without the closing 0.
    const std::vector<std::uint8_t>& Actions() const { return m_actions; }

private:
    std::vector<std::uint8_t> m_actions;
};

// Action codes (SWF 4).
namespace swfaction {
inline constexpr std::uint8_t End = 0x00;
inline constexpr std::uint8_t NextFrame = 0x04;
inline constexpr std::uint8_t PreviousFrame = 0x05;
inline constexpr std::uint8_t Play = 0x06;
inline constexpr std::uint8_t Stop = 0x07;
inline constexpr std::uint8_t Add = 0x0A;
inline constexpr std::uint8_t Subtract = 0x0B;
inline constexpr std::uint8_t Multiply = 0x0C;
inline constexpr std::uint8_t Divide = 0x0D;
inline constexpr std::uint8_t Equals = 0x0E;
inline constexpr std::uint8_t Less = 0x0F;
inline constexpr std::uint8_t And = 0x10;
inline constexpr std::uint8_t Or = 0x11;
inline constexpr std::uint8_t Not = 0x12;
inline constexpr std::uint8_t Pop = 0x17;
inline constexpr std::uint8_t GetVariable = 0x1C;
inline constexpr std::uint8_t SetVariable = 0x1D;
inline constexpr std::uint8_t GetProperty = 0x22;
inline constexpr std::uint8_t GotoFrame = 0x81;
inline constexpr std::uint8_t Push = 0x96;
inline constexpr std::uint8_t Jump = 0x99;
inline constexpr std::uint8_t If = 0x9D;
} // namespace swfaction

// GetProperty numbers.
inline constexpr int PropertyTotalFrames = 5;
inline constexpr int PropertyFramesLoaded = 12;

class TSWFStartSound final : public TSWFObj {
public:
    // sync: 1 do not start when already playing, 2 stop the sound.
    explicit TSWFStartSound(std::uint16_t soundId, std::uint16_t loopCount = 0, std::uint8_t sync = 1);
    void WriteTo(core::ByteWriter& stream) override;
    std::uint16_t SoundID;
    std::uint16_t LoopCount;
    std::uint8_t Sync;
};

// DefineSound from a WAV or MP3 file, read when the tag is written.
class TSWFSound final : public TSWFObj {
public:
    TSWFSound(std::string fileName, std::uint16_t id);
    void WriteTo(core::ByteWriter& stream) override;
    void Clear() override;

    std::string FileName;
    std::uint8_t SoundFormat = 0; // 0 uncompressed, 2 MP3
    std::uint8_t SoundRate = 0;   // 0 5.5 kHz, 1 11 kHz, 2 22 kHz, 3 44 kHz
    std::uint8_t SoundSize = 0;   // 0 8-bit, 1 16-bit
    std::uint8_t SoundType = 0;   // 0 mono, 1 stereo
    std::uint32_t SampleCount = 0;
    std::vector<std::uint8_t> Data;

private:
    void readFile();
};

// DefineBitsLossless (or DefineBitsLossless2 with alpha): a zlib block of a colour-mapped (3) or
// 32-bit (5) picture padded to PaddedSize.
class TSWFBitsLosses final : public TSWFObj {
public:
    TSWFBitsLosses(int width, int height, std::uint16_t id, bool alpha, int colorTableSize);
    void WriteTo(core::ByteWriter& stream) override;
    void Clear() override;
    std::size_t SizeHint() const override { return 64 + (Compressed ? Compressed->size() : 0); }

    int Width;
    int Height;
    bool Alpha;
    int ColorTableSize; // format 3 only
    std::uint8_t Format = 5;
    // Shared with whoever keeps the block for the next export; never changed once set.
    std::shared_ptr<const std::vector<std::uint8_t>> Compressed;
};

// DefineBitsJPEG2: a complete JPEG file from bytes given at creation, else read from the path.
class TSWFDefineBitsJPEG2 final : public TSWFObj {
public:
    TSWFDefineBitsJPEG2(std::filesystem::path fileName, std::uint16_t id);
    TSWFDefineBitsJPEG2(std::vector<std::uint8_t> jpeg, std::uint16_t id);
    void WriteTo(core::ByteWriter& stream) override;
    void Clear() override;
    std::size_t SizeHint() const override { return 64 + JPEG.size(); }

    std::filesystem::path FileName;
    std::vector<std::uint8_t> JPEG;
};

// Fill style types.
inline constexpr std::uint8_t FillSolid = 0x00;
inline constexpr std::uint8_t FillLinearGradient = 0x10;
inline constexpr std::uint8_t FillRadialGradient = 0x12;
inline constexpr std::uint8_t FillRepeatingBitmap = 0x40;
inline constexpr std::uint8_t FillClippedBitmap = 0x41;

struct TSWFFillStyle {
    std::uint8_t Type = FillSolid;
    TColor Color = 0;
    TSWFMatrix Matrix;
    TSWFGradient Gradient;
    std::uint16_t BitmapID = 0;
};

struct TSWFLineStyle {
    std::uint16_t Width = TwipsPerPixel;
    TColor Color = 0;
};

// DefineShape: bounds, styles, one move record and its edges.
class TSWFShape final : public TSWFObj {
public:
    TSWFShape(std::int32_t xMin, std::int32_t yMin, std::int32_t xMax, std::int32_t yMax, std::uint16_t id);
    void WriteTo(core::ByteWriter& stream) override;
    void Clear() override;

    // Style indexes are 1-based; 0 selects none.
    void MoveTo(std::int32_t x, std::int32_t y, int fillStyle1, int lineStyle = 0, int fillStyle0 = 0);
    void LineTo(std::int32_t x, std::int32_t y);
    // The closed outline of a rectangle from its far corner: (x2, y2) -> (x1, y2) -> (x1, y1) -> (x2, y1).
    void Rectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);

    std::int32_t XMin, YMin, XMax, YMax;
    std::vector<TSWFFillStyle> FillStyles;
    std::vector<TSWFLineStyle> LineStyles;

    struct Edge {
        bool Straight = true;
        std::int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
        // Curved edges: control and anchor deltas as stored.
        std::int32_t ControlDX = 0, ControlDY = 0, AnchorDX = 0, AnchorDY = 0;
    };
    std::int32_t MoveX = 0;
    std::int32_t MoveY = 0;
    int MoveFill1 = 0;
    int MoveFill0 = 0;
    int MoveLine = 0;
    std::vector<Edge> Edges;

private:
    void writeStraightEdge(const Edge& edge);
    void writeCurvedEdge(const Edge& edge);
    std::int32_t m_penX = 0;
    std::int32_t m_penY = 0;
};

} // namespace tvx::builders
