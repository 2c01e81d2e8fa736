#include "project/archive.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>

#include "core/byte_io.h"
#include "core/interaction.h"

namespace tvx::project {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Offset of the first chunk: title length, total size, entry count, name length, "Tolvex.Dat", time
// stamp, "EC2\0".
constexpr std::size_t FirstChunkOffset = 4 + 4 + 4 + 4 + 10 + 4 + 4;

Bytes randomBytes(std::size_t size, unsigned seed = 7)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// Text-like data: deflate shrinks it well but not to nothing.
Bytes compressibleBytes(std::size_t size)
{
    static const std::string words[] = {"frame ", "sound ", "delay ", "effect ", "loop ", "\n"};
    std::mt19937 random(11);
    Bytes bytes;
    while (bytes.size() < size) {
        const auto& word = words[random() % std::size(words)];
        bytes.insert(bytes.end(), word.begin(), word.end());
    }
    bytes.resize(size);
    return bytes;
}

// The i32 size of every chunk of a packed archive (positive: deflated, negative: stored).
std::vector<std::int32_t> chunkSizes(const Bytes& archive)
{
    core::ByteReader reader(archive);
    reader.seek(FirstChunkOffset);
    std::vector<std::int32_t> sizes;
    for (std::int32_t n = reader.i32(); n != 0; n = reader.i32()) {
        sizes.push_back(n);
        reader.skip(static_cast<std::size_t>(n > 0 ? n : -static_cast<std::int64_t>(n)));
    }
    EXPECT_EQ(reader.u32(), 0u) << "end of archive";
    EXPECT_TRUE(reader.atEnd());
    return sizes;
}

struct Recorded {
    std::vector<ArchiveError> errors;
    ArchiveOptions options()
    {
        ArchiveOptions result;
        result.onError = [this](ArchiveError error, const std::string&) { errors.push_back(error); };
        return result;
    }
};

UnpackResult unpack(const Bytes& archive, Bytes& out, std::size_t maxOutput = 64u << 20)
{
    Recorded recorded;
    return UnpackStreamDetailed(archive, out, maxOutput, recorded.options());
}

Bytes zlibCompress(const Bytes& data, int level = 9)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level), Z_OK);
    out.resize(size);
    return out;
}

// An archive around hand-made entry bytes: header, one entry with the given coding and body, end marker.
Bytes archiveWith(const std::string& name, const char coding[4], const Bytes& body, std::uint32_t total = 0)
{
    core::ByteWriter writer;
    writer.u32(0);     // title length
    writer.u32(total); // total input size (progress only)
    writer.u32(1);     // entry count
    writer.u32(static_cast<std::uint32_t>(name.size()));
    writer.text(name);
    writer.u32(0); // time stamp
    writer.text(std::string_view(coding, 4));
    writer.bytes(body);
    writer.u32(0); // end of archive
    return writer.take();
}

Bytes ec2Body(const std::vector<std::pair<std::int32_t, Bytes>>& chunks)
{
    core::ByteWriter writer;
    for (const auto& [n, bytes] : chunks) {
        writer.i32(n);
        writer.bytes(bytes);
    }
    writer.i32(0);
    return writer.take();
}

Bytes ecsBody(const std::vector<Bytes>& blocks)
{
    core::ByteWriter records;
    for (const auto& block : blocks) {
        records.u32(static_cast<std::uint32_t>(block.size()));
        records.bytes(block);
    }
    core::ByteWriter writer;
    writer.u32(static_cast<std::uint32_t>(records.size())); // C counts every record as m + 4
    writer.bytes(records.data());
    return writer.take();
}

TEST(ArchivePack, RoundTripsEverySizeAndKindOfData)
{
    const std::size_t sizes[] = {0, 1, 100, 16383, 16384, 16385, 3 * 16384 + 7, (1u << 20) + 3};
    for (const std::size_t size : sizes) {
        for (int kind = 0; kind < 3; ++kind) {
            const Bytes source = kind == 0 ? randomBytes(size) : kind == 1 ? compressibleBytes(size) : Bytes(size, 0);
            Bytes archive;
            ASSERT_TRUE(PackStream(source, archive)) << size << " kind " << kind;
            const auto chunks = chunkSizes(archive);
            EXPECT_EQ(chunks.size(), (size + ArchiveChunkSize - 1) / ArchiveChunkSize);
            for (std::size_t i = 0; i < chunks.size(); ++i) {
                const std::size_t piece = std::min(ArchiveChunkSize, size - i * ArchiveChunkSize);
                if (kind == 0 && piece > 16300) { // smaller random pieces still fit the 16 KiB buffer
                    EXPECT_EQ(chunks[i], -static_cast<std::int32_t>(piece)) << "random data is stored";
                } else if (kind != 0) {
                    EXPECT_GT(chunks[i], 0) << "compressible data is deflated";
                }
            }
            Bytes back{1, 2, 3}; // the target is replaced, not appended to
            const auto result = unpack(archive, back);
            ASSERT_TRUE(result.ok) << size << " kind " << kind << ": " << result.detail;
            EXPECT_EQ(back, source) << size << " kind " << kind;
        }
    }
}

