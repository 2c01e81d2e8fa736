#pragma once

// TBackupFile's stream archive: one memory stream packed into a small chunked container (16 KiB pieces,
// each deflated on its own or stored when it does not shrink) and unpacked again. The reader also accepts
// the older LZRW1-KH chunk coding ("ECS"), which the packer never writes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/byte_io.h"
#include "core/errors.h"
#include "core/stream_reader.h"

namespace tvx::project {

// Error codes of the archive component, with the texts of ArchiveErrorText.
enum class ArchiveError : int {
    None = 0,
    CannotReadFile = 1,        // "Cannot read file"
    OverwritingFailed = 2,     // "Overwriting file failed"
    CannotReadArchive = 3,     // "Cannot read archive"
    CannotWriteArchive = 4,    // "Cannot write to archive"
    InvalidArchiveType = 5,    // "Invalid archive type"
    CompressionError = 6,      // "Compression error"
    CannotCreateTemporary = 7, // "Cannot create temporary file to save the file IDs"
};

// The fixed English text of a code; "" for None.
const char* ArchiveErrorText(ArchiveError error);

enum class CompressionLevel { Fastest, None, Default, Max };

// The zlib level of a CompressionLevel: 1, 0, -1 (library default), 9.
int ZlibLevel(CompressionLevel level);

// Percent of the total input handled so far; return false to stop the run (which then fails).
using ArchiveProgress = std::function<bool(int percent)>;

// Receives an error code instead of the message box. When unset, errors are shown through
// core::ShowMessage with the code's text.
using ArchiveErrorHandler = std::function<void(ArchiveError error, const std::string& text)>;

struct ArchiveOptions {
    CompressionLevel compressionLevel = CompressionLevel::Fastest;
    ArchiveProgress onProgress;
    ArchiveErrorHandler onError;
};

// Layout constants of the stream archive.
inline constexpr std::size_t ArchiveChunkSize = 16384;
inline constexpr std::size_t LzrwMaxBlockOutput = 65535;
inline constexpr char ArchiveEntryName[] = "Tolvex.Dat";

// Packs all of source into target (appended). Returns false when an error occurred (reported through the
// options); never throws. An empty source writes a valid archive with one entry and no chunks, which
// UnpackStream reads back as empty.
bool PackStream(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& target, const ArchiveOptions& options);
bool PackStream(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& target);

// Unpacks the stream archive in source into target (replaced). maxOutput bounds the unpacked size: an
// archive that would unpack to more is an error, which keeps a hostile archive from exhausting memory.
// Returns false on any error (reported through the options; target then holds what was decoded so far,
// never more than maxOutput bytes); never throws.
bool UnpackStream(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& target, std::size_t maxOutput,
                  const ArchiveOptions& options);
bool UnpackStream(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& target, std::size_t maxOutput);

// Details for callers that report the failure themselves, and for tests.
struct UnpackResult {
    bool ok = false;
    ArchiveError error = ArchiveError::None;
    // What went wrong inside the entry (for diagnostics; the user sees the code's text).
    std::string detail;
};
UnpackResult UnpackStreamDetailed(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& target,
                                  std::size_t maxOutput, const ArchiveOptions& options);

// A failure inside an archive, with the code it is reported by.
class ArchiveFailure : public core::FormatError {
public:
    ArchiveFailure(ArchiveError code, const std::string& detail) : core::FormatError(detail), m_code(code) {}
    ArchiveError code() const { return m_code; }

private:
    ArchiveError m_code;
};

// The content of a stream archive, pulled: the first entry that is unpacked (a "FILE:LIST" is not) is
// decoded a chunk at a time as it is read, so a reader that takes what its records hold never holds what
// the archive claims it will unpack to. Once the entry has been read to its end the rest of the archive
// is read through (later entries decoded and dropped) up to its end marker, so a damaged archive fails
// whoever reads it. More than maxOutput bytes is an error; failures throw ArchiveFailure with the code
// UnpackStream reports. options, when given, get progress after every chunk and may stop the reading
// (it then ends early, and cancelled() says so).
class ArchiveEntrySource : public core::ByteSource {
public:
    ArchiveEntrySource(std::span<const std::uint8_t> archive, std::uint64_t maxOutput,
                       const ArchiveOptions* options = nullptr);
    ~ArchiveEntrySource() override;
    ArchiveEntrySource(const ArchiveEntrySource&) = delete;
    ArchiveEntrySource& operator=(const ArchiveEntrySource&) = delete;

    bool cancelled() const;

protected:
    std::size_t onRead(std::uint8_t* out, std::size_t count) override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// One LZRW1-KH block decoded and appended to output. Throws core::FormatError on a malformed block or
// when output would grow beyond outputLimit bytes in total.
void DecodeLzrw1KhBlock(std::span<const std::uint8_t> block, std::vector<std::uint8_t>& output,
                        std::size_t outputLimit);

} // namespace tvx::project
