// A musical GIF read into a project: the frames come from the GIF decoder; what the extension carries
// (sounds with their cues and play modes, effects, author text, window options, background picture) is
// put on those frames and into the project here, so that a musical GIF opened for editing, imported or
// given to `new` builds back into the same musical GIF.

#include <string>

#include "core/errors.h"
#include "core/file_types.h"
#include "core/interaction.h"
#include "core/temporary_file.h"
#include "project/extension_data.h"
#include "project/tvx_file.h"

namespace tvx::project {

namespace {

// The extension a sound of this kind gets as a file, so that the pool and the builders know its type;
// "" for a kind no engine plays (109) or that carries no data (103).
const char* soundFileExtension(std::uint8_t kind)
{
    switch (kind) {
    case core::MidFileCode:
        return "MID";
    case core::WavFileCode:
        return "WAV";
    case core::Mp3FileCode:
        return "MP3";
    case core::ModFileCode:
        return "MOD";
    case core::ItzFileCode:
        return "ITZ";
    case core::S3mFileCode:
        return "S3M";
    case core::XmFileCode:
        return "XM";
    case core::MppFileCode:
        return "MPP";
    default:
        return "";
    }
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The info text is the author padded with spaces to 31 characters, then the home page (a single space
// when it was only "http://"). Splitting it there gives back what the writer joined.
void readInfoText(const std::string& info, ImportedSettings& settings)
{
    if (trimmed(info).empty())
        return;
    const std::string author = info.substr(0, ExtensionAuthorWidth);
    settings.Author = author.substr(0, author.find_last_not_of(' ') + 1);
    const std::string url = info.size() > ExtensionAuthorWidth ? trimmed(info.substr(ExtensionAuthorWidth)) : "";
    settings.URL = url.empty() ? std::string("http://") : url;
}

} // namespace

void TTVXFile::attachImportedExtension()
{
    if (ImportExtension.empty())
        return;
    const ExtensionData data = ParseExtensionData(ImportExtension);
    std::vector<std::string> notes = data.warnings;
    if (!data.error.empty())
        notes.push_back(std::string(ExtractFailedMessage) + ": " + data.error);
    if (data.headerValid) {
        readInfoText(data.author, ImportMusic);
        if (data.hasConfig) {
            ImportMusic.FullScreen = data.fullScreen;
            ImportMusic.CloseOnEnd = data.closeOnEnd;
        }
        if (data.hasBackground && !data.backgroundImage.empty())
            ImportMusic.BackgroundPicture = ImportedSettings::Background{
                BackgroundDisplayFromByte(data.backgroundDisplay), data.backgroundKind, data.backgroundImage};

        std::size_t kept = 0;
        for (std::size_t k = 0; k < data.sounds.size(); ++k) {
            const ExtensionSound& sound = data.sounds[k];
            const std::string number = std::to_string(k + 1);
            const char* extension = soundFileExtension(sound.kind);
            if (*extension == '\0') {
                notes.push_back("Sound " + number + " is of no kind a project can hold; it is left out");
                continue;
            }
            if (sound.cueFrames.empty()) {
                notes.push_back("Sound " + number + " starts on no frame; it is left out");
                continue;
            }
            // No file the writer makes numbers more sounds, and each one costs a file.
            if (kept == MaxExtensionSounds) {
                notes.push_back("Sounds beyond " + std::to_string(MaxExtensionSounds) + " are left out");
                break;
            }
            const std::string path = core::TemporaryFiles().CreateFile(extension, sound.data);
            if (path.empty())
                throw core::TolvexException("Cannot extract sound " + number + " of the GIF");
            ++kept;
            bool used = false;
            for (std::size_t c = 0; c < sound.cueFrames.size(); ++c) {
                const std::size_t frame = sound.cueFrames[c];
                if (frame == 0 || frame > DecodeList.size()) {
                    notes.push_back("Sound " + number + " starts on frame " + std::to_string(frame) +
                                    ", which the GIF does not have; that cue is left out");
                    continue;
                }
                auto reference = std::make_unique<TTVXMedia>();
                reference->FileName = path;
                reference->Size = static_cast<std::int32_t>(sound.data.size());
                reference->PlayMode = c < sound.cueModes.size() ? sound.cueModes[c] : PlayMode::Once;
                reference->IsTemporary = 1;
                DecodeList[frame - 1]->Sounds.push_back(std::move(reference));
                used = true;
            }
            if (!used)
                deleteTemporaryFile(path);
        }

        for (const ExtensionEffect& effect : data.effects) {
            if (effect.frameIndex >= DecodeList.size()) {
                notes.push_back("An effect of frame " + std::to_string(effect.frameIndex + 1) +
                                ", which the GIF does not have, is left out");
                continue;
            }
            // Kept as stored, like an effect read from a project file, whatever its id and parameters.
            auto config = std::make_unique<TEffectConfig>();
            config->EffectId = effect.effectId;
            config->FrameIndex = static_cast<std::int16_t>(effect.frameIndex);
            config->Parameters = effect.parameters;
            if (const TPlugInCode* row = FindPlugInCode(effect.effectId)) {
                config->Name = row->Name;
                config->Kind = row->Kind;
            }
            DecodeList[effect.frameIndex]->Effects.push_back(std::move(config));
        }
        if (!data.attachment.empty())
            notes.push_back("The file attached to the GIF (" + data.attachmentExtension + ") is not kept in a project");
    }
    for (const std::string& note : notes)
        core::ShowMessage(note, core::MessageKind::Warning);
}

void TTVXFile::TakeImportedSettings(const ImportedSettings& settings)
{
    if (settings.Author)
        Author = *settings.Author;
    if (settings.URL)
        URL = *settings.URL;
    if (settings.FullScreen)
        FullScreen = *settings.FullScreen;
    if (settings.CloseOnEnd)
        CloseOnEnd = *settings.CloseOnEnd;
    if (settings.BackgroundPicture) {
        // The picture came with the file and has no file of its own to be loaded from again.
        BackgroundStyle = BackgroundStyle::Picture;
        BackgroundDisplay = settings.BackgroundPicture->Display;
        BackgroundKind = settings.BackgroundPicture->Kind;
        BackgroundImage.clear();
        BackgroundData = settings.BackgroundPicture->Data;
        MediaFlags |= MediaProjectBackground;
    }
}

ImportedSettings TTVXFile::UnsetOnly(ImportedSettings settings) const
{
    if (!Author.empty())
        settings.Author.reset();
    if (!URL.empty() && core::AsciiUpper(URL) != "HTTP://")
        settings.URL.reset();
    if (FullScreen)
        settings.FullScreen.reset();
    if (CloseOnEnd)
        settings.CloseOnEnd.reset();
    if (BackgroundStyle == BackgroundStyle::Picture || !BackgroundData.empty())
        settings.BackgroundPicture.reset();
    return settings;
}

} // namespace tvx::project
