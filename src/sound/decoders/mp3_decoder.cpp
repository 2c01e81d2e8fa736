#include "core/errors.h"
#include "sound/decoders/decoder.h"

#include <mpg123.h>

namespace tvx::sound {
namespace {

// mpg123 decodes straight to float with its gapless handling (encoder delay and padding removed), so a
// looped MP3 has no seam of its own.
class Mp3Decoder final : public Decoder {
public:
    explicit Mp3Decoder(const std::string& fileName)
    {
        int error = MPG123_OK;
        m_handle = mpg123_new(nullptr, &error);
        if (!m_handle)
            throw core::TolvexException("Cannot start the MP3 decoder");
        mpg123_param(m_handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        mpg123_format_none(m_handle);
        const long* rates = nullptr;
        std::size_t rateCount = 0;
        mpg123_rates(&rates, &rateCount);
        for (std::size_t i = 0; i < rateCount; ++i)
            mpg123_format(m_handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        if (mpg123_open(m_handle, fileName.c_str()) != MPG123_OK ||
            mpg123_getformat(m_handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels < 1 ||
            channels > 2) {
            const std::string why = mpg123_strerror(m_handle);
            mpg123_delete(m_handle);
            throw core::TolvexException("Cannot decode MP3 file " + fileName + ": " + why);
        }
        // The format is fixed from here on; a stream that changes rate midway keeps being read as this.
        mpg123_format_none(m_handle);
        mpg123_format(m_handle, rate, channels, MPG123_ENC_FLOAT_32);
        m_format.sampleRate = static_cast<int>(rate);
        m_format.channels = channels;
        m_format.bitsPerSample = 16;
        m_format.formatTag = 0x55;
        m_format.blockAlign = 2 * channels;
        // A frame scan (no decoding) makes the length exact, also for files without a length header.
        mpg123_scan(m_handle);
        const off_t length = mpg123_length(m_handle);
        m_lengthFrames = length > 0 ? static_cast<std::int64_t>(length) : -1;
    }
    ~Mp3Decoder() override
    {
        mpg123_close(m_handle);
        mpg123_delete(m_handle);
    }

protected:
    std::size_t onRead(float* interleaved, std::size_t frames) override
    {
        const std::size_t frameBytes = sizeof(float) * static_cast<std::size_t>(m_format.channels);
        std::size_t total = 0;
        while (total < frames && !m_ended) {
            std::size_t done = 0;
            const int result = mpg123_read(m_handle, interleaved + total * static_cast<std::size_t>(m_format.channels),
                                           (frames - total) * frameBytes, &done);
            total += done / frameBytes;
            if (result == MPG123_NEW_FORMAT)
                continue;
            if (result != MPG123_OK)
                m_ended = true; // MPG123_DONE or a broken stream: what was decoded stays
            else if (done == 0)
                m_ended = true;
        }
        return total;
    }
    void onRewind() override
    {
        mpg123_seek(m_handle, 0, SEEK_SET);
        m_ended = false;
    }
    void onSeek(std::int64_t frame) override
    {
        m_ended = mpg123_seek(m_handle, static_cast<off_t>(frame), SEEK_SET) < 0;
    }

private:
    mpg123_handle* m_handle = nullptr;
    bool m_ended = false;
};

} // namespace

std::unique_ptr<Decoder> OpenMp3Decoder(const std::string& fileName)
{
    return std::make_unique<Mp3Decoder>(fileName);
}

} // namespace tvx::sound
