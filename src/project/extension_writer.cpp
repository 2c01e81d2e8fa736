// The writer side of the musical GIF extension: the embedded-file stream and the extension data around
// it (header and stream archive). The reader is extension_data.cpp.

#include <limits>
#include <string>

#include "core/errors.h"
#include "core/file_io.h"
#include "core/file_types.h"
#include "project/archive.h"
#include "project/extension_data.h"
#include "project/pool_cues.h"
#include "project/tvx_file.h"

namespace tvx::project {

namespace {

constexpr std::uint32_t MaxU16 = std::numeric_limits<std::uint16_t>::max();

bool isWrittenSoundKind(std::uint16_t code)
{
    return (code >= core::MidFileCode && code <= core::Mp3FileCode) ||
           (code >= core::ModFileCode && code <= core::MppFileCode);
}

void writeNamedEntry(core::ByteWriter& stream, const std::string& name, std::span<const std::uint8_t> data)
{
    if (data.size() > std::numeric_limits<std::uint32_t>::max())
        throw core::TolvexException(name + " is too large for a musical GIF");
    stream.u8(NamedEntryMarker);
    stream.u32(static_cast<std::uint32_t>(data.size()));
    stream.bytes(data);
    stream.u8(static_cast<std::uint8_t>(name.size()));
    stream.text(name);
}

// The counts of this format are bytes and words; a project beyond them cannot be written without
// wrapping a count, which would leave a file whose sounds and cues point at the wrong frames.
void checkLimits(const TTVXFile& project)
{
    if (project.MediaPool().size() > MaxExtensionSounds)
        throw core::TolvexException("A musical GIF can hold at most 255 sound files; this animation uses " +
                                    std::to_string(project.MediaPool().size()));
    const auto& frames = project.ImageList();
    std::size_t effects = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& frame = *frames[i];
        if (frame.Sounds.size() > MaxFrameSoundReferences)
            throw core::TolvexException("A frame of a musical GIF can start at most 255 sounds; frame " +
                                        std::to_string(i + 1) + " has " + std::to_string(frame.Sounds.size()));
        if (!frame.Sounds.empty() && i + 1 > MaxU16)
            throw core::TolvexException("A musical GIF can start sounds only on its first 65535 frames");
        if (!frame.Effects.empty() && i > MaxU16)
            throw core::TolvexException("A musical GIF can hold effects only on its first 65536 frames");
        effects += frame.Effects.size();
    }
    if (effects > MaxU16)
        throw core::TolvexException("A musical GIF can hold at most 65535 effects");
}

} // namespace

