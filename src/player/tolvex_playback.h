#pragma once

#include "player/effect_schedule.h"
#include "player/effects.h"
#include "player/tick_timer.h"
#include "player/ttolvex.h"
#include "project/tvx_file.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tvx::player {

// Plays a TTolvex into its Target: frame after frame, each for its delay, with the frames' transition
// effects one step per tick, for LoopCount passes or endlessly. What each tick shows and how long it
// lasts is the pass's schedule (PlanPass, made once per Play); Tick() draws the schedule's next tick, and
// the timer (threaded in real time, or a virtual clock) only calls it and takes the interval it sets.
// Failures inside a tick disable the timer and are reported once through OnTickError (by default the
// error message "Failed to draw image : ", a carriage return and the failure's text).
class TolvexPlayback {
public:
    using TimerFactory = std::function<std::unique_ptr<TickTimer>()>;

    explicit TolvexPlayback(TTolvex& player);
    ~TolvexPlayback();
    TolvexPlayback(const TolvexPlayback&) = delete;
    TolvexPlayback& operator=(const TolvexPlayback&) = delete;

    // Called on every tick while the player's SoundAvailable is set, before the frame is drawn, with the
    // frame about to be shown: where the sound cues run.
    std::function<void(int frameIndex)> OnSoundCues;
    // Called once when the last of LoopCount passes ends, with the timer as sender.
    std::function<void(TickTimer& sender)> OnFinish;
    // Called once when a tick fails, after the timer was disabled; by default it shows the error.
    std::function<void(const std::string& message)> OnTickError;
    // Called when Play fails, after the timer was stopped; by default it shows the error (a preview that
    // must fail quietly sets it).
    std::function<void(const std::exception& error)> OnPlayError;
    // Called after a tick changed the player's Target (a tick that draws nothing leaves it as it was).
    std::function<void()> OnTargetChanged;
    // Called by Stop to free the sounds.
    std::function<void()> OnStopSounds;

    // Makes the timer Play uses; by default a TTolvexThreadedTimer over the current dispatcher. The handlers
    // above may stop or replace the timer from inside a tick; both timers allow that.
    void SetTimerFactory(TimerFactory factory) { m_timerFactory = std::move(factory); }

    // Nothing without frames. Otherwise prepares the effects and the composition and starts a timer whose
    // first tick comes 1 ms later. A failure shows "Error displaying image".
    void Play();
    // Disables and frees the timer. The player's Clear (and so every reload) calls it too.
    void StopTimer();
    // Empties the comments, stops the timer, frees the sounds and ends a progressive read; FrameIndex stays.
    void Stop();

    // Drops frames without pixels, builds every effect's tables from its Values (which TTolvex::AddEffect
    // takes from the parameter stream) and the pass's schedule, resets the pass and the composition.
    void PrepareEffects();
    // One tick of the timer given (ticks of any other are ignored).
    void Tick(TickTimer& sender);

    // One step of the current frame for a preview while the file is still read: the effect frame when an
    // effect runs, else the first frame with pixels and without effects from FrameIndex on (moving past
    // it). Returns the picture to show, or none when there are no frames.
    TTolvexFrame* AdvanceFrame();

    // The pass as PrepareEffects planned it, and the tick now running or run last (none before the first).
    const std::vector<ScheduledTick>& Schedule() const { return m_schedule; }
    const ScheduledTick* CurrentTick() const { return m_hasCurrent ? &m_current : nullptr; }
    // The tables PrepareEffects built for an effect of a frame.
    const EffectTables& TablesOf(std::size_t frame, std::size_t effect) const { return m_tables.at(frame).at(effect); }

    TickTimer* Timer() { return m_timer.get(); }
    // The frame the next tick works on.
    int FrameIndex() const { return m_frameIndex; }
    // The frame record of the last tick, or -1 at the start of a pass.
    int CurrentFrame() const { return m_currentFrame; }
    std::uint16_t LoopsDone() const { return m_loopsDone; }
    // The shared frame that carries the picture of the current effect step.
    const TTolvexFrame& EffectFrame() const { return m_effectFrame; }
    // The picture the last tick showed (the frame or the effect frame), or none.
    const TTolvexFrame* Shown() const { return m_shown; }

    static constexpr const char* TickErrorText = "Failed to draw image : ";
    static constexpr const char* PlayErrorText = "Error displaying image";

private:
    friend class TTolvex;
    void stepEffect(TTolvexFrame& frame, const project::TEffectConfig& effect, const EffectTables& tables, int step,
                    bool standsForFrame);
    void tick();
    void reportTickError(const std::string& message);

    TTolvex& m_player;
    // The player while it lives (it forgets this playback when either goes first).
    TTolvex* m_attachedTo = nullptr;
    TimerFactory m_timerFactory;
    std::unique_ptr<TickTimer> m_timer;
    std::vector<ScheduledTick> m_schedule;
    std::vector<std::vector<EffectTables>> m_tables; // per frame, per effect
    std::size_t m_position = 0;                      // the schedule's next tick
    ScheduledTick m_current;
    bool m_hasCurrent = false;
    int m_frameIndex = 0;
    int m_currentFrame = -1;
    std::uint16_t m_loopsDone = 0;
    // Where AdvanceFrame is in the current frame's effects.
    std::size_t m_advanceEffect = 0;
    int m_advanceStep = 0;
    TTolvexFrame m_effectFrame;
    // The effect picture's storage while a step draws nothing, so that steps do not allocate.
    image::Bitmap m_spare;
    const TTolvexFrame* m_shown = nullptr;
};

} // namespace tvx::player
