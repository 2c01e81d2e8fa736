#include "sound/wav_properties_logic.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>

#include "core/errors.h"
#include "core/file_io.h"
#include "core/number_format.h"
#include "sound/decoders/decoder.h"
#include "sound/pcm_convertor.h"

namespace tvx::sound {

namespace {

constexpr std::uint16_t TagPcm = 1;
constexpr std::uint16_t TagFloat = 3;
constexpr std::uint16_t TagExtensible = 0xFFFE;
// In an extensible format's extra bytes the sub-format's tag follows the valid bits and the channel mask.
constexpr std::size_t SubFormatOffset = 6;

// Collects samples into slices of equal length.
class SliceCollector {
public:
    SliceCollector(std::int64_t frames, std::size_t slices) : m_frames(frames)
    {
        const std::size_t count = frames <= 0 ? 0 : std::min<std::size_t>(slices, static_cast<std::size_t>(frames));
        m_wave.minimum.assign(count, 0.0f);
        m_wave.maximum.assign(count, 0.0f);
    }
    void add(std::int64_t frame, float sample)
    {
        if (m_wave.minimum.empty())
            return;
        const auto slice =
            static_cast<std::size_t>(frame * static_cast<std::int64_t>(m_wave.minimum.size()) / m_frames);
        const std::size_t at = std::min(slice, m_wave.minimum.size() - 1);
        m_wave.minimum[at] = std::min(m_wave.minimum[at], sample);
        m_wave.maximum[at] = std::max(m_wave.maximum[at], sample);
    }
    Waveform take(double rate)
    {
        m_wave.durationMs = rate > 0 ? static_cast<double>(m_frames) * 1000.0 / rate : 0;
        return std::move(m_wave);
    }

private:
    std::int64_t m_frames;
    Waveform m_wave;
};

float pcmSample(const std::uint8_t* p, int bytes, bool isFloat)
{
    if (isFloat) {
        float value = 0;
        std::uint32_t bits = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                             static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
        std::memcpy(&value, &bits, sizeof value);
        return std::clamp(value, -1.0f, 1.0f);
    }
    switch (bytes) {
    case 1:
        return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
    case 2:
        return static_cast<float>(static_cast<std::int16_t>(p[0] | p[1] << 8)) / 32768.0f;
    case 3: {
        std::int32_t value = p[0] | p[1] << 8 | p[2] << 16;
        if (value & 0x800000)
            value -= 0x1000000;
        return static_cast<float>(value) / 8388608.0f;
    }
    default: {
        const auto value =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                      static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
        return static_cast<float>(static_cast<double>(value) / 2147483648.0);
    }
    }
}

} // namespace

std::optional<Waveform> ComputeWaveform(const TWavStream& wav, std::size_t slices)
{
    const WaveFormat& format = wav.Format();
    std::uint16_t tag = format.formatTag;
    if (tag == TagExtensible && wav.FormatExtra().size() >= SubFormatOffset + 2)
        tag = static_cast<std::uint16_t>(wav.FormatExtra()[SubFormatOffset] | wav.FormatExtra()[SubFormatOffset + 1]
                                                                                  << 8);
    const int bytes = format.bitsPerSample / 8;
    const bool isFloat = tag == TagFloat;
    if ((tag != TagPcm && !isFloat) || format.channels == 0 || bytes < 1 || bytes > 4 || (isFloat && bytes != 4) ||
        format.bitsPerSample % 8 != 0)
        return std::nullopt;
    const std::size_t frameBytes = static_cast<std::size_t>(bytes) * format.channels;
    const std::vector<std::uint8_t>& data = wav.Data();
    const auto frames = static_cast<std::int64_t>(data.size() / frameBytes);
    SliceCollector collector(frames, slices);
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        const std::uint8_t* p = data.data() + static_cast<std::size_t>(frame) * frameBytes;
        for (int channel = 0; channel < format.channels; ++channel)
            collector.add(frame, pcmSample(p + static_cast<std::size_t>(channel) * bytes, bytes, isFloat));
    }
    return collector.take(format.samplesPerSec);
}

Waveform ComputeWaveformOfFile(const std::string& fileName, std::size_t slices)
{
    auto decoder = OpenWavDecoder(fileName);
    const StreamFormat format = decoder->format();
    const auto channels = static_cast<std::size_t>(std::max(1, format.channels));
    // The length decides the slices; a decoder that cannot tell is read once to count.
    std::int64_t frames = decoder->lengthFrames();
    std::vector<float> block(4096 * channels);
    if (frames < 0) {
        frames = 0;
        while (const std::size_t got = decoder->read(block.data(), 4096))
            frames += static_cast<std::int64_t>(got);
        decoder->rewind();
    }
    SliceCollector collector(frames, slices);
    std::int64_t frame = 0;
    while (frame < frames) {
        const std::size_t got = decoder->read(block.data(), 4096);
        if (got == 0)
            break;
        for (std::size_t i = 0; i < got && frame < frames; ++i, ++frame) {
            for (std::size_t channel = 0; channel < channels; ++channel)
                collector.add(frame, std::clamp(block[i * channels + channel], -1.0f, 1.0f));
        }
    }
    return collector.take(format.sampleRate);
}

std::string EncoderText(const WaveFormat& format)
{
    return core::FormatThousands(format.samplesPerSec) + " Hz, " + (format.channels == 1 ? "Mono" : "Stereo") + ", " +
           std::to_string(format.bitsPerSample) + " bits";
}

std::array<const char*, 3> WavPropertiesLogic::PlayPropItems()
{
    return {"Play once", "Play when animation restart", "Play continously"};
}

void WavPropertiesLogic::SetSourceFileName(const std::string& fileName)
{
    m_sourceFile = fileName;
}

void WavPropertiesLogic::Load()
{
    m_converted.clear();
    m_source = core::ReadWholeFile(m_sourceFile);
    TWavStream wav;
    wav.LoadFromBytes(m_source);
    showProperties(m_source);
    std::optional<Waveform> wave = ComputeWaveform(wav);
    m_waveform = wave ? std::move(*wave) : ComputeWaveformOfFile(m_sourceFile);
}

void WavPropertiesLogic::showProperties(const std::vector<std::uint8_t>& bytes)
{
    const WavProperties properties = DescribeWav(bytes);
    m_fileSize = properties.fileSizeText;
    m_bits = properties.bitsText;
    // A rate the dialog has no text for leaves the label as it was.
    if (properties.sampleText)
        m_sample = *properties.sampleText;
}

void WavPropertiesLogic::SetEncoder(const WaveFormat& format)
{
    if (format.formatTag != TagPcm)
        throw core::TolvexException("You can only choose PCM format for this compression");
    m_encoder = WaveFormat::Pcm(format.samplesPerSec, format.channels, format.bitsPerSample);
}

void WavPropertiesLogic::Compress()
{
    std::vector<std::uint8_t> converted = CompressSound(m_sourceFile, m_encoder, m_targetFile);
    TWavStream wav;
    wav.LoadFromBytes(converted);
    showProperties(converted);
    std::optional<Waveform> wave = ComputeWaveform(wav);
    m_converted = std::move(converted);
    m_waveform = wave ? std::move(*wave) : Waveform{};
}

std::string WavPropertiesLogic::PlayFile() const
{
    if (m_converted.empty() || m_targetFile.empty())
        return m_sourceFile;
    core::WriteFileAtomically(m_targetFile, m_converted);
    return m_targetFile;
}

void WavPropertiesLogic::Close()
{
    if (m_targetFile.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove(m_targetFile, ignored);
}

} // namespace tvx::sound