void TTVXFile::WriteExtensionFiles(core::ByteWriter& stream)
{
    RebuildMediaPool();
    stream = core::ByteWriter{};
    checkLimits(*this);

    const auto& pool = MediaPool();
    const auto& frames = ImageList();
    const std::size_t soundCount = pool.size();
    bool hasEffects = false;
    for (const auto& frame : frames)
        hasEffects = hasEffects || !frame->Effects.empty();
    const bool hasConfig = FullScreen || CloseOnEnd;
    const bool hasBackground = !BackgroundData.empty();
    const std::size_t count =
        soundCount + (soundCount > 0 ? 1 : 0) + (hasEffects ? 1 : 0) + (hasConfig ? 1 : 0) + (hasBackground ? 1 : 0);
    if (count == 0)
        return;

    // Built aside so that a failure halfway (a sound file gone missing) leaves the stream empty.
    core::ByteWriter out;
    core::ByteWriter playModes;
    out.u16(static_cast<std::uint16_t>(count));
    for (std::size_t k = 0; k < soundCount; ++k) {
        const std::string& fileName = pool[k]->FileName;
        const std::uint16_t code = core::FileTypeCode(fileName);
        if (!isWrittenSoundKind(code))
            throw core::TolvexException("Not a sound file that a musical GIF can carry: " + fileName);
        const auto data = core::ReadWholeFile(fileName, std::numeric_limits<std::uint32_t>::max());
        out.u8(static_cast<std::uint8_t>(code));
        out.u32(static_cast<std::uint32_t>(data.size()));
        out.bytes(data);

        const std::vector<PoolCue> cues = PoolEntryCues(*this, k);
        if (cues.size() > MaxU16)
            throw core::TolvexException("A sound of a musical GIF can start on at most 65535 frames: " + fileName);
        out.u16(static_cast<std::uint16_t>(cues.size()));
        for (const PoolCue& cue : cues)
            out.u16(static_cast<std::uint16_t>(cue.FrameIndex + 1));
        playModes.u8(static_cast<std::uint8_t>(k + 1));
        playModes.u16(static_cast<std::uint16_t>(cues.size()));
        for (const PoolCue& cue : cues)
            playModes.u16(PlayModeByte(cue.Mode));
    }
    if (soundCount > 0)
        writeNamedEntry(out, PlayPropName, playModes.data());

    if (hasEffects) {
        core::ByteWriter effects;
        std::size_t total = 0;
        for (const auto& frame : frames)
            total += frame->Effects.size();
        effects.u16(static_cast<std::uint16_t>(total));
        for (std::size_t i = 0; i < frames.size(); ++i) {
            for (const auto& effect : frames[i]->Effects) {
                effects.u16(static_cast<std::uint16_t>(i)); // zero-based, unlike the sound cues
                effects.u16(effect->EffectId);
                effects.u32(static_cast<std::uint32_t>(effect->Parameters.size()));
                effects.bytes(effect->Parameters);
            }
        }
        writeNamedEntry(out, EffectsName, effects.data());
    }

    if (hasConfig) {
        core::ByteWriter config;
        config.u16(static_cast<std::uint16_t>((FullScreen ? 0x01 : 0) | (CloseOnEnd ? 0x02 : 0)));
        config.u16(0);
        writeNamedEntry(out, ConfigName, config.data());
    }

    if (hasBackground) {
        if (BackgroundData.size() > std::numeric_limits<std::uint32_t>::max() - 6)
            throw core::TolvexException("The background picture is too large for a musical GIF");
        core::ByteWriter background;
        background.u8(BackgroundDisplayByte(BackgroundDisplay));
        background.u8(BackgroundKind);
        background.u32(static_cast<std::uint32_t>(BackgroundData.size()));
        background.bytes(BackgroundData);
        writeNamedEntry(out, BackgroundName, background.data());
    }
    stream = std::move(out);
}

void TTVXFile::BuildExtensionData(std::vector<std::uint8_t>& out)
{
    out.clear();
    core::ByteWriter files;
    WriteExtensionFiles(files);
    if (files.size() == 0)
        return;

    std::vector<std::uint8_t> archive;
    ArchiveOptions options;
    std::string failure;
    options.onError = [&failure](ArchiveError, const std::string& text) { failure = text; };
    if (!PackStream(files.data(), archive, options))
        throw core::TolvexException(failure.empty() ? std::string("Cannot write to archive") : failure);
    if (archive.size() > std::numeric_limits<std::uint32_t>::max())
        throw core::TolvexException("The sounds and pictures are too large for a musical GIF");

    ExtensionHeader header;
    header.signature1 = ExtensionSignature1;
    header.reserved2 = 1;
    header.version = EditorCreated ? ExtensionVersionEditor : ExtensionVersionOther;
    header.infoText = ExtensionInfoText(Author, URL);
    header.archiveSize = static_cast<std::uint32_t>(archive.size());
    header.signature2 = ExtensionSignature2;
    header.options = 0;
    header.archiveFlag = ExtensionArchiveFollows;

    core::ByteWriter data;
    data.reserve(2 + ExtensionHeaderSize + archive.size());
    data.u16(static_cast<std::uint16_t>(ExtensionHeaderSize));
    WriteExtensionHeader(data, header);
    data.bytes(archive);
    out = data.take();
}

} // namespace tvx::project
