#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tvx::core {

// Reads a whole file; throws TolvexException ("Cannot open file <name>" / "File too large <name>") when
// it cannot, or when it is larger than maxBytes.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& file, std::uintmax_t maxBytes = std::uintmax_t(1)
                                                                                                     << 31);

// path with a trailing "/" added when it lacks one; the empty path stays empty (it must not turn into
// the root folder).
std::string WithBackslash(const std::string& path);

// Writes bytes to a temporary file beside target and renames it over target only once every byte was
// written and flushed; on any failure the temporary file is removed, target is left as it was, and
// TolvexException is thrown ("Cannot write file <name>").
void WriteFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> data);

} // namespace tvx::core
