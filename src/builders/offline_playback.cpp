#include "builders/offline_playback.h"

#include "builders/swf/swf_file.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "image/gif/gif_blocks.h"
#include "player/effect_schedule.h"
#include "player/load_into_player.h"
#include "player/sound_cues.h"
#include "player/virtual_clock.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

namespace tvx::builders {

namespace {

// The facade's loop timer looks for the end of a looping sound about once a second.
constexpr std::int64_t LoopCheckMs = 1000;

} // namespace

bool IsSWFFile(const std::filesystem::path& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    char start[3] = {};
    if (!in.read(start, sizeof start))
        return false;
    const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(start[0]), static_cast<std::uint8_t>(start[1]),
                                   static_cast<std::uint8_t>(start[2])};
    return LooksLikeSWF(bytes);
}

char SWFSoundKindLetter(std::uint8_t format)
{
    if (format == 0 || format == 3)
        return 'e';
    if (format == 2)
        return 'f';
    return 'm';
}

OfflinePlayback::OfflinePlayback(std::string fileName, const OfflineLimits& limits)
    : m_wiring(std::make_shared<player_sound::MediaWiring>(sound::MixerMode::Offline)), m_fileName(std::move(fileName)),
      m_limits(limits), m_nextLoopCheck(LoopCheckMs)
{
}

OfflinePlayback::~OfflinePlayback() = default;

std::unique_ptr<OfflinePlayback> OfflinePlayback::Open(const std::string& fileName, const OfflineLimits& limits)
{
    if (IsSWFFile(fileName))
        return std::make_unique<MovieOfflinePlayback>(fileName, limits);
    return std::make_unique<AnimationOfflinePlayback>(fileName, limits);
}

void OfflinePlayback::Start()
{
    m_over = false;
    onStart();
}

bool OfflinePlayback::Step()
{
    if (m_over)
        return false;
    std::int64_t start = 0;
    if (!onNextStart(start)) {
        m_over = true;
        return false;
    }
    // A tick is due: a limit that stops it cuts the animation short, and says which.
    if (m_ticksRun >= m_limits.maxTicks || start > m_limits.maxMs) {
        m_cutBy = m_ticksRun >= m_limits.maxTicks ? "max-ticks" : "max-seconds";
        m_over = true;
        return false;
    }
    soundTo(start);
    OfflineTick tick;
    tick.start = start;
    if (!onStep(tick)) {
        m_over = true;
        return false;
    }
    m_tick = tick;
    ++m_ticksRun;
    return true;
}

void OfflinePlayback::Finish()
{
    if (m_ticksRun > 0)
        soundTo(std::min(m_limits.maxMs, m_tick.start + m_tick.duration));
}

void OfflinePlayback::soundTo(std::int64_t ms)
{
    const sound::DeviceFormat format = m_wiring->Format();
    const auto channels = static_cast<std::size_t>(format.channels);
    for (;;) {
        const std::int64_t until = std::min(ms, m_nextLoopCheck);
        const std::int64_t frames = until * format.frequency / 1000 - m_wiring->RenderedFrames();
        if (frames > 0) {
            const std::size_t at = m_sound.size();
            m_sound.resize(at + static_cast<std::size_t>(frames) * channels, 0.0f);
            m_wiring->Render(m_sound.data() + at, static_cast<std::size_t>(frames));
        }
        if (until < m_nextLoopCheck)
            return;
        m_wiring->LoopTimerTick();
        m_nextLoopCheck += LoopCheckMs;
        if (until == ms)
            return;
    }
}

// --- GIFs, musical GIFs and projects ---

AnimationOfflinePlayback::AnimationOfflinePlayback(const std::string& fileName, const OfflineLimits& limits)
    : OfflinePlayback(fileName, limits)
{
    wire();
    const auto bytes = core::ReadWholeFile(fileName);
    // The GIF reader also takes a GIF behind a 4-byte prefix; anything else is read as a project.
    if (image::gif::HeaderOffset(bytes)) {
        m_player.LoadFromBytes(bytes);
    } else {
        m_ownProject = std::make_unique<project::TTVXFile>();
        m_ownProject->FileName = fileName;
        try {
            m_ownProject->LoadFromFileOrThrow(bytes);
        } catch (const std::exception& error) {
            throw core::TolvexException("Error loading " + fileName + ": " + error.what());
        }
        player::LoadIntoPlayer(*m_ownProject, m_player);
    }
    if (m_player.Frames.empty())
        throw core::TolvexException("No picture to play in " + fileName);
}

AnimationOfflinePlayback::AnimationOfflinePlayback(const project::TTVXFile& project, const OfflineLimits& limits)
    : OfflinePlayback(project.FileName, limits)
{
    wire();
    player::LoadIntoPlayer(project, m_player);
    if (m_player.Frames.empty())
        throw core::TolvexException("No picture to play in " +
                                    (project.FileName.empty() ? std::string("the animation") : project.FileName));
}

AnimationOfflinePlayback::~AnimationOfflinePlayback()
{
    if (m_playback)
        m_playback->StopTimer();
}

void AnimationOfflinePlayback::wire()
{
    m_player.MediaSource = m_wiring;
    m_player.SoundAvailable = m_wiring->SoundAvailable();
    m_playback = std::make_unique<player::TolvexPlayback>(m_player);
    m_playback->SetTimerFactory([] { return std::make_unique<player::VirtualClock>(); });
    player::ConnectSounds(*m_playback, m_player);
    m_playback->OnTickError = [this](const std::string& message) { failTick(message); };
}

