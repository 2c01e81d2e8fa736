#pragma once

// The project file and body live in TTVXFile (SaveToStream, LoadFromStream, SaveToFile, LoadFromFile,
// LoadFromFileOrThrow); this header adds the zlib helpers they share with their callers, the pulling
// inflater the reader takes its records from, and the description that tolvex-cli info prints.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/stream_reader.h"
#include "project/tvx_file.h"

namespace tvx::project {

// One complete zlib stream (RFC 1950) at the default level, compressed in pieces on every core and
// joined as one stream (each piece primed with the 32 KiB before it and ended with a full flush, the
// way pigz does), so any zlib reads it and a large body saves in a fraction of the time. Throws
// TolvexException("Compression error").
std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> data);

enum class InflateLimit {
    Fail,     // more than maxOutput bytes, or a stream cut short, is a FormatError
    Truncate, // stop quietly after maxOutput bytes or wherever the data ends (reading a header)
};

// Inflates one zlib stream into out (replaced), never holding more than maxOutput bytes. Throws
// core::FormatError for damaged data.
void InflateInto(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out, std::size_t maxOutput,
                 InflateLimit limit);

// One zlib stream inflated as it is read, never past maxOutput bytes: more is a core::FormatError
// ("Compressed data larger than its record allows"), as are damaged data and, unless requireEnd is
// false, a stream cut short (then it simply ends where the data does).
class InflateSource : public core::ByteSource {
public:
    InflateSource(std::span<const std::uint8_t> data, std::uint64_t maxOutput, bool requireEnd = true);
    ~InflateSource() override;
    InflateSource(const InflateSource&) = delete;
    InflateSource& operator=(const InflateSource&) = delete;

protected:
    std::size_t onRead(std::uint8_t* out, std::size_t count) override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// What a project file holds beyond what TTVXFile keeps when nothing is decoded or extracted.
struct FrameDescription {
    std::uint32_t width = 0; // from the stored picture's header
    std::uint32_t height = 0;
    std::uint64_t storedSize = 0;  // the frame record's data bytes
    std::uint64_t decodedSize = 0; // the BMP file image (its header's size) or the JPEG bytes
};
struct SoundDescription {
    std::string extension; // as a load names its file (letters and digits of the stored one)
    std::uint64_t size = 0;
};
struct ProjectDescription {
    std::vector<FrameDescription> frames;
    std::vector<SoundDescription> sounds;
};

} // namespace tvx::project