TEST(ArchivePack, OneByteArchiveIsLaidOutFieldByField)
{
    const Bytes source{0x41};
    Bytes archive{0xEE}; // packing appends to what the target holds
    ASSERT_TRUE(PackStream(source, archive));
    ASSERT_EQ(archive[0], 0xEE);
    const Bytes packed(archive.begin() + 1, archive.end());
    core::ByteReader reader(packed);
    EXPECT_EQ(reader.u32(), 0u);  // title length
    EXPECT_EQ(reader.u32(), 1u);  // total input size
    EXPECT_EQ(reader.u32(), 1u);  // entry count
    EXPECT_EQ(reader.u32(), 10u); // name length
    EXPECT_EQ(reader.text(10), "Tolvex.Dat");
    EXPECT_EQ(reader.u32(), 0u); // time stamp
    EXPECT_EQ(reader.text(4), std::string("EC2\0", 4));
    const std::int32_t n = reader.i32(); // one compressed chunk
    ASSERT_GT(n, 0);
    const auto stream = reader.copy(static_cast<std::size_t>(n));
    EXPECT_EQ(reader.i32(), 0);  // end of chunks
    EXPECT_EQ(reader.u32(), 0u); // end of archive
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(packed.size(), 46u + static_cast<std::size_t>(n));
    // The chunk is a complete zlib stream (header and Adler-32), not raw deflate.
    Bytes inflated(16);
    uLongf inflatedSize = 16;
    ASSERT_EQ(uncompress(inflated.data(), &inflatedSize, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
    EXPECT_EQ(inflatedSize, 1u);
    EXPECT_EQ(inflated[0], 0x41);
}

TEST(ArchivePack, MegabyteOfZerosGivesSixtyFourFullChunksAtEveryLevel)
{
    const Bytes zeros(1u << 20, 0);
    for (const auto level : {CompressionLevel::Fastest, CompressionLevel::Default, CompressionLevel::Max}) {
        ArchiveOptions options;
        options.compressionLevel = level;
        Bytes archive;
        ASSERT_TRUE(PackStream(zeros, archive, options));
        core::ByteReader reader(archive);
        reader.seek(FirstChunkOffset);
        for (int i = 0; i < 64; ++i) {
            const std::int32_t n = reader.i32();
            ASSERT_GT(n, 0);
            Bytes out(ArchiveChunkSize + 1);
            uLongf size = static_cast<uLongf>(out.size());
            const auto chunk = reader.bytes(static_cast<std::size_t>(n));
            ASSERT_EQ(uncompress(out.data(), &size, chunk.data(), static_cast<uLong>(chunk.size())), Z_OK);
            EXPECT_EQ(size, ArchiveChunkSize);
        }
        EXPECT_EQ(reader.i32(), 0);
    }
    // Level 0 cannot shrink anything: every chunk is stored, and it still reads back.
    ArchiveOptions none;
    none.compressionLevel = CompressionLevel::None;
    Bytes archive;
    ASSERT_TRUE(PackStream(zeros, archive, none));
    for (const auto n : chunkSizes(archive))
        EXPECT_EQ(n, -16384);
    Bytes back;
    ASSERT_TRUE(unpack(archive, back).ok);
    EXPECT_EQ(back, zeros);
}

TEST(ArchivePack, ProgressRunsToHundredAndCanStopBothDirections)
{
    const Bytes source = compressibleBytes(10 * ArchiveChunkSize);
    std::vector<int> seen;
    ArchiveOptions options;
    options.onProgress = [&](int percent) {
        seen.push_back(percent);
        return true;
    };
    Bytes archive;
    ASSERT_TRUE(PackStream(source, archive, options));
    ASSERT_GE(seen.size(), 11u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    int calls = 0;
    ArchiveOptions stop;
    stop.onProgress = [&](int) { return ++calls < 3; };
    Bytes partial;
    EXPECT_FALSE(PackStream(source, partial, stop));
    EXPECT_LT(partial.size(), archive.size());

    calls = 0;
    Bytes out;
    EXPECT_FALSE(UnpackStream(archive, out, 1u << 20, stop));
    EXPECT_LT(out.size(), source.size());
}

TEST(ArchiveUnpack, ReadsHandBuiltLzrwBlocks)
{
    // Stored block: flag 0x80, the rest is the data.
    const Bytes stored{0x80, 'a', 'b', 'c'};
    // Compressed block.
    const Bytes items{
        0x00,                  // flag: compressed
        0x30, 0x00,            // control word 0011 0000 0000 0000, high byte first
        'a',                   // bit 0: literal
        'b',                   // bit 0: literal
        0x00, 0x22,            // bit 1: offset 0*16 + 2 = 2, length 2+3 = 5: copies its own output ("ababa")
        0x00, 0x00, 0x00, 'z', // bit 1: offset 0, so a run of 0*256 + 0 + 16 = 16 'z'
        'q',                   // bit 0: literal
    };
    // Seventeen items: the control word is reloaded after the sixteenth.
    Bytes reload{0x00, 0x00, 0x00}; // flag, control word: sixteen literals
    for (char c : std::string("0123456789ABCDEF"))
        reload.push_back(static_cast<std::uint8_t>(c));
    for (std::uint8_t byte : {0x80, 0x00,  // new control word: one match item
                              0x01, 0x00}) // offset 1*16 + 0 = 16, length 3: "012"
        reload.push_back(byte);
    // A long run: length 1*256 + 2 + 16 = 274.
    const Bytes run{0x00, 0x80, 0x00, 0x00, 0x01, 0x02, 'r'};

    const Bytes archive = archiveWith("Tolvex.Dat", "ECS", ecsBody({stored, items, reload, run}));
    Bytes out;
    const auto result = unpack(archive, out);
    ASSERT_TRUE(result.ok) << result.detail;
    const std::string expected =
        "abc" + std::string("abababa") + std::string(16, 'z') + "q" + "0123456789ABCDEF012" + std::string(274, 'r');
    EXPECT_EQ(std::string(out.begin(), out.end()), expected);
}

TEST(ArchiveUnpack, SkipsFileListAndReadsMixedEc2Chunks)
{
    // A FILE:LIST entry is decoded past but never unpacked; the data entry after it is.
    const Bytes data = compressibleBytes(20000);
    const Bytes first(data.begin(), data.begin() + 16384);
    const Bytes second(data.begin() + 16384, data.end());
    core::ByteWriter writer;
    writer.u32(3); // title length
    writer.text("abc");
    writer.u32(static_cast<std::uint32_t>(data.size()));
    writer.u32(2); // entry count
    writer.u32(9);
    writer.text("FILE:LIST");
    writer.u32(0);
    writer.text(std::string("EC2\0", 4));
    writer.bytes(ec2Body({{-3, {1, 2, 3}}}));
    writer.u32(10);
    writer.text("Tolvex.Dat");
    writer.u32(0);
    writer.text(std::string("EC2\0", 4));
    const Bytes deflated = zlibCompress(first);
    writer.bytes(ec2Body(
        {{static_cast<std::int32_t>(deflated.size()), deflated}, {-static_cast<std::int32_t>(second.size()), second}}));
    writer.u32(0);
    Bytes out;
    const auto result = unpack(writer.data(), out);
    ASSERT_TRUE(result.ok) << result.detail;
    EXPECT_EQ(out, data);
}

TEST(ArchiveUnpack, RejectsMalformedArchives)
{
    const Bytes bomb = zlibCompress(Bytes(1u << 20, 0));
    const Bytes exactChunk = zlibCompress(Bytes(16384, 5));
    const Bytes truncatedStream(exactChunk.begin(), exactChunk.end() - 6);
    const Bytes notZlib{0x12, 0x34, 0x56, 0x78};
    struct Case {
        const char* what;
        Bytes archive;
        ArchiveError error;
        std::size_t maxOutput = 1u << 20;
    };
    const std::vector<Case> cases = {
        {"empty", {}, ArchiveError::CannotReadArchive},
        {"title longer than the data", {0xFF, 0xFF, 0, 0, 1}, ArchiveError::CannotReadArchive},
        {"no end of archive",
         [] {
             auto a = archiveWith("Tolvex.Dat", "EC2", ec2Body({}));
             a.resize(a.size() - 4);
             return a;
         }(),
         ArchiveError::CannotReadArchive},
        {"unknown coding", archiveWith("Tolvex.Dat", "EC3", ec2Body({})), ArchiveError::CannotReadFile},
        {"volume change", archiveWith("NEXT:DISK001", "EC2", ec2Body({})), ArchiveError::CannotReadArchive},
        {"most negative chunk size", archiveWith("Tolvex.Dat", "EC2", ec2Body({{INT_MIN, {}}})),
         ArchiveError::CannotReadFile},
        {"stored chunk over 16384", archiveWith("Tolvex.Dat", "EC2", ec2Body({{-16385, Bytes(16385)}})),
         ArchiveError::CannotReadFile},
        {"chunk longer than the data", archiveWith("Tolvex.Dat", "EC2", Bytes{0x00, 0x10, 0x00, 0x00, 1, 2}),
         ArchiveError::CannotReadFile},
        {"inflation bomb", archiveWith("Tolvex.Dat", "EC2", ec2Body({{static_cast<std::int32_t>(bomb.size()), bomb}})),
         ArchiveError::CompressionError},
        {"not zlib", archiveWith("Tolvex.Dat", "EC2", ec2Body({{4, notZlib}})), ArchiveError::CompressionError},
        {"zlib stream cut short",
         archiveWith("Tolvex.Dat", "EC2",
                     ec2Body({{static_cast<std::int32_t>(truncatedStream.size()), truncatedStream}})),
         ArchiveError::CompressionError},
        {"more than the caller allows",
         archiveWith("Tolvex.Dat", "EC2", ec2Body({{static_cast<std::int32_t>(exactChunk.size()), exactChunk}})),
         ArchiveError::CannotReadFile, 16383},
        {"stored beyond the caller's bound",
         archiveWith("Tolvex.Dat", "EC2", ec2Body({{-10, Bytes(10)}, {-10, Bytes(10)}})), ArchiveError::CannotReadFile,
         15},
        {"lzrw record larger than C", archiveWith("Tolvex.Dat", "ECS", Bytes{8, 0, 0, 0, 9, 0, 0, 0, 0x80, 1, 2, 3}),
         ArchiveError::CannotReadFile},
        {"lzrw C beyond the data", archiveWith("Tolvex.Dat", "ECS", Bytes{0, 1, 0, 0, 4, 0, 0, 0}),
         ArchiveError::CannotReadFile},
        {"lzrw unknown flag", archiveWith("Tolvex.Dat", "ECS", ecsBody({{0x41, 1, 2}})), ArchiveError::CannotReadFile},
        {"lzrw empty block", archiveWith("Tolvex.Dat", "ECS", ecsBody({{}})), ArchiveError::CannotReadFile},
        {"lzrw copy before the block", archiveWith("Tolvex.Dat", "ECS", ecsBody({{0x00, 0x40, 0x00, 'a', 0x00, 0x20}})),
         ArchiveError::CannotReadFile},
        {"lzrw match cut short", archiveWith("Tolvex.Dat", "ECS", ecsBody({{0x00, 0x80, 0x00, 0x00, 0x00, 0x00}})),
         ArchiveError::CannotReadFile},
        {"lzrw block over 65535",
         archiveWith("Tolvex.Dat", "ECS", ecsBody({[] {
                         Bytes b{0x00, 0xFF, 0xFF}; // sixteen runs of 15*256 + 255 + 16 = 4111 bytes: 65776
                         for (int i = 0; i < 16; ++i)
                             b.insert(b.end(), {0x00, 0x0F, 0xFF, 'x'});
                         return b;
                     }()})),
         ArchiveError::CannotReadFile, 1u << 20},
    };
    for (const auto& c : cases) {
        Bytes out;
        Recorded recorded;
        const auto result = UnpackStreamDetailed(c.archive, out, c.maxOutput, recorded.options());
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_EQ(result.error, c.error) << c.what << ": " << result.detail;
        EXPECT_EQ(recorded.errors, std::vector<ArchiveError>{c.error}) << c.what;
        EXPECT_LE(out.size(), c.maxOutput) << c.what;
    }
}

TEST(ArchiveUnpack, EveryTruncationFailsWithoutOverrun)
{
    Bytes source = compressibleBytes(40000);
    const Bytes tail = randomBytes(5000);
    source.insert(source.end(), tail.begin(), tail.end());
    Bytes archive;
    ASSERT_TRUE(PackStream(source, archive));
    for (std::size_t size = 0; size < archive.size(); size += size < 64 || size + 64 > archive.size() ? 1 : 61) {
        const Bytes prefix(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(size));
        Bytes out;
        ASSERT_FALSE(unpack(prefix, out).ok) << size;
        ASSERT_LE(out.size(), source.size());
        ASSERT_TRUE(std::equal(out.begin(), out.end(), source.begin())) << "what was decoded so far is right";
    }
}

TEST(ArchiveUnpack, ReportsThroughMessageWhenNoHandlerIsSet)
{
    auto& terminal = core::DefaultTerminalInteraction();
    terminal.clearTranscript();
    Bytes out;
    EXPECT_FALSE(UnpackStream(archiveWith("Tolvex.Dat", "XYZ", {}), out, 100));
    ASSERT_EQ(terminal.transcript().size(), 1u);
    EXPECT_NE(terminal.transcript()[0].find("Cannot read file"), std::string::npos);
    terminal.clearTranscript();
}

} // namespace
} // namespace tvx::project
