#include "core/errors.h"
#include "core/file_io.h"
#include "core/settings.h"
#include "sound/decoders/decoder.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fluidsynth.h>
#include <mutex>
#include <vector>

namespace tvx::sound {
namespace {

constexpr std::uintmax_t MaxMidiBytes = std::uintmax_t(16) << 20;
// FluidSynth renders in blocks of this many frames, as its own file renderer does by default, so the end
// of a song falls on the same frame here and there.
constexpr int RenderBlockFrames = 64;

void QuietFluidSynth()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
            fluid_set_log_function(level, nullptr, nullptr);
    });
}

class MidiDecoder final : public Decoder {
public:
    MidiDecoder(const std::string& fileName, int renderRate, const std::string& soundFont)
    {
        m_song = core::ReadWholeFile(fileName, MaxMidiBytes);
        // FluidSynth only parses the file once it plays; a file that is no Standard MIDI File is refused
        // here so that the caller hears about it at open.
        if (m_song.size() < 14 || m_song[0] != 'M' || m_song[1] != 'T' || m_song[2] != 'h' || m_song[3] != 'd')
            throw core::TolvexException("Not a MIDI file: " + fileName);
        QuietFluidSynth();
        m_settings = new_fluid_settings();
        fluid_settings_setnum(m_settings, "synth.sample-rate", renderRate);
        // Timing from the rendered samples, not the wall clock: the song advances exactly as fast as it is
        // pulled, whether by the device or an offline render.
        fluid_settings_setstr(m_settings, "player.timing-source", "sample");
        fluid_settings_setint(m_settings, "synth.lock-memory", 0);
        m_synth = new_fluid_synth(m_settings);
        if (!m_synth || fluid_synth_sfload(m_synth, soundFont.c_str(), 1) == FLUID_FAILED) {
            release();
            throw SoundFontError("the SoundFont " + soundFont + " cannot be loaded");
        }
        m_format.sampleRate = renderRate;
        m_format.channels = 2;
        m_format.bitsPerSample = 16;
        m_format.formatTag = 1;
        m_format.blockAlign = 4;
        startPlayer();
    }
    ~MidiDecoder() override { release(); }

protected:
    std::size_t onRead(float* interleaved, std::size_t frames) override
    {
        std::size_t total = 0;
        while (total < frames) {
            if (m_blockUsed == RenderBlockFrames) {
                if (!m_player || fluid_player_get_status(m_player) != FLUID_PLAYER_PLAYING)
                    break;
                fluid_synth_write_float(m_synth, RenderBlockFrames, m_block.data(), 0, 2, m_block.data(), 1, 2);
                m_blockUsed = 0;
            }
            const std::size_t take = std::min<std::size_t>(frames - total, RenderBlockFrames - m_blockUsed);
            std::copy_n(m_block.data() + 2 * m_blockUsed, 2 * take, interleaved + 2 * total);
            m_blockUsed += static_cast<int>(take);
            total += take;
        }
        return total;
    }
    void onRewind() override
    {
        fluid_synth_system_reset(m_synth);
        startPlayer();
    }

private:
    void startPlayer()
    {
        if (m_player) {
            fluid_player_stop(m_player);
            delete_fluid_player(m_player);
            m_player = nullptr;
        }
        m_player = new_fluid_player(m_synth);
        if (!m_player || fluid_player_add_mem(m_player, m_song.data(), m_song.size()) != FLUID_OK ||
            fluid_player_play(m_player) != FLUID_OK) {
            release();
            throw core::TolvexException("Cannot play MIDI file");
        }
        m_blockUsed = RenderBlockFrames;
    }
    void release()
    {
        if (m_player) {
            fluid_player_stop(m_player);
            delete_fluid_player(m_player);
            m_player = nullptr;
        }
        if (m_synth)
            delete_fluid_synth(m_synth);
        m_synth = nullptr;
        if (m_settings)
            delete_fluid_settings(m_settings);
        m_settings = nullptr;
    }

    std::vector<std::uint8_t> m_song;
    fluid_settings_t* m_settings = nullptr;
    fluid_synth_t* m_synth = nullptr;
    fluid_player_t* m_player = nullptr;
    std::array<float, 2 * RenderBlockFrames> m_block{};
    int m_blockUsed = RenderBlockFrames;
};

} // namespace

std::string FindSoundFont()
{
    const std::string chosen = core::ReadSetting("SoundFont", "");
    std::error_code ignored;
    if (!chosen.empty() && std::filesystem::is_regular_file(chosen, ignored))
        return chosen;
    static constexpr std::array<const char*, 4> SystemFonts = {
        "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/soundfonts/default.sf2",
        "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"};
    for (const char* font : SystemFonts)
        if (std::filesystem::is_regular_file(font, ignored))
            return font;
    return {};
}

std::unique_ptr<Decoder> OpenMidiDecoder(const std::string& fileName, int renderRate)
{
    const std::string font = FindSoundFont();
    if (font.empty())
        throw SoundFontError("no General MIDI SoundFont was found");
    return std::make_unique<MidiDecoder>(fileName, renderRate, font);
}

} // namespace tvx::sound
