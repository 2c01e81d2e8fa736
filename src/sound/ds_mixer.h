#pragma once

#include "sound/decoders/decoder.h"
#include "sound/output/audio_output.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct soxr;

namespace tvx::sound {

class TDSMixer;

// Where in the stream the ring's bytes came from: a ring of (ring position in bytes, stream time in ms)
// pairs, looked up by interpolating between the two pairs that enclose a play position.
class TDSMixerChannelTime {
public:
    static constexpr int Size = 100;
    void Clear();
    void Add(std::int64_t position, double timeMs);
    // Throws core::TolvexException("Internal Error: unable to GetPosTime") when no pair encloses it.
    double Lookup(std::int64_t position) const;

private:
    struct Pair {
        std::int64_t position = 0;
        double timeMs = 0;
    };
    std::array<Pair, Size> m_pairs{};
    int m_next = 0;
    int m_count = 0;
};

// One sound on the mixer: its decoder streams into a ring of 250 ms chunks that the mixer's output reads.
class TDSMixerChannel {
public:
    TDSMixerChannel(TDSMixer& mixer, std::string fileName, std::unique_ptr<Decoder> decoder);
    ~TDSMixerChannel();
    TDSMixerChannel(const TDSMixerChannel&) = delete;
    TDSMixerChannel& operator=(const TDSMixerChannel&) = delete;

    void Play();
    void Stop();
    void SetLoop(bool loop);
    // Moves the stream to a time; a playing channel goes on from there (its ring is refilled).
    void SetPositionMs(std::int64_t milliseconds);
    bool Loop() const { return m_loop; }
    bool Playing() const { return m_playing; }
    // DirectSound units: hundredths of a decibel, 0 = full, -10000 = silent.
    void SetVolume(int volume);
    int Volume() const { return m_volume; }

    const std::string& FileName() const { return m_fileName; }
    const StreamFormat& Format() const { return m_format; }
    std::int64_t DurationMs() const { return m_durationMs; }
    std::int64_t ChunkBytes() const { return m_chunkFrames * m_format.blockAlign; }
    std::int64_t ChunksWritten() const;
    std::int64_t StopTick() const;
    std::int64_t EndTimeMs() const;
    // Stream time at the frame the output is reading (time map lookup), 0 before play.
    double StreamTimeMs() const;
    // Frames the output has taken from this channel since Play.
    std::int64_t FramesPlayed() const;

    // Runs work on the decoder while no refill, Play or Stop touches it (the module player's positions).
    void WithDecoder(const std::function<void(Decoder&)>& work);

private:
    friend class TDSMixer;
    void refill();
    void refillLocked();
    void emptyRingLocked();
    void computeStopTimeLocked();
    std::size_t mixInto(float* out, std::size_t frames, int outRate, int outChannels);
    std::size_t takeInput(float* scratch, std::size_t frames, int outChannels);
    // The mixer's stop timer: stops once the last real sample has left, else re-arms. A due channel's
    // play generation comes back in generation.
    bool stopIfDue(std::int64_t now, std::int64_t& earliest, std::uint64_t& generation);
    // Stop, unless the channel was stopped and played again since the stop timer found it due.
    void stopGeneration(std::uint64_t generation);
    void stop(const std::uint64_t* generation);

    TDSMixer& m_mixer;
    std::string m_fileName;
    std::unique_ptr<Decoder> m_decoder;
    StreamFormat m_format;
    std::atomic<bool> m_loop{false};
    std::int64_t m_durationMs = 0;
    int m_volume = 0;
    std::atomic<float> m_gain{1.0f};
    std::atomic<bool> m_playing{false};
    std::int64_t m_chunkFrames = 0;
    int m_chunkCount = 0;
    std::vector<float> m_ring;

