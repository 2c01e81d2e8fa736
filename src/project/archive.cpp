#include "project/archive.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>

#include "core/byte_io.h"
#include "core/errors.h"
#include "core/interaction.h"

namespace tvx::project {

namespace {

constexpr char CodingDeflate[] = "EC2";
constexpr char CodingLzrw[] = "ECS";
constexpr std::string_view VolumeChangePrefix = "NEXT:DISK";
constexpr std::string_view FileListName = "FILE:LIST";

[[noreturn]] void fail(ArchiveError code, const std::string& detail)
{
    throw ArchiveFailure(code, detail);
}

void report(const ArchiveOptions& options, ArchiveError error)
{
    if (error == ArchiveError::None)
        return;
    const std::string text = ArchiveErrorText(error);
    if (options.onError) {
        options.onError(error, text);
        return;
    }
    core::ShowMessage(text, core::MessageKind::Error);
}

// Progress callbacks belong to the caller; one that throws must not break the "never throws" promise.
bool progress(const ArchiveOptions& options, std::uint64_t done, std::uint64_t total)
{
    if (!options.onProgress)
        return true;
    const int percent = total == 0 ? 100 : static_cast<int>(std::min<std::uint64_t>(done * 100 / total, 100));
    try {
        return options.onProgress(percent);
    } catch (...) {
        return false;
    }
}

class Deflater {
public:
    explicit Deflater(int level)
    {
        std::memset(&m_stream, 0, sizeof m_stream);
        m_ok = deflateInit(&m_stream, level) == Z_OK;
    }
    ~Deflater()
    {
        if (m_ok)
            deflateEnd(&m_stream);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    bool ok() const { return m_ok; }

    enum class Result { Fits, TooLarge, Error };

    // One complete zlib stream of input into out (capacity bytes) with a single finishing call, as the
    // format asks; a stream that does not end within the buffer is stored instead.
    Result compress(std::span<const std::uint8_t> input, std::uint8_t* out, std::size_t capacity, std::size_t& written)
    {
        if (deflateReset(&m_stream) != Z_OK)
            return Result::Error;
        m_stream.next_in = const_cast<Bytef*>(input.data());
        m_stream.avail_in = static_cast<uInt>(input.size());
        m_stream.next_out = out;
        m_stream.avail_out = static_cast<uInt>(capacity);
        const int rc = deflate(&m_stream, Z_FINISH);
        written = capacity - m_stream.avail_out;
        if (rc == Z_STREAM_END)
            return Result::Fits;
        if (rc == Z_OK || rc == Z_BUF_ERROR)
            return Result::TooLarge;
        return Result::Error;
    }

private:
    z_stream m_stream;
    bool m_ok = false;
};

// One entry's chunks decoded one at a time. Output goes to a vector or nowhere (an entry that is not
// unpacked), and both count against a bound so that even a skipped entry cannot keep the reader long.
class EntryDecoder {
public:
    EntryDecoder()
    {
        std::memset(&m_stream, 0, sizeof m_stream);
        if (inflateInit(&m_stream) != Z_OK)
            fail(ArchiveError::CompressionError, "inflateInit failed");
    }
    ~EntryDecoder() { inflateEnd(&m_stream); }
    EntryDecoder(const EntryDecoder&) = delete;
    EntryDecoder& operator=(const EntryDecoder&) = delete;

    // Reads the coding of the entry at the reader.
    void begin(core::ByteReader& reader, std::uint64_t limit)
    {
        m_limit = limit;
        m_produced = 0;
        inside([&] {
            // The text before the first zero byte names the coding.
            std::string name;
            for (const std::uint8_t byte : reader.bytes(4)) {
                if (byte == 0)
                    break;
                name.push_back(static_cast<char>(byte));
            }
            if (name == CodingDeflate) {
                m_lzrw = false;
            } else if (name == CodingLzrw) {
                m_lzrw = true;
                m_lzrwLeft = reader.u32();
                reader.require(m_lzrwLeft);
            } else {
                fail(ArchiveError::InvalidArchiveType, "Invalid archive type");
            }
        });
    }

