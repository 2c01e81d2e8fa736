#include "builders/projector/musical_gif_import.h"

#include "builders/projector/projector_data.h"
#include "core/errors.h"
#include "core/temporary_file.h"
#include "player/ttolvex.h"
#include "project/extension_data.h"

namespace tvx::builders {

namespace {

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The info text is the author padded to 31 characters, then the home page.
constexpr std::size_t AuthorWidth = 31;

} // namespace

std::vector<std::string> ImportMusicalExtension(project::TTVXFile& project, std::span<const std::uint8_t> gif)
{
    player::TTolvex reader;
    reader.ReadMediaSection = false;
    reader.LoadFromBytes(gif);
    if (!reader.HasExtensionData())
        return {};
    const project::ExtensionData data = project::ParseExtensionData(reader.ExtensionData);
    std::vector<std::string> warnings = data.warnings;
    if (!data.error.empty())
        warnings.push_back(data.error);
    if (!data.headerValid)
        return warnings;

    if (!data.author.empty()) {
        project.Author = trimmed(data.author.substr(0, AuthorWidth));
        if (data.author.size() > AuthorWidth)
            project.URL = trimmed(data.author.substr(AuthorWidth));
    }
    if (data.hasConfig) {
        project.FullScreen = data.fullScreen;
        project.CloseOnEnd = data.closeOnEnd;
    }
    if (data.hasBackground && !data.backgroundImage.empty()) {
        project.BackgroundStyle = project::BackgroundStyle::Picture;
        project.BackgroundDisplay = project::BackgroundDisplayFromByte(data.backgroundDisplay);
        project.BackgroundKind = data.backgroundKind;
        project.BackgroundImage.clear();
        project.BackgroundData = data.backgroundImage;
        project.MediaFlags |= project::MediaProjectBackground;
    }

    const int saved = project.ItemIndex();
    std::size_t extracted = 0;
    for (const project::ExtensionSound& sound : data.sounds) {
        // As the player does: no file the writer makes numbers more sounds, and each costs a file.
        if (extracted == project::MaxExtensionSounds) {
            warnings.push_back("Sounds beyond " + std::to_string(project::MaxExtensionSounds) + " were left out");
            break;
        }
        const std::string extension = FlashSoundExtension(static_cast<char>(sound.kind));
        if (extension.empty() || sound.cueFrames.empty()) {
            warnings.push_back("A sound of an unknown kind was left out");
            continue;
        }
        const std::string path = core::TemporaryFiles().CreateFile(extension, sound.data);
        if (path.empty())
            throw core::TolvexException("Cannot extract a sound of the picture");
        project.TempFiles.push_back(path);
        ++extracted;
        for (std::size_t cue = 0; cue < sound.cueFrames.size(); ++cue) {
            const int frame = static_cast<int>(sound.cueFrames[cue]) - 1;
            if (project.Images(frame) == nullptr)
                continue;
            project.SetItemIndex(frame);
            project.AddSound(path, cue < sound.cueModes.size() ? sound.cueModes[cue] : project::PlayMode::Once);
        }
    }
    for (const project::ExtensionEffect& effect : data.effects) {
        project::TTVXImage* frame = project.Images(effect.frameIndex);
        if (frame == nullptr)
            continue;
        auto config = std::make_unique<project::TEffectConfig>();
        config->EffectId = effect.effectId;
        config->FrameIndex = static_cast<std::int16_t>(effect.frameIndex);
        config->Parameters = effect.parameters;
        frame->Effects.push_back(std::move(config));
        project.MediaFlags |= project::MediaEffects;
    }
    project.SetItemIndex(saved);
    project.RebuildMediaPool();
    return warnings;
}

} // namespace tvx::builders
