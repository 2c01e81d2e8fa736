#include "builders/projector/projector_data.h"

#include "core/byte_io.h"
#include "core/errors.h"
#include "project/project_file.h"

#include <algorithm>
#include <limits>

namespace tvx::builders {

namespace {

constexpr const char* TruncatedBlock = "The projector data ends too early";
// Deflate cannot honestly expand more than about 1032 times; beyond this no block is inflated at all.
constexpr std::uint64_t DeflateMaxRatio = 1032;
constexpr std::uint64_t MaxBlockSize = std::uint64_t(1) << 31;

struct KindExtension {
    char kind;
    const char* extension;
};

constexpr KindExtension SoundKinds[] = {{'d', "MID"}, {'e', "WAV"}, {'f', "MP3"}, {'h', "MOD"},
                                        {'i', "ITZ"}, {'j', "S3M"}, {'k', "XM"},  {'l', "MPP"}};

std::uint32_t checkedLength(std::size_t size)
{
    if (size > std::numeric_limits<std::uint32_t>::max())
        throw core::TolvexException("Too much data for a projector");
    return static_cast<std::uint32_t>(size);
}

void writeZString(core::ByteWriter& writer, const std::string& text)
{
    // A zero inside would end the text early and shift every field after it.
    writer.text(text.substr(0, text.find('\0')));
    writer.u8(0);
}

void writeFlashRecord(core::ByteWriter& writer, const FlashRecord& flash)
{
    writer.u8(FlashRecordTag);
    writer.u32(checkedLength(flash.Movie.size()));
    writer.bytes(flash.Movie);
    writer.u32(flash.Flags);
    writer.u16(flash.Width);
    writer.u16(flash.Height);
    writeZString(writer, flash.Author);
    writeZString(writer, flash.URL);
    writeZString(writer, flash.WindowTitle);
    if (flash.SoundKind == 0) {
        writer.u8(0);
        return;
    }
    if (!IsFlashSoundKind(flash.SoundKind))
        throw core::TolvexException("Unknown background sound kind");
    writer.u8(static_cast<std::uint8_t>(flash.SoundKind));
    writer.u8(flash.SoundLoop);
    writer.u32(checkedLength(flash.Sound.size()));
    writer.bytes(flash.Sound);
}

// Returns false when the record's sound kind 0 ended the records.
bool readFlashRecord(core::ByteReader& reader, FlashRecord& flash)
{
    const std::uint32_t movieSize = reader.u32();
    flash.Movie = reader.copy(movieSize);
    flash.Flags = reader.u32();
    flash.Width = reader.u16();
    flash.Height = reader.u16();
    flash.Author = reader.zeroTerminated();
    flash.URL = reader.zeroTerminated();
    flash.WindowTitle = reader.zeroTerminated();
    const char kind = static_cast<char>(reader.u8());
    if (kind == 0)
        return false;
    if (!IsFlashSoundKind(kind))
        reader.fail("Unknown background sound kind");
    flash.SoundKind = kind;
    flash.SoundLoop = reader.u8();
    const std::uint32_t soundSize = reader.u32();
    flash.Sound = reader.copy(soundSize);
    return true;
}

} // namespace

bool IsFlashSoundKind(char kind)
{
    return !FlashSoundExtension(kind).empty();
}

std::string FlashSoundExtension(char kind)
{
    for (const KindExtension& entry : SoundKinds)
        if (entry.kind == kind)
            return entry.extension;
    return {};
}

std::vector<std::uint8_t> WriteDataBlock(const ProjectorData& data)
{
    core::ByteWriter writer;
    writer.u32(checkedLength(data.Body.size()));
    writer.bytes(data.Body);
    if (data.Flash)
        writeFlashRecord(writer, *data.Flash);
    // A Flash record without sound ends the reading with its kind byte; records after it would never
    // be read, and its writer never asks for any.
    if (!data.Flash || data.Flash->SoundKind != 0) {
        for (const LibraryRecord& library : data.Libraries) {
            writer.u8(library.Tag);
            writer.u32(checkedLength(library.Bytes.size()));
            writer.bytes(library.Bytes);
        }
    }
    writer.u8(EndTag);
    return writer.take();
}

ProjectorData ReadDataBlock(std::span<const std::uint8_t> block)
{
    core::ByteReader reader(block, TruncatedBlock);
    ProjectorData data;
    const std::uint32_t bodySize = reader.u32();
    data.Body = reader.copy(bodySize);
    for (;;) {
        const std::uint8_t tag = reader.u8();
        if (tag == EndTag)
            break;
        if (tag == FlashRecordTag) {
            FlashRecord flash;
            const bool more = readFlashRecord(reader, flash);
            data.Flash = std::move(flash);
            if (!more)
                break;
        } else if (tag == Mp3LibraryTag || tag == ModuleLibraryTag) {
            // Skipped, never kept: the player carries its own decoders.
            reader.skip(reader.u32());
        } else {
            ++data.UnknownTags;
        }
    }
    return data;
}

std::vector<std::uint8_t> AppendDataBlock(std::span<const std::uint8_t> stub, std::size_t trailerStart,
                                          std::span<const std::uint8_t> block)
{
    if (trailerStart > stub.size())
        throw core::TolvexException("Invalid stub");
    const std::vector<std::uint8_t> compressed = project::Deflate(block);
    const std::uint32_t start = checkedLength(trailerStart);
    const std::uint32_t length = checkedLength(compressed.size());
    checkedLength(std::size_t(start) + 8 + length);
    core::ByteWriter writer;
    writer.reserve(trailerStart + 8 + compressed.size());
    writer.bytes(stub.first(trailerStart));
    writer.u32(length);
    writer.bytes(compressed);
    writer.u32(start);
    return writer.take();
}

std::optional<CompressedBlock> FindCompressedBlock(std::span<const std::uint8_t> file)
{
    if (file.size() < 8)
        return std::nullopt;
    core::ByteReader reader(file);
    reader.seek(file.size() - 4);
    const std::uint64_t start = reader.u32();
    if (start > file.size() - 8)
        return std::nullopt;
    reader.seek(static_cast<std::size_t>(start));
    const std::uint64_t length = reader.u32();
    if (start + 4 + length + 4 != file.size())
        return std::nullopt;
    return CompressedBlock{static_cast<std::size_t>(start),
                           file.subspan(static_cast<std::size_t>(start) + 4, static_cast<std::size_t>(length))};
}

std::vector<std::uint8_t> InflateDataBlock(std::span<const std::uint8_t> file)
{
    const auto compressed = FindCompressedBlock(file);
    if (!compressed)
        throw core::FormatError("This file carries no projector data");
    const std::uint64_t bound =
        std::min<std::uint64_t>(std::uint64_t(compressed->Bytes.size()) * DeflateMaxRatio + 1024, MaxBlockSize);
    std::vector<std::uint8_t> block;
    project::InflateInto(compressed->Bytes, block, static_cast<std::size_t>(bound), project::InflateLimit::Fail);
    return block;
}

} // namespace tvx::builders
