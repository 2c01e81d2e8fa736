#include "project/extension_data.h"

#include <algorithm>
#include <cctype>

#include "core/budget.h"
#include "core/errors.h"
#include "core/json_writer.h"
#include "core/stream_reader.h"
#include "core/text_encoding.h"
#include "project/archive.h"

namespace tvx::project {

namespace {

constexpr std::size_t InfoTextField = 256; // a length byte and up to 255 characters
constexpr const char* EmbeddedFilesCutShort = "Embedded files are cut short";

bool isSoundKind(std::uint8_t kind)
{
    return (kind >= 100 && kind <= 102) || (kind >= 104 && kind <= 109);
}

std::string upper(std::string text)
{
    for (auto& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

PlayMode defaultMode(std::uint8_t options)
{
    return (options & ExtensionOptionRestartMode) ? PlayMode::RestartWithAnimation : PlayMode::Once;
}

// Cue frame numbers of one sound: count × u16, of which the first 32 are kept.
void readCues(core::StreamReader& reader, std::uint16_t count, std::uint8_t options, ExtensionSound& sound,
              ExtensionData& out)
{
    sound.storedCueCount = count;
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint16_t frame = reader.u16();
        if (i < MaxCuesPerSound)
            sound.cueFrames.push_back(frame);
    }
    sound.cueModes.assign(sound.cueFrames.size(), defaultMode(options));
    if (count > MaxCuesPerSound)
        out.warnings.push_back("Sound " + std::to_string(out.sounds.size() + 1) + " has " + std::to_string(count) +
                               " cues; the first 32 are kept");
}

void readPlayModes(core::ByteReader& reader, ExtensionData& out)
{
    for (std::size_t k = 1; k <= out.sounds.size(); ++k) {
        if (reader.atEnd())
            return; // a list that names only some sounds leaves the others at their default
        if (reader.u8() != k)
            continue;
        const std::uint16_t count = reader.u16();
        reader.require(std::size_t(count) * 2);
        auto& modes = out.sounds[k - 1].cueModes;
        for (std::uint16_t i = 0; i < count; ++i) {
            // Only the low byte is a mode.
            const auto mode = PlayModeFromByte(static_cast<std::uint8_t>(reader.u16() & 0xFF));
            if (i < modes.size())
                modes[i] = mode;
        }
    }
}

void readEffects(core::ByteReader& reader, ExtensionData& out)
{
    const std::uint16_t count = reader.u16();
    for (std::uint16_t i = 0; i < count; ++i) {
        ExtensionEffect effect;
        effect.frameIndex = reader.u16();
        effect.effectId = reader.u16();
        effect.parameters = reader.copy(reader.u32());
        out.effects.push_back(std::move(effect));
    }
}

void readConfig(core::ByteReader& reader, ExtensionData& out)
{
    const std::uint16_t flags = reader.u16();
    reader.u16(); // not used
    out.hasConfig = true;
    out.fullScreen = (flags & 0x01) != 0;
    out.closeOnEnd = (flags & 0x02) != 0;
}

void readBackground(core::ByteReader& reader, ExtensionData& out)
{
    const std::uint8_t display = reader.u8();
    const std::uint8_t kind = reader.u8();
    const std::uint32_t size = reader.u32();
    auto picture = reader.copy(size);
    out.hasBackground = true;
    out.backgroundDisplay = display;
    if (kind >= 50 && kind <= 52) {
        out.backgroundKind = kind;
        out.backgroundImage = std::move(picture);
    } else {
        out.backgroundKind = 0;
        out.backgroundImage.clear();
    }
}

void readFlashList(core::ByteReader& reader)
{
    const std::uint32_t count = reader.u32();
    // Every item takes at least 7 bytes, so a huge count runs out of data at once.
    for (std::uint32_t i = 0; i < count; ++i) {
        reader.u8();
        reader.u16();
        reader.skip(reader.u32());
    }
}

// A named data file is self-contained (its size is known), so a damaged one is skipped with a warning
// and the entries after it still read.
void readNamedFile(const std::string& name, std::span<const std::uint8_t> content, ExtensionData& out)
{
    ExtensionNamedFile file{name, content.size(), true};
    core::ByteReader reader(content, name + " is cut short");
    try {
        if (name == PlayPropName)
            readPlayModes(reader, out);
        else if (name == EffectsName)
            readEffects(reader, out);
        else if (name == ConfigName)
            readConfig(reader, out);
        else if (name == BackgroundName)
            readBackground(reader, out);
        else if (name == FlashName)
            readFlashList(reader);
        else
            file.understood = false;
    } catch (const core::FormatError& error) {
        out.warnings.push_back(error.what());
    }
    out.namedFiles.push_back(std::move(file));
}

// A sound file's bytes, or only their count for a reader that describes.
void readSoundData(core::StreamReader& reader, std::uint32_t size, const ExtensionReadOptions& options,
                   ExtensionSound& sound)
{
    sound.size = size;
    if (!options.keepSoundData) {
        reader.skip(size);
        return;
    }
    // On its way to the mixer a sound is held three times (this record, the file it is handed over as, and
    // the decoder's copy): one that could not be is refused before a byte of it is unpacked.
    core::CheckMemory(std::uint64_t(size) * 3);
    sound.data = reader.bytes(size, &sound.held);
}

void parseCurrentLayout(core::StreamReader& reader, std::uint8_t options, const ExtensionReadOptions& read,
                        ExtensionData& out)
{
    if (reader.atEnd())
        return;
    const std::uint16_t count = reader.u16();
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint8_t kind = reader.u8();
        const std::uint32_t size = reader.u32();
        if (isSoundKind(kind)) {
            ExtensionSound sound;
            sound.kind = kind;
            readSoundData(reader, size, read, sound);
            readCues(reader, reader.u16(), options, sound, out);
            out.sounds.push_back(std::move(sound));
        } else if (kind == NamedEntryMarker) {
            core::MemoryClaim held;
            const auto content = reader.bytes(size, &held);
            const std::string name = reader.text(reader.u8());
            readNamedFile(name, content, out);
        } else if (kind == SoundKindSizeOnly) {
            // Counted, with no data behind its size.
        } else {
            reader.skip(size);
        }
    }
}

void parseOldLayout(core::StreamReader& reader, std::uint8_t options, const ExtensionReadOptions& read,
                    ExtensionData& out)
{
    const std::uint8_t extensionLength = reader.u8();
    std::string extension = reader.text(extensionLength);
    if (extension.size() > 4) {
        out.warnings.push_back("Attached file extension longer than 4 characters");
        extension.resize(4);
    }
    const std::uint32_t firstSize = reader.u32();
    if (firstSize > 0) {
        if (upper(extension) == ".MID") {
            ExtensionSound tune;
            tune.kind = 100;
            readSoundData(reader, firstSize, read, tune);
            tune.storedCueCount = 1;
            tune.cueFrames = {1};
            tune.cueModes = {defaultMode(options)};
            out.sounds.push_back(std::move(tune));
        } else {
            out.attachmentExtension = extension;
            out.attachmentSize = firstSize;
            if (read.keepSoundData)
                out.attachment = reader.bytes(firstSize);
            else
                reader.skip(firstSize);
        }
    }
    // Files with no WAV part may end right after the first file.
    if (reader.atEnd())
        return;
    const std::int32_t waveSize = reader.i32();
    if (waveSize <= 0)
        return;
    ExtensionSound wave;
    wave.kind = 101;
    readSoundData(reader, static_cast<std::uint32_t>(waveSize), read, wave);
    const std::uint16_t count = reader.u16();
    if (count == 0)
        return;
    readCues(reader, count, options, wave, out);
    out.sounds.push_back(std::move(wave));
}

} // namespace

void WriteExtensionHeader(core::ByteWriter& writer, const ExtensionHeader& header)
{
    const std::size_t start = writer.size();
    writer.u16(header.signature1); // 0
    writer.u8(header.reserved2);   // 2
    writer.u8(0);                  // 3 reserved
    writer.u16(header.version);    // 4
    const std::string info = header.infoText.substr(0, ExtensionInfoTextMax);
    writer.u8(static_cast<std::uint8_t>(info.size())); // 6: length byte
    writer.text(info);
    writer.zeros(InfoTextField - 1 - info.size());
    writer.zeros(6);                // 262 reserved
    writer.u32(header.archiveSize); // 268
    writer.u16(header.signature2);  // 272
    writer.u8(header.options);      // 274
    writer.u8(0);                   // 275 reserved
    writer.zeros(10);               // 276 reserved
    writer.u16(0);                  // 286 reserved
    writer.u8(header.archiveFlag);  // 288
    writer.zeros(3);                // 289 reserved
    if (writer.size() - start != ExtensionHeaderSize)
        throw core::TolvexException("Extension header has the wrong size");
}

ExtensionHeader ReadExtensionHeader(core::ByteReader& reader)
{
    reader.require(ExtensionHeaderSize);
    ExtensionHeader header;
    header.signature1 = reader.u16();
    header.reserved2 = reader.u8();
    reader.skip(1);
    header.version = reader.u16();
    const std::uint8_t length = reader.u8();
    header.infoText = reader.text(length);
    reader.skip(InfoTextField - 1 - length);
    reader.skip(6);
    header.archiveSize = reader.u32();
    header.signature2 = reader.u16();
    header.options = reader.u8();
    reader.skip(1 + 10 + 2);
    header.archiveFlag = reader.u8();
    reader.skip(3);
    return header;
}

std::string ExtensionInfoText(const std::string& author, const std::string& url)
{
    std::string text = author;
    if (text.size() < ExtensionAuthorWidth)
        text.append(ExtensionAuthorWidth - text.size(), ' ');
    text += upper(url) == "HTTP://" ? std::string(" ") : url;
    if (text.size() > ExtensionInfoTextMax)
        text.resize(ExtensionInfoTextMax);
    return text;
}

void ParseExtensionHeader(std::span<const std::uint8_t> extensionData, ExtensionData& out)
{
    out.headerPresent = false;
    out.headerValid = false;
    out.header = {};
    out.author.clear();
    core::ByteReader reader(extensionData);
    if (reader.remaining() < 2)
        return;
    const std::uint16_t length = reader.u16();
    if (reader.remaining() < length)
        return;
    // A shorter header leaves the rest of the record cleared; a longer one keeps its first 292 bytes.
    std::vector<std::uint8_t> record(ExtensionHeaderSize, 0);
    const auto stored = reader.bytes(length);
    std::copy_n(stored.begin(), std::min<std::size_t>(length, ExtensionHeaderSize), record.begin());
    core::ByteReader recordReader(record);
    out.header = ReadExtensionHeader(recordReader);
    out.headerPresent = true;
    if (!out.header.signaturesMatch())
        return;
    if (out.header.version == 2)
        out.header.version = 3;
    out.headerValid = true;
    out.author = out.header.infoText;
}

void ParseEmbeddedFiles(std::span<const std::uint8_t> stream, std::uint16_t version, std::uint8_t options,
                        ExtensionData& out, const ExtensionReadOptions& read)
{
    core::SpanSource source(stream);
    core::StreamReader reader(source, EmbeddedFilesCutShort);
    ParseEmbeddedFiles(reader, version, options, out, read);
}

void ParseEmbeddedFiles(core::StreamReader& reader, std::uint16_t version, std::uint8_t options, ExtensionData& out,
                        const ExtensionReadOptions& read)
{
    switch (version) {
    case 1:
        out.layout = 1;
        parseOldLayout(reader, options, read, out);
        break;
    case 2:
    case 3:
    case 20:
    case 21:
    case 30:
    case 31:
        out.layout = 3;
        parseCurrentLayout(reader, options, read, out);
        break;
    default:
        out.layout = 0;
        break;
    }
}

ExtensionData ParseExtensionData(std::span<const std::uint8_t> extensionData, const ExtensionReadOptions& options)
{
    ExtensionData out;
    ParseExtensionHeader(extensionData, out);
    if (!out.headerValid)
        return out;
    out.archivePresent = (out.header.archiveFlag & ExtensionArchiveFollows) != 0 || out.header.version == 1;
    if (!out.archivePresent)
        return out;
    core::ByteReader lengthReader(extensionData);
    const auto archive = extensionData.subspan(2 + std::size_t{lengthReader.u16()});
    // No archive expands more than about a thousandfold (deflate's limit, and LZRW1-KH runs are close).
    const std::uint64_t bound = std::min<std::uint64_t>(options.maxUnpacked, archive.size() * 1100 + ArchiveChunkSize);
    try {
        // The entry is unpacked as its records are read: a sound takes what it holds, and a stream that
        // goes on beyond its records is never unpacked at all.
        ArchiveEntrySource entry(archive, bound);
        core::StreamReader reader(entry, EmbeddedFilesCutShort);
        ExtensionData headerOnly = out;
        try {
            ParseEmbeddedFiles(reader, out.header.version, out.header.options, out, options);
            // An archive that does not unpack gives no embedded files, wherever its damage lies: the rest
            // is read through (nothing of it is kept) to its end marker.
            reader.skipToEnd();
        } catch (const ArchiveFailure& failure) {
            headerOnly.error = std::string(ArchiveErrorText(failure.code())) + ": " + failure.what();
            out = std::move(headerOnly);
        }
    } catch (const ArchiveFailure& failure) {
        out.error = std::string(ArchiveErrorText(failure.code())) + ": " + failure.what();
    } catch (const std::bad_alloc&) {
        out.error = "Out of memory";
    } catch (const std::exception& error) {
        out.error = error.what();
    }
    return out;
}

std::string SafeAttachmentExtension(const std::string& stored)
{
    if (stored.size() < 2 || stored.size() > 4 || stored[0] != '.')
        return {};
    for (std::size_t i = 1; i < stored.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(stored[i])))
            return {};
    return stored;
}

} // namespace tvx::project

