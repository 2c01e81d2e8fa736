#include "player/extension_reader.h"

#include "core/errors.h"
#include "core/file_types.h"
#include "core/interaction.h"
#include "core/temporary_file.h"
#include "image/bmp_codec.h"
#include "image/jpeg_codec.h"
#include "player/sound_cues.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string>

namespace tvx::player {

namespace {

void CopyCues(const project::ExtensionSound& sound, TTolvexMedia& media)
{
    const std::size_t count = std::min<std::size_t>(sound.cueFrames.size(), TTolvexMedia::MaxCues);
    media.CueCount = static_cast<std::uint16_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
        media.CueFrames[i] = sound.cueFrames[i];
        media.CueModes[i] = i < sound.cueModes.size() ? sound.cueModes[i] : project::PlayMode::Once;
    }
}

// The old layout's background tune is played from a file of its own, as a MIDI file opened by name.
void AttachTuneFile(TTolvex& player, const project::ExtensionSound& sound, TTolvexMedia& media)
{
    // A fresh, exclusively created name in the private temporary folder: a fixed name there could be
    // taken over by a link, or clash with another player showing the same kind of file.
    const std::string path = core::TemporaryFiles().CreateFile(".mid", sound.data);
    if (path.empty())
        return; // reported by the temporary-file manager; the sound stays silent
    media.FileName = path;
    media.DeleteFile = true;
    auto object = CreateMediaPlayer(player);
    if (!object)
        return;
    try {
        object->SetFileName(path);
        object->Open();
    } catch (const std::exception&) {
        return; // a tune that cannot be opened is simply not heard
    }
    media.Player = std::move(object);
}

void AttachSound(TTolvex& player, const project::ExtensionData& data, const project::ExtensionSound& sound)
{
    TTolvexMedia& media = player.NewMedia();
    media.Kind = SoundKindLetter(sound.kind);
    CopyCues(sound, media);
    // Every media object opens a file and a decoder, so a crafted file of many thousand tiny sounds would
    // stall the load; no file holds more than the 255 sounds that PLAY_PROP.DAT can number. The records
    // beyond stay, silent.
    if (player.Media.size() > project::MaxExtensionSounds)
        return;
    if (data.layout == 1 && sound.kind == core::MidFileCode) {
        AttachTuneFile(player, sound, media);
        return;
    }
    // A sound of no known kind keeps its cues but gets no media object: no back-end could play it.
    if (!IsSoundKind(media.Kind))
        return;
    auto object = CreateMediaPlayer(player);
    if (!object)
        return;
    object->LoadFromMemory(media.Kind, sound.data); // never throws; a bad file is simply not ready
    media.Player = std::move(object);
}

// The old layout's other file is kept as a temporary file and not used, as it always was.
void KeepAttachment(TTolvex& player, const project::ExtensionData& data)
{
    if (data.attachment.empty())
        return;
    // The stored extension comes from the file: only a dot and up to three letters or digits reach a name.
    std::string extension = project::SafeAttachmentExtension(data.attachmentExtension);
    if (extension.empty())
        extension = ".dat";
    const std::string path = core::TemporaryFiles().CreateFile(extension, data.attachment);
    if (!path.empty())
        player.AttachmentFile = path;
}

} // namespace

std::optional<image::Bitmap> DecodeBackgroundPicture(std::uint8_t kind, std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return std::nullopt;
    try {
        switch (kind) {
        case core::GifFileCode: {
            TTolvex gif;
            // Only the first picture is wanted; reading the background's own extension could also nest
            // without end in a crafted file.
            gif.ReadMediaSection = false;
            gif.LoadFromBytes(bytes);
            if (gif.Frames.empty())
                return std::nullopt;
            return gif.FrameBitmap(*gif.Frames.front());
        }
        case core::BmpFileCode:
            return image::ReadBmp(bytes);
        case core::JpgFileCode:
            return image::DecodeJpeg(bytes);
        default:
            return std::nullopt;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

char SoundKindLetter(std::uint8_t kind)
{
    // The file-type codes 100..109 are the letters 'd'..'m'.
    if (kind < core::MidFileCode || kind > project::SoundKindUnknown)
        return 0;
    return static_cast<char>(kind);
}

void ReadExtensionHeader(TTolvex& player)
{
    project::ExtensionData header;
    project::ParseExtensionHeader(player.ExtensionData, header);
    player.ExtensionHeader = {};
    player.HeaderValid = false;
    player.Author.clear();
    if (!header.headerValid)
        return;
    player.ExtensionHeader = header.header;
    player.HeaderValid = true;
    player.Author = header.author;
}

void ApplyExtension(TTolvex& player, const project::ExtensionData& data)
{
    for (const auto& sound : data.sounds)
        AttachSound(player, data, sound);
    if (data.sounds.size() > project::MaxExtensionSounds)
        player.Warnings.push_back("The file has " + std::to_string(data.sounds.size()) + " sounds; the first " +
                                  std::to_string(project::MaxExtensionSounds) + " are played");
    KeepAttachment(player, data);
    for (const auto& effect : data.effects)
        player.AddEffect(effect.frameIndex, effect.effectId, effect.parameters);
    if (data.hasConfig) {
        player.FullScreen = data.fullScreen;
        player.CloseOnEnd = data.closeOnEnd;
    }
    if (data.hasBackground) {
        player.BackgroundDisplay = data.backgroundDisplay;
        player.BackgroundImage = DecodeBackgroundPicture(data.backgroundKind, data.backgroundImage);
    }
}

project::ExtensionData ExtractExtension(TTolvex& player, const project::ExtensionReadOptions& options)
{
    project::ExtensionData data;
    if (!player.HasExtensionData())
        return data;
    bool failed = false;
    try {
        data = project::ParseExtensionData(player.ExtensionData, options);
        if (!data.headerValid)
            return data; // an unsigned header is ignored without a message
        ApplyExtension(player, data);
        player.Warnings.insert(player.Warnings.end(), data.warnings.begin(), data.warnings.end());
        failed = !data.error.empty();
    } catch (const std::exception&) {
        failed = true; // out of memory or a file that cannot be written: the frames still play
    }
    if (!failed)
        return data;
    player.Warnings.emplace_back(project::ExtractFailedMessage);
    try {
        core::ShowMessage(project::ExtractFailedMessage, core::MessageKind::Error);
    } catch (const std::exception&) {
        // Telling the person must not cost the animation.
    }
    return data;
}

} // namespace tvx::player
