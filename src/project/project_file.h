#pragma once

// The project file and body live in TTVXFile (SaveToStream, LoadFromStream, SaveToFile, LoadFromFile,
// LoadFromFileOrThrow); this header adds the zlib helpers they share with their callers.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "project/tvx_file.h"

namespace tvx::project {

// One complete zlib stream (RFC 1950) at the default level. Throws TolvexException("Compression error").
std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> data);

enum class InflateLimit {
    Fail,     // more than maxOutput bytes, or a stream cut short, is a FormatError
    Truncate, // stop quietly after maxOutput bytes or wherever the data ends (reading a header)
};

// Inflates one zlib stream into out (replaced), never holding more than maxOutput bytes. Throws
// core::FormatError for damaged data.
void InflateInto(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out, std::size_t maxOutput,
                 InflateLimit limit);

} // namespace tvx::project
