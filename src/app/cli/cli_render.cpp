// tolvex-cli render: plays a GIF, musical GIF or project on a virtual clock, through the same tick,
// effects and sound cues as the windows, and writes what a viewer would see and hear: one PNG per tick,
// a timeline of the ticks, and the mixed sound sample-aligned with it.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "builders/offline_playback.h"
#include "cli/cli_command.h"
#include "cli/cli_swf.h"
#include "core/byte_io.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/json_writer.h"
#include "image/png_writer.h"
#include "player/sound_cues.h"
#include "player/tolvex_playback.h"
#include "player/ttolvex.h"
#include "project/tvx_file.h"
#include "sound/output/audio_output.h"

namespace tvx::cli {
namespace {

constexpr int TimelineSchemaVersion = 1;

struct Options {
    std::string input;
    std::filesystem::path output;
    int passes = 1;
    int maxTicks = 100000;
    int maxSeconds = 900;
};

int PositiveNumber(const std::string& option, const std::string& text)
{
    std::size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || value < 1)
        throw UsageError{option + " needs a whole number of 1 or more"};
    return value;
}

Options ParseOptions(const std::vector<std::string>& arguments)
{
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-o" || argument == "--output")
            options.output = OptionValue(arguments, i);
        else if (argument == "--passes")
            options.passes = PositiveNumber(argument, OptionValue(arguments, i));
        else if (argument == "--max-ticks")
            options.maxTicks = PositiveNumber(argument, OptionValue(arguments, i));
        else if (argument == "--max-seconds")
            options.maxSeconds = PositiveNumber(argument, OptionValue(arguments, i));
        else if (!argument.empty() && argument[0] == '-')
            throw UsageError{"unknown option \"" + argument + "\""};
        else if (options.input.empty())
            options.input = argument;
        else
            throw UsageError{"one FILE only"};
    }
    if (options.input.empty())
        throw UsageError{"FILE is required"};
    if (options.output.empty())
        throw UsageError{"-o DIR is required"};
    return options;
}

// What one tick did, for the timeline.
struct TickRecord {
    std::int64_t start = 0;
    std::int64_t duration = 0;
    int frame = 0;
    bool effect = false;
    int effectId = 0;
    int effectStep = 0;
    int alpha = 255;
    bool drawn = false;
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<player::SoundEvent> sounds;
};

// The mixed sound so far, as the PCM the WAV file holds.
class SoundTrack {
public:
    explicit SoundTrack(const sound::DeviceFormat& format) : m_format(format) {}

    // Takes the sound the playback mixed since the last call.
    void Take(std::vector<float>& mixed)
    {
        const std::size_t bytesPerSample = m_format.bitsPerSample == 8 ? 1 : 2;
        const std::size_t at = m_pcm.size();
        m_pcm.resize(at + mixed.size() * bytesPerSample);
        sound::ConvertToPcm(mixed.data(), mixed.size(), m_format.bitsPerSample, m_pcm.data() + at);
        mixed.clear();
    }

    void Save(const std::filesystem::path& file) const
    {
        const std::size_t bytesPerSample = m_format.bitsPerSample == 8 ? 1 : 2;
        // RIFF (Microsoft multimedia standard): "RIFF" size "WAVE", a 16-byte PCM "fmt " chunk, "data".
        core::ByteWriter w;
        w.reserve(44 + m_pcm.size() + 1);
        w.text("RIFF");
        w.u32(static_cast<std::uint32_t>(36 + m_pcm.size() + (m_pcm.size() & 1)));
        w.text("WAVE");
        w.text("fmt ");
        w.u32(16);
        w.u16(1);
        w.u16(static_cast<std::uint16_t>(m_format.channels));
        w.u32(static_cast<std::uint32_t>(m_format.frequency));
        w.u32(static_cast<std::uint32_t>(m_format.frequency * m_format.channels) *
              static_cast<std::uint32_t>(bytesPerSample));
        w.u16(static_cast<std::uint16_t>(static_cast<std::size_t>(m_format.channels) * bytesPerSample));
        w.u16(static_cast<std::uint16_t>(bytesPerSample * 8));
        w.text("data");
        w.u32(static_cast<std::uint32_t>(m_pcm.size()));
        w.bytes(m_pcm);
        if (m_pcm.size() & 1)
            w.u8(0);
        core::WriteFileAtomically(file, w.data());
    }

    const sound::DeviceFormat& Format() const { return m_format; }

private:
    sound::DeviceFormat m_format;
    std::vector<std::uint8_t> m_pcm;
};

