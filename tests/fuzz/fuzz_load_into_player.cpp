// link: tvx_player tvx_project tvx_image tvx_core
// A project body from anywhere, handed to a player and played for a few hundred ticks on a virtual clock
// with silent sounds: frames cropped from any position and size, any delays, effects and cues must play
// without a fault, and the frames must lie inside the canvas.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "core/errors.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "fuzz_support.h"
#include "player/load_into_player.h"
#include "player/sound_cues.h"
#include "player/tolvex_playback.h"
#include "player/virtual_clock.h"
#include "project/tvx_file.h"

namespace {

class SilentMedia : public tvx::player::TolvexMediaPlayer {
public:
    void SetFileName(const std::string& fileName) override { m_name = fileName; }
    void Open() override { m_kind = m_name.empty() ? 0 : m_name.back() == 'd' ? 'd' : 'e'; }
    void LoadFromMemory(char kind, std::span<const std::uint8_t>) override { m_kind = kind; }
    char Kind() const override { return m_kind; }
    void Play() override
    {
        if (!m_kind)
            throw tvx::core::TolvexException("Device not assigned");
    }
    void Stop() override {}
    void Close() override {}
    void SetLoop(bool loop) override { m_loop = loop; }
    bool Loop() const override { return m_loop; }
    bool IsPlaying() const override { return false; }

private:
    std::string m_name;
    char m_kind = 0;
    bool m_loop = false;
};

class SilentSource : public tvx::player::MediaProvider {
public:
    std::unique_ptr<tvx::player::TolvexMediaPlayer> CreatePlayer() override { return std::make_unique<SilentMedia>(); }
    bool SoundAvailable() override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tvx::fuzz::IsolateRun("load");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tvx;
    project::TTVXFile project;
    try {
        project.LoadFromStream(std::span<const std::uint8_t>(data, size), 0x8805);
        project.RebuildMediaPool();
    } catch (const core::TolvexException&) {
        if (project.Count() == 0)
            return 0;
    }
    player::TTolvex player;
    player.MediaSource = std::make_shared<SilentSource>();
    player::LoadIntoPlayer(project, player);
    for (const auto& frame : player.Frames) {
        const bool inside = frame->width() == 0 || (frame->Left >= 0 && frame->Top >= 0 &&
                                                    frame->Left + frame->width() <= player.ScreenWidth &&
                                                    frame->Top + frame->height() <= player.ScreenHeight);
        if (!inside || !frame->Bitmap || frame->Bitmap->width() != frame->width())
            __builtin_trap();
    }
    player::TolvexPlayback playback(player);
    playback.SetTimerFactory([] { return std::make_unique<player::VirtualClock>(); });
    player::ConnectSounds(playback, player);
    playback.OnTickError = [](const std::string&) {};
    playback.Play();
    for (int tick = 0; tick < 300; ++tick) {
        auto* clock = dynamic_cast<player::VirtualClock*>(playback.Timer());
        if (!clock || !clock->RunNextTick())
            break;
    }
    playback.Stop();
    core::DefaultTerminalInteraction().clearTranscript();
    return 0;
}
