#include "builders/projector/icon_section.h"

#include "core/byte_io.h"
#include "core/errors.h"
#include "image/resample.h"

#include <cstring>
#include <string>

namespace tvx::builders {

namespace {

// ELF identification and header fields (System V ABI, "ELF Header").
constexpr std::size_t ElfClassOffset = 4;
constexpr std::size_t ElfDataOffset = 5;
constexpr std::uint8_t ElfClass32 = 1;
constexpr std::uint8_t ElfClass64 = 2;
constexpr std::uint8_t ElfLittleEndian = 1;
constexpr std::uint32_t SectionNoBits = 8; // SHT_NOBITS: occupies no file bytes

struct SectionHeader {
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

struct ElfLayout {
    bool wide = false;
    std::uint64_t sectionTable = 0;
    std::uint16_t entrySize = 0;
    std::uint16_t count = 0;
    std::uint16_t namesIndex = 0;
};

std::uint64_t readWord(core::ByteReader& reader, bool wide)
{
    if (!wide)
        return reader.u32();
    const std::uint64_t low = reader.u32();
    return low | std::uint64_t(reader.u32()) << 32;
}

ElfLayout readLayout(core::ByteReader& reader)
{
    ElfLayout layout;
    reader.seek(ElfClassOffset);
    layout.wide = reader.u8() == ElfClass64;
    // e_type, e_machine, e_version, e_entry, e_phoff, then e_shoff.
    reader.seek(16 + 2 + 2 + 4);
    readWord(reader, layout.wide); // e_entry
    readWord(reader, layout.wide); // e_phoff
    layout.sectionTable = readWord(reader, layout.wide);
    reader.skip(4 + 2 + 2 + 2); // e_flags, e_ehsize, e_phentsize, e_phnum
    layout.entrySize = reader.u16();
    layout.count = reader.u16();
    layout.namesIndex = reader.u16();
    return layout;
}

SectionHeader readSection(core::ByteReader& reader, const ElfLayout& layout, std::uint16_t index)
{
    const std::uint64_t at = layout.sectionTable + std::uint64_t(index) * layout.entrySize;
    if (at > reader.size())
        reader.fail();
    reader.seek(static_cast<std::size_t>(at));
    reader.require(layout.entrySize);
    SectionHeader header;
    header.name = reader.u32();
    header.type = reader.u32();
    readWord(reader, layout.wide); // sh_flags
    readWord(reader, layout.wide); // sh_addr
    header.offset = readWord(reader, layout.wide);
    header.size = readWord(reader, layout.wide);
    return header;
}

bool insideFile(const SectionHeader& header, std::size_t fileSize)
{
    return header.type != SectionNoBits && header.offset <= fileSize && header.size <= fileSize - header.offset;
}

std::uint32_t readU32At(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
           std::uint32_t(bytes[at + 3]) << 24;
}

} // namespace

std::optional<FileRange> FindElfSection(std::span<const std::uint8_t> file, std::string_view name)
{
    if (file.size() < 64 || std::memcmp(file.data(),
                                        "\x7F"
                                        "ELF",
                                        4) != 0)
        return std::nullopt;
    if ((file[ElfClassOffset] != ElfClass32 && file[ElfClassOffset] != ElfClass64) ||
        file[ElfDataOffset] != ElfLittleEndian)
        return std::nullopt;
    try {
        core::ByteReader reader(file);
        const ElfLayout layout = readLayout(reader);
        const std::uint16_t smallest = layout.wide ? 64 : 40;
        if (layout.entrySize < smallest || layout.namesIndex >= layout.count)
            return std::nullopt;
        const SectionHeader names = readSection(reader, layout, layout.namesIndex);
        if (!insideFile(names, file.size()))
            return std::nullopt;
        const auto nameTable =
            file.subspan(static_cast<std::size_t>(names.offset), static_cast<std::size_t>(names.size));
        for (std::uint16_t i = 0; i < layout.count; ++i) {
            const SectionHeader section = readSection(reader, layout, i);
            if (section.name >= nameTable.size())
                continue;
            const auto rest = nameTable.subspan(section.name);
            const std::size_t length =
                std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()).find('\0');
            if (length == std::string_view::npos ||
                std::string_view(reinterpret_cast<const char*>(rest.data()), length) != name)
                continue;
            if (!insideFile(section, file.size()))
                return std::nullopt;
            return FileRange{static_cast<std::size_t>(section.offset), static_cast<std::size_t>(section.size)};
        }
    } catch (const core::FormatError&) {
        // A section table that runs past the end of the file: no section to find.
    }
    return std::nullopt;
}

std::optional<FileRange> FindIconImage(std::span<const std::uint8_t> file, std::size_t limit)
{
    const auto section = FindElfSection(file.first(std::min(limit, file.size())), IconSectionName);
    if (!section || section->Size < IconImageSize)
        return std::nullopt;
    const auto header = file.subspan(section->Offset, IconHeaderSize);
    const std::uint32_t width = readU32At(header, 4);
    const std::uint32_t height = readU32At(header, 8);
    const std::uint16_t bits = static_cast<std::uint16_t>(header[14] | header[15] << 8);
    if (readU32At(header, 0) != IconHeaderSize || width != IconSide || (height != IconSide && height != 2 * IconSide) ||
        bits != 24)
        return std::nullopt;
    return FileRange{section->Offset, IconImageSize};
}

std::vector<std::uint8_t> IconPixelsAndMask(const image::Bitmap& picture, IconTransparency transparency)
{
    if (picture.empty())
        throw core::TolvexException("The icon picture is empty");
    const image::Bitmap icon = image::Resample(picture, IconSide, IconSide, image::StretchFilter::Linear);
    std::vector<std::uint8_t> out(IconPixelsSize + IconMaskSize, 0);
    for (int row = 0; row < IconSide; ++row) {
        const int y = IconSide - 1 - row; // bottom row first
        const image::Argb* line = icon.scanLine(y);
        for (int x = 0; x < IconSide; ++x) {
            const image::Argb pixel = line[x];
            const std::uint8_t r = static_cast<std::uint8_t>(pixel >> 16);
            const std::uint8_t g = static_cast<std::uint8_t>(pixel >> 8);
            const std::uint8_t b = static_cast<std::uint8_t>(pixel);
            const bool clear = transparency == IconTransparency::Black && r == 0 && g == 0 && b == 0;
            const std::size_t at = (static_cast<std::size_t>(row) * IconSide + static_cast<std::size_t>(x)) * 3;
            out[at] = clear ? 0 : b;
            out[at + 1] = clear ? 0 : g;
            out[at + 2] = clear ? 0 : r;
            if (clear)
                out[IconPixelsSize + static_cast<std::size_t>(row) * 4 + static_cast<std::size_t>(x) / 8] |=
                    static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    }
    return out;
}

bool PatchIcon(std::vector<std::uint8_t>& file, std::size_t limit, const image::Bitmap& picture,
               IconTransparency transparency)
{
    const auto icon = FindIconImage(file, limit);
    if (!icon)
        return false;
    const std::vector<std::uint8_t> pixels = IconPixelsAndMask(picture, transparency);
    std::copy(pixels.begin(), pixels.end(), file.begin() + static_cast<std::ptrdiff_t>(icon->Offset + IconHeaderSize));
    return true;
}

image::Bitmap DecodeIconImage(std::span<const std::uint8_t> iconImage)
{
    if (iconImage.size() < IconImageSize)
        throw core::FormatError("Icon image too short");
    image::Bitmap icon(IconSide, IconSide);
    for (int row = 0; row < IconSide; ++row) {
        const int y = IconSide - 1 - row;
        for (int x = 0; x < IconSide; ++x) {
            const std::size_t at =
                IconHeaderSize + (static_cast<std::size_t>(row) * IconSide + static_cast<std::size_t>(x)) * 3;
            const std::size_t maskByte =
                IconHeaderSize + IconPixelsSize + static_cast<std::size_t>(row) * 4 + static_cast<std::size_t>(x) / 8;
            const bool clear = (iconImage[maskByte] & (0x80 >> (x % 8))) != 0;
            const image::Argb colour =
                image::Argb(iconImage[at + 2]) << 16 | image::Argb(iconImage[at + 1]) << 8 | image::Argb(iconImage[at]);
            icon.setPixel(x, y, clear ? 0 : 0xFF000000u | colour);
        }
    }
    return icon;
}

} // namespace tvx::builders
