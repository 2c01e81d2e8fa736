// tolvex-cli render: plays a GIF, musical GIF or project on a virtual clock, through the same tick,
// effects and sound cues as the windows, and writes what a viewer would see and hear: one PNG per tick,
// a timeline of the ticks, and the mixed sound sample-aligned with it.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "builders/media_wiring.h"
#include "cli/cli_command.h"
#include "cli/cli_swf.h"
#include "core/byte_io.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/json_writer.h"
#include "image/gif/gif_blocks.h"
#include "image/png_writer.h"
#include "player/load_into_player.h"
#include "player/sound_cues.h"
#include "player/tolvex_playback.h"
#include "player/ttolvex.h"
#include "player/virtual_clock.h"
#include "project/tvx_file.h"
#include "sound/output/audio_output.h"

namespace tvx::cli {
namespace {

constexpr int TimelineSchemaVersion = 1;
// The facade's loop timer looks for the end of a looping sound about once a second.
constexpr std::int64_t LoopCheckMs = 1000;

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

// The project, when the file is one: it owns the sound files it extracted, which the player reopens to
// rewind them, so it lives as long as the playback.
std::unique_ptr<project::TTVXFile> Load(const std::string& fileName, player::TTolvex& player)
{
    const auto bytes = core::ReadWholeFile(fileName);
    // The GIF reader also takes a GIF behind a 4-byte prefix; anything else is read as a project.
    if (image::gif::HeaderOffset(bytes)) {
        player.LoadFromBytes(bytes);
        return nullptr;
    }
    auto project = std::make_unique<project::TTVXFile>();
    project->FileName = fileName;
    try {
        project->LoadFromFileOrThrow(bytes);
    } catch (const std::exception& error) {
        throw core::TolvexException("Error loading " + fileName + ": " + error.what());
    }
    player::LoadIntoPlayer(*project, player);
    return project;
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
    explicit SoundTrack(builders::MediaWiring& wiring) : m_wiring(wiring), m_format(wiring.Format()) {}

    // Renders up to the sample of virtual time ms, running the sounds' loop check once a second.
    void RenderTo(std::int64_t ms)
    {
        for (;;) {
            const std::int64_t until = std::min(ms, m_nextLoopCheck);
            renderFrames(FrameAt(until) - m_wiring.RenderedFrames());
            if (until < m_nextLoopCheck)
                return;
            m_wiring.LoopTimerTick();
            m_nextLoopCheck += LoopCheckMs;
            if (until == ms)
                return;
        }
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
    std::int64_t FrameAt(std::int64_t ms) const { return ms * m_format.frequency / 1000; }

    void renderFrames(std::int64_t frames)
    {
        const auto channels = static_cast<std::size_t>(m_format.channels);
        const std::size_t bytesPerSample = m_format.bitsPerSample == 8 ? 1 : 2;
        constexpr std::size_t Block = 4096;
        while (frames > 0) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(frames, Block));
            m_mix.assign(n * channels, 0.0f);
            m_wiring.Render(m_mix.data(), n);
            const std::size_t at = m_pcm.size();
            m_pcm.resize(at + n * channels * bytesPerSample);
            sound::ConvertToPcm(m_mix.data(), n * channels, m_format.bitsPerSample, m_pcm.data() + at);
            frames -= static_cast<std::int64_t>(n);
        }
    }

    builders::MediaWiring& m_wiring;
    sound::DeviceFormat m_format;
    std::vector<float> m_mix;
    std::vector<std::uint8_t> m_pcm;
    std::int64_t m_nextLoopCheck = LoopCheckMs;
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

    auto wiring = std::make_shared<builders::MediaWiring>(sound::MixerMode::Offline);
    std::unique_ptr<project::TTVXFile> project;
    player::TTolvex player;
    player.MediaSource = wiring;
    player.SoundAvailable = wiring->SoundAvailable();
    project = Load(options.input, player);
    if (player.Frames.empty())
        throw core::TolvexException("No picture to render in " + options.input);

    player::TolvexPlayback playback(player);
    playback.SetTimerFactory([] { return std::make_unique<player::VirtualClock>(); });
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
    std::string tickError;
    playback.OnTickError = [&tickError](const std::string& message) { tickError = message; };

    SoundTrack track(*wiring);
    std::vector<TickRecord> ticks;
    int passes = 0;
    const std::int64_t limitMs = std::int64_t(options.maxSeconds) * 1000;
    playback.Play();
    // Play has said why it could not start (a canvas too large to hold, say); no tick would come.
    if (!playback.Timer())
        throw core::TolvexException("Cannot play " + options.input);
    std::error_code failed;
    std::filesystem::create_directories(options.output, failed);
    if (!std::filesystem::is_directory(options.output))
        throw core::TolvexException("Cannot create folder " + options.output.string());
    while (static_cast<int>(ticks.size()) < options.maxTicks) {
        auto* clock = dynamic_cast<player::VirtualClock*>(playback.Timer());
        if (!clock || !clock->NextDue() || *clock->NextDue() > limitMs)
            break;
        const std::int64_t start = *clock->NextDue();
        track.RenderTo(start);
        current = TickRecord{};
        current.start = start;
        clock->RunNextTick();
        if (!tickError.empty())
            break;
        current.duration = clock->Interval();
        if (const player::TTolvexFrame* shown = playback.Shown()) {
            current.drawn = shown->Bitmap.has_value();
            current.alpha = shown->Bitmap ? shown->Bitmap->masterAlpha : 255;
            current.left = shown->Left;
            current.top = shown->Top;
            current.width = shown->width();
            current.height = shown->height();
        }
        char picture[32];
        std::snprintf(picture, sizeof picture, "%05zu.png", ticks.size());
        image::WritePngFile(options.output / picture, player.Target);
        ticks.push_back(std::move(current));
        if (playback.CurrentFrame() < 0) {
            ++passes;
            // Files that loop for ever play the passes asked for; the others end by themselves.
            if (player.LoopCount == 0 && passes >= options.passes)
                break;
        }
    }
    if (!ticks.empty())
        track.RenderTo(std::min(limitMs, ticks.back().start + ticks.back().duration));
    playback.StopTimer();

    track.Save(options.output / "sound.wav");
    const std::string timeline = TimelineJson(options, player, track, ticks, passes, tickError);
    core::WriteFileAtomically(options.output / "timeline.json",
                              std::vector<std::uint8_t>(timeline.begin(), timeline.end()));
    if (!tickError.empty())
        throw core::TolvexException(std::string(player::TolvexPlayback::TickErrorText) + tickError);
    return 0;
}

} // namespace
} // namespace tvx::cli

TVX_CLI_COMMAND(render, "render", "FILE -o DIR [--passes N] [--max-ticks N] [--max-seconds N]", tvx::cli::RunRender)
