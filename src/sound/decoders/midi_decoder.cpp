#include "core/errors.h"
#include "core/file_io.h"
#include "core/settings.h"
#include "sound/decoders/decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fluidsynth.h>
#include <map>
#include <mutex>
#include <vector>

namespace tvx::sound {
namespace {

constexpr std::uintmax_t MaxMidiBytes = std::uintmax_t(16) << 20;
// FluidSynth renders in blocks of this many frames, as its own file renderer does by default, so the end
// of a song falls on the same frame here and there.
constexpr int RenderBlockFrames = 64;

// Big-endian reading over the song, failing cleanly at its end.
class SmfReader {
public:
    SmfReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    bool atEnd() const { return m_pos >= m_bytes.size(); }
    std::size_t remaining() const { return m_bytes.size() - m_pos; }
    std::uint8_t u8()
    {
        if (atEnd())
            throw core::FormatError("MIDI data cut short");
        return m_bytes[m_pos++];
    }
    std::uint32_t be(int count)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 8 | u8();
        return value;
    }
    // A variable-length quantity: at most four bytes, as the file format allows.
    std::uint32_t vlq()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t byte = u8();
            value = value << 7 | (byte & 0x7Fu);
            if ((byte & 0x80u) == 0)
                return value;
        }
        throw core::FormatError("MIDI length field too long");
    }
    void skip(std::uint64_t count)
    {
        if (count > remaining())
            throw core::FormatError("MIDI data cut short");
        m_pos += static_cast<std::size_t>(count);
    }
    std::span<const std::uint8_t> take(std::uint64_t count)
    {
        const std::size_t at = m_pos;
        skip(count);
        return m_bytes.subspan(at, static_cast<std::size_t>(count));
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
};

// Walks one track: the tick of its end, and its tempo changes added to tempos (tick -> microseconds
// per quarter note; a later change at the same tick wins, as it does when the song plays).
std::uint64_t WalkTrack(std::span<const std::uint8_t> track, std::map<std::uint64_t, std::uint32_t>& tempos)
{
    SmfReader reader(track);
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    while (!reader.atEnd()) {
        tick += reader.vlq();
        std::uint8_t status = reader.u8();
        // Meta and system-exclusive events cancel running status.
        if (status >= 0xF0)
            running = 0;
        if (status == 0xFF) {
            const std::uint8_t type = reader.u8();
            const auto data = reader.take(reader.vlq());
            if (type == 0x2F)
                return tick;
            if (type == 0x51 && data.size() == 3)
                tempos[tick] = std::uint32_t{data[0]} << 16 | std::uint32_t{data[1]} << 8 | data[2];
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            reader.skip(reader.vlq());
            continue;
        }
        if (status < 0x80) {
            // Running status: the byte was the first data byte of an event like the one before.
            if (running == 0)
                throw core::FormatError("MIDI data byte without a status");
            status = running;
            const std::uint8_t kind = status & 0xF0;
            if (kind != 0xC0 && kind != 0xD0)
                reader.u8();
            continue;
        }
        if (status >= 0xF0)
            throw core::FormatError("MIDI system message inside a track");
        running = status;
        const std::uint8_t kind = status & 0xF0;
        reader.skip(kind == 0xC0 || kind == 0xD0 ? 1 : 2);
    }
    return tick; // no end-of-track event: the track ends with its last event
}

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
        const double seconds = MidiDurationSeconds(m_song);
        // A song of no length still plays (FluidSynth just ends at once); only a known length is told.
        if (seconds > 0)
            m_lengthFrames = std::llround(seconds * renderRate);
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

double MidiDurationSeconds(std::span<const std::uint8_t> song)
{
    try {
        SmfReader reader(song);
        if (reader.be(4) != 0x4D546864) // "MThd"
            return -1;
        const std::uint32_t headerLength = reader.be(4);
        if (headerLength < 6)
            return -1;
        reader.be(2); // format: every track is timed from the song's start, whatever the format
        const std::uint32_t trackCount = reader.be(2);
        const std::uint32_t division = reader.be(2);
        reader.skip(headerLength - 6);
        if (division == 0)
            return -1;

        std::map<std::uint64_t, std::uint32_t> tempos;
        std::uint64_t endTick = 0;
        for (std::uint32_t t = 0; t < trackCount && reader.remaining() >= 8;) {
            const std::uint32_t id = reader.be(4);
            const std::uint32_t length = reader.be(4);
            const auto chunk = reader.take(std::min<std::uint64_t>(length, reader.remaining()));
            if (id != 0x4D54726B) // "MTrk"; other chunks are skipped and do not count as tracks
                continue;
            ++t;
            endTick = std::max(endTick, WalkTrack(chunk, tempos));
        }

        if ((division & 0x8000u) != 0) {
            // SMPTE timing: frames per second (29 means 29.97) times ticks per frame, no tempo.
            const int fps = -static_cast<std::int8_t>(division >> 8);
            const int ticksPerFrame = static_cast<int>(division & 0xFF);
            if (fps <= 0 || ticksPerFrame == 0)
                return -1;
            const double rate = (fps == 29 ? 29.97 : fps) * ticksPerFrame;
            return static_cast<double>(endTick) / rate;
        }
        // Ticks per quarter note at 120 beats a minute until the first tempo change.
        double seconds = 0;
        std::uint64_t tick = 0;
        double secondsPerTick = 500000.0 / 1e6 / division;
        for (const auto& [at, microseconds] : tempos) {
            if (at >= endTick)
                break;
            seconds += static_cast<double>(at - tick) * secondsPerTick;
            tick = at;
            secondsPerTick = microseconds / 1e6 / division;
        }
        seconds += static_cast<double>(endTick - tick) * secondsPerTick;
        return std::isfinite(seconds) ? seconds : -1;
    } catch (const core::FormatError&) {
        return -1;
    }
}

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
