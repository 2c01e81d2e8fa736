#pragma once

// The player stubs in Plug-ins/ and the trailer that names them. A stub is a program file followed by
//   0x01, the display name's bytes, 0x00, the kind byte, and L = name length + 3 as a u16,
// so the trailer is found from the file's last two bytes and starts at size - L - 2.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tvx::builders {

// The kind byte as stored.
enum class StubKind : std::uint8_t { Projector = 0, ScreenSaver = 1 };

inline constexpr const char* ProjectorStubName = "Tolvex Executable 1.2";
inline constexpr const char* ScreenSaverStubName = "Tolvex Screen Saver 1.2";
inline constexpr const char* ProjectorStubFile = "Tolvex.VXL";
inline constexpr const char* ScreenSaverStubFile = "TolvexSCR.VXL";
inline constexpr std::uint8_t StubTrailerMarker = 0x01;
// A trailer's length field holds at most this, so its bytes lie in the file's last 65537.
inline constexpr std::size_t MaxStubTrailerSize = 0xFFFF + 2;

struct StubTrailer {
    std::string DisplayName;
    std::uint8_t Kind = 0;
    // Offset of the marker byte: what a built file keeps of the stub.
    std::size_t Start = 0;
};

// The trailer that ends file, or none when its last bytes are not one (no marker where the length
// points, no zero after the name, a name running past the length field).
std::optional<StubTrailer> ReadStubTrailer(std::span<const std::uint8_t> file);
// Reads only the end of the file. None for a file that cannot be read or has no trailer.
std::optional<StubTrailer> ReadStubTrailerOfFile(const std::filesystem::path& file);
// The trailer bytes for a stub of this name and kind; the name holds no zero byte and is at most
// 65532 bytes long.
std::vector<std::uint8_t> StubTrailerBytes(const std::string& displayName, StubKind kind);

// One usable stub of the catalogue.
struct StubCatalogueEntry {
    std::string DisplayName;
    StubKind Kind = StubKind::Projector;
    std::filesystem::path Path;

    bool operator==(const StubCatalogueEntry&) const = default;
};

// Every *.VXL file (the extension in any case) of the folder whose trailer names a stub of the wanted
// kind, sorted by file name so the list does not depend on the file system's order. Files that cannot
// be read or carry no trailer are left out.
std::vector<StubCatalogueEntry> StubCatalogue(const std::filesystem::path& folder, StubKind wanted);

// The folder the editor keeps its stubs in: Plug-ins beside its program file.
std::filesystem::path PlugInsFolder();

} // namespace tvx::builders
