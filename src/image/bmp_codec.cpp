#include "image/bmp_codec.h"

#include "core/budget.h"
#include "core/byte_io.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "image/jpeg_codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <string>

namespace tvx::image {

namespace {

constexpr const char* InvalidBitmap = "Invalid bitmap";
constexpr const char* TooLarge = "Image too large";
constexpr const char* Unsupported = "Unsupported bitmap format";

// BITMAPFILEHEADER: "BM", file size, two reserved words, offset of the pixel bits.
constexpr std::size_t FileHeaderSize = 14;
// OS/2 bitmap array header ("BA", size, offset of the next entry, two display sizes); the first entry's
// file header follows it and its offsets count from the start of the whole file.
constexpr std::size_t ArrayHeaderSize = 14;
// BITMAPCOREHEADER (OS/2 1.x): u16 width and height, 3-byte palette entries.
constexpr std::uint32_t CoreHeaderSize = 12;
constexpr std::uint32_t InfoHeaderSize = 40;
constexpr std::uint32_t V4HeaderSize = 108;
constexpr std::uint32_t V5HeaderSize = 124;
// The header sizes in use: core, OS/2 2.x short and full, BITMAPINFOHEADER, its V2 and V3 extensions
// (bit masks in the header), V4 and V5. Anything else is not a bitmap we can trust to lay out.
constexpr std::array<std::uint32_t, 8> KnownHeaderSizes{CoreHeaderSize, 16,          InfoHeaderSize, 52, 56, 64,
                                                        V4HeaderSize,   V5HeaderSize};

enum Compression : std::uint32_t {
    RgbCompression = 0,
    Rle8Compression = 1,
    Rle4Compression = 2,
    BitFieldsCompression = 3,
    JpegCompression = 4,
    PngCompression = 5,
    AlphaBitFieldsCompression = 6,
};

constexpr Argb OpaqueBlack = 0xFF000000u;
// Small RLE pictures may be mostly skipped pixels; below this size the data-size bound does not apply.
constexpr std::uint64_t RleSlackPixels = 1u << 16;

[[noreturn]] void fail(const char* message)
{
    throw core::FormatError(message);
}

struct FileHeader {
    std::uint32_t fileSize = 0;
    std::uint32_t bitsOffset = 0;
};

FileHeader readFileHeader(core::ByteReader& reader)
{
    const auto b = reader.u8();
    const auto m = reader.u8();
    if (b != 'B' || m != 'M')
        fail(InvalidBitmap);
    FileHeader header;
    header.fileSize = reader.u32();
    reader.skip(4); // hot spot / reserved words: never used
    header.bitsOffset = reader.u32();
    return header;
}

struct InfoHeader {
    std::uint32_t size = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = RgbCompression;
    std::uint32_t sizeImage = 0;
    std::int32_t densityX = 0; // pixels per metre
    std::int32_t densityY = 0;
    std::uint32_t colorsUsed = 0;
    std::array<std::uint32_t, 4> masks{}; // red, green, blue, alpha as the header holds them
    bool isCore() const { return size == CoreHeaderSize; }
    // Windows headers give compression 4 and 5 to JPEG and PNG; OS/2 2.x gives 3 and 4 to Huffman and
    // RLE24. The 40-byte header is read as Windows: the two cannot be told apart.
    bool isOs2() const { return size == 16 || size == 64; }
};

InfoHeader readInfoHeader(core::ByteReader& reader)
{
    InfoHeader header;
    header.size = reader.u32();
    if (std::find(KnownHeaderSizes.begin(), KnownHeaderSizes.end(), header.size) == KnownHeaderSizes.end())
        fail(InvalidBitmap);
    const auto body = reader.bytes(header.size - 4);
    core::ByteReader fields(body, InvalidBitmap);
    // Shorter headers simply end early; the fields they lack read as 0.
    const auto at32 = [&](std::size_t offset) -> std::uint32_t {
        if (offset + 4 > header.size)
            return 0;
        fields.seek(offset - 4);
        return fields.u32();
    };
    if (header.isCore()) {
        header.width = fields.u16();
        header.height = fields.u16();
        header.planes = fields.u16();
        header.bitCount = fields.u16();
        return header;
    }
    header.width = fields.i32();
    header.height = fields.i32();
    header.planes = fields.u16();
    header.bitCount = fields.u16();
    header.compression = at32(16);
    header.sizeImage = at32(20);
    header.densityX = static_cast<std::int32_t>(at32(24));
    header.densityY = static_cast<std::int32_t>(at32(28));
    header.colorsUsed = at32(32);
    for (std::size_t i = 0; i < header.masks.size(); ++i)
        header.masks[i] = at32(40 + 4 * i);
    return header;
}

// One colour channel of a bit-field pixel, scaled to 8 bits with rounding, so that the brightest value
// of any field width is 255 (a 5-bit 31 is 255, not 248).
class Channel {
public:
    Channel() = default;
    explicit Channel(std::uint32_t mask) : m_mask(mask)
    {
        if (mask == 0)
            return;
        m_shift = std::countr_zero(mask);
        const auto field = mask >> m_shift;
        if ((field & (field + 1)) != 0)
            fail(InvalidBitmap); // holes in a mask: no encoder writes these
        m_max = field;
    }
    bool present() const { return m_mask != 0; }
    std::uint8_t scale(std::uint32_t pixel) const
    {
        const auto value = (pixel & m_mask) >> m_shift;
        if (m_max == 255)
            return static_cast<std::uint8_t>(value);
        return static_cast<std::uint8_t>((std::uint64_t(value) * 255 + m_max / 2) / m_max);
    }

private:
    std::uint32_t m_mask = 0;
    int m_shift = 0;
    std::uint32_t m_max = 1;
};

struct PixelFormat {
    Channel red, green, blue, alpha;
};

std::uint64_t rowStride(std::uint64_t width, unsigned bitCount)
{
    return (width * bitCount + 31) / 32 * 4;
}

// Before the header is read further: a picture the budget cannot hold is refused on its size alone.
void checkPixelCount(std::uint64_t width, std::uint64_t height)
{
    if (width * height > MaxPixels)
        fail(TooLarge);
    core::CheckPicture(width, height);
}

std::vector<Argb> readPalette(core::ByteReader& reader, const InfoHeader& header, std::size_t bitsOffset)
{
    const std::size_t entrySize = header.isCore() ? 3 : 4;
    std::size_t wanted = header.colorsUsed;
    if (header.bitCount <= 8 && wanted == 0)
        wanted = std::size_t(1) << header.bitCount;
    // Only the space before the pixels can hold palette entries; a count beyond it (short palettes in
    // OS/2 files, absurd counts in broken ones) is cut to what is there.
    std::size_t space = reader.remaining();
    if (bitsOffset != 0) {
        if (bitsOffset < reader.position())
            fail(InvalidBitmap);
        space = std::min(space, bitsOffset - reader.position());
    }
    // An explicit count the file has no room for is a broken header (absurd counts in hostile files);
    // an implied one may be short (OS/2 files with fewer entries than the depth allows).
    if (header.colorsUsed != 0 && header.colorsUsed > space / entrySize)
        fail(InvalidBitmap);
    const std::size_t count = std::min(wanted, space / entrySize);
    std::vector<Argb> palette;
    if (header.bitCount > 8) {
        reader.skip(count * entrySize); // a true-colour file may carry an unused palette
        return palette;
    }
    const std::size_t used = std::min<std::size_t>(count, std::size_t(1) << header.bitCount);
    palette.assign(used, OpaqueBlack);
    for (std::size_t i = 0; i < count; ++i) {
        const auto blue = reader.u8();
        const auto green = reader.u8();
        const auto red = reader.u8();
        if (entrySize == 4)
            reader.skip(1);
        if (i < used)
            palette[i] = OpaqueBlack | (Argb(red) << 16) | (Argb(green) << 8) | blue;
    }
    return palette;
}

void decodeUncompressed(core::ByteReader& reader, const InfoHeader& header, const std::vector<Argb>& palette,
                        const PixelFormat& format, bool topDown, Bitmap& bitmap)
{
    const int width = bitmap.width();
    const int height = bitmap.height();
    const unsigned bits = header.bitCount;
    const auto stride = rowStride(static_cast<std::uint64_t>(width), bits);
    const bool fast32 = bits == 32 && header.compression == RgbCompression;
    for (int row = 0; row < height; ++row) {
        const auto bytes = reader.bytes(std::min<std::uint64_t>(stride, reader.remaining()));
        Argb* out = bitmap.scanLine(topDown ? row : height - 1 - row);
        for (int x = 0; x < width; ++x) {
            const auto ux = static_cast<std::size_t>(x);
            Argb value = OpaqueBlack;
            switch (bits) {
            case 1:
            case 2:
            case 4:
            case 8: {
                const std::size_t bitPosition = ux * bits;
                const unsigned shift = 8 - bits - static_cast<unsigned>(bitPosition % 8);
                const unsigned index = (bytes[bitPosition / 8] >> shift) & ((1u << bits) - 1);
                if (index >= palette.size())
                    fail(InvalidBitmap); // a colour the palette does not hold
                value = palette[index];
                break;
            }
            case 24:
                value = OpaqueBlack | (Argb(bytes[ux * 3 + 2]) << 16) | (Argb(bytes[ux * 3 + 1]) << 8) | bytes[ux * 3];
                break;
            case 16:
            case 32: {
                const std::size_t size = bits / 8;
                std::uint32_t pixel = 0;
                for (std::size_t i = 0; i < size; ++i)
                    pixel |= std::uint32_t(bytes[ux * size + i]) << (8 * i);
                if (fast32) {
                    value = OpaqueBlack | (pixel & 0xFFFFFFu);
                    break;
                }
                const Argb alpha = format.alpha.present() ? format.alpha.scale(pixel) : 255;
                value = (alpha << 24) | (Argb(format.red.scale(pixel)) << 16) | (Argb(format.green.scale(pixel)) << 8) |
                        format.blue.scale(pixel);
                break;
            }
            default:
                fail(InvalidBitmap);
            }
            out[x] = value;
        }
    }
}

// RLE8 and RLE4 (BITMAPINFOHEADER compression 1 and 2): pairs of a count and a value; a zero count
// introduces an escape: 0 end of line, 1 end of bitmap, 2 delta (dx, dy), 3..255 a literal run padded to
// a 16-bit boundary. A run or delta that reaches past its row or past the last row is a broken file
// (hostile ones aim exactly there), as is an index the palette does not hold. Skipped pixels stay 0
// (transparent). Data that ends between codes before the end-of-bitmap code leaves what was decoded; a
// literal run cut short is a broken file.
void decodeRle(core::ByteReader& reader, const InfoHeader& header, const std::vector<Argb>& palette, Bitmap& bitmap)
{
    const bool four = header.compression == Rle4Compression;
    const std::int64_t width = bitmap.width();
    const std::int64_t height = bitmap.height();
    std::int64_t x = 0;
    std::int64_t y = 0; // rows from the bottom
    const auto put = [&](unsigned index) {
        if (x >= width || y >= height || index >= palette.size())
            fail(InvalidBitmap);
        bitmap.setPixel(static_cast<int>(x), static_cast<int>(height - 1 - y), palette[index]);
        ++x;
    };
    while (y < height && reader.remaining() >= 2) {
        const unsigned count = reader.u8();
        const unsigned value = reader.u8();
        if (count > 0) {
            for (unsigned i = 0; i < count; ++i)
                put(four ? ((i % 2 == 0) ? value >> 4 : value & 0x0F) : value);
            continue;
        }
        switch (value) {
        case 0:
            x = 0;
            ++y;
            break;
        case 1:
            return;
        case 2: {
            if (reader.remaining() < 2)
                return;
            x += reader.u8();
            y += reader.u8();
            if (x > width || y > height)
                fail(InvalidBitmap);
            break;
        }
        default: {
            const std::size_t byteCount = four ? (value + 1) / 2 : value;
            if (reader.remaining() < byteCount)
                fail(InvalidBitmap);
            const auto literal = reader.bytes(byteCount);
            for (unsigned i = 0; i < value; ++i) {
                const unsigned byte = literal[four ? i / 2 : i];
                put(four ? ((i % 2 == 0) ? byte >> 4 : byte & 0x0F) : byte);
            }
            if (byteCount % 2 != 0 && reader.remaining() > 0)
                reader.skip(1);
            break;
        }
        }
    }
}

Bitmap decode(std::span<const std::uint8_t> data)
{
    core::ByteReader reader(data, InvalidBitmap);
    if (data.size() >= ArrayHeaderSize + 2 && data[0] == 'B' && data[1] == 'A')
        reader.skip(ArrayHeaderSize);
    const auto fileHeader = readFileHeader(reader);
    const auto header = readInfoHeader(reader);
    if (header.planes != 1)
        fail(InvalidBitmap);
    if (header.width < 0 || header.height == std::numeric_limits<std::int32_t>::min())
        fail(InvalidBitmap);
    const bool topDown = header.height < 0;
    const std::uint64_t width = static_cast<std::uint64_t>(header.width);
    const std::uint64_t height = static_cast<std::uint64_t>(topDown ? -header.height : header.height);
    const unsigned bits = header.bitCount;

    auto compression = header.compression;
    if (header.isOs2() && (compression == BitFieldsCompression || compression == JpegCompression))
        fail(Unsupported); // OS/2 Huffman 1D and RLE24
    switch (compression) {
    case RgbCompression:
        if (bits == 64)
            fail(Unsupported);
        if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            fail(InvalidBitmap);
        break;
    case Rle8Compression:
    case Rle4Compression:
        if (bits != (compression == Rle8Compression ? 8u : 4u) || topDown)
            fail(InvalidBitmap);
        break;
    case BitFieldsCompression:
    case AlphaBitFieldsCompression:
        if (bits != 16 && bits != 32)
            fail(InvalidBitmap);
        break;
    case JpegCompression: {
        if (fileHeader.bitsOffset > data.size())
            fail(InvalidBitmap);
        auto rest = data.subspan(fileHeader.bitsOffset);
        if (header.sizeImage != 0 && header.sizeImage < rest.size())
            rest = rest.first(header.sizeImage);
        auto bitmap = DecodeJpeg(rest);
        bitmap.sourceBitsPerPixel = 24;
        return bitmap;
    }
    case PngCompression:
        fail(Unsupported);
    default:
        fail(InvalidBitmap);
    }
    checkPixelCount(width, height);

    // Sizes the header claims beyond the file mark a broken header; the last row's padding (up to 3
    // bytes) may be missing from an otherwise whole file. Short claims are common and harmless.
    constexpr std::uint64_t PaddingSlack = 3;
    if (fileHeader.fileSize > data.size() + PaddingSlack)
        fail(InvalidBitmap);
    if (header.sizeImage != 0 &&
        (fileHeader.bitsOffset > data.size() || header.sizeImage > data.size() - fileHeader.bitsOffset + PaddingSlack))
        fail(InvalidBitmap);
    // Densities are never used, but one beyond any device (25,400 dpi) or negative is a broken header.
    constexpr std::int32_t MaxDensity = 1000000;
    if (header.densityX < 0 || header.densityY < 0 || header.densityX > MaxDensity || header.densityY > MaxDensity)
        fail(InvalidBitmap);

    // Bit masks: in the header from 52 bytes on, else in the 12 (or 16 with alpha) bytes after it.
    PixelFormat format;
    if (compression == BitFieldsCompression || compression == AlphaBitFieldsCompression) {
        auto masks = header.masks;
        if (header.size == InfoHeaderSize) {
            const int count = compression == AlphaBitFieldsCompression ? 4 : 3;
            for (int i = 0; i < count; ++i)
                masks[static_cast<std::size_t>(i)] = reader.u32();
        }
        // A colour channel without bits leaves its colour undefined: no encoder writes that.
        if (masks[0] == 0 || masks[1] == 0 || masks[2] == 0)
            fail(InvalidBitmap);
        const bool alphaField = compression == AlphaBitFieldsCompression || header.size >= 56;
        format =
            PixelFormat{Channel(masks[0]), Channel(masks[1]), Channel(masks[2]), Channel(alphaField ? masks[3] : 0)};
    } else if (bits == 16) {
        format = PixelFormat{Channel(0x7C00), Channel(0x03E0), Channel(0x001F), Channel()};
    }

    const auto palette = readPalette(reader, header, fileHeader.bitsOffset);
    if (fileHeader.bitsOffset != 0)
        reader.seek(fileHeader.bitsOffset);

    Bitmap bitmap;
    bitmap.sourceBitsPerPixel = bits;
    if (width == 0 || height == 0)
        return bitmap;
    const bool rle = compression == Rle8Compression || compression == Rle4Compression;
    if (!rle) {
        // Checked before allocating: the rows must all be there. The last row's padding may be missing;
        // its pixels may not.
        const auto lastRow = (width * bits + 7) / 8;
        if (rowStride(width, bits) * (height - 1) + lastRow > reader.remaining())
            fail(InvalidBitmap);
    } else {
        // A run code makes at most 255 pixels from two bytes, so data that defines every pixel holds
        // under 128 pixels per byte. Only files that skip most of their area with delta and end codes
        // go beyond that; refusing those keeps a few bytes from claiming hundreds of megabytes.
        if (width * height > std::uint64_t(reader.remaining()) * 128 + RleSlackPixels)
            fail(TooLarge);
    }
    bitmap.setSize(static_cast<int>(width), static_cast<int>(height), rle ? 0 : OpaqueBlack);
    bitmap.sourceBitsPerPixel = bits;
    if (rle)
        decodeRle(reader, header, palette, bitmap);
    else
        decodeUncompressed(reader, header, palette, format, topDown, bitmap);
    if (format.alpha.present())
        bitmap.drawMode = DrawMode::Blend;
    return bitmap;
}

} // namespace

Bitmap ReadBmp(std::span<const std::uint8_t> data)
{
    try {
        return decode(data);
    } catch (const core::TolvexException& error) {
        // One message family for every fault inside the file, whatever layer noticed it.
        throw core::FormatError(error.what());
    }
}

Bitmap ReadBmpFile(const std::filesystem::path& file)
{
    const auto bytes = core::ReadWholeFile(file);
    try {
        return decode(bytes);
    } catch (const core::TolvexException& error) {
        throw core::FormatError(std::string(error.what()) + ": " + file.string());
    }
}

BmpHeader ReadBmpHeader(std::span<const std::uint8_t> head)
{
    core::ByteReader reader(head, InvalidBitmap);
    if (reader.u8() != 'B' || reader.u8() != 'M')
        throw core::FormatError(InvalidBitmap);
    BmpHeader header;
    header.fileSize = reader.u32();
    reader.seek(FileHeaderSize);
    const std::uint32_t headerSize = reader.u32();
    if (headerSize == CoreHeaderSize) {
        header.width = reader.u16();
        header.height = reader.u16();
        reader.skip(2);
        header.bitCount = reader.u16();
    } else {
        const auto w = reader.i32();
        const auto h = reader.i32();
        reader.skip(2);
        header.bitCount = reader.u16();
        header.compression = reader.u32();
        header.width = static_cast<std::uint64_t>(w < 0 ? -static_cast<std::int64_t>(w) : w);
        header.height = static_cast<std::uint64_t>(h < 0 ? -static_cast<std::int64_t>(h) : h);
    }
    if (header.width * header.height > MaxPixels || header.bitCount == 0 || header.bitCount > 64)
        throw core::ImageTooLarge();
    return header;
}

std::vector<std::uint8_t> WriteBmp(const Bitmap& bitmap)
{
    const auto width = static_cast<std::uint32_t>(bitmap.width());
    const auto height = static_cast<std::uint32_t>(bitmap.height());
    const auto stride = static_cast<std::uint32_t>(rowStride(width, 24));
    const std::uint32_t imageSize = stride * height;
    const std::uint32_t offset = FileHeaderSize + InfoHeaderSize;

    core::ByteWriter writer;
    writer.reserve(offset + imageSize);
    // BITMAPFILEHEADER
    writer.u8('B');
    writer.u8('M');
    writer.u32(offset + imageSize);
    writer.u16(0);
    writer.u16(0);
    writer.u32(offset);
    // BITMAPINFOHEADER: positive height = bottom-up rows, no compression, no palette
    writer.u32(InfoHeaderSize);
    writer.i32(static_cast<std::int32_t>(width));
    writer.i32(static_cast<std::int32_t>(height));
    writer.u16(1);  // planes
    writer.u16(24); // bits per pixel
    writer.u32(RgbCompression);
    writer.u32(imageSize);
    writer.i32(0); // pixels per metre, x and y: unknown
    writer.i32(0);
    writer.u32(0);                            // colours used
    writer.u32(0);                            // colours important
    std::vector<std::uint8_t> row(stride, 0); // padding bytes stay 0
    for (int y = bitmap.height() - 1; y >= 0; --y) {
        const Argb* in = bitmap.scanLine(y);
        for (std::size_t x = 0; x < width; ++x) {
            row[x * 3] = static_cast<std::uint8_t>(in[x]);
            row[x * 3 + 1] = static_cast<std::uint8_t>(in[x] >> 8);
            row[x * 3 + 2] = static_cast<std::uint8_t>(in[x] >> 16);
        }
        writer.bytes(row);
    }
    return writer.take();
}

} // namespace tvx::image