    // The next chunk's bytes appended to out (nullptr: dropped); false at the end of the entry.
    bool next(core::ByteReader& reader, std::vector<std::uint8_t>* out)
    {
        bool more = false;
        inside([&] { more = m_lzrw ? nextLzrw(reader, out) : nextDeflate(reader, out); });
        return more;
    }

    std::uint64_t produced() const { return m_produced; }

private:
    std::uint64_t allowance() const { return m_limit - m_produced; }

    // Inside an entry only the compression error keeps its own code; everything else is "Cannot read file".
    template <typename Work> void inside(Work work)
    {
        try {
            work();
        } catch (const ArchiveFailure& failure) {
            if (failure.code() == ArchiveError::CompressionError)
                throw;
            fail(ArchiveError::CannotReadFile, failure.what());
        } catch (const core::FormatError& error) {
            fail(ArchiveError::CannotReadFile, error.what());
        } catch (const std::bad_alloc&) {
            fail(ArchiveError::CannotReadFile, "Out of memory");
        }
    }

    void append(std::vector<std::uint8_t>* out, std::span<const std::uint8_t> bytes)
    {
        if (bytes.size() > allowance())
            fail(ArchiveError::CannotReadFile, "Archive entry is larger than allowed");
        if (out)
            out->insert(out->end(), bytes.begin(), bytes.end());
        m_produced += bytes.size();
    }

    bool nextDeflate(core::ByteReader& reader, std::vector<std::uint8_t>* out)
    {
        const std::int32_t n = reader.i32();
        if (n == 0)
            return false;
        // -n of the most negative value does not exist; no chunk is that large anyway.
        if (n == std::numeric_limits<std::int32_t>::min())
            fail(ArchiveError::CannotReadFile, "Chunk size out of range");
        if (n < 0) {
            const auto stored = static_cast<std::size_t>(-static_cast<std::int64_t>(n));
            if (stored > ArchiveChunkSize)
                fail(ArchiveError::CannotReadFile, "Stored chunk larger than 16384 bytes");
            append(out, reader.bytes(stored));
            return true;
        }
        const auto chunk = reader.bytes(static_cast<std::size_t>(n));
        if (inflateReset(&m_stream) != Z_OK)
            fail(ArchiveError::CompressionError, "inflateReset failed");
        // One byte of room beyond what is allowed tells "exactly at the bound" from "past it".
        const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(ArchiveChunkSize, allowance() + 1));
        m_stream.next_in = const_cast<Bytef*>(chunk.data());
        m_stream.avail_in = static_cast<uInt>(chunk.size());
        m_stream.next_out = m_chunk.data();
        m_stream.avail_out = static_cast<uInt>(room);
        const int rc = inflate(&m_stream, Z_FINISH);
        const std::size_t got = room - m_stream.avail_out;
        if (rc != Z_STREAM_END) {
            if (m_stream.avail_out == 0 && room <= allowance())
                fail(ArchiveError::CompressionError, "Compressed chunk inflates beyond 16384 bytes");
            if (m_stream.avail_out == 0)
                fail(ArchiveError::CannotReadFile, "Archive entry is larger than allowed");
            fail(ArchiveError::CompressionError, "Compressed chunk is damaged or cut short");
        }
        append(out, std::span(m_chunk.data(), got));
        return true;
    }

    bool nextLzrw(core::ByteReader& reader, std::vector<std::uint8_t>* out)
    {
        if (m_lzrwLeft == 0)
            return false;
        if (m_lzrwLeft < 4)
            fail(ArchiveError::CannotReadFile, "LZRW1-KH record cut short");
        const std::uint32_t m = reader.u32();
        if (m > m_lzrwLeft - 4)
            fail(ArchiveError::CannotReadFile, "LZRW1-KH record larger than its entry");
        m_lzrwLeft -= 4 + m;
        m_block.clear();
        DecodeLzrw1KhBlock(reader.bytes(m), m_block,
                           static_cast<std::size_t>(std::min<std::uint64_t>(LzrwMaxBlockOutput, allowance())));
        append(out, m_block);
        return true;
    }

