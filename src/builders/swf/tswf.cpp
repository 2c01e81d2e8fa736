#include "builders/swf/tswf.h"

#include "builders/swf/swf_file.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/interaction.h"
#include "image/color_reduction.h"

#include <algorithm>
#include <fstream>
#include <zlib.h>

namespace tvx::builders {

namespace {

constexpr std::uint8_t SWFVersion = 4;
constexpr std::size_t DepthCount = 65536;
constexpr std::uint16_t LoopForever = 32000;
constexpr std::uint8_t SyncNoMultiple = 1;
constexpr std::uint8_t SyncStop = 2;
// Enough of a file for its header: signature, version, length and the largest RECT (5 + 4 x 31 bits).
constexpr std::size_t HeaderBytes = 8 + 17;

std::vector<std::uint8_t> compressBest(const std::vector<std::uint8_t>& block)
{
    uLongf size = compressBound(static_cast<uLong>(block.size()));
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, block.data(), static_cast<uLong>(block.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw core::TolvexException("Cannot compress bitmap");
    out.resize(size);
    return out;
}

// The pixel block of a 32-bit lossless bitmap: alpha, red, green, blue per pixel, rows padded with
// zero pixels to the padded width and zero rows added to the padded height.
std::vector<std::uint8_t> trueColorBlock(const image::Bitmap& picture, bool alpha, TColor transparentColor)
{
    const int pw = PaddedBitmapSize(picture.width());
    const int ph = PaddedBitmapSize(picture.height());
    std::vector<std::uint8_t> block(std::size_t(pw) * std::size_t(ph) * 4, 0);
    const image::Argb key = image::ColorToArgb(transparentColor) & 0x00FFFFFFu;
    for (int y = 0; y < picture.height(); ++y) {
        const image::Argb* row = picture.scanLine(y);
        std::uint8_t* out = block.data() + std::size_t(y) * std::size_t(pw) * 4;
        for (int x = 0; x < picture.width(); ++x, out += 4) {
            const image::Argb rgb = row[x] & 0x00FFFFFFu;
            if (alpha && rgb == key)
                continue; // all four bytes stay 0
            out[0] = 255;
            out[1] = static_cast<std::uint8_t>(rgb >> 16);
            out[2] = static_cast<std::uint8_t>(rgb >> 8);
            out[3] = static_cast<std::uint8_t>(rgb);
        }
    }
    return block;
}

// The block of a colour-mapped bitmap: the colour table (RGB, or RGBA with alpha), then one index per
// pixel with the same padding. Returns the colour count in colors.
std::vector<std::uint8_t> colorMappedBlock(const image::Bitmap& picture, bool alpha, TColor transparentColor,
                                           int& colors)
{
    image::Bitmap source = picture;
    for (std::size_t i = 0; i < source.pixelCount(); ++i)
        source.bits()[i] |= 0xFF000000u;
    source.transparent = alpha;
    source.transparentColor = transparentColor;
    const auto reduced = image::ReducePicture(source, image::ReductionMode::Quantize, image::DitherMode::FloydSteinberg,
                                              image::MaxPaletteBits,
                                              alpha ? image::TransparentEntry::Reserve : image::TransparentEntry::None);
    if (!reduced || reduced->palette.empty())
        throw core::TolvexException("Bitmap not supported");
    colors = static_cast<int>(reduced->palette.size());
    const image::Argb key = image::ColorToArgb(transparentColor) & 0x00FFFFFFu;
    const int pw = PaddedBitmapSize(picture.width());
    const int ph = PaddedBitmapSize(picture.height());
    const std::size_t entry = alpha ? 4 : 3;
    std::vector<std::uint8_t> block(std::size_t(colors) * entry + std::size_t(pw) * std::size_t(ph), 0);
    std::uint8_t* table = block.data();
    for (const image::Argb c : reduced->palette) {
        const bool clear = alpha && ((c >> 24) == 0 || (c & 0x00FFFFFFu) == key);
        if (!clear) {
            table[0] = static_cast<std::uint8_t>(c >> 16);
            table[1] = static_cast<std::uint8_t>(c >> 8);
            table[2] = static_cast<std::uint8_t>(c);
            if (alpha)
                table[3] = 255;
        }
        table += entry;
    }
    for (int y = 0; y < picture.height(); ++y)
        std::copy_n(reduced->indices.begin() +
                        static_cast<std::ptrdiff_t>(std::size_t(y) * std::size_t(picture.width())),
                    picture.width(), table + std::size_t(y) * std::size_t(pw));
    return block;
}

} // namespace

int PaddedBitmapSize(int size)
{
    return size / 32 * 32 + 32;
}

TSWF::TSWF() : TSWFObj(swftag::End, true)
{
    Reset();
}

TSWF::~TSWF() = default;

void TSWF::Reset()
{
    FrameRect = TSWFRect{};
    FrameRate = 18;
    FrameCount = 0;
    Protect = false;
    DepthTable.assign(DepthCount, 0);
    Tags.clear();
    EffectShapes.clear();
    LastBitmapData.clear();
    LastBitmapColors = 0;
    LastBitmapFormat = 0;
    TSWFObj::Clear();
}

std::uint16_t TSWF::NextCharacterID() const
{
    if (Tags.size() + 1 > 0xFFFF)
        throw core::TolvexException("Too many tags for an SWF movie");
    return static_cast<std::uint16_t>(Tags.size() + 1);
}

TSWFObj& TSWF::Append(std::unique_ptr<TSWFObj> tag)
{
    Tags.push_back(std::move(tag));
    return *Tags.back();
}

void TSWF::SetBackgroundColor(TColor color)
{
    Append(std::make_unique<TSWFSetBackground>(color));
}

LosslessBlock EncodeLosslessBlock(const image::Bitmap& picture, bool alpha, int format, TColor transparentColor)
{
    if (picture.empty())
        throw core::TolvexException("Bitmap not supported");
    if (PaddedBitmapSize(picture.width()) > 0xFFFF || PaddedBitmapSize(picture.height()) > 0xFFFF)
        throw core::TolvexException("Picture too large for an SWF bitmap");
    LosslessBlock result;
    result.Format = format == LosslessColorMapped ? LosslessColorMapped : LosslessTrueColor;
    const std::vector<std::uint8_t> block = result.Format == LosslessColorMapped
                                                ? colorMappedBlock(picture, alpha, transparentColor, result.Colors)
                                                : trueColorBlock(picture, alpha, transparentColor);
    result.Data = compressBest(block);
    return result;
}

std::uint16_t TSWF::AddLosslessBitmap(const image::Bitmap& picture, bool alpha, int format, TColor transparentColor)
{
    LastBitmapData.clear();
    LastBitmapColors = 0;
    LastBitmapFormat = 0;
    try {
        LosslessBlock block = EncodeLosslessBlock(picture, alpha, format, transparentColor);
        const std::uint16_t id =
            AddLosslessFromData(picture.width(), picture.height(), block.Format, alpha, block.Data, block.Colors);
        LastBitmapData = std::move(block.Data);
        LastBitmapColors = block.Colors;
        LastBitmapFormat = block.Format;
        return id;
    } catch (const core::TolvexException&) {
        LastBitmapData.clear();
        return 0;
    }
}

std::uint16_t TSWF::AddLosslessFromData(int width, int height, int format, bool alpha,
                                        std::span<const std::uint8_t> block, int colors)
{
    return AddLosslessFromData(width, height, format, alpha,
                               std::make_shared<const std::vector<std::uint8_t>>(block.begin(), block.end()), colors);
}

std::uint16_t TSWF::AddLosslessFromData(int width, int height, int format, bool alpha,
                                        std::shared_ptr<const std::vector<std::uint8_t>> block, int colors)
{
    const std::uint16_t id = NextCharacterID();
    auto tag = std::make_unique<TSWFBitsLosses>(PaddedBitmapSize(width), PaddedBitmapSize(height), id, alpha, colors);
    tag->Format = static_cast<std::uint8_t>(format == LosslessColorMapped ? LosslessColorMapped : LosslessTrueColor);
    tag->Compressed = std::move(block);
    Append(std::move(tag));
    return id;
}

std::uint16_t TSWF::AddJPEGFromStream(std::vector<std::uint8_t> jpeg)
{
    const std::uint16_t id = NextCharacterID();
    Append(std::make_unique<TSWFDefineBitsJPEG2>(std::move(jpeg), id));
    return id;
}

std::uint16_t TSWF::AddJPEGFromFile(const std::filesystem::path& fileName)
{
    const std::uint16_t id = NextCharacterID();
    Append(std::make_unique<TSWFDefineBitsJPEG2>(fileName, id));
    return id;
}

void TSWF::placeCharacter(std::uint16_t depth, std::uint16_t id, std::optional<TSWFCXForm> cxform,
                          std::optional<TSWFMatrix> matrix)
{
    std::uint8_t flags = PlaceHasCharacter;
    if (DepthTable[depth] != 0) {
        flags |= PlaceMove;
        // A replaced character keeps the matrix and colour transform that stood at its depth unless the
        // placement gives new ones: a picture shown after a faded or zoomed one would keep that fade or
        // zoom. Plain ones (scale 1, no terms) put them back.
        if (!matrix) {
            matrix.emplace();
            matrix->HasScale = false;
        }
        if (!cxform)
            cxform.emplace();
    }
    Append(std::make_unique<TSWFPlaceObject2>(flags, depth, id, matrix, cxform));
    DepthTable[depth] = id;
}

void TSWF::AddBitmapShape(int left, int top, int right, int bottom, int x, int y, std::uint16_t bitmapId,
                          std::uint16_t depth, std::uint8_t alpha)
{
    const std::int32_t xMin = TwipsPerPixel * x;
    const std::int32_t xMax = TwipsPerPixel * (right - left + x + 1);
    const std::int32_t yMin = TwipsPerPixel * y;
    const std::int32_t yMax = TwipsPerPixel * (bottom - top + y + 1);
    const std::uint16_t id = NextCharacterID();
    auto shape = std::make_unique<TSWFShape>(xMin, yMin, xMax, yMax, id);
    TSWFFillStyle fill;
    fill.Type = FillClippedBitmap;
    fill.BitmapID = bitmapId;
    fill.Matrix.TranslateX = TwipsPerPixel * (x - left);
    fill.Matrix.TranslateY = TwipsPerPixel * (y - top);
    shape->FillStyles.push_back(fill);
    shape->MoveTo(xMax, yMax, 1);
    shape->Rectangle(xMin, yMin, xMax, yMax);
    Append(std::move(shape));

    std::optional<TSWFCXForm> cxform;
    if (alpha != 255) {
        cxform.emplace();
        cxform->HasMultTerms = true;
        cxform->MultTerms = {255, 255, 255, alpha};
    }
    placeCharacter(depth, id, cxform);
}

void TSWF::AddColorRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint16_t depth,
                        TColor color, RectBorder border)
{
    const std::uint16_t id = NextCharacterID();
    auto shape = std::make_unique<TSWFShape>(FrameRect.Xmin, FrameRect.Ymin, FrameRect.Xmax, FrameRect.Ymax, id);
    if (border == RectBorder::Line)
        shape->LineStyles.push_back({static_cast<std::uint16_t>(TwipsPerPixel), color});
    TSWFFillStyle fill;
    fill.Type = FillSolid;
    fill.Color = color;
    shape->FillStyles.push_back(fill);
    shape->MoveTo(x2, y2, 1, border == RectBorder::Line ? 1 : 0);
    shape->Rectangle(x1, y1, x2, y2);
    Append(std::move(shape));
    placeCharacter(depth, id, std::nullopt);
}

std::uint16_t TSWF::AddSound(const std::string& fileName, int playMode)
{
    const std::uint16_t id = NextCharacterID();
    Append(std::make_unique<TSWFSound>(fileName, id));
    switch (playMode) {
    case 1:
        AddStartSound(id, 1, SyncNoMultiple);
        break;
    case 2:
        AddStartSound(id, 1, SyncStop);
        AddStartSound(id, 1, SyncNoMultiple);
        break;
    case 3:
        AddStartSound(id, LoopForever, SyncNoMultiple);
        break;
    default:
        break;
    }
    return id;
}

void TSWF::AddStartSound(std::uint16_t soundId, std::uint16_t loopCount, std::uint8_t sync)
{
    Append(std::make_unique<TSWFStartSound>(soundId, loopCount, sync));
}

void TSWF::RemoveObject(std::uint16_t depth)
{
    Append(std::make_unique<TSWFRemoveObject2>(depth));
    DepthTable[depth] = 0;
}

void TSWF::ShowFrame()
{
    if (OnShowFrame)
        OnShowFrame(*this);
    Append(std::make_unique<TSWFShowFrame>());
}

void TSWF::Build()
{
    TSWFObj::Clear();
    FrameCount = 0;
    std::size_t hint = 64;
    for (const auto& tag : Tags)
        hint += tag->SizeHint();
    Body.reserve(hint);
    Body.text("FWS");
    Body.u8(SWFVersion);
    const std::size_t lengthAt = Body.size();
    Body.u32(0);
    WriteRect(FrameRect.Xmin, FrameRect.Ymin, FrameRect.Xmax, FrameRect.Ymax);
    Body.u8(0); // frame rate, 8.8 fixed point: no fraction
    Body.u8(static_cast<std::uint8_t>(FrameRate));
    const std::size_t countAt = Body.size();
    Body.u16(0);
    if (Protect)
        TSWFProtectImport().WriteTo(Body);

    const int count = static_cast<int>(Tags.size());
    core::ProgressStart(count);
    struct Closer {
        ~Closer() { core::ProgressClose(); }
    } closer;
    std::uint32_t frames = 0;
    for (int i = 0; i < count; ++i) {
        core::ProgressStep("Saving tag " + std::to_string(i + 1) + " of " + std::to_string(count));
        TSWFObj& tag = *Tags[static_cast<std::size_t>(i)];
        try {
            tag.WriteTo(Body);
        } catch (const std::exception& error) {
            throw core::TolvexException(std::to_string(i) + " " + std::to_string(tag.TagCode) + ": " + error.what());
        }
        // The bytes are in the file now; the tag keeps its own data but not a second copy of them.
        tag.Body = core::ByteWriter{};
        if (tag.TagCode == swftag::ShowFrame)
            ++frames;
    }
    if (frames > 0xFFFF)
        throw core::TolvexException("Too many frames for an SWF movie");
    FrameCount = static_cast<std::uint16_t>(frames);
    Body.u16(0); // End
    if (Body.size() > 0xFFFFFFFFu)
        throw core::TolvexException("SWF movie too large");
    Body.patchU16(countAt, FrameCount);
    Body.patchU32(lengthAt, static_cast<std::uint32_t>(Body.size()));
}

void TSWF::WriteTo(core::ByteWriter& stream)
{
    Build();
    stream.bytes(Body.data());
}

void TSWF::SaveToFile(const std::filesystem::path& fileName)
{
    Build();
    core::WriteFileAtomically(fileName, Body.data());
}

bool TSWF::ReadHeader(const std::filesystem::path& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return false;
    std::vector<char> start(HeaderBytes);
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    const std::vector<std::uint8_t> bytes(start.begin(), start.begin() + in.gcount());
    if (bytes.size() < 3 || bytes[0] != 'F' || bytes[1] != 'W' || bytes[2] != 'S')
        return false;
    try {
        SWFBitReader reader(bytes);
        reader.Skip(8);
        FrameRect = reader.ReadRect();
        return true;
    } catch (const core::FormatError&) {
        return false;
    }
}

} // namespace tvx::builders