std::string TimelineJson(const Options& options, const player::TTolvex& player, const SoundTrack& track,
                         const std::vector<TickRecord>& ticks, int passes, const std::string& error)
{
    core::JsonWriter json;
    json.beginObject();
    json.field("schema", TimelineSchemaVersion);
    json.field("file", options.input);
    json.key("screen")
        .beginObject()
        .field("width", player.ScreenWidth)
        .field("height", player.ScreenHeight)
        .endObject();
    json.field("frames", player.Frames.size());
    json.field("loopCount", player.LoopCount);
    json.field("passes", passes);
    json.key("sound").beginObject();
    json.field("file", "sound.wav");
    json.field("sampleRate", track.Format().frequency);
    json.field("channels", track.Format().channels);
    json.field("bitsPerSample", track.Format().bitsPerSample);
    json.endObject();
    json.key("sounds").beginArray();
    for (std::size_t k = 0; k < player.Media.size(); ++k) {
        const player::TTolvexMedia& media = *player.Media[k];
        json.beginObject();
        json.field("index", k);
        json.field("kind", std::string(1, media.Kind ? media.Kind : '-'));
        json.field("playable", media.Player != nullptr);
        json.key("cues").beginArray();
        for (int i = 0; i < std::min<int>(media.CueCount, player::TTolvexMedia::MaxCues); ++i)
            json.beginObject()
                .field("frame", media.CueFrames[i])
                .field("mode", project::PlayModeByte(media.CueModes[i]))
                .endObject();
        json.endArray();
        json.endObject();
    }
    json.endArray();
    json.key("ticks").beginArray();
    for (std::size_t t = 0; t < ticks.size(); ++t) {
        const TickRecord& tick = ticks[t];
        char picture[32];
        std::snprintf(picture, sizeof picture, "%05zu.png", t);
        json.beginObject();
        json.field("picture", picture);
        json.field("start", tick.start);
        json.field("duration", tick.duration);
        json.field("frame", tick.frame);
        json.key("effect");
        if (tick.effect)
            json.beginObject().field("id", tick.effectId).field("step", tick.effectStep).endObject();
        else
            json.null();
        json.field("alpha", tick.alpha);
        json.key("rect");
        if (tick.drawn)
            json.beginArray().value(tick.left).value(tick.top).value(tick.width).value(tick.height).endArray();
        else
            json.null();
        json.key("sounds").beginArray();
        for (const player::SoundEvent& event : tick.sounds)
            json.beginObject()
                .field("event", player::SoundEventName(event.kind))
                .field("sound", event.sound)
                .field("cue", event.cue)
                .endObject();
        json.endArray();
        json.endObject();
    }
    json.endArray();
    if (!error.empty())
        json.field("error", error);
    json.endObject();
    return json.str() + "\n";
}

int RunRender(const std::vector<std::string>& arguments)
{
    const Options options = ParseOptions(arguments);
    if (IsSWFFile(options.input))
        return RenderSWF({options.input, options.output, options.passes, options.maxTicks, options.maxSeconds});

    builders::AnimationOfflinePlayback animation(
        options.input, {options.passes, options.maxTicks, std::int64_t(options.maxSeconds) * 1000});
    player::TTolvex& player = animation.Player();
    player::TolvexPlayback& playback = animation.Playback();
    TickRecord current;
    player::ConnectSounds(playback, player,
                          [&current](const player::SoundEvent& event) { current.sounds.push_back(event); });
    // Before the cues, the tick's frame and the effect step it is about to run.
    auto cues = playback.OnSoundCues;
    playback.OnSoundCues = [&](int frameIndex) {
        current.frame = frameIndex;
        const player::ScheduledTick* tick = playback.CurrentTick();
        current.effect = tick && tick->effect >= 0;
        if (current.effect) {
            const auto& frame = *player.Frames[static_cast<std::size_t>(frameIndex)];
            current.effectId = frame.Effects[static_cast<std::size_t>(tick->effect)].EffectId;
            current.effectStep = tick->step;
        }
        cues(frameIndex);
    };

    SoundTrack track(animation.SoundFormat());
    std::vector<TickRecord> ticks;
    animation.Start();
    std::error_code failed;
    std::filesystem::create_directories(options.output, failed);
    if (!std::filesystem::is_directory(options.output))
        throw core::TolvexException("Cannot create folder " + options.output.string());
    for (;;) {
        current = TickRecord{};
        const bool shown = animation.Step();
        track.Take(animation.SoundBuffer());
        if (!shown)
            break;
        current.start = animation.Tick().start;
        current.duration = animation.Tick().duration;
        if (const player::TTolvexFrame* picture = playback.Shown()) {
            current.drawn = picture->Bitmap.has_value();
            current.alpha = picture->Bitmap ? picture->Bitmap->masterAlpha : 255;
            current.left = picture->Left;
            current.top = picture->Top;
            current.width = picture->width();
            current.height = picture->height();
        }
        char name[32];
        std::snprintf(name, sizeof name, "%05zu.png", ticks.size());
        image::WritePngFile(options.output / name, animation.Picture());
        ticks.push_back(std::move(current));
    }
    animation.Finish();
    track.Take(animation.SoundBuffer());
    playback.StopTimer();

    const std::string& tickError = animation.TickError();
    track.Save(options.output / "sound.wav");
    const std::string timeline = TimelineJson(options, player, track, ticks, animation.Passes(), tickError);
    core::WriteFileAtomically(options.output / "timeline.json",
                              std::vector<std::uint8_t>(timeline.begin(), timeline.end()));
    if (!tickError.empty())
        throw core::TolvexException(std::string(player::TolvexPlayback::TickErrorText) + tickError);
    return 0;
}

} // namespace
} // namespace tvx::cli

TVX_CLI_COMMAND(render, "render", "FILE -o DIR [--passes N] [--max-ticks N] [--max-seconds N]", tvx::cli::RunRender)