    z_stream m_stream;
    std::array<std::uint8_t, ArchiveChunkSize> m_chunk{};
    std::vector<std::uint8_t> m_block;
    std::uint64_t m_limit = 0;
    std::uint64_t m_produced = 0;
    bool m_lzrw = false;
    std::uint32_t m_lzrwLeft = 0;
};

// Reads a field outside any entry: a failure there is "Cannot read archive".
template <typename Work> auto outside(Work work)
{
    try {
        return work();
    } catch (const ArchiveFailure&) {
        throw;
    } catch (const std::exception& error) {
        fail(ArchiveError::CannotReadArchive, error.what());
    }
}

} // namespace

struct ArchiveEntrySource::State {
    State(std::span<const std::uint8_t> archive, std::uint64_t limit, const ArchiveOptions* opts)
        : reader(archive, "Cannot read archive"), maxOutput(limit), options(opts)
    {
    }

    // Moves to the next entry's data; false at the end of the archive. Entries that are not unpacked
    // are decoded past.
    bool nextEntry(bool restoring)
    {
        for (;;) {
            const std::int32_t nameLength = outside([&] { return reader.i32(); });
            if (nameLength == 0)
                return false;
            const std::string name =
                nameLength > 0 ? outside([&] { return reader.text(static_cast<std::size_t>(nameLength)); }) : "";
            // Volume changes belong to archives on disk; a stream archive never holds one.
            if (name.starts_with(VolumeChangePrefix))
                fail(ArchiveError::CannotReadArchive, "Volume change inside a stream archive");
            outside([&] { return reader.u32(); }); // time stamp: only file archives' restore modes use it
            decoder.begin(reader, maxOutput);
            if (restoring && name != FileListName)
                return true;
            while (decoder.next(reader, nullptr)) {
            }
        }
    }

