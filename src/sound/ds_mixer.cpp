#include "sound/ds_mixer.h"

#include "core/errors.h"
#include "sound/audio_device.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <soxr.h>
#include <utility>

namespace tvx::sound {
namespace {

std::int64_t SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Output channels from stream channels: mono is copied to every side, more channels than the output
// has are folded to mono or cut to the first ones.
void MapFrame(const float* in, int inChannels, float* out, int outChannels)
{
    if (inChannels == outChannels) {
        std::copy_n(in, outChannels, out);
    } else if (outChannels == 1) {
        float sum = 0;
        for (int c = 0; c < inChannels; ++c)
            sum += in[c];
        out[0] = sum / static_cast<float>(inChannels);
    } else {
        for (int c = 0; c < outChannels; ++c)
            out[c] = in[std::min(c, inChannels - 1)];
    }
}

} // namespace

// --- TDSMixerChannelTime ---------------------------------------------------------------------------

void TDSMixerChannelTime::Clear()
{
    m_next = 0;
    m_count = 0;
}

void TDSMixerChannelTime::Add(std::int64_t position, double timeMs)
{
    m_pairs[static_cast<std::size_t>(m_next)] = Pair{position, timeMs};
    m_next = (m_next + 1) % Size;
    m_count = std::min(m_count + 1, Size);
}

double TDSMixerChannelTime::Lookup(std::int64_t position) const
{
    // From the newest pair backwards: the first two consecutive pairs that enclose the position.
    for (int back = 1; back < m_count; ++back) {
        const Pair& newer = m_pairs[static_cast<std::size_t>((m_next - back + Size) % Size)];
        const Pair& older = m_pairs[static_cast<std::size_t>((m_next - back - 1 + Size) % Size)];
        if (older.position <= position && position < newer.position) {
            const double span = static_cast<double>(newer.position - older.position);
            return older.timeMs + (newer.timeMs - older.timeMs) * static_cast<double>(position - older.position) / span;
        }
    }
    throw core::TolvexException("Internal Error: unable to GetPosTime");
}

// --- TDSMixerChannel -------------------------------------------------------------------------------

TDSMixerChannel::TDSMixerChannel(TDSMixer& mixer, std::string fileName, std::unique_ptr<Decoder> decoder)
    : m_mixer(mixer), m_fileName(std::move(fileName)), m_decoder(std::move(decoder))
{
    m_format = m_decoder->format();
    const std::int64_t length = m_decoder->lengthFrames();
    if (length == 0)
        throw core::TolvexException("Audio file is empty.");
    if (length > 0)
        m_durationMs = std::llround(static_cast<double>(length) * 1000.0 / m_format.sampleRate);
    m_chunkFrames = std::int64_t(m_format.sampleRate) * TDSMixer::ChunkMs / 1000;
    m_chunkCount = mixer.ChunkCount();
    m_ring.assign(static_cast<std::size_t>(m_chunkFrames * m_chunkCount * m_format.channels), 0.0f);
}

TDSMixerChannel::~TDSMixerChannel()
{
    Stop();
    if (m_resampler)
        soxr_delete(m_resampler);
}

std::int64_t TDSMixerChannel::ChunksWritten() const
{
    std::lock_guard ring(m_ringLock);
    return m_chunksWritten;
}

std::int64_t TDSMixerChannel::StopTick() const
{
    std::lock_guard ring(m_ringLock);
    return m_stopTick;
}

std::int64_t TDSMixerChannel::EndTimeMs() const
{
    std::lock_guard ring(m_ringLock);
    return std::llround(m_endTimeMs);
}

std::int64_t TDSMixerChannel::FramesPlayed() const
{
    std::lock_guard ring(m_ringLock);
    return m_framesConsumed;
}

double TDSMixerChannel::StreamTimeMs() const
{
    std::lock_guard ring(m_ringLock);
    if (m_chunksWritten == 0)
        return 0;
    const std::int64_t ringFrames = m_chunkFrames * m_chunkCount;
    return m_timeMap.Lookup((m_framesConsumed % ringFrames) * m_format.blockAlign);
}

void TDSMixerChannel::SetVolume(int volume)
{
    m_volume = std::clamp(volume, -10000, 0);
    m_gain = m_volume == 0 ? 1.0f : static_cast<float>(std::pow(10.0, m_volume / 2000.0));
}

void TDSMixerChannel::WithDecoder(const std::function<void(Decoder&)>& work)
{
    std::lock_guard decode(m_decode);
    work(*m_decoder);
}

void TDSMixerChannel::Play()
{
    {
        std::lock_guard decode(m_decode);
        if (m_playing)
            return;
        bool prime = false;
        {
            std::lock_guard ring(m_ringLock);
            prime = m_chunksWritten == 0;
        }
        if (prime)
            refillLocked();
        std::lock_guard ring(m_ringLock);
        m_playing = true;
        ++m_playGeneration;
        computeStopTimeLocked();
    }
    m_mixer.playStarted();
}

void TDSMixerChannel::Stop()
{
    stop(nullptr);
}

void TDSMixerChannel::stopGeneration(std::uint64_t generation)
{
    stop(&generation);
}

void TDSMixerChannel::stop(const std::uint64_t* generation)
{
    bool wasPlaying = false;
    {
        std::lock_guard decode(m_decode);
        {
            std::lock_guard ring(m_ringLock);
            // The stop timer decides outside the channel's locks; a Stop and Play in between started a
            // new pass that its decision is not about.
            if (generation && *generation != m_playGeneration)
                return;
            wasPlaying = m_playing.exchange(false);
            emptyRingLocked();
        }
        if (wasPlaying || m_streamFrame != 0)
            m_decoder->rewind();
        m_streamFrame = 0;
    }
    if (wasPlaying)
        m_mixer.fireStop(*this);
}

void TDSMixerChannel::emptyRingLocked()
{
    m_endTimeMs = 0;
    m_endFrame = -1;
    m_stopTick = 0;
    m_chunksWritten = 0;
    m_framesConsumed = 0;
    m_drained = false;
    m_timeMap.Clear();
    m_seams.clear();
    if (m_resampler)
        soxr_clear(m_resampler);
    m_resamplerFlushed = false;
}

void TDSMixerChannel::SetLoop(bool loop)
{
    std::lock_guard ring(m_ringLock);
    if (m_loop == loop)
        return;
    m_loop = loop;
    computeStopTimeLocked();
}

void TDSMixerChannel::SetPositionMs(std::int64_t milliseconds)
{
    const bool wasPlaying = m_playing;
    {
        std::lock_guard decode(m_decode);
        {
            std::lock_guard ring(m_ringLock);
            m_playing = false;
            emptyRingLocked();
        }
        // Seeking may decode up to the position (synthesised kinds): never while the output waits for
        // the ring lock, which would stall every other channel too.
        m_streamFrame = std::max<std::int64_t>(0, milliseconds) * m_format.sampleRate / 1000;
        m_decoder->seek(m_streamFrame);
    }
    if (wasPlaying)
        Play();
}

void TDSMixerChannel::refill()
{
    std::lock_guard decode(m_decode);
    if (m_playing)
        refillLocked();
}

void TDSMixerChannel::refillLocked()
{
    const std::int64_t ringFrames = m_chunkFrames * m_chunkCount;
    const auto channels = static_cast<std::size_t>(m_format.channels);
    const double msPerFrame = 1000.0 / m_format.sampleRate;
    const std::int64_t chunkBytes = ChunkBytes();
    for (;;) {
        std::int64_t written = 0;
        {
            std::lock_guard ring(m_ringLock);
            written = m_chunksWritten;
            // The writer has caught up with the output: the next slot still holds unplayed frames.
            if (written > 0 && (written + 1) * m_chunkFrames - m_framesConsumed > ringFrames)
                return;
        }
        const std::int64_t slotIndex = written % m_chunkCount;
        float* slot = m_ring.data() + static_cast<std::size_t>(slotIndex * m_chunkFrames) * channels;
        struct Pair {
            std::int64_t position;
            double timeMs;
        };
        std::vector<Pair> pairs;
        std::vector<std::int64_t> seams;
        double endTime = -1;
        const std::int64_t slotBytes = slotIndex * chunkBytes;
        if (slotIndex == 0)
            pairs.push_back({0, static_cast<double>(m_streamFrame) * msPerFrame});
        auto got = static_cast<std::int64_t>(m_decoder->read(slot, static_cast<std::size_t>(m_chunkFrames)));
        m_streamFrame += got;
        pairs.push_back({slotBytes + got * m_format.blockAlign, static_cast<double>(m_streamFrame) * msPerFrame});
        // The file ended inside this chunk: the ring continues with its beginning, so a looping channel
        // has no gap; where it ended is kept so that a channel that does not loop ends exactly there.
        while (got < m_chunkFrames) {
            seams.push_back(written * m_chunkFrames + got);
            if (endTime < 0)
                endTime = static_cast<double>(m_streamFrame) * msPerFrame;
            m_decoder->rewind();
            m_streamFrame = 0;
            pairs.push_back({slotBytes + got * m_format.blockAlign, 0.0});
            const auto more = static_cast<std::int64_t>(m_decoder->read(slot + static_cast<std::size_t>(got) * channels,
                                                                        static_cast<std::size_t>(m_chunkFrames - got)));
            if (more == 0) {
                // Nothing after a rewind (a stream that cannot start again): silence, never a busy loop.
                std::fill(slot + static_cast<std::size_t>(got) * channels,
                          slot + static_cast<std::size_t>(m_chunkFrames) * channels, 0.0f);
                break;
            }
            got += more;
            m_streamFrame = more;
            pairs.push_back({slotBytes + got * m_format.blockAlign, static_cast<double>(m_streamFrame) * msPerFrame});
        }
        std::lock_guard ring(m_ringLock);
        for (const Pair& pair : pairs)
            m_timeMap.Add(pair.position, pair.timeMs);
        m_seams.insert(m_seams.end(), seams.begin(), seams.end());
        ++m_chunksWritten;
        if (endTime >= 0 && m_endFrame < 0) {
            m_endFrame = seams.front();
            m_endTimeMs = endTime;
            computeStopTimeLocked();
        }
    }
}

void TDSMixerChannel::computeStopTimeLocked()
{
    if (m_loop || !m_playing || m_seams.empty()) {
        m_stopTick = 0;
        return;
    }
    const std::int64_t remaining = std::max<std::int64_t>(0, m_seams.front() - m_framesConsumed);
    double remainingMs = static_cast<double>(remaining) * 1000.0 / m_format.sampleRate;
    // A resampler holds the last few milliseconds of what it was given; they are heard after the ring's end.
    if (m_resampling && m_resampler && m_resamplerRate > 0)
        remainingMs += soxr_delay(m_resampler) * 1000.0 / m_resamplerRate;
    m_stopTick = m_mixer.NowMs() + std::llround(remainingMs);
    if (m_stopTick == 0)
        m_stopTick = 1;
    m_mixer.stopTimeChanged();
}

bool TDSMixerChannel::stopIfDue(std::int64_t now, std::int64_t& earliest, std::uint64_t& generation)
{
    std::lock_guard ring(m_ringLock);
    if (!m_playing || m_loop || m_stopTick == 0)
        return false;
    // Only once the output has taken the last real frame, and the resampler has given back what it held of
    // it: stopping when the resampler had merely taken its input cut the last 20 ms of every resampled sound.
    const bool finished = m_drained && (!m_resampling || m_resamplerFlushed);
    if (finished && now + 20 >= m_stopTick) {
        generation = m_playGeneration;
        return true;
    }
    if (!finished && now >= m_stopTick)
        computeStopTimeLocked(); // the output runs late (device start, underrun): wait for it
    earliest = earliest == 0 ? m_stopTick : std::min(earliest, m_stopTick);
    return false;
}

std::size_t TDSMixerChannel::takeInput(float* scratch, std::size_t frames, int outChannels)
{
    // Under m_ringLock. Copies up to frames frames (mapped to the output's channels) without consuming.
    const std::int64_t ringFrames = m_chunkFrames * m_chunkCount;
    std::int64_t available = m_chunksWritten * m_chunkFrames - m_framesConsumed;
    std::int64_t position = m_framesConsumed;
    for (std::int64_t seam : m_seams) {
        if (seam >= position) {
            if (!m_loop)
                available = std::min(available, seam - position);
            break;
        }
    }
    const auto n = static_cast<std::size_t>(std::clamp<std::int64_t>(available, 0, static_cast<std::int64_t>(frames)));
    const auto inChannels = static_cast<std::size_t>(m_format.channels);
    for (std::size_t i = 0; i < n; ++i, ++position)
        MapFrame(m_ring.data() + static_cast<std::size_t>(position % ringFrames) * inChannels, m_format.channels,
                 scratch + i * static_cast<std::size_t>(outChannels), outChannels);
    return n;
}

std::size_t TDSMixerChannel::mixInto(float* out, std::size_t frames, int outRate, int outChannels)
{
    std::lock_guard ring(m_ringLock);
    m_resampling = m_format.sampleRate != outRate;
    if (!m_playing || (m_drained && (m_resamplerFlushed || !m_resampling)))
        return 0;
    const auto oc = static_cast<std::size_t>(outChannels);
    const float gain = m_gain;
    auto commit = [&](std::size_t used) {
        m_framesConsumed += static_cast<std::int64_t>(used);
        while (!m_seams.empty() && m_seams.front() < m_framesConsumed)
            m_seams.pop_front();
        if (!m_loop && !m_seams.empty() && m_seams.front() == m_framesConsumed)
            m_drained = true;
    };
    if (m_format.sampleRate == outRate) {
        if (m_inScratch.size() < frames * oc)
            m_inScratch.resize(frames * oc);
        const std::size_t n = takeInput(m_inScratch.data(), frames, outChannels);
        for (std::size_t i = 0; i < n * oc; ++i)
            out[i] += gain * m_inScratch[i];
        commit(n);
        if (n == 0 && !m_loop && !m_seams.empty() && m_seams.front() == m_framesConsumed)
            m_drained = true;
        return n;
    }
    if (!m_resampler || m_resamplerRate != outRate || m_resamplerChannels != outChannels) {
        if (m_resampler)
            soxr_delete(m_resampler);
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_error_t error = nullptr;
        m_resampler = soxr_create(m_format.sampleRate, outRate, static_cast<unsigned>(outChannels), &error, &io,
                                  &quality, nullptr);
        m_resamplerRate = outRate;
        m_resamplerChannels = outChannels;
        m_resamplerFlushed = false;
        if (error || !m_resampler) {
            m_resampler = nullptr;
            return 0;
        }
    }
    if (m_outScratch.size() < frames * oc)
        m_outScratch.resize(frames * oc);
    std::size_t produced = 0;
    while (produced < frames) {
        const std::size_t wanted = static_cast<std::size_t>(std::ceil(static_cast<double>(frames - produced) *
                                                                      m_format.sampleRate / outRate)) +
                                   1;
        if (m_inScratch.size() < wanted * oc)
            m_inScratch.resize(wanted * oc);
        const std::size_t n = m_drained ? 0 : takeInput(m_inScratch.data(), wanted, outChannels);
        if (n == 0 && !m_drained && !(!m_loop && !m_seams.empty() && m_seams.front() == m_framesConsumed))
            break; // the ring ran dry: wait for the refill
        std::size_t used = 0;
        std::size_t done = 0;
        if (n == 0) {
            m_drained = true;
            soxr_process(m_resampler, nullptr, 0, nullptr, m_outScratch.data(), frames - produced, &done);
            if (done == 0) {
                m_resamplerFlushed = true;
                break;
            }
        } else {
            soxr_process(m_resampler, m_inScratch.data(), n, &used, m_outScratch.data(), frames - produced, &done);
            commit(used);
            if (used == 0 && done == 0)
                break;
        }
        for (std::size_t i = 0; i < done * oc; ++i)
            out[produced * oc + i] += gain * m_outScratch[i];
        produced += done;
    }
    return produced;
}

// --- TDSMixer --------------------------------------------------------------------------------------

TDSMixer::TDSMixer(MixerMode mode) : m_mode(mode) {}

TDSMixer::~TDSMixer()
{
    if (m_timer.joinable()) {
        {
            std::lock_guard lock(m_timerLock);
            m_timerQuit = true;
        }
        m_timerWake.notify_all();
        m_timer.join();
    }
    if (m_attached)
        AudioDevice::Shared().Detach(this);
    // Channels go from the last to the first.
    for (;;) {
        std::shared_ptr<TDSMixerChannel> last;
        {
            std::lock_guard lock(m_channelsLock);
            if (m_channels.empty())
                break;
            last = std::move(m_channels.back());
            m_channels.pop_back();
        }
        last->Stop();
    }
}

int TDSMixer::Count() const
{
    std::lock_guard lock(m_channelsLock);
    return static_cast<int>(m_channels.size());
}

TDSMixerChannel* TDSMixer::Items(int index) const
{
    std::lock_guard lock(m_channelsLock);
    if (index < 0 || index >= static_cast<int>(m_channels.size()))
        return nullptr;
    return m_channels[static_cast<std::size_t>(index)].get();
}

TDSMixerChannel* TDSMixer::CreateChannel(const std::string& fileName)
{
    return CreateChannel(fileName, OpenWavDecoder(fileName));
}

TDSMixerChannel* TDSMixer::CreateChannel(const std::string& fileName, std::unique_ptr<Decoder> decoder)
{
    auto channel = std::make_shared<TDSMixerChannel>(*this, fileName, std::move(decoder));
    std::lock_guard lock(m_channelsLock);
    m_channels.push_back(channel);
    return channel.get();
}

void TDSMixer::FreeChannel(TDSMixerChannel* channel)
{
    std::shared_ptr<TDSMixerChannel> owned;
    {
        std::lock_guard lock(m_channelsLock);
        const auto it =
            std::find_if(m_channels.begin(), m_channels.end(), [channel](const auto& c) { return c.get() == channel; });
        if (it == m_channels.end())
            return;
        owned = *it;
        m_channels.erase(it);
    }
    owned->Stop();
}

void TDSMixer::FreeAllChannels()
{
    while (Count() > 0)
        FreeChannel(Items(Count() - 1));
}

void TDSMixer::SetBufferLength(int milliseconds)
{
    const int length = std::clamp(milliseconds / ChunkMs * ChunkMs, 1000, 15000);
    if (length == m_bufferLength)
        return;
    FreeAllChannels();
    m_bufferLength = length;
}

DeviceFormat TDSMixer::OutputFormat() const
{
    if (m_mode == MixerMode::Device && m_attached)
        if (const auto open = AudioDevice::Shared().OpenFormat())
            return *open;
    return m_format;
}

int TDSMixer::BitsPerSample() const
{
    return OutputFormat().bitsPerSample;
}
int TDSMixer::NumChannels() const
{
    return OutputFormat().channels;
}
int TDSMixer::Frequency() const
{
    return OutputFormat().frequency;
}

void TDSMixer::SetBitsPerSample(int bits)
{
    m_format.bitsPerSample = bits == 8 ? 8 : 16;
    if (m_mode == MixerMode::Device && m_attached)
        AudioDevice::Shared().Reformat(m_format);
}

void TDSMixer::SetNumChannels(int channels)
{
    m_format.channels = std::clamp(channels, 1, 2);
    if (m_mode == MixerMode::Device && m_attached)
        AudioDevice::Shared().Reformat(m_format);
}

void TDSMixer::SetFrequency(int frequency)
{
    if (m_mode == MixerMode::Offline && m_renderedFrames != 0)
        return; // the virtual clock counts frames at this rate
    m_format.frequency = std::clamp(frequency, 8000, 192000);
    if (m_mode == MixerMode::Device && m_attached)
        AudioDevice::Shared().Reformat(m_format);
}

std::int64_t TDSMixer::NowMs() const
{
    if (m_mode == MixerMode::Device)
        return SteadyMs();
    return m_renderedFrames * 1000 / m_format.frequency;
}

std::vector<std::shared_ptr<TDSMixerChannel>> TDSMixer::snapshot() const
{
    std::lock_guard lock(m_channelsLock);
    return m_channels;
}

void TDSMixer::mixInto(float* out, std::size_t frames, int rate, int channels)
{
    for (const auto& channel : snapshot())
        channel->mixInto(out, frames, rate, channels);
}

void TDSMixer::Render(float* out, std::size_t frames)
{
    const std::size_t slice = static_cast<std::size_t>(std::max(1, m_format.frequency / 200));
    const auto channels = static_cast<std::size_t>(m_format.channels);
    while (frames > 0) {
        const std::size_t n = std::min(slice, frames);
        mixInto(out, n, m_format.frequency, m_format.channels);
        out += n * channels;
        frames -= n;
        m_renderedFrames += static_cast<std::int64_t>(n);
        const std::int64_t now = NowMs();
        if (now >= m_nextRefillMs) {
            refillAll();
            m_nextRefillMs = now + ChunkMs;
        }
        if (m_stopArmed)
            runStopTimer(now);
    }
}

void TDSMixer::playStarted()
{
    if (m_mode == MixerMode::Offline) {
        m_nextRefillMs = NowMs() + ChunkMs;
        return;
    }
    // The timer thread and the device are taken on the first play: a player holds one mixer per sound,
    // and most of them may never play.
    if (!m_attached.exchange(true)) {
        AudioDevice::Shared().Attach(this, m_format);
        m_timer = std::thread([this] { timerThread(); });
    }
    {
        std::lock_guard lock(m_timerLock);
        m_timerPoke = true;
    }
    m_timerWake.notify_all();
}

void TDSMixer::stopTimeChanged()
{
    m_stopArmed = true;
    if (m_mode == MixerMode::Device) {
        {
            std::lock_guard lock(m_timerLock);
            m_timerPoke = true;
        }
        m_timerWake.notify_all();
    }
}

void TDSMixer::fireStop(TDSMixerChannel& channel)
{
    if (OnStop)
        OnStop(*this, channel);
}

void TDSMixer::refillAll()
{
    for (const auto& channel : snapshot())
        channel->refill();
}

std::int64_t TDSMixer::runStopTimer(std::int64_t now)
{
    m_stopArmed = false;
    std::int64_t earliest = 0;
    std::vector<std::pair<std::shared_ptr<TDSMixerChannel>, std::uint64_t>> due;
    for (const auto& channel : snapshot()) {
        std::uint64_t generation = 0;
        if (channel->stopIfDue(now, earliest, generation))
            due.emplace_back(channel, generation);
    }
    for (const auto& [channel, generation] : due)
        channel->stopGeneration(generation);
    if (earliest != 0)
        m_stopArmed = true;
    return earliest;
}

void TDSMixer::timerThread()
{
    using namespace std::chrono;
    std::int64_t nextRefill = 0;
    std::int64_t stopAt = 0;
    std::unique_lock lock(m_timerLock);
    while (!m_timerQuit) {
        bool anyPlaying = false;
        for (const auto& channel : snapshot())
            anyPlaying = anyPlaying || channel->Playing();
        const std::int64_t now = SteadyMs();
        if (anyPlaying && nextRefill == 0)
            nextRefill = now + ChunkMs;
        std::int64_t wakeAt = now + 1000;
        if (anyPlaying)
            wakeAt = std::min(wakeAt, nextRefill);
        if (m_stopArmed)
            wakeAt = std::min(wakeAt, stopAt == 0 ? now : std::max(now + 1, stopAt - 20));
        m_timerWake.wait_until(lock, steady_clock::time_point(milliseconds(wakeAt)),
                               [this] { return m_timerQuit || m_timerPoke; });
        if (m_timerQuit)
            break;
        const bool poked = std::exchange(m_timerPoke, false);
        lock.unlock();
        const std::int64_t t = SteadyMs();
        if (anyPlaying && t >= nextRefill) {
            refillAll();
            nextRefill = t + ChunkMs;
        } else if (!anyPlaying && !poked) {
            nextRefill = 0;
        }
        if (m_stopArmed)
            stopAt = runStopTimer(t);
        lock.lock();
    }
}

} // namespace tvx::sound
