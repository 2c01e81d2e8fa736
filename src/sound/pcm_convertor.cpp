#include "sound/pcm_convertor.h"

#include "core/errors.h"
#include "core/file_io.h"
#include "sound/decoders/decoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <soxr.h>

namespace tvx::sound {
namespace {

constexpr std::uint16_t TagPcm = 1;
constexpr std::uint16_t TagFloat = 3;
constexpr std::uint16_t TagExtensible = 0xFFFE;
// Extensible extra bytes: valid bits (2), channel mask (4), then the sub-format GUID whose first two
// bytes are the format tag.
constexpr std::size_t ExtensibleTagOffset = 6;
const char* const NoDriver = "acmStreamOpen A suitable driver is not available to provide valid format selections.";

std::uint16_t EffectiveTag(const WaveFormat& format, const std::vector<std::uint8_t>& extra)
{
    if (format.formatTag != TagExtensible)
        return format.formatTag;
    if (extra.size() < ExtensibleTagOffset + 2)
        return 0;
    return static_cast<std::uint16_t>(extra[ExtensibleTagOffset] | (extra[ExtensibleTagOffset + 1] << 8));
}

int BytesPerSample(const WaveFormat& format)
{
    return (format.bitsPerSample + 7) / 8;
}

float DecodeSample(const std::uint8_t* p, std::uint16_t tag, int bytes)
{
    if (tag == TagFloat) {
        if (bytes == 4) {
            const std::uint32_t u = p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
            return std::bit_cast<float>(u);
        }
        std::uint64_t u = 0;
        for (int i = 0; i < 8; ++i)
            u |= std::uint64_t(p[i]) << (8 * i);
        return static_cast<float>(std::bit_cast<double>(u));
    }
    switch (bytes) {
    case 1:
        return (static_cast<int>(p[0]) - 128) / 128.0f;
    case 2:
        return static_cast<std::int16_t>(p[0] | (p[1] << 8)) / 32768.0f;
    case 3: {
        const std::int32_t v = static_cast<std::int32_t>((std::uint32_t(p[0]) << 8) | (std::uint32_t(p[1]) << 16) |
                                                         (std::uint32_t(p[2]) << 24));
        return static_cast<float>(v / 2147483648.0);
    }
    default: {
        const std::int32_t v =
            static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24));
        return static_cast<float>(v / 2147483648.0);
    }
    }
}

void EncodeSample(float x, std::uint16_t tag, int bytes, std::uint8_t* p)
{
    if (tag == TagFloat) {
        const std::uint32_t u = std::bit_cast<std::uint32_t>(x);
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<std::uint8_t>(u >> (8 * i));
        return;
    }
    const double v = std::clamp(static_cast<double>(x), -1.0, 1.0);
    switch (bytes) {
    case 1:
        p[0] = static_cast<std::uint8_t>(std::clamp<long>(std::lrint(v * 128.0), -128, 127) + 128);
        return;
    case 2: {
        const auto s = static_cast<std::uint16_t>(std::clamp<long>(std::lrint(v * 32768.0), -32768, 32767));
        p[0] = static_cast<std::uint8_t>(s);
        p[1] = static_cast<std::uint8_t>(s >> 8);
        return;
    }
    default: {
        const auto s = static_cast<std::uint32_t>(static_cast<std::int32_t>(
            std::clamp<long long>(std::llrint(v * 2147483648.0), -2147483648LL, 2147483647LL)));
        for (int i = 0; i < bytes; ++i)
            p[i] = static_cast<std::uint8_t>(s >> (8 * (4 - bytes + i)));
        return;
    }
    }
}

std::vector<float> Remix(const std::vector<float>& in, int inChannels, int outChannels)
{
    if (inChannels == outChannels)
        return in;
    const std::size_t frames = in.size() / static_cast<std::size_t>(inChannels);
    std::vector<float> out(frames * static_cast<std::size_t>(outChannels));
    for (std::size_t f = 0; f < frames; ++f) {
        const float* src = in.data() + f * static_cast<std::size_t>(inChannels);
        float* dst = out.data() + f * static_cast<std::size_t>(outChannels);
        if (outChannels == 1) {
            double sum = 0;
            for (int c = 0; c < inChannels; ++c)
                sum += src[c];
            dst[0] = static_cast<float>(sum / inChannels);
        } else {
            for (int c = 0; c < outChannels; ++c)
                dst[c] = src[std::min(c, inChannels - 1)];
        }
    }
    return out;
}

} // namespace

bool IsConvertiblePcm(const WaveFormat& format, const std::vector<std::uint8_t>& extra)
{
    const std::uint16_t tag = EffectiveTag(format, extra);
    if (format.channels < 1 || format.channels > 8 || format.samplesPerSec < 1000 || format.samplesPerSec > 384000)
        return false;
    if (tag == TagPcm)
        return format.bitsPerSample >= 8 && format.bitsPerSample <= 32 &&
               format.blockAlign == format.channels * BytesPerSample(format);
    if (tag == TagFloat)
        return (format.bitsPerSample == 32 || format.bitsPerSample == 64) &&
               format.blockAlign == format.channels * BytesPerSample(format);
    return false;
}

