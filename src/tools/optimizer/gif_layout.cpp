#include "tools/optimizer/gif_layout.h"

#include "core/byte_io.h"
#include "core/errors.h"
#include "image/gif/gif_blocks.h"
#include "player/ttolvex.h"

#include <algorithm>

namespace tvx::tools {

namespace gif = image::gif;

std::vector<GifBlock> GifBlocks(std::span<const std::uint8_t> data)
{
    const auto offset = gif::HeaderOffset(data);
    if (!offset)
        throw core::TolvexException("Not a GIF file");
    std::vector<GifBlock> blocks;
    try {
        core::ByteReader r(data);
        r.skip(*offset + gif::HeaderSize + 4);
        const std::uint8_t flags = r.u8();
        r.skip(2);
        if (flags & 0x80)
            r.skip(std::size_t(gif::TableEntries(flags & 7)) * 3);
        blocks.push_back({GifBlock::Kind::Header, 0, r.position(), 0, {}});
        while (!r.atEnd()) {
            const std::size_t begin = r.position();
            const std::uint8_t b = r.u8();
            GifBlock block;
            if (b == gif::Trailer) {
                blocks.push_back({GifBlock::Kind::Trailer, begin, r.position(), 0, {}});
                break;
            }
            if (b == gif::ImageSeparator) {
                r.skip(8);
                const std::uint8_t packed = r.u8();
                if (packed & 0x80)
                    r.skip(std::size_t(gif::TableEntries(packed & 7)) * 3);
                r.skip(1);
                gif::SkipSubBlocks(r);
                block.kind = GifBlock::Kind::Image;
            } else if (b == gif::ExtensionIntroducer) {
                block.kind = GifBlock::Kind::Extension;
                block.label = r.u8();
                if (block.label == gif::ApplicationLabel) {
                    const std::uint8_t size = r.u8();
                    const auto id = r.bytes(size);
                    block.application.assign(id.begin(), id.begin() + std::min<std::size_t>(size, 11));
                }
                gif::SkipSubBlocks(r);
            } else if (b == 0) {
                continue;
            } else {
                throw core::TolvexException("Unknown GIF block");
            }
            block.begin = begin;
            block.end = r.position();
            blocks.push_back(block);
        }
    } catch (const core::TolvexException&) {
        throw;
    } catch (const std::exception&) {
        throw core::TolvexException("The GIF file is damaged: it ends inside a block");
    }
    return blocks;
}

namespace {

std::size_t frameCount(std::span<const std::uint8_t> gif, const char* which)
{
    player::TTolvex reader;
    reader.ReadMediaSection = false;
    try {
        reader.LoadFromBytes(gif);
    } catch (const std::exception& e) {
        throw core::TolvexException(std::string(which) + " cannot be read: " + e.what());
    }
    return reader.Frames.size();
}

} // namespace

std::vector<std::uint8_t> AttachMusicalExtension(std::span<const std::uint8_t> source,
                                                 std::span<const std::uint8_t> target)
{
    std::span<const std::uint8_t> musical;
    for (const GifBlock& block : GifBlocks(source))
        if (block.kind == GifBlock::Kind::Extension && block.application == MusicalExtensionId)
            musical = source.subspan(block.begin, block.end - block.begin);
    if (musical.empty())
        throw core::TolvexException("The source GIF carries no musical extension");
    const std::size_t sourceFrames = frameCount(source, "The source GIF");
    const std::size_t targetFrames = frameCount(target, "The target GIF");
    if (sourceFrames != targetFrames)
        throw core::TolvexException("The source GIF has " + std::to_string(sourceFrames) + " frames and the target " +
                                    std::to_string(targetFrames) +
                                    ": the sounds would start on other frames, so nothing was attached");

    // Everything of the target but its own musical blocks and what follows the trailer; the source's block
    // goes in front of the trailer, where the player's writer puts it.
    std::vector<std::uint8_t> out;
    out.reserve(target.size() + musical.size() + 1);
    for (const GifBlock& block : GifBlocks(target)) {
        if (block.kind == GifBlock::Kind::Trailer)
            break;
        if (block.kind == GifBlock::Kind::Extension && block.application == MusicalExtensionId)
            continue;
        out.insert(out.end(), target.begin() + static_cast<std::ptrdiff_t>(block.begin),
                   target.begin() + static_cast<std::ptrdiff_t>(block.end));
    }
    out.insert(out.end(), musical.begin(), musical.end());
    out.push_back(gif::Trailer);
    return out;
}

} // namespace tvx::tools