namespace tvx::project {

namespace {

std::string soundKindName(std::uint8_t kind)
{
    switch (kind) {
    case 100:
        return "MIDI";
    case 101:
        return "WAV";
    case 102:
        return "MP3";
    case 104:
        return "MOD";
    case 105:
        return "ITZ";
    case 106:
        return "S3M";
    case 107:
        return "XM";
    case 108:
        return "MPP";
    default:
        return "unknown";
    }
}

// Parameter items as the player reads them: tag 1 and 5 an i32, tag 4 one byte; the walk stops at any
// other tag, whose value size the player does not know either.
void describeParameters(core::JsonWriter& json, const std::vector<std::uint8_t>& parameters)
{
    core::ByteReader reader(parameters);
    json.beginArray();
    try {
        while (!reader.atEnd()) {
            const std::uint8_t tag = reader.u8();
            if (tag != 1 && tag != 4 && tag != 5)
                break;
            const std::int64_t value = tag == 4 ? std::int64_t{reader.u8()} : std::int64_t{reader.i32()};
            json.beginObject().field("tag", tag).field("value", value).endObject();
        }
    } catch (const core::FormatError&) {
    }
    json.endArray();
}

} // namespace

std::string DescribeExtensionJson(const ExtensionData& data)
{
    core::JsonWriter json;
    json.beginObject();
    json.key("header").beginObject().field("present", data.headerPresent).field("valid", data.headerValid);
    if (data.headerPresent)
        json.field("version", data.header.version)
            .field("options", data.header.options)
            .field("archiveFlag", data.header.archiveFlag)
            .field("archiveSize", data.header.archiveSize);
    json.endObject();
    json.field("author", core::DecodeStoredText(data.author)).field("layout", data.layout);

    json.key("sounds").beginArray();
    for (const auto& sound : data.sounds) {
        json.beginObject()
            .field("kind", sound.kind)
            .field("type", soundKindName(sound.kind))
            .field("size", sound.size)
            .field("storedCueCount", sound.storedCueCount);
        json.key("cueFrames").beginArray();
        for (const auto frame : sound.cueFrames)
            json.value(frame);
        json.endArray().key("cueModes").beginArray();
        for (const auto mode : sound.cueModes)
            json.value(PlayModeByte(mode));
        json.endArray().endObject();
    }
    json.endArray();

    json.key("effects").beginArray();
    for (const auto& effect : data.effects) {
        json.beginObject().field("frameIndex", effect.frameIndex).field("effectId", effect.effectId).key("parameters");
        describeParameters(json, effect.parameters);
        json.endObject();
    }
    json.endArray();

    json.key("window")
        .beginObject()
        .field("present", data.hasConfig)
        .field("fullScreen", data.fullScreen)
        .field("closeOnEnd", data.closeOnEnd)
        .endObject();
    json.key("background")
        .beginObject()
        .field("present", data.hasBackground)
        .field("display", data.backgroundDisplay)
        .field("kind", data.backgroundKind)
        .field("size", data.backgroundImage.size())
        .endObject();
    json.key("namedFiles").beginArray();
    for (const auto& file : data.namedFiles)
        json.beginObject()
            .field("name", file.name)
            .field("size", file.size)
            .field("understood", file.understood)
            .endObject();
    json.endArray();
    if (data.attachmentSize > 0)
        json.key("attachment")
            .beginObject()
            .field("extension", data.attachmentExtension)
            .field("size", data.attachmentSize)
            .endObject();
    json.key("warnings").beginArray();
    for (const auto& warning : data.warnings)
        json.value(warning);
    json.endArray();
    json.key("error");
    if (data.error.empty())
        json.null();
    else
        json.value(data.error);
    json.endObject();
    return json.str();
}

} // namespace tvx::project
