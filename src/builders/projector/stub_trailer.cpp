#include "builders/projector/stub_trailer.h"

#include "core/byte_io.h"
#include "core/errors.h"
#include "core/file_types.h"
#include "core/settings.h"

#include <algorithm>
#include <fstream>

namespace tvx::builders {

std::optional<StubTrailer> ReadStubTrailer(std::span<const std::uint8_t> file)
{
    if (file.size() < 2)
        return std::nullopt;
    const std::size_t length = std::size_t(file[file.size() - 2]) | std::size_t(file[file.size() - 1]) << 8;
    // The shortest trailer is the marker, an empty name's zero and the kind.
    if (length < 3 || length + 2 > file.size())
        return std::nullopt;
    const std::size_t start = file.size() - 2 - length;
    const std::span<const std::uint8_t> trailer = file.subspan(start, length);
    if (trailer[0] != StubTrailerMarker)
        return std::nullopt;
    const auto zero = std::find(trailer.begin() + 1, trailer.end(), std::uint8_t(0));
    // The name's zero must leave room for the kind byte; anything after the kind is not a trailer the
    // builder would recognise either.
    if (zero == trailer.end() || zero + 2 != trailer.end())
        return std::nullopt;
    StubTrailer result;
    result.DisplayName.assign(trailer.begin() + 1, zero);
    result.Kind = *(zero + 1);
    result.Start = start;
    return result;
}

std::optional<StubTrailer> ReadStubTrailerOfFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in)
        return std::nullopt;
    const std::streamoff size = in.tellg();
    if (size < 2)
        return std::nullopt;
    const auto tail = std::min<std::streamoff>(size, static_cast<std::streamoff>(MaxStubTrailerSize));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(tail));
    in.seekg(size - tail);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), tail))
        return std::nullopt;
    auto trailer = ReadStubTrailer(bytes);
    if (trailer)
        trailer->Start += static_cast<std::size_t>(size - tail);
    return trailer;
}

std::vector<std::uint8_t> StubTrailerBytes(const std::string& displayName, StubKind kind)
{
    if (displayName.find('\0') != std::string::npos || displayName.size() + 3 > 0xFFFF)
        throw core::TolvexException("Invalid stub name");
    core::ByteWriter writer;
    writer.u8(StubTrailerMarker);
    writer.text(displayName);
    writer.u8(0);
    writer.u8(static_cast<std::uint8_t>(kind));
    writer.u16(static_cast<std::uint16_t>(displayName.size() + 3));
    return writer.take();
}

std::vector<StubCatalogueEntry> StubCatalogue(const std::filesystem::path& folder, StubKind wanted)
{
    std::vector<StubCatalogueEntry> entries;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error)
        return entries;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        const std::filesystem::path path = it->path();
        if (core::UpperExtension(path.filename().string()) != ".VXL" || !it->is_regular_file(error))
            continue;
        const auto trailer = ReadStubTrailerOfFile(path);
        if (!trailer || trailer->Kind != static_cast<std::uint8_t>(wanted))
            continue;
        entries.push_back({trailer->DisplayName, wanted, path});
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.Path < b.Path; });
    return entries;
}

std::filesystem::path PlugInsFolder()
{
    return core::ExecutableFolder() / "Plug-ins";
}

} // namespace tvx::builders
