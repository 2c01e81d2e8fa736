// tolvex-cli render: plays a GIF, musical GIF or project on a virtual clock, through the same tick,
// effects and sound cues as the windows, and writes what a viewer would see and hear: one PNG per tick,
// a timeline of the ticks, and the mixed sound sample-aligned with it.

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "builders/offline_playback.h"
#include "cli/cli_command.h"
#include "cli/cli_swf.h"
#include "core/budget.h"
#include "core/byte_io.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/json_writer.h"
#include "core/parallel.h"
#include "core/temporary_file.h"
#include "image/png_writer.h"
#include "player/sound_cues.h"
#include "player/tolvex_playback.h"
#include "player/ttolvex.h"
#include "project/tvx_file.h"
#include "sound/output/audio_output.h"

namespace tvx::cli {
namespace {

constexpr int TimelineSchemaVersion = 1;

namespace fs = std::filesystem;

// Exit status of a render that a safety cap cut short: its files are whole, but they are not the whole
// animation.
constexpr int ExitCutShort = 3;

struct Options {
    std::string input;
    fs::path output;
    // Passes for every file: endless files play 1 unless told, the others their loop count unless told
    // fewer.
    std::optional<int> passes;
    int maxTicks = 100000;
    int maxSeconds = 900;
    bool force = false;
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
        else if (argument == "--force")
            options.force = true;
        else if (argument.size() > 1 && argument[0] == '-')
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
    if (options.output == "-")
        throw UsageError{"-o - is not supported: a render is a folder of files"};
    return options;
}

// What a render writes: numbered pictures, the sound and the timeline.
bool IsRenderFile(const std::string& name)
{
    if (name == "timeline.json" || name == "sound.wav")
        return true;
    if (name.size() < 9 || !name.ends_with(".png"))
        return false;
    return name.find_first_not_of("0123456789") == name.size() - 4;
}

// Where a render goes: a fresh folder beside DIR that takes DIR's place only once every file is in it, so
// an earlier render is replaced whole (never new pictures beside stale ones) and a failed one leaves DIR
// as it was. A DIR that holds other files is refused, unless told to go ahead: then the render's own
// files in it are replaced and the others kept.
class RenderFolder {
public:
    RenderFolder(const fs::path& target, bool force) : m_target(target)
    {
        std::error_code error;
        const auto status = fs::symlink_status(target, error);
        m_exists = fs::exists(status);
        if (m_exists && !fs::is_directory(fs::status(target, error)))
            throw core::TolvexException("Cannot render into " + target.string() + ": it is not a folder");
        if (m_exists) {
            for (const auto& entry : fs::directory_iterator(target, error)) {
                const std::string name = entry.path().filename().string();
                if (IsRenderFile(name))
                    continue;
                if (!force)
                    throw core::TolvexException("Cannot render into " + target.string() + ": it holds " + name +
                                                " and other files that are not a render's; give an empty or new "
                                                "folder, or --force to replace only the render's files in it");
                m_keepOthers = true;
            }
        }
        const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
        fs::create_directories(parent, error);
        removeStaleFolders(parent);
        std::string pattern = (parent / ("." + target.filename().string() + ".render-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw core::TolvexException(core::WithReason("Cannot create folder " + target.string(), errno));
        m_staging = pattern;
        // Held while the render runs, so that another render's clean-up knows this folder is in use.
        m_lock = ::open(m_staging.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_lock >= 0)
            ::flock(m_lock, LOCK_EX | LOCK_NB);
    }

    ~RenderFolder()
    {
        std::error_code ignored;
        if (!m_staging.empty())
            fs::remove_all(m_staging, ignored);
        if (m_lock >= 0)
            ::close(m_lock);
    }

    RenderFolder(const RenderFolder&) = delete;
    RenderFolder& operator=(const RenderFolder&) = delete;

    const fs::path& Files() const { return m_staging; }

    void Commit()
    {
        std::error_code error;
        if (m_keepOthers) {
            for (const auto& entry : fs::directory_iterator(m_target, error))
                if (IsRenderFile(entry.path().filename().string()))
                    fs::remove(entry.path(), error);
            for (const auto& entry : fs::directory_iterator(m_staging, error))
                fs::rename(entry.path(), m_target / entry.path().filename(), error);
        } else if (!m_exists) {
            fs::rename(m_staging, m_target, error);
            if (!error)
                m_staging.clear();
        } else if (::renameat2(AT_FDCWD, m_staging.c_str(), AT_FDCWD, m_target.c_str(), RENAME_EXCHANGE) != 0) {
            // No exchange on this file system: the old render steps aside for a moment.
            const fs::path aside = m_staging.string() + ".old";
            fs::rename(m_target, aside, error);
            if (!error)
                fs::rename(m_staging, m_target, error);
            if (!error) {
                m_staging = aside;
            }
        }
        if (error)
            throw core::TolvexException("Cannot put the render in place in " + m_target.string() + ": " +
                                        error.message());
    }

private:
    // Folders of renders that were killed before they were put in place.
    void removeStaleFolders(const fs::path& parent) const
    {
        const std::string prefix = "." + m_target.filename().string() + ".render-";
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(parent, error)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with(prefix) || !entry.is_directory(error) || entry.is_symlink(error))
                continue;
            const int fd = ::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0)
                continue;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                fs::remove_all(entry.path(), error);
            ::close(fd);
        }
    }

