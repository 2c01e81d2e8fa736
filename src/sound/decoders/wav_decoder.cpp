#include "core/errors.h"
#include "sound/decoders/decoder.h"

#include <algorithm>
#include <sndfile.h>
#include <vector>

namespace tvx::sound {
namespace {

int BitsOfSubformat(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return 8;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 32;
    case SF_FORMAT_DOUBLE:
        return 64;
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_GSM610:
        return 4;
    default:
        return 16;
    }
}

std::uint16_t TagOfSubformat(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        return 3;
    case SF_FORMAT_ALAW:
        return 6;
    case SF_FORMAT_ULAW:
        return 7;
    case SF_FORMAT_MS_ADPCM:
        return 2;
    case SF_FORMAT_IMA_ADPCM:
        return 0x11;
    case SF_FORMAT_GSM610:
        return 0x31;
    default:
        return 1;
    }
}

// libsndfile reads PCM, float, A-law, mu-law and both ADPCMs from WAV, and walks RIFF chunks (pad bytes
// included) itself; a data size larger than the file is cut to the file.
class WavDecoder final : public Decoder {
public:
    explicit WavDecoder(const std::string& fileName)
    {
        SF_INFO info{};
        m_file = sf_open(fileName.c_str(), SFM_READ, &info);
        if (!m_file)
            throw core::TolvexException("Cannot decode audio file " + fileName + ": " + sf_strerror(nullptr));
        if (info.channels < 1 || info.channels > 8 || info.samplerate < 1000 || info.samplerate > 384000) {
            sf_close(m_file);
            throw core::TolvexException("Unsupported audio format in " + fileName);
        }
        m_format.sampleRate = info.samplerate;
        m_format.channels = info.channels;
        m_format.bitsPerSample = BitsOfSubformat(info.format);
        m_format.formatTag = TagOfSubformat(info.format);
        // Chunks are counted in whole bytes per frame even for the 4-bit codecs.
        m_format.blockAlign = info.channels * std::max(1, m_format.bitsPerSample / 8);
        m_lengthFrames = info.frames;
    }
    ~WavDecoder() override { sf_close(m_file); }

protected:
    std::size_t onRead(float* interleaved, std::size_t frames) override
    {
        const sf_count_t got = sf_readf_float(m_file, interleaved, static_cast<sf_count_t>(frames));
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    void onRewind() override { sf_seek(m_file, 0, SEEK_SET); }
    void onSeek(std::int64_t frame) override
    {
        if (sf_seek(m_file, static_cast<sf_count_t>(std::min(frame, m_lengthFrames)), SEEK_SET) < 0)
            sf_seek(m_file, 0, SEEK_END);
    }

private:
    SNDFILE* m_file = nullptr;
};

} // namespace

void Decoder::onSeek(std::int64_t frame)
{
    onRewind();
    std::vector<float> skip(4096 * static_cast<std::size_t>(m_format.channels));
    while (frame > 0) {
        const std::size_t got = onRead(skip.data(), static_cast<std::size_t>(std::min<std::int64_t>(frame, 4096)));
        if (got == 0)
            break;
        frame -= static_cast<std::int64_t>(got);
    }
}

std::unique_ptr<Decoder> OpenWavDecoder(const std::string& fileName)
{
    return std::make_unique<WavDecoder>(fileName);
}

} // namespace tvx::sound
