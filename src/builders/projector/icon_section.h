#pragma once

// The stub's window icon, kept in an ELF section of its own so that the builder can find it through
// the section headers and repaint it in a copy without touching any other byte.

#include "builders/projector/icon_image.h"
#include "image/bitmap.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tvx::builders {

struct FileRange {
    std::size_t Offset = 0;
    std::size_t Size = 0;
};

// The bytes of the named section in an ELF file (32 or 64 bits, little-endian), found through the
// section headers and the section-name table. None when the file is no such ELF file, has no section
// of that name, or a header points outside the file.
std::optional<FileRange> FindElfSection(std::span<const std::uint8_t> file, std::string_view name);

// Where the stub's icon image lies: the icon section, when it holds an image whose header says 32 x 32
// (or 32 x 64, pixels and mask) at 24 bits per pixel and which ends before limit.
std::optional<FileRange> FindIconImage(std::span<const std::uint8_t> file, std::size_t limit);

enum class IconTransparency { None, Black };

// Stretches picture onto 32 x 32 and writes its pixels and mask over the icon image in file (its
// header stays). With IconTransparency::Black the black pixels are written as 0, 0, 0 with their mask
// bit set. False when the file carries no icon image before limit; the file is unchanged then.
bool PatchIcon(std::vector<std::uint8_t>& file, std::size_t limit, const image::Bitmap& picture,
               IconTransparency transparency);

// The 3200 bytes of pixels and mask for a picture, as PatchIcon writes them.
std::vector<std::uint8_t> IconPixelsAndMask(const image::Bitmap& picture, IconTransparency transparency);

// The icon image as a 32 x 32 ARGB picture; masked pixels are fully transparent.
image::Bitmap DecodeIconImage(std::span<const std::uint8_t> iconImage);

} // namespace tvx::builders
