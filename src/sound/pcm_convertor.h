#pragma once

#include "sound/wav_stream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tvx::sound {

// Converts a block of PCM from one format to another: channels folded or spread, the rate changed with
// soxr, the samples requantised. Formats are PCM (tag 1) or IEEE float (tag 3), plain or extensible.
// Used the way the sound dialog always used its converter: formats, input size, activate, fill the
// input buffer, convert, take the output.
class TPcmConvertor {
public:
    // Both default to the intermediate format: PCM, 1 channel, 22050 Hz, 8 bits.
    WaveFormat InputFormat = WaveFormat::Pcm(22050, 1, 8);
    WaveFormat OutputFormat = WaveFormat::Pcm(22050, 1, 8);
    // The sub-format of an extensible (0xFFFE) input, from its fmt extra bytes.
    std::vector<std::uint8_t> InputFormatExtra;
    std::size_t InputBufferSize = 0;

    // Throws core::TolvexException (" A suitable driver is not available ...") for formats it cannot do.
    void Activate();
    void Deactivate();
    bool Active() const { return m_active; }
    std::vector<std::uint8_t>& InputBuffer() { return m_input; }
    // Converts the input buffer; returns the output size in bytes.
    std::size_t Convert();
    const std::vector<std::uint8_t>& OutputBuffer() const { return m_output; }

private:
    bool m_active = false;
    std::vector<std::uint8_t> m_input;
    std::vector<std::uint8_t> m_output;
};

// Whether a format is one TPcmConvertor reads or writes.
bool IsConvertiblePcm(const WaveFormat& format, const std::vector<std::uint8_t>& extra);

// The dialog's "Compress Sound": the source file through the intermediate format (22050 Hz mono 8-bit)
// to the chosen PCM format. Returns the bytes of the resulting WAV file; targetFile is written and
// deleted on the way, as the dialog did. Sources in other codings (ADPCM, A-law, mu-law) are decoded
// first.
std::vector<std::uint8_t> CompressSound(const std::string& sourceFile, const WaveFormat& chosen,
                                        const std::string& targetFile);

} // namespace tvx::sound