    core::ByteReader reader;
    std::uint64_t maxOutput;
    const ArchiveOptions* options;
    std::uint64_t totalInput = 0;
    EntryDecoder decoder;
    bool inEntry = false;
    bool finished = false;
    bool cancelled = false;
    std::vector<std::uint8_t> pending;
    std::size_t pendingAt = 0;
};

ArchiveEntrySource::ArchiveEntrySource(std::span<const std::uint8_t> archive, std::uint64_t maxOutput,
                                       const ArchiveOptions* options)
    : m_state(std::make_unique<State>(archive, maxOutput, options))
{
    State& state = *m_state;
    outside([&] {
        const std::uint32_t titleLength = state.reader.u32();
        state.reader.skip(titleLength);
        state.totalInput = state.reader.u32();
        state.reader.u32(); // entry count: the end marker decides
        return 0;
    });
    state.inEntry = state.nextEntry(true);
    state.finished = !state.inEntry;
}

ArchiveEntrySource::~ArchiveEntrySource() = default;

bool ArchiveEntrySource::cancelled() const
{
    return m_state->cancelled;
}

std::size_t ArchiveEntrySource::onRead(std::uint8_t* out, std::size_t count)
{
    State& state = *m_state;
    while (state.pendingAt == state.pending.size()) {
        if (!state.inEntry)
            return 0;
        state.pending.clear();
        state.pendingAt = 0;
        if (!state.decoder.next(state.reader, &state.pending)) {
            // The entry is over: the rest of the archive is read through to its end marker.
            state.inEntry = false;
            while (state.nextEntry(false)) {
            }
            state.finished = true;
            return 0;
        }
        if (!progress(state.options ? *state.options : ArchiveOptions{}, state.decoder.produced(), state.totalInput)) {
            state.cancelled = true;
            state.inEntry = false;
        }
    }
    const std::size_t n = std::min(count, state.pending.size() - state.pendingAt);
    std::memcpy(out, state.pending.data() + state.pendingAt, n);
    state.pendingAt += n;
    return n;
}

namespace {

UnpackResult unpack(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& target, std::size_t maxOutput,
                    const ArchiveOptions& options)
{
    UnpackResult result;
    bool cancelled = false;
    try {
        ArchiveEntrySource entry(source, maxOutput, &options);
        // The claimed size is only a hint: reserving it at once would let a small hostile archive take a
        // thousand times its size before a byte decodes. Growth covers the rest.
        std::uint8_t buffer[ArchiveChunkSize];
        for (;;) {
            const std::size_t got = entry.read(buffer, sizeof buffer);
            if (got == 0)
                break;
            target.insert(target.end(), buffer, buffer + got);
        }
        cancelled = entry.cancelled();
    } catch (const ArchiveFailure& failure) {
        result.error = failure.code();
        result.detail = failure.what();
    } catch (const std::bad_alloc&) {
        result.error = ArchiveError::CannotReadFile;
        result.detail = "Out of memory";
    } catch (const std::exception& error) {
        result.error = ArchiveError::CannotReadArchive;
        result.detail = error.what();
    }
    result.ok = result.error == ArchiveError::None && !cancelled;
    if (result.ok)
        progress(options, 100, 100);
    return result;
}

} // namespace

const char* ArchiveErrorText(ArchiveError error)
{
    switch (error) {
    case ArchiveError::None:
        return "";
    case ArchiveError::CannotReadFile:
        return "Cannot read file";
    case ArchiveError::OverwritingFailed:
        return "Overwriting file failed";
    case ArchiveError::CannotReadArchive:
        return "Cannot read archive";
    case ArchiveError::CannotWriteArchive:
        return "Cannot write to archive";
    case ArchiveError::InvalidArchiveType:
        return "Invalid archive type";
    case ArchiveError::CompressionError:
        return "Compression error";
    case ArchiveError::CannotCreateTemporary:
        return "Cannot create temporary file to save the file IDs";
    }
    return "";
}

int ZlibLevel(CompressionLevel level)
{
    switch (level) {
    case CompressionLevel::Fastest:
        return 1;
    case CompressionLevel::None:
        return 0;
    case CompressionLevel::Default:
        return Z_DEFAULT_COMPRESSION;
    case CompressionLevel::Max:
        return 9;
    }
    return 1;
}

bool PackStream(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& target, const ArchiveOptions& options)
{
    ArchiveError error = ArchiveError::None;
    bool cancelled = false;
    try {
        if (!progress(options, 0, 1))
            cancelled = true;
        if (source.size() > std::numeric_limits<std::uint32_t>::max())
            fail(ArchiveError::CannotWriteArchive, "Stream too large for an archive");

        core::ByteWriter header;
        header.u32(0); // title length: no title
        header.u32(static_cast<std::uint32_t>(source.size()));
        header.u32(1); // entry count
        header.u32(sizeof ArchiveEntryName - 1);
        header.text(ArchiveEntryName);
        header.u32(0); // time stamp: no meaning in a stream archive
        header.text(CodingDeflate);
        header.u8(0);
        target.insert(target.end(), header.data().begin(), header.data().end());
        // Chunks only ever grow the archive by 4 bytes each beyond their input, plus the two end markers.
        target.reserve(target.size() + source.size() + (source.size() / ArchiveChunkSize + 1) * 4 + 8);

        Deflater deflater(ZlibLevel(options.compressionLevel));
        if (!deflater.ok())
            fail(ArchiveError::CompressionError, "deflateInit failed");
        std::size_t done = 0;
        while (done < source.size() && !cancelled) {
            const auto piece = source.subspan(done, std::min(ArchiveChunkSize, source.size() - done));
            const std::size_t base = target.size();
            target.resize(base + 4 + ArchiveChunkSize);
            std::size_t written = 0;
            const auto result = deflater.compress(piece, target.data() + base + 4, ArchiveChunkSize, written);
            if (result == Deflater::Result::Error) {
                target.resize(base);
                fail(ArchiveError::CompressionError, "deflate failed");
            }
            std::int32_t n = 0;
            if (result == Deflater::Result::Fits) {
                n = static_cast<std::int32_t>(written);
                target.resize(base + 4 + written);
            } else {
                n = -static_cast<std::int32_t>(piece.size());
                target.resize(base + 4);
                target.insert(target.end(), piece.begin(), piece.end());
            }
            const auto un = static_cast<std::uint32_t>(n);
            for (int i = 0; i < 4; ++i)
                target[base + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(un >> (8 * i));
            done += piece.size();
            if (!progress(options, done, source.size()))
                cancelled = true;
        }
        // End of chunks, then a name length of 0 ends the archive.
        target.insert(target.end(), 8, 0);
        progress(options, 1, 1);
    } catch (const ArchiveFailure& failure) {
        error = failure.code();
    } catch (const std::exception&) {
        error = ArchiveError::CannotWriteArchive;
    }
    try {
        report(options, error);
    } catch (...) {
        // A handler that throws must not break the promise not to.
    }
    return error == ArchiveError::None && !cancelled;
}

bool PackStream(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& target)
{
    return PackStream(source, target, ArchiveOptions{});
}

UnpackResult UnpackStreamDetailed(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& target,
                                  std::size_t maxOutput, const ArchiveOptions& options)
{
    target.clear();
    UnpackResult result;
    try {
        result = unpack(source, target, maxOutput, options);
    } catch (...) {
        // Only a throwing error handler or allocation could get here; the promise is not to throw.
        result.ok = false;
        result.error = ArchiveError::CannotReadFile;
    }
    try {
        report(options, result.error);
    } catch (...) {
    }
    return result;
}

bool UnpackStream(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& target, std::size_t maxOutput,
                  const ArchiveOptions& options)
{
    return UnpackStreamDetailed(source, target, maxOutput, options).ok;
}

bool UnpackStream(std::span<const std::uint8_t> source, std::vector<std::uint8_t>& target, std::size_t maxOutput)
{
    return UnpackStream(source, target, maxOutput, ArchiveOptions{});
}

void DecodeLzrw1KhBlock(std::span<const std::uint8_t> block, std::vector<std::uint8_t>& output, std::size_t outputLimit)
{
    const std::size_t start = output.size();
    const auto room = [&](std::size_t count) {
        if (output.size() - start + count > std::min(outputLimit, LzrwMaxBlockOutput))
            throw core::FormatError("LZRW1-KH block decodes beyond its limit");
    };
    const auto cut = [] { throw core::FormatError("LZRW1-KH block cut short"); };
    if (block.empty())
        cut();
    const std::size_t m = block.size();
    if (block[0] == 0x80) {
        room(m - 1);
        output.insert(output.end(), block.begin() + 1, block.end());
        return;
    }
    if (block[0] != 0)
        throw core::FormatError("LZRW1-KH block has an unknown flag");
    if (m < 3)
        cut();
    // Control word: high byte first; one bit per item, most significant first.
    unsigned control = (unsigned{block[1]} << 8) | block[2];
    int bits = 16;
    std::size_t pos = 3;
    while (pos < m) {
        if (bits == 0) {
            if (m - pos < 2)
                cut();
            control = (unsigned{block[pos]} << 8) | block[pos + 1];
            pos += 2;
            bits = 16;
            if (pos == m)
                break;
        }
        const bool match = (control & 0x8000u) != 0;
        control = (control << 1) & 0xFFFFu;
        --bits;
        if (!match) {
            room(1);
            output.push_back(block[pos]);
            ++pos;
            continue;
        }
        if (m - pos < 2)
            cut();
        const unsigned a = block[pos];
        const unsigned b = block[pos + 1];
        const std::size_t offset = a * 16 + (b >> 4);
        if (offset != 0) {
            const std::size_t length = (b & 15u) + 3;
            if (offset > output.size() - start)
                throw core::FormatError("LZRW1-KH copy reaches before its block");
            room(length);
            // Byte by byte: the copy may overlap what it writes.
            std::size_t from = output.size() - offset;
            for (std::size_t i = 0; i < length; ++i) {
                const std::uint8_t byte = output[from + i];
                output.push_back(byte);
            }
            pos += 2;
        } else {
            if (m - pos < 4)
                cut();
            const std::size_t length = b * 256 + block[pos + 2] + 16;
            room(length);
            output.insert(output.end(), length, block[pos + 3]);
            pos += 4;
        }
    }
}

} // namespace tvx::project
