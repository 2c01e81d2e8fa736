#include "core/byte_io.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "support/test_support.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace tvx::core {
namespace {

namespace fs = std::filesystem;

TEST(ByteReaderBounds, ReadsLittleEndianAndNeverPastTheEnd)
{
    const std::vector<std::uint8_t> data = {0x01, 0x02, 0x03, 0x04, 0x05, 0xFF, 'a', 0, 'b'};
    ByteReader reader(data, "Bad record");
    EXPECT_EQ(reader.u16(), 0x0201);
    EXPECT_EQ(reader.u32(), 0xFF050403u);
    EXPECT_EQ(reader.zeroTerminated(), "a");
    EXPECT_EQ(reader.remaining(), 1u);
    // A failed read moves nothing, so the reader can still be asked what is left.
    EXPECT_THROW(reader.u16(), FormatError);
    EXPECT_EQ(reader.position(), 8u);
    EXPECT_THROW(reader.zeroTerminated(), FormatError); // no terminator before the end
    EXPECT_EQ(reader.text(1), "b");
    EXPECT_TRUE(reader.atEnd());

    struct Case {
        const char* what;
        void (*read)(ByteReader&);
    };
    const std::vector<Case> overruns = {
        {"u16", [](ByteReader& r) { r.u16(); }},
        {"u32", [](ByteReader& r) { r.u32(); }},
        {"a huge count", [](ByteReader& r) { r.bytes(SIZE_MAX); }},
        {"copy", [](ByteReader& r) { r.copy(SIZE_MAX - 1); }},
        {"skip", [](ByteReader& r) { r.skip(SIZE_MAX); }},
        {"seek", [](ByteReader& r) { r.seek(4); }},
        {"require", [](ByteReader& r) { r.require(4); }},
    };
    const std::vector<std::uint8_t> three = {1, 2, 3};
    for (const auto& [what, read] : overruns) {
        ByteReader small(three, "Bad record");
        small.u16(); // one byte left
        try {
            read(small);
            ADD_FAILURE() << what << " read past the end";
        } catch (const FormatError& error) {
            EXPECT_STREQ(error.what(), "Bad record") << what;
        }
    }
}

TEST(ByteWriterPatches, StayInsideWhatWasWritten)
{
    ByteWriter out;
    out.u32(0);
    out.i16(-2);
    out.patchU16(0, 0xBEEF);
    out.patchU8(5, 0x7F);
    EXPECT_EQ(out.data(), (std::vector<std::uint8_t>{0xEF, 0xBE, 0, 0, 0xFE, 0x7F}));
    EXPECT_THROW(out.patchU32(3, 1), TolvexException);
    EXPECT_THROW(out.patchU8(6, 1), TolvexException);
    EXPECT_THROW(out.patchU32(SIZE_MAX - 1, 1), TolvexException); // must not wrap round
    EXPECT_THROW(out.patchU16(SIZE_MAX, 1), TolvexException);
    EXPECT_EQ(out.size(), 6u);
}

TEST(AtomicWrite, ReplacesWholeOrLeavesTheOldFile)
{
    test::ScratchDir scratch;
    const auto target = scratch / "settings.ini";
    std::ofstream(target) << "old contents";
    const std::vector<std::uint8_t> data = {'n', 'e', 'w'};
    WriteFileAtomically(target, data);
    EXPECT_EQ(ReadWholeFile(target), data);

    // The rename cannot replace a non-empty folder: the write fails and nothing of it stays behind.
    const auto folder = scratch / "folder";
    fs::create_directories(folder / "inside");
    EXPECT_THROW(WriteFileAtomically(folder, data), TolvexException);
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
    EXPECT_THROW(WriteFileAtomically(scratch / "missing" / "x", data), TolvexException);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(scratch.path()))
        ++entries;
    EXPECT_EQ(entries, 2u); // settings.ini and folder: no temporary left over
    EXPECT_EQ(ReadWholeFile(target), data);

    EXPECT_THROW(ReadWholeFile(target, 2), TolvexException);
    EXPECT_THROW(ReadWholeFile(scratch / "absent"), TolvexException);
}

} // namespace
} // namespace tvx::core