    fs::path m_target;
    fs::path m_staging;
    bool m_exists = false;
    bool m_keepOthers = false;
    int m_lock = -1;
};

// Pictures are encoded on up to `encoders` cores while the playback goes on: a copy of each shown picture
// waits for the next free encoder (one copy at most waits), so no more than encoders + 2 copies exist at
// once, which is what the memory budget was asked for. Playing and encoding overlap; the first failure is
// thrown by Add or Finish.
class PictureWriter {
public:
    PictureWriter(fs::path folder, std::size_t encoders) : m_folder(std::move(folder))
    {
        for (std::size_t t = 0; t < encoders; ++t)
            m_encoders.emplace_back([this] { encode(); });
    }

    ~PictureWriter() { stop(); }
    PictureWriter(const PictureWriter&) = delete;
    PictureWriter& operator=(const PictureWriter&) = delete;

    void Add(const image::Bitmap& picture, std::size_t index)
    {
        Pending job{picture, index};
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [this] { return m_queue.empty() || m_failure; });
        rethrow();
        m_queue.push_back(std::move(job));
        m_ready.notify_one();
    }

    // Waits until every picture is written.
    void Finish()
    {
        stop();
        std::lock_guard lock(m_mutex);
        rethrow();
    }

private:
    struct Pending {
        image::Bitmap picture;
        std::size_t index;
    };

    void encode()
    {
        for (;;) {
            Pending job;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return !m_queue.empty() || m_closed; });
                if (m_queue.empty())
                    return;
                job = std::move(m_queue.front());
                m_queue.pop_front();
                m_room.notify_one();
            }
            try {
                char name[32];
                std::snprintf(name, sizeof name, "%05zu.png", job.index);
                core::WriteNewFile(m_folder / name, image::EncodePng(job.picture));
            } catch (...) {
                std::lock_guard lock(m_mutex);
                if (!m_failure)
                    m_failure = std::current_exception();
                m_queue.clear();
                m_room.notify_all();
            }
        }
    }

    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_ready.notify_all();
        for (auto& encoder : m_encoders)
            if (encoder.joinable())
                encoder.join();
    }

    void rethrow()
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

    fs::path m_folder;
    std::deque<Pending> m_queue;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_room;
    std::exception_ptr m_failure;
    bool m_closed = false;
    std::vector<std::thread> m_encoders;
};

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
        // The samples follow the header as they are: no second copy of a sound that may be long.
        const std::uint8_t pad = 0;
        const std::span<const std::uint8_t> pieces[] = {w.data(), m_pcm, std::span(&pad, m_pcm.size() & 1)};
        core::WriteNewFile(file, pieces);
    }

    const sound::DeviceFormat& Format() const { return m_format; }

private:
    sound::DeviceFormat m_format;
    std::vector<std::uint8_t> m_pcm;
};

// Why a render stopped before the animation did, when a safety cap stopped it.
struct Cut {
    const char* by = nullptr; // "max-ticks" or "max-seconds"
    std::int64_t limit = 0;
};

std::string TimelineJson(const Options& options, const player::TTolvex& player, const SoundTrack& track,
                         const std::vector<TickRecord>& ticks, int passes, const std::string& error, const Cut& cut)
{
    core::JsonWriter json;
    json.beginObject();
    json.field("schema", TimelineSchemaVersion);
    json.key("file").fileName(options.input);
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
    if (cut.by)
        json.key("cut").beginObject().field("by", cut.by).field("limit", cut.limit).endObject();
    if (!error.empty())
        json.field("error", error);
    json.endObject();
    return json.str() + "\n";
}

