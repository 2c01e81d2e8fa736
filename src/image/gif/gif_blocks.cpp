#include "image/gif/gif_blocks.h"

#include "core/errors.h"

#include <algorithm>
#include <cctype>

namespace tvx::image::gif {

SharedBytes::SharedBytes(std::vector<std::uint8_t> bytes)
    : m_owner(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)))
{
    m_size = m_owner->size();
}

SharedBytes::SharedBytes(std::shared_ptr<const std::vector<std::uint8_t>> owner, std::size_t offset, std::size_t size)
    : m_owner(std::move(owner)), m_offset(offset), m_size(size)
{
    if (!m_owner || m_offset > m_owner->size() || m_size > m_owner->size() - m_offset)
        throw core::TolvexException("Invalid byte range");
}

std::span<const std::uint8_t> SharedBytes::view() const
{
    if (!m_owner)
        return {};
    return std::span<const std::uint8_t>(*m_owner).subspan(m_offset, m_size);
}

std::optional<std::size_t> HeaderOffset(std::span<const std::uint8_t> data)
{
    for (const std::size_t at : {std::size_t(0), std::size_t(4)}) {
        if (data.size() >= at + HeaderSize && std::toupper(data[at]) == 'G' && std::toupper(data[at + 1]) == 'I' &&
            std::toupper(data[at + 2]) == 'F')
            return at;
    }
    return std::nullopt;
}

std::uint32_t Palette::argb(int i) const
{
    const auto at = static_cast<std::size_t>(i) * 3;
    return 0xFF000000u | (std::uint32_t(rgb[at]) << 16) | (std::uint32_t(rgb[at + 1]) << 8) | rgb[at + 2];
}

int TableSizeBits(int count)
{
    int bits = 0;
    while (bits < 7 && TableEntries(bits) < count)
        ++bits;
    return bits;
}

Palette ReadPalette(core::ByteReader& reader, int entries)
{
    Palette palette;
    palette.rgb = reader.copy(static_cast<std::size_t>(entries) * 3);
    return palette;
}

void WritePalette(core::ByteWriter& writer, const Palette& palette, int sizeBits)
{
    const std::size_t bytes = static_cast<std::size_t>(TableEntries(sizeBits)) * 3;
    const std::size_t have = std::min(bytes, palette.rgb.size());
    writer.bytes(std::span<const std::uint8_t>(palette.rgb.data(), have));
    writer.zeros(bytes - have);
}

ImageDescriptor ReadImageDescriptor(core::ByteReader& reader)
{
    reader.require(ImageDescriptorSize);
    reader.u8(); // separator, checked by the caller
    ImageDescriptor d;
    d.left = reader.u16();
    d.top = reader.u16();
    d.width = reader.u16();
    d.height = reader.u16();
    d.packed = reader.u8();
    return d;
}

void WriteImageDescriptor(core::ByteWriter& writer, const ImageDescriptor& d)
{
    writer.u8(ImageSeparator);
    writer.u16(d.left);
    writer.u16(d.top);
    writer.u16(d.width);
    writer.u16(d.height);
    writer.u8(d.packed);
}

GraphicControl ReadGraphicControl(core::ByteReader& reader)
{
    // The block size should be 4; a shorter block gives what it has and a longer one is skipped, so a
    // sloppy writer cannot make the rest of the file unreadable.
    GraphicControl control;
    const std::uint8_t size = reader.u8();
    if (size == 0)
        return control;
    const auto block = reader.bytes(size);
    control.packed = block[0];
    if (size >= 3)
        control.delay = static_cast<std::uint16_t>(block[1] | (block[2] << 8));
    if (size >= 4)
        control.transparentIndex = block[3];
    SkipSubBlocks(reader);
    return control;
}

void WriteGraphicControl(core::ByteWriter& writer, const GraphicControl& control)
{
    writer.u8(ExtensionIntroducer);
    writer.u8(GraphicControlLabel);
    writer.u8(4);
    writer.u8(control.packed);
    writer.u16(control.delay);
    writer.u8(control.transparentIndex);
    writer.u8(0);
}

void WriteRawExtension(core::ByteWriter& writer, const RawExtension& extension)
{
    writer.u8(ExtensionIntroducer);
    writer.u8(extension.label);
    writer.bytes(extension.body);
}

void WriteApplicationExtension(core::ByteWriter& writer, std::string_view identifier,
                               std::span<const std::uint8_t> data)
{
    writer.u8(ExtensionIntroducer);
    writer.u8(ApplicationLabel);
    writer.u8(11);
    writer.text(identifier.substr(0, 11));
    writer.zeros(11 - std::min<std::size_t>(identifier.size(), 11));
    WriteSubBlocks(writer, data);
}

void WriteLoopExtension(core::ByteWriter& writer, std::uint16_t loopCount)
{
    const std::uint8_t block[3] = {1, static_cast<std::uint8_t>(loopCount & 0xFF),
                                   static_cast<std::uint8_t>(loopCount >> 8)};
    WriteApplicationExtension(writer, "NETSCAPE2.0", block);
}

void WriteCommentExtension(core::ByteWriter& writer, const std::vector<std::string>& lines)
{
    writer.u8(ExtensionIntroducer);
    writer.u8(CommentLabel);
    for (const auto& line : lines) {
        if (line.empty())
            continue;
        const std::size_t n = std::min<std::size_t>(line.size(), 255);
        writer.u8(static_cast<std::uint8_t>(n));
        writer.text(std::string_view(line).substr(0, n));
    }
    writer.u8(0);
}

void SkipSubBlocks(core::ByteReader& reader)
{
    for (;;) {
        const std::uint8_t length = reader.u8();
        if (length == 0)
            return;
        reader.skip(length);
    }
}

std::vector<std::string> ReadTextSubBlocks(core::ByteReader& reader)
{
    std::vector<std::string> lines;
    for (;;) {
        const std::uint8_t length = reader.u8();
        if (length == 0)
            return lines;
        lines.push_back(reader.text(length));
    }
}

void ReadSubBlockData(core::ByteReader& reader, std::vector<std::uint8_t>& out)
{
    for (;;) {
        const std::uint8_t length = reader.u8();
        if (length == 0)
            return;
        const auto block = reader.bytes(length);
        out.insert(out.end(), block.begin(), block.end());
    }
}

void WriteSubBlocks(core::ByteWriter& writer, std::span<const std::uint8_t> data)
{
    while (!data.empty()) {
        const std::size_t n = std::min<std::size_t>(255, data.size());
        writer.u8(static_cast<std::uint8_t>(n));
        writer.bytes(data.first(n));
        data = data.subspan(n);
    }
    writer.u8(0);
}

} // namespace tvx::image::gif
