#pragma once

// A media object that plays nothing and records every call, so cue tests need no sound.

#include "core/errors.h"
#include "core/file_types.h"
#include "player/media_interface.h"
#include "player/sound_cues.h"
#include "player/tolvex_playback.h"
#include "player/ttolvex.h"
#include "player/virtual_clock.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tvx::player::test {

// Calls as "<object>:<operation>", in order, across every object of one source.
using CallLog = std::vector<std::string>;

class FakeMedia : public TolvexMediaPlayer {
public:
    FakeMedia(std::shared_ptr<CallLog> log, int id, std::set<std::string> failing)
        : m_log(std::move(log)), m_id(id), m_failing(std::move(failing))
    {
    }
    void SetFileName(const std::string& fileName) override { m_fileName = fileName; }
    void Open() override
    {
        record("open");
        const char kind = static_cast<char>(core::FileTypeCode(m_fileName));
        m_kind = IsSoundKind(kind) ? kind : 0;
        m_playing = false;
    }
    void LoadFromMemory(char kind, std::span<const std::uint8_t>) override
    {
        record("load");
        m_kind = kind;
    }
    char Kind() const override { return m_kind; }
    void Play() override
    {
        record("play");
        if (!m_kind)
            throw core::TolvexException("Device not assigned");
        m_playing = true;
    }
    void Stop() override
    {
        record("stop");
        m_playing = false;
    }
    void Close() override
    {
        record("close");
        m_playing = false;
    }
    void SetLoop(bool loop) override { m_loop = loop; }
    bool Loop() const override { return m_loop; }
    bool IsPlaying() const override { return m_playing; }

private:
    void record(const std::string& operation)
    {
        m_log->push_back(std::to_string(m_id) + ":" + operation);
        if (m_failing.count(operation))
            throw core::TolvexException("fake " + operation + " failed");
    }
    std::shared_ptr<CallLog> m_log;
    int m_id;
    std::set<std::string> m_failing;
    std::string m_fileName;
    char m_kind = 0;
    bool m_loop = false;
    bool m_playing = false;
};

class FakeMediaSource : public MediaProvider {
public:
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    bool available = true;
    // Operations every object made from now on fails ("open", "play", ...).
    std::set<std::string> failing;
    std::vector<FakeMedia*> made;

    std::unique_ptr<TolvexMediaPlayer> CreatePlayer() override
    {
        auto media = std::make_unique<FakeMedia>(log, static_cast<int>(made.size()), failing);
        made.push_back(media.get());
        return media;
    }
    bool SoundAvailable() override { return available; }
};

// Plays on a virtual clock: the playback's timer is a VirtualClock it owns.
struct VirtualPlayback {
    explicit VirtualPlayback(TTolvex& player) : playback(player)
    {
        playback.SetTimerFactory([] { return std::make_unique<VirtualClock>(); });
    }
    // Delivers up to ticks ticks; returns how many came.
    int Run(int ticks)
    {
        int done = 0;
        while (done < ticks) {
            auto* clock = dynamic_cast<VirtualClock*>(playback.Timer());
            if (!clock || !clock->RunNextTick())
                break;
            ++done;
        }
        return done;
    }
    TolvexPlayback playback;
};

} // namespace tvx::player::test
