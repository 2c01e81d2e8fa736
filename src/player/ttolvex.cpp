#include "player/ttolvex.h"

#include "core/byte_io.h"
#include "player/sound_cues.h"
#include "player/tolvex_playback.h"
#include "player/ttolvex_progressive.h"
#include "project/effect_table.h"

#include <cstdio>

namespace tvx::player {

TTolvexMedia::~TTolvexMedia()
{
    ReleasePlayer(*this);
    if (DeleteFile && !FileName.empty())
        std::remove(FileName.c_str());
}

// Out of line so that the progressive state's type is complete where it is destroyed.
TTolvex::TTolvex() = default;

TTolvex::~TTolvex()
{
    Clear();
    for (TolvexPlayback* playback : m_playbacks)
        playback->m_attachedTo = nullptr;
}

void TTolvex::Clear()
{
    for (TolvexPlayback* playback : m_playbacks)
        playback->StopTimer();
    try {
        Frames.clear();
        m_builtBytes = 0;
        static_cast<gif::GifGlobals&>(*this) = gif::GifGlobals{};
        FreeSounds(*this);
        ExtensionData.clear();
        m_progressive.reset();
        ExtensionHeader = {};
        HeaderValid = false;
        Author.clear();
        if (!AttachmentFile.empty())
            std::remove(AttachmentFile.c_str());
        AttachmentFile.clear();
        BackgroundImage.reset();
        BackgroundDisplay = 2;
        FullScreen = false;
        CloseOnEnd = false;
        BackgroundColor = 0xFF000000u;
        FrameIndex = -1;
        Loaded = false;
    } catch (...) {
        // Clearing must always leave an empty player; nothing above is expected to throw.
    }
}

std::unique_ptr<TTolvexFrame> TTolvex::NewFrame() const
{
    return std::make_unique<TTolvexFrame>();
}

TTolvexMedia& TTolvex::NewMedia()
{
    Media.push_back(std::make_unique<TTolvexMedia>());
    return *Media.back();
}

void TTolvex::AddEffect(std::size_t frameIndex, std::uint16_t effectId, std::vector<std::uint8_t> parameters)
{
    if (frameIndex >= Frames.size())
        return;
    project::TEffectConfig effect;
    effect.EffectId = effectId;
    effect.Parameters = std::move(parameters);
    // The values in stream order, as many as there are slots. Tags 2 and 3 (never written by the
    // definition table) are read by their size too, so that their value bytes are not taken for tags; an
    // unknown tag or a value cut short ends the walk.
    core::ByteReader reader(effect.Parameters);
    std::size_t count = 0;
    while (count < effect.Values.size() && !reader.atEnd()) {
        const std::uint8_t tag = reader.u8();
        const std::size_t size = project::ParameterValueSize(tag);
        if (size == 0 || reader.remaining() < size)
            break;
        effect.Values[count++] = size == 4 ? reader.i32() : reader.u8();
    }
    Frames[frameIndex]->Effects.push_back(std::move(effect));
}

} // namespace tvx::player