std::vector<OfflineSound> AnimationOfflinePlayback::onSounds() const
{
    std::vector<OfflineSound> sounds;
    for (std::size_t k = 0; k < m_player.Media.size(); ++k) {
        const player::TTolvexMedia& media = *m_player.Media[k];
        const bool playable = media.Player != nullptr && media.Player->Kind() != 0;
        sounds.push_back({static_cast<int>(k), media.Kind, playable});
    }
    return sounds;
}

std::vector<OfflineSound> AnimationOfflinePlayback::onSilenceUnplayable()
{
    std::vector<OfflineSound> silent;
    for (const OfflineSound& sound : onSounds()) {
        if (sound.playable)
            continue;
        // Without an object the cues pass the sound by, as they do when no device can play it.
        player::ReleasePlayer(*m_player.Media[static_cast<std::size_t>(sound.index)]);
        silent.push_back(sound);
    }
    return silent;
}

void AnimationOfflinePlayback::onStart()
{
    m_playback->Play();
    // Play has said why it could not start (a canvas too large to hold, say); no tick would come.
    if (!m_playback->Timer())
        throw core::TolvexException("Cannot play " + FileName());
}

bool AnimationOfflinePlayback::onNextStart(std::int64_t& start)
{
    // Files that loop for ever play the passes asked for; the others end by themselves, or sooner when
    // the passes limit every file.
    if ((m_player.LoopCount == 0 || Limits().passesForEveryFile) && m_passes >= Limits().passes)
        return false;
    auto* clock = dynamic_cast<player::VirtualClock*>(m_playback->Timer());
    if (!clock || !clock->NextDue())
        return false;
    start = *clock->NextDue();
    return true;
}

bool AnimationOfflinePlayback::onStep(OfflineTick& tick)
{
    auto* clock = dynamic_cast<player::VirtualClock*>(m_playback->Timer());
    clock->RunNextTick();
    if (!TickError().empty())
        return false;
    tick.duration = clock->Interval();
    tick.frame = m_playback->CurrentTick() ? m_playback->CurrentTick()->frame : 0;
    if (m_playback->CurrentFrame() < 0)
        ++m_passes;
    return true;
}

std::int64_t AnimationOfflinePlayback::onPlannedMs() const
{
    std::int64_t pass = 0;
    for (const player::ScheduledTick& tick : m_playback->Schedule())
        pass += tick.duration;
    int passes = m_player.LoopCount == 0 ? Limits().passes : m_player.LoopCount;
    if (Limits().passesForEveryFile)
        passes = std::min(passes, Limits().passes);
    // The first tick comes 1 ms after Play.
    return std::min(Limits().maxMs, 1 + pass * passes);
}

// --- SWF movies ---

MovieOfflinePlayback::MovieOfflinePlayback(const std::string& fileName, const OfflineLimits& limits)
    : OfflinePlayback(fileName, limits)
{
    m_movie.MediaSource = m_wiring;
    m_movie.SoundAvailable = m_wiring->SoundAvailable();
    try {
        m_movie.LoadFromFile(fileName);
    } catch (const std::exception& error) {
        throw core::TolvexException("Error loading " + fileName + ": " + error.what());
    }
    m_picture = &m_movie.Canvas();
}

MovieOfflinePlayback::~MovieOfflinePlayback() = default;

std::int64_t MovieOfflinePlayback::tickStart(std::int64_t k) const
{
    return static_cast<std::int64_t>(std::llround(static_cast<double>(k) * 1000.0 / m_movie.FrameRate()));
}

std::vector<OfflineSound> MovieOfflinePlayback::onSounds() const
{
    std::vector<OfflineSound> sounds;
    for (const SWFSoundInfo& sound : m_movie.Sounds())
        sounds.push_back({sound.id, SWFSoundKindLetter(sound.format), sound.playable});
    return sounds;
}

std::vector<OfflineSound> MovieOfflinePlayback::onSilenceUnplayable()
{
    // The movie player starts no sound it cannot play; there is nothing to take out.
    std::vector<OfflineSound> silent;
    for (const OfflineSound& sound : onSounds())
        if (!sound.playable)
            silent.push_back(sound);
    return silent;
}

bool MovieOfflinePlayback::onNextStart(std::int64_t& start)
{
    if (m_stopped)
        return false;
    start = tickStart(m_ticks);
    return true;
}

bool MovieOfflinePlayback::onStep(OfflineTick& tick)
{
    const int wrapsBefore = m_movie.Wraps();
    m_movie.Step();
    // Endless movies play the passes asked for: the tick that would start another is not shown.
    if (m_movie.Wraps() > wrapsBefore && m_movie.Wraps() >= Limits().passes) {
        m_movie.StopSounds();
        return false;
    }
    tick.frame = m_movie.CurrentFrame();
    tick.duration = tickStart(m_ticks + 1) - tick.start;
    m_picture = &m_movie.Render();
    ++m_ticks;
    // A movie that stopped (or has one frame) shows nothing new from here on.
    if (!m_movie.Playing() || m_movie.FrameCount() <= 1)
        m_stopped = true;
    return true;
}

std::int64_t MovieOfflinePlayback::onPlannedMs() const
{
    const auto frames = static_cast<std::int64_t>(std::max(1, m_movie.FrameCount()));
    const std::int64_t ticks = frames <= 1 ? 1 : frames * std::max(1, Limits().passes);
    return std::min(Limits().maxMs, tickStart(ticks));
}

} // namespace tvx::builders
