#pragma once

#include "core/byte_io.h"
#include "core/errors.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tvx::sound {

class EWavStreamError : public core::TolvexException {
public:
    using core::TolvexException::TolvexException;
};

// The wave format record (WAVEFORMATEX): 16 bytes of PCM format and the 16-bit extra size, 18 in all.
struct WaveFormat {
    static constexpr std::size_t PcmSize = 16;
    static constexpr std::size_t Size = 18;
    std::uint16_t formatTag = 1;
    std::uint16_t channels = 1;
    std::uint32_t samplesPerSec = 22050;
    std::uint32_t avgBytesPerSec = 22050;
    std::uint16_t blockAlign = 1;
    std::uint16_t bitsPerSample = 8;
    std::uint16_t extraSize = 0;
    bool operator==(const WaveFormat&) const = default;

    static WaveFormat Read(core::ByteReader& reader); // all 18 bytes
    void Write(core::ByteWriter& writer, bool withExtraSize) const;
    // A PCM format with the derived fields filled in.
    static WaveFormat Pcm(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits);
};

// A WAV file in memory: the sound bytes (the data chunk's content) and its format.
class TWavStream {
public:
    // Throws EWavStreamError("Not a valid WAV file.") unless the bytes are a RIFF WAVE file.
    void LoadFromFile(const std::string& fileName);
    void LoadFromBytes(std::span<const std::uint8_t> bytes);
    // Saved whole or not at all.
    void SaveToFile(const std::string& fileName) const;
    std::vector<std::uint8_t> SaveToBytes() const;
    // Throws EWavStreamError("Cannot change the format of an existing file") for a loaded stream.
    void SetFormat(const WaveFormat& format);

    const WaveFormat& Format() const { return m_format; }
    // The fmt chunk's bytes after the 18 (cbSize of them at most): extensible and ADPCM details.
    const std::vector<std::uint8_t>& FormatExtra() const { return m_formatExtra; }
    void SetFormatExtra(std::vector<std::uint8_t> extra) { m_formatExtra = std::move(extra); }
    std::vector<std::uint8_t>& Data() { return m_data; }
    const std::vector<std::uint8_t>& Data() const { return m_data; }
    const std::string& FileName() const { return m_fileName; }
    std::size_t Position() const { return m_position; }
    void SetPosition(std::size_t position) { m_position = std::min(position, m_data.size()); }

private:
    WaveFormat m_format;
    std::vector<std::uint8_t> m_formatExtra;
    std::vector<std::uint8_t> m_data;
    std::string m_fileName;
    std::size_t m_position = 0;
};

// What the WAV properties dialog shows about a file.
struct WavProperties {
    WaveFormat format;
    std::string fileSizeText;              // "1,234 bytes"
    std::string bitsText;                  // "16 bits, Stereo"
    std::optional<std::string> sampleText; // "22 khz"; none for rates it has no text for
};
// Throws core::TolvexException "Not a RIFF format file" or "Not a WAV file".
WavProperties DescribeWav(std::span<const std::uint8_t> bytes);

} // namespace tvx::sound
