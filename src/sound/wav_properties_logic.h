#pragma once

// The "WAV Playing Properties" dialog without its window: the file's facts, how it plays, the PCM format
// "Compress Sound" converts it to, the converted data, the file "&Play" plays, and the waveform the dialog
// draws (people would rather see a sound than read its numbers).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sound/wav_stream.h"

namespace tvx::sound {

// A sound drawn as a waveform: for each of a fixed number of slices of its length, the lowest and
// highest sample of any channel (-1..1). Empty for a sound without samples.
struct Waveform {
    std::vector<float> minimum;
    std::vector<float> maximum;
    double durationMs = 0;

    bool Empty() const { return minimum.empty(); }
};

// Slices of a waveform: enough for any dialog width, few enough to draw at once.
inline constexpr std::size_t WaveformSlices = 2048;

// The waveform of a WAV in memory (PCM of 8 to 32 bits, or 32-bit float); nothing for other codings.
std::optional<Waveform> ComputeWaveform(const TWavStream& wav, std::size_t slices = WaveformSlices);
// The waveform of a WAV file of any coding the WAV decoder reads.
Waveform ComputeWaveformOfFile(const std::string& fileName, std::size_t slices = WaveformSlices);

// "Select Encoder": the PCM formats the conversion offers, in place of the system's codec list. The
// rates include those Flash movies take (5.5, 11, 22 and 44 kHz).
struct EncoderChoices {
    static constexpr std::array<std::uint32_t, 8> Rates = {5512, 8000, 11025, 16000, 22050, 32000, 44100, 48000};
    static constexpr std::array<std::uint16_t, 2> Channels = {1, 2};
    static constexpr std::array<std::uint16_t, 2> Bits = {8, 16};
};
// "22,050 Hz, Mono, 8 bits".
std::string EncoderText(const WaveFormat& format);

class WavPropertiesLogic {
public:
    // "Play once", "Play when animation restart", "Play continously".
    static std::array<const char*, 3> PlayPropItems();

    // Before Execute: the sound file, the scratch file a conversion may write (a temporary name the
    // caller makes), the " Playing Type " item (mode - 1).
    void SetSourceFileName(const std::string& fileName);
    void SetTargetFileName(const std::string& fileName) { m_targetFile = fileName; }
    void SetPlayProp(int item) { m_playProp = item; }
    int PlayProp() const { return m_playProp; }

    // Execute's loading: the source into memory, its facts and its waveform. A conversion of an earlier
    // use is forgotten here, so that it can never be taken for this sound's. Throws for a file that cannot
    // be loaded (the dialog then says "Error loading wav" and is not shown).
    void Load();

    const std::string& WavName() const { return m_sourceFile; }
    const std::string& FileSizeText() const { return m_fileSize; }
    const std::string& BitsText() const { return m_bits; }
    const std::string& SampleText() const { return m_sample; }
    const Waveform& Wave() const { return m_waveform; }

    // "Select Encoder"'s choice; the intermediate format (22050 Hz mono 8-bit) until one is made. Throws
    // for a format that is not PCM ("You can only choose PCM format for this compression").
    void SetEncoder(const WaveFormat& format);
    const WaveFormat& Encoder() const { return m_encoder; }

    // "Compress Sound": the source through the intermediate format to the encoder's; the result's facts
    // and waveform are shown. Throws with the converter's message; nothing changes then.
    void Compress();
    const std::vector<std::uint8_t>& Converted() const { return m_converted; }
    // What "&Play" plays: the converted data saved to the target file, else the source.
    std::string PlayFile() const;
    // The dialog closes: the target file goes.
    void Close();

private:
    void showProperties(const std::vector<std::uint8_t>& bytes);

    std::string m_sourceFile;
    std::string m_targetFile;
    int m_playProp = 0;
    std::vector<std::uint8_t> m_source;
    std::vector<std::uint8_t> m_converted;
    WaveFormat m_encoder = WaveFormat::Pcm(22050, 1, 8);
    std::string m_fileSize;
    std::string m_bits;
    std::string m_sample;
    Waveform m_waveform;
};

} // namespace tvx::sound