void TPcmConvertor::Activate()
{
    if (!IsConvertiblePcm(InputFormat, InputFormatExtra) || !IsConvertiblePcm(OutputFormat, {}) ||
        (OutputFormat.formatTag == TagFloat && OutputFormat.bitsPerSample != 32))
        throw core::TolvexException(NoDriver);
    m_input.assign(InputBufferSize, 0);
    m_output.clear();
    m_active = true;
}

void TPcmConvertor::Deactivate()
{
    m_active = false;
    m_input.clear();
    m_input.shrink_to_fit();
}

std::size_t TPcmConvertor::Convert()
{
    if (!m_active)
        throw core::TolvexException("acmStreamConvert The requested operation cannot be performed.");
    const std::uint16_t inTag = EffectiveTag(InputFormat, InputFormatExtra);
    const int inBytes = BytesPerSample(InputFormat);
    const std::size_t frames = m_input.size() / InputFormat.blockAlign;
    std::vector<float> samples(frames * InputFormat.channels);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = DecodeSample(m_input.data() + i * static_cast<std::size_t>(inBytes), inTag, inBytes);
    samples = Remix(samples, InputFormat.channels, OutputFormat.channels);
    const auto outChannels = static_cast<std::size_t>(OutputFormat.channels);
    if (InputFormat.samplesPerSec != OutputFormat.samplesPerSec && frames > 0) {
        const double ratio = static_cast<double>(OutputFormat.samplesPerSec) / InputFormat.samplesPerSec;
        const std::size_t outFrames = static_cast<std::size_t>(std::llround(static_cast<double>(frames) * ratio));
        std::vector<float> resampled(std::max<std::size_t>(outFrames, 1) * outChannels);
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        std::size_t done = 0;
        const soxr_error_t error =
            soxr_oneshot(InputFormat.samplesPerSec, OutputFormat.samplesPerSec, static_cast<unsigned>(outChannels),
                         samples.data(), frames, nullptr, resampled.data(), outFrames, &done, &io, &quality, nullptr);
        if (error)
            throw core::TolvexException(std::string("acmStreamConvert ") + error);
        resampled.resize(done * outChannels);
        samples = std::move(resampled);
    }
    const int outBytes = BytesPerSample(OutputFormat);
    m_output.assign(samples.size() * static_cast<std::size_t>(outBytes), 0);
    for (std::size_t i = 0; i < samples.size(); ++i)
        EncodeSample(samples[i], OutputFormat.formatTag, outBytes,
                     m_output.data() + i * static_cast<std::size_t>(outBytes));
    return m_output.size();
}

std::vector<std::uint8_t> CompressSound(const std::string& sourceFile, const WaveFormat& chosen,
                                        const std::string& targetFile)
{
    TWavStream source;
    source.LoadFromFile(sourceFile);
    TPcmConvertor a;
    TPcmConvertor b;
    struct Deactivate {
        TPcmConvertor& a;
        TPcmConvertor& b;
        ~Deactivate()
        {
            a.Deactivate();
            b.Deactivate();
        }
    } deactivate{a, b};

    std::vector<std::uint8_t> input = source.Data();
    a.InputFormat = source.Format();
    a.InputFormatExtra = source.FormatExtra();
    if (!IsConvertiblePcm(a.InputFormat, a.InputFormatExtra)) {
        // Coded sound (ADPCM, A-law, mu-law ...): decoded to float first, as the system's codecs did.
        auto decoder = OpenWavDecoder(sourceFile);
        const StreamFormat& f = decoder->format();
        std::vector<float> all;
        std::vector<float> block(4096 * static_cast<std::size_t>(f.channels));
        while (const std::size_t got = decoder->read(block.data(), 4096))
            all.insert(all.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got * f.channels));
        a.InputFormat =
            WaveFormat::Pcm(static_cast<std::uint32_t>(f.sampleRate), static_cast<std::uint16_t>(f.channels), 32);
        a.InputFormat.formatTag = TagFloat;
        a.InputFormatExtra.clear();
        input.resize(all.size() * 4);
        for (std::size_t i = 0; i < all.size(); ++i)
            EncodeSample(all[i], TagFloat, 4, input.data() + 4 * i);
    }
    a.InputBufferSize = input.size() - input.size() % std::max<std::size_t>(1, a.InputFormat.blockAlign);
    a.Activate();
    std::copy_n(input.begin(), a.InputBufferSize, a.InputBuffer().begin());
    const std::size_t intermediateSize = a.Convert();

    b.OutputFormat = chosen;
    b.InputBufferSize = intermediateSize;
    b.Activate();
    std::copy_n(a.OutputBuffer().begin(), intermediateSize, b.InputBuffer().begin());
    b.Convert();

    TWavStream result;
    result.SetFormat(b.OutputFormat);
    result.Data() = b.OutputBuffer();
    // The target is a scratch file: it goes whether reading it back works or not.
    struct RemoveTarget {
        const std::string& file;
        ~RemoveTarget()
        {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
    } removeTarget{targetFile};
    result.SaveToFile(targetFile);
    return core::ReadWholeFile(targetFile);
}

} // namespace tvx::sound
