#include "project/gif_app_extension.h"

#include <algorithm>

namespace tvx::project {

void WriteSubBlocks(core::ByteWriter& writer, std::span<const std::uint8_t> data)
{
    for (std::size_t at = 0; at < data.size(); at += GifSubBlockMax) {
        const std::size_t count = std::min(GifSubBlockMax, data.size() - at);
        writer.u8(static_cast<std::uint8_t>(count));
        writer.bytes(data.subspan(at, count));
    }
    writer.u8(0);
}

SubBlockEnd ReadSubBlocks(core::ByteReader& reader, std::vector<std::uint8_t>& out)
{
    while (!reader.atEnd()) {
        const std::uint8_t count = reader.u8();
        if (count == 0)
            return SubBlockEnd::Terminator;
        if (reader.remaining() < count) {
            // A sub-block cut short is not kept: its bytes are not the data it announced.
            reader.skip(reader.remaining());
            return SubBlockEnd::Truncated;
        }
        const auto bytes = reader.bytes(count);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return SubBlockEnd::Truncated;
}

bool IsTolvexAppIdentifier(std::span<const std::uint8_t> identifier)
{
    if (identifier.size() != GifApplicationBlockSize)
        return false;
    for (std::size_t i = 0; i < 8; ++i)
        if (identifier[i] != static_cast<std::uint8_t>(TolvexAppIdentifier[i]))
            return false;
    return identifier[8] == '1' && identifier[10] == '0';
}

SubBlockEnd TGIFTolvexAppExt::LoadData(core::ByteReader& reader)
{
    Data.clear();
    return ReadSubBlocks(reader, Data);
}

void TGIFTolvexAppExt::SaveData(core::ByteWriter& writer) const
{
    WriteSubBlocks(writer, Data);
}

void TGIFTolvexAppExt::SaveBlock(core::ByteWriter& writer) const
{
    writer.u8(GifExtensionIntroducer);
    writer.u8(GifApplicationLabel);
    writer.u8(GifApplicationBlockSize);
    writer.text(TolvexAppIdentifier);
    writer.text(TolvexAppAuthentication);
    SaveData(writer);
}

} // namespace tvx::project