// Standard input as a file of the temporary folder, for the playbacks that open files by name.
class StandardInputFile {
public:
    StandardInputFile()
    {
        const auto bytes = ReadInputFile("-");
        m_path = core::TemporaryFiles().CreateFile("input", bytes);
        if (m_path.empty())
            throw core::TolvexException("Cannot keep standard input in the temporary folder");
    }
    ~StandardInputFile()
    {
        std::error_code ignored;
        fs::remove(m_path, ignored);
    }
    StandardInputFile(const StandardInputFile&) = delete;
    StandardInputFile& operator=(const StandardInputFile&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

int RunRender(const std::vector<std::string>& arguments)
{
    const Options options = ParseOptions(arguments);
    std::optional<StandardInputFile> piped;
    if (options.input == "-")
        piped.emplace();
    const std::string input = piped ? piped->Path() : options.input;
    // --passes limits every file; without it endless files play one pass and the others their loop count.
    builders::OfflineLimits limits{options.passes.value_or(1), options.maxTicks,
                                   std::int64_t(options.maxSeconds) * 1000};
    limits.passesForEveryFile = options.passes.has_value();
    if (IsSWFFile(input)) {
        RenderFolder folder(options.output, options.force);
        const int status =
            RenderSWF({input, folder.Files(), options.passes.value_or(1), options.maxTicks, options.maxSeconds});
        folder.Commit();
        return status;
    }

    builders::AnimationOfflinePlayback animation(input, limits);
    player::TTolvex& player = animation.Player();
    player::TolvexPlayback& playback = animation.Playback();
    // Sounds are played from files of the temporary folder; one that takes no files would only show as
    // sounds that cannot play.
    if (!player.Media.empty())
        if (const std::string problem = core::TemporaryFolderProblem(); !problem.empty())
            throw core::TolvexException(problem);
    // The player's four canvases (background, canvas, saved canvas, shown picture) and one copy per
    // picture being encoded: refused at once when even one copy would not fit, else as many copies as
    // there are cores and room for.
    const std::uint64_t canvasBytes = std::uint64_t(player.ScreenWidth) * player.ScreenHeight * 4;
    core::CheckPicture(player.ScreenWidth, player.ScreenHeight);
    core::CheckMemory(canvasBytes * 5);
    const auto budget = core::CurrentResourceLimits();
    const std::uint64_t room = budget.maxBytes - std::min(budget.maxBytes, core::CurrentBudgetCounters().claimed);
    // Half of what is left beside the canvases and the player's cache of decoded frames goes to the
    // encoders' copies (two more than there are encoders).
    const std::uint64_t held = canvasBytes * 5 + player.BitmapBudgetBytes;
    const std::uint64_t spare = room > held ? (room - held) / 2 : 0;
    const std::uint64_t fitting = canvasBytes == 0 ? core::WorkerCount() : spare / canvasBytes;
    const std::size_t copies =
        static_cast<std::size_t>(std::clamp<std::uint64_t>(fitting > 2 ? fitting - 2 : 1, 1, core::WorkerCount()));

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
    RenderFolder folder(options.output, options.force);
    PictureWriter pictures(folder.Files(), copies);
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
        pictures.Add(animation.Picture(), ticks.size());
        ticks.push_back(std::move(current));
    }
    pictures.Finish();
    animation.Finish();
    track.Take(animation.SoundBuffer());
    playback.StopTimer();

    const std::string& tickError = animation.TickError();
    Cut cut;
    if (const char* by = animation.CutBy())
        cut = {by, std::string(by) == "max-ticks" ? options.maxTicks : options.maxSeconds};
    track.Save(folder.Files() / "sound.wav");
    const std::string timeline = TimelineJson(options, player, track, ticks, animation.Passes(), tickError, cut);
    core::WriteNewFile(folder.Files() / "timeline.json", std::vector<std::uint8_t>(timeline.begin(), timeline.end()));
    folder.Commit();
    if (!tickError.empty())
        throw core::TolvexException(std::string(player::TolvexPlayback::TickErrorText) + tickError);
    if (cut.by) {
        std::cerr << "tolvex-cli render: stopped at the --" << cut.by << " limit of " << cut.limit << " after "
                  << ticks.size() << " pictures and " << animation.Passes()
                  << " whole passes, before the animation ended (it asks for "
                  << (player.LoopCount == 0 ? std::string("endless") : std::to_string(player.LoopCount))
                  << " passes; --passes N plays fewer)\n";
        return ExitCutShort;
    }
    return 0;
}

} // namespace
} // namespace tvx::cli

TVX_CLI_COMMAND(render, "render", "FILE|- -o DIR [--passes N] [--max-ticks N] [--max-seconds N] [--force]",
                tvx::cli::RunRender)
