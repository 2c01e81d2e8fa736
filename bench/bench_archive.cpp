// The stream archive beside plain zlib doing the same work: 64 MiB cut into 16 KiB pieces, each deflated at
// level 1 as its own zlib stream (and inflated back). The archive adds its framing, the stored-chunk
// decision and the bounds checks; the ratio of the two is what matters.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "project/archive.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t DataSize = 64u << 20;
constexpr std::size_t Piece = 16384;

// What musical GIFs carry: PCM sound (compresses a little), text-like data (compresses well) and
// already compressed files (do not compress), one MiB of each in turn.
const Bytes& sampleData()
{
    static const Bytes data = [] {
        Bytes bytes;
        bytes.reserve(DataSize);
        std::mt19937 random(42);
        static const char* words[] = {"frame ", "sound ", "delay ", "effect ", "loop ", "\r\n"};
        double phase = 0;
        for (std::size_t block = 0; bytes.size() < DataSize; ++block) {
            const std::size_t end = std::min(DataSize, bytes.size() + (1u << 20));
            switch (block % 3) {
            case 0:
                while (bytes.size() + 1 < end) {
                    phase += 0.031;
                    const auto sample = static_cast<std::int16_t>(9000 * std::sin(phase) + (random() % 64));
                    bytes.push_back(static_cast<std::uint8_t>(sample));
                    bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(sample) >> 8));
                }
                break;
            case 1:
                while (bytes.size() < end) {
                    for (const char* c = words[random() % 6]; *c && bytes.size() < end; ++c)
                        bytes.push_back(static_cast<std::uint8_t>(*c));
                }
                break;
            default:
                while (bytes.size() < end)
                    bytes.push_back(static_cast<std::uint8_t>(random()));
                break;
            }
            bytes.resize(end);
        }
        return bytes;
    }();
    return data;
}

// Plain zlib, the fastest way we know to do the same: one stream object reset per piece, output
// straight into the growing result.
Bytes zlibDeflatePieces(const Bytes& data)
{
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    deflateInit(&zs, 1);
    Bytes out;
    out.reserve(data.size() + data.size() / 64);
    for (std::size_t at = 0; at < data.size(); at += Piece) {
        const std::size_t n = std::min(Piece, data.size() - at);
        const std::size_t bound = deflateBound(&zs, static_cast<uLong>(n));
        const std::size_t base = out.size();
        out.resize(base + 4 + bound);
        deflateReset(&zs);
        zs.next_in = const_cast<Bytef*>(data.data() + at);
        zs.avail_in = static_cast<uInt>(n);
        zs.next_out = out.data() + base + 4;
        zs.avail_out = static_cast<uInt>(bound);
        deflate(&zs, Z_FINISH);
        const std::size_t written = bound - zs.avail_out;
        std::memcpy(out.data() + base, &written, 4);
        out.resize(base + 4 + written);
    }
    deflateEnd(&zs);
    return out;
}

// The least plain zlib must do to read the archive's chunks: inflate the deflated ones, copy the stored
// ones; no framing checks, no bounds.
Bytes zlibInflateChunks(const Bytes& archive, std::size_t size)
{
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    inflateInit(&zs);
    Bytes out;
    out.reserve(size);
    std::size_t at = 34; // first chunk
    for (;;) {
        std::int32_t n = 0;
        std::memcpy(&n, archive.data() + at, 4);
        at += 4;
        if (n == 0)
            break;
        const std::size_t base = out.size();
        if (n < 0) {
            out.insert(out.end(), archive.begin() + static_cast<std::ptrdiff_t>(at),
                       archive.begin() + static_cast<std::ptrdiff_t>(at) - n);
            at += static_cast<std::size_t>(-n);
            continue;
        }
        out.resize(base + Piece);
        inflateReset(&zs);
        zs.next_in = const_cast<Bytef*>(archive.data() + at);
        zs.avail_in = static_cast<uInt>(n);
        zs.next_out = out.data() + base;
        zs.avail_out = Piece;
        inflate(&zs, Z_FINISH);
        out.resize(base + Piece - zs.avail_out);
        at += static_cast<std::size_t>(n);
    }
    inflateEnd(&zs);
    return out;
}

Bytes archivePack(const Bytes& data)
{
    Bytes archive;
    tvx::project::PackStream(data, archive);
    return archive;
}

Bytes archiveUnpack(const Bytes& archive, std::size_t size)
{
    Bytes out;
    tvx::project::UnpackStream(archive, out, size);
    return out;
}

// Packing: the whole sample per iteration; the packed size over the input size as a counter.
template <Bytes (*Pack)(const Bytes&)> void packing(benchmark::State& state)
{
    const Bytes& data = sampleData();
    std::size_t packed = 0;
    for (auto _ : state) {
        const Bytes out = Pack(data);
        packed = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(data.size());
}

// Unpacking the same archive; a short result is an error, not a fast run.
template <Bytes (*Unpack)(const Bytes&, std::size_t)> void unpacking(benchmark::State& state)
{
    const Bytes& data = sampleData();
    const Bytes archive = archivePack(data);
    for (auto _ : state) {
        const Bytes out = Unpack(archive, data.size());
        if (out.size() != data.size())
            state.SkipWithError("unpacking failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BM_ArchivePackStream(benchmark::State& state)
{
    packing<archivePack>(state);
}
void BM_ArchiveZlibDeflatePieces(benchmark::State& state)
{
    packing<zlibDeflatePieces>(state);
}
void BM_ArchiveUnpackStream(benchmark::State& state)
{
    unpacking<archiveUnpack>(state);
}
void BM_ArchiveZlibInflateChunks(benchmark::State& state)
{
    unpacking<zlibInflateChunks>(state);
}

} // namespace

BENCHMARK(BM_ArchivePackStream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArchiveZlibDeflatePieces)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArchiveUnpackStream)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArchiveZlibInflateChunks)->Unit(benchmark::kMillisecond)->UseRealTime();
