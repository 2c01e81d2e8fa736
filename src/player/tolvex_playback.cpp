// The playback tick: which picture a tick shows, for how long, and when a pass and the playback end.

#include "player/tolvex_playback.h"

#include "core/interaction.h"
#include "player/threaded_timer.h"

#include <algorithm>
#include <exception>

namespace tvx::player {

namespace {

// Restore previous in the packed byte: effect steps leave the canvas as they found it.
constexpr std::uint8_t StepPacked = gif::DisposalBits(gif::Disposal::RestorePrevious) << 2;

std::uint16_t toU16(int value)
{
    return static_cast<std::uint16_t>(std::clamp(value, 0, 65535));
}

} // namespace

TolvexPlayback::TolvexPlayback(TTolvex& player) : m_player(player), m_attachedTo(&player)
{
    player.m_playbacks.push_back(this);
    m_timerFactory = [] { return std::make_unique<TTolvexThreadedTimer>(); };
    m_effectFrame.HasControl = true;
    m_effectFrame.Control.delay = EffectStepDelay;
    m_effectFrame.Control.packed = StepPacked;
}

TolvexPlayback::~TolvexPlayback()
{
    StopTimer();
    if (m_attachedTo)
        std::erase(m_attachedTo->m_playbacks, this);
}

void TolvexPlayback::PrepareEffects()
{
    auto& frames = m_player.Frames;
    std::erase_if(frames, [](const auto& frame) { return frame->PixelCount == 0; });
    m_tables.clear();
    m_tables.reserve(frames.size());
    for (const auto& frame : frames) {
        auto& tables = m_tables.emplace_back();
        tables.reserve(frame->Effects.size());
        for (const auto& effect : frame->Effects)
            tables.push_back(PrepareEffectTables(effect, frame->width(), frame->height()));
    }
    m_schedule = PlanPass(m_player);
    m_position = 0;
    m_hasCurrent = false;
    m_loopsDone = 0;
    m_frameIndex = 0;
    m_advanceEffect = 0;
    m_advanceStep = 0;
    m_player.PrepareComposition();
    m_effectFrame.HasControl = true;
    m_effectFrame.Control.delay = EffectStepDelay;
    m_effectFrame.Control.packed = StepPacked;
    m_effectFrame.Bitmap.reset();
    m_effectFrame.PixelCount = 0;
    m_currentFrame = -1;
    m_shown = nullptr;
}

void TolvexPlayback::Play()
{
    if (m_player.Frames.empty())
        return;
    try {
        PrepareEffects();
        // A playing player gets a new timer; the old one goes rather than ticking on beside it.
        m_timer = m_timerFactory();
        m_timer->SetOnTimer([this](TickTimer& sender) { Tick(sender); });
        m_timer->SetAllowZero(false);
        m_timer->SetInterval(1);
        m_timer->SetEnabled(true);
    } catch (const std::exception& error) {
        // A timer of an earlier Play must not go on ticking over buffers half made.
        StopTimer();
        if (OnPlayError)
            OnPlayError(error);
        else
            core::ShowError(error, PlayErrorText);
    }
}

void TolvexPlayback::StopTimer()
{
    try {
        if (m_timer)
            m_timer->SetEnabled(false);
    } catch (...) {
    }
    m_timer.reset();
}

void TolvexPlayback::Stop()
{
    m_player.Comments.clear();
    StopTimer();
    if (OnStopSounds)
        OnStopSounds();
    m_player.CloseProgressive();
}

void TolvexPlayback::stepEffect(TTolvexFrame& frame, const project::TEffectConfig& effect, const EffectTables& tables,
                                int step, bool standsForFrame)
{
    const image::Bitmap& picture = m_player.FrameBitmap(frame);
    const EffectSource source{
        picture, frame.width(), frame.height(), &m_player.BackgroundLayer, m_player.ScreenWidth, m_player.ScreenHeight};
    // The last step's storage is reused; the effect frame holds no picture until this step has drawn, so
    // a step that fails leaves nothing half-made to show.
    image::Bitmap work;
    if (m_effectFrame.Bitmap) {
        work = std::move(*m_effectFrame.Bitmap);
        m_effectFrame.Bitmap.reset();
    } else {
        work = std::move(m_spare);
        m_spare = image::Bitmap();
    }
    m_effectFrame.PixelCount = 0;
    const EffectStep drawn = StepEffect(effect, tables, step, source, work);

    m_effectFrame.Descriptor.width = toU16(drawn.width);
    m_effectFrame.Descriptor.height = toU16(drawn.height);
    m_effectFrame.Control.delay = toU16(EffectTickDelay(effect));
    if (drawn.atOrigin) {
        m_effectFrame.Left = 0;
        m_effectFrame.Top = 0;
    }
    if (drawn.drawn) {
        m_effectFrame.PixelCount = static_cast<std::uint32_t>(work.pixelCount());
        m_effectFrame.Bitmap = std::move(work);
    } else {
        // Nothing drawn: the effect frame has no picture, and the screen keeps what it shows.
        m_spare = std::move(work);
    }
    if (standsForFrame) {
        // The last step stands for the frame: its delay and disposal.
        m_effectFrame.Control.delay = frame.Control.delay;
        m_effectFrame.Control.packed = frame.Control.packed;
    }
}

void TolvexPlayback::Tick(TickTimer& sender)
{
    if (&sender != m_timer.get())
        return;
    try {
        tick();
    } catch (const std::exception& error) {
        if (m_timer)
            m_timer->SetEnabled(false);
        reportTickError(error.what());
    } catch (...) {
        if (m_timer)
            m_timer->SetEnabled(false);
        reportTickError("unknown error");
    }
}

void TolvexPlayback::reportTickError(const std::string& message)
{
    if (OnTickError) {
        OnTickError(message);
        return;
    }
    core::ShowMessage(std::string(TickErrorText) + "\r" + message, core::MessageKind::Error);
}

void TolvexPlayback::tick()
{
    auto& frames = m_player.Frames;
    if (m_position >= m_schedule.size())
        m_position = 0;
    if (m_schedule.empty() || static_cast<std::size_t>(m_schedule[m_position].frame) >= frames.size() ||
        m_tables.size() != frames.size()) {
        // The frames changed while playing (a caller that edits them without Play): nothing planned to show.
        if (m_timer)
            m_timer->SetEnabled(false);
        return;
    }
    // A copy: a handler below may Play again, which plans anew.
    const ScheduledTick planned = m_schedule[m_position];
    const std::size_t position = m_position;
    m_current = planned;
    m_hasCurrent = true;
    m_frameIndex = planned.frame;
    if (m_currentFrame < 0)
        m_player.ResetCanvas();
    if (m_player.SoundAvailable && OnSoundCues)
        OnSoundCues(planned.frame);

    const auto index = static_cast<std::size_t>(planned.frame);
    TTolvexFrame& frame = *frames[index];
    m_currentFrame = planned.frame;
    m_player.FrameIndex = planned.frame;
    if (frame.PixelCount > 0)
        m_player.FrameBitmap(frame);

    TTolvexFrame* shown = &frame;
    if (planned.effect >= 0) {
        const auto e = static_cast<std::size_t>(planned.effect);
        m_effectFrame.Control.packed = StepPacked;
        m_effectFrame.Left = frame.Left;
        m_effectFrame.Top = frame.Top;
        stepEffect(frame, frame.Effects.at(e), m_tables.at(index).at(e), planned.step, planned.endsFrame);
        shown = &m_effectFrame;
    }
    m_player.ShowPicture(*shown);
    m_shown = shown;
    if (OnTargetChanged && (shown->Bitmap || shown->PixelCount > 0))
        OnTargetChanged();

    // The handlers above may have stopped playback.
    if (m_timer)
        m_timer->SetInterval(static_cast<std::uint32_t>(std::clamp<std::int64_t>(planned.duration, 0, 0xFFFFFFFF)));

    m_position = position + 1;
    if (m_position < m_schedule.size()) {
        m_frameIndex = m_schedule[m_position].frame;
        return;
    }

    // The pass is over.
    m_position = 0;
    m_frameIndex = 0;
    m_currentFrame = -1;
    if (m_player.LoopCount > 0) {
        ++m_loopsDone;
        if (m_timer)
            m_timer->SetEnabled(m_loopsDone < m_player.LoopCount);
        // Last: the handler may stop or restart playback.
        if (m_loopsDone == m_player.LoopCount && OnFinish && m_timer)
            OnFinish(*m_timer);
    }
}

TTolvexFrame* TolvexPlayback::AdvanceFrame()
{
    auto& frames = m_player.Frames;
    if (frames.empty()) {
        m_currentFrame = -1;
        m_shown = nullptr;
        return nullptr;
    }
    // Every frame is visited at most twice (once to finish its effects, once more), so frames that are
    // all empty or all effects cannot hold the preview in a loop.
    TTolvexFrame* last = nullptr;
    for (std::size_t visits = 0; visits <= 2 * frames.size(); ++visits) {
        if (m_frameIndex < 0 || static_cast<std::size_t>(m_frameIndex) >= frames.size())
            m_frameIndex = 0;
        const auto index = static_cast<std::size_t>(m_frameIndex);
        TTolvexFrame& frame = *frames[index];
        m_currentFrame = m_frameIndex;
        if (m_advanceEffect < frame.Effects.size()) {
            // The frame's own disposal, not that of effect steps: the preview shows the steps one by one.
            const project::TEffectConfig& effect = frame.Effects[m_advanceEffect];
            const int step = m_advanceStep;
            const bool lastStep = step + 1 >= EffectTicks(effect);
            m_effectFrame.Control.packed = frame.Control.packed;
            m_effectFrame.Left = frame.Left;
            m_effectFrame.Top = frame.Top;
            stepEffect(frame, effect, PrepareEffectTables(effect, frame.width(), frame.height()), step,
                       lastStep && m_advanceEffect + 1 == frame.Effects.size());
            m_advanceStep = lastStep ? 0 : step + 1;
            m_advanceEffect += lastStep ? 1 : 0;
            m_shown = &m_effectFrame;
            return &m_effectFrame;
        }
        m_advanceEffect = 0;
        m_advanceStep = 0;
        if (frame.PixelCount > 0)
            m_player.FrameBitmap(frame);
        m_frameIndex = static_cast<int>((index + 1) % frames.size());
        last = &frame;
        if (frame.PixelCount > 0 && frame.Effects.empty())
            break;
    }
    m_shown = last;
    return last;
}

} // namespace tvx::player