    // Lock choice: one channel owns two mutexes. m_decode serialises everything that moves the decoder
    // (refill on the timer thread, Play and Stop on the user-interface thread), as the ring writer must
    // never race a rewind. m_ring guards the counters the output reads; it is held only for counter
    // updates and the output's short copy, never while decoding, so a slow decoder (a MIDI synthesiser)
    // cannot stall the audio device. The slot being filled lies outside what the output may read
    // (frames written..written+chunk), so it is filled without m_ring. Order: m_decode, then m_ring.
    // A lock per channel rather than per mixer keeps one channel's refill from delaying another's Play.
    mutable std::mutex m_decode;
    mutable std::mutex m_ringLock;
    std::int64_t m_chunksWritten = 0; // guarded by m_ringLock (written under both)
    std::int64_t m_framesConsumed = 0;
    std::int64_t m_endFrame = -1; // ring frame (absolute) where the file first ended
    double m_endTimeMs = 0;       // EndTimeMs, 0 = not yet
    std::int64_t m_stopTick = 0;
    std::uint64_t m_playGeneration = 0; // counts Play calls that started the channel
    bool m_drained = false;             // the output has passed the end of a non-looping channel
    TDSMixerChannelTime m_timeMap;      // under m_ringLock
    std::deque<std::int64_t> m_seams;   // ring frames (absolute) where the file ended, not yet played past
    std::int64_t m_streamFrame = 0;     // decoder position, under m_decode
    soxr* m_resampler = nullptr;
    int m_resamplerRate = 0;
    int m_resamplerChannels = 0;
    bool m_resamplerFlushed = false;
    bool m_resampling = false; // the output's rate is not the stream's (under m_ringLock)
    std::vector<float> m_inScratch;
    std::vector<float> m_outScratch;
};

enum class MixerMode {
    Device,  // played through the process's audio device; refill and stop timers on a thread
    Offline, // pulled by Render on a virtual clock; timers run inside Render
};

// The WAV (and every other sound's) mixer: owns its channels, refills their rings every 250 ms and
// stops non-looping channels when their last sample has been played.
class TDSMixer {
public:
    explicit TDSMixer(MixerMode mode = MixerMode::Device);
    ~TDSMixer();
    TDSMixer(const TDSMixer&) = delete;
    TDSMixer& operator=(const TDSMixer&) = delete;

    static constexpr int ChunkMs = 250;

    int Count() const;
    TDSMixerChannel* Items(int index) const;
    // Opens the file with the WAV decoder; "Audio file is empty." for a file without frames.
    TDSMixerChannel* CreateChannel(const std::string& fileName);
    TDSMixerChannel* CreateChannel(const std::string& fileName, std::unique_ptr<Decoder> decoder);
    void FreeChannel(TDSMixerChannel* channel);
    void FreeAllChannels();

    int BufferLength() const { return m_bufferLength; }
    void SetBufferLength(int milliseconds);
    int ChunkCount() const { return m_bufferLength / ChunkMs; }

    int BitsPerSample() const;
    int NumChannels() const;
    int Frequency() const;
    void SetBitsPerSample(int bits);
    void SetNumChannels(int channels);
    void SetFrequency(int frequency);
    DeviceFormat OutputFormat() const;

    MixerMode Mode() const { return m_mode; }
    // Milliseconds on the mixer's clock: steady time, or the virtual time of what Render has produced.
    std::int64_t NowMs() const;

    // Offline mode: mixes the next frames (interleaved float in OutputFormat, added to out) and runs the
    // refill and stop timers as the virtual clock passes them.
    void Render(float* out, std::size_t frames);

    std::function<void(TDSMixer&, TDSMixerChannel&)> OnStop;

private:
    friend class TDSMixerChannel;
    friend class AudioDevice;
    void mixInto(float* out, std::size_t frames, int rate, int channels);
    std::vector<std::shared_ptr<TDSMixerChannel>> snapshot() const;
    void playStarted();
    void stopTimeChanged();
    void fireStop(TDSMixerChannel& channel);
    void refillAll();
    std::int64_t runStopTimer(std::int64_t now);
    void timerThread();

    MixerMode m_mode;
    mutable std::mutex m_channelsLock;
    std::vector<std::shared_ptr<TDSMixerChannel>> m_channels;
    int m_bufferLength = 3000;
    DeviceFormat m_format;
    std::atomic<bool> m_attached{false};

    // Virtual clock (offline) in frames at m_format.frequency.
    std::int64_t m_renderedFrames = 0;
    std::int64_t m_nextRefillMs = 0;
    std::atomic<bool> m_stopArmed{false};

    std::mutex m_timerLock;
    std::condition_variable m_timerWake;
    bool m_timerQuit = false;
    bool m_timerPoke = false;
    std::thread m_timer;
};

} // namespace tvx::sound
