#include "player/ttolvex.h"

#include "player/gif/progressive_state.h"
#include "player/sound_cues.h"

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
}

void TTolvex::Clear()
{
    try {
        Frames.clear();
        m_builtBytes = 0;
        GlobalPalette.clear();
        FreeSounds(*this);
        ExtensionData.clear();
        Comments.clear();
        m_progressive.reset();
        BackgroundImage.reset();
        FullScreen = false;
        CloseOnEnd = false;
        ScreenWidth = ScreenHeight = 0;
        ScreenFlags = BackgroundIndex = AspectRatio = 0;
        BackgroundColor = 0xFF000000u;
        LoopCount = 0;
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
    Frames[frameIndex]->Effects.push_back(std::move(effect));
}

} // namespace tvx::player
