#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tvx::builders {

// What a DefineSound tag says of its sound, and the sound data it carries.
struct SWFSoundData {
    std::uint8_t format = 0; // 0 uncompressed, 2 MP3
    std::uint8_t rate = 0;   // 0 5.5 kHz, 1 11 kHz, 2 22 kHz, 3 44 kHz
    std::uint8_t size = 0;   // 0 8-bit, 1 16-bit
    std::uint8_t type = 0;   // 0 mono, 1 stereo
    std::uint32_t sampleCount = 0;
    std::vector<std::uint8_t> data;
};

// The SoundRate code of a WAV sample rate: by rate div 5000, 2 -> 1, 4 -> 2, 8 -> 3, anything else 0.
std::uint8_t WavRateCode(std::uint32_t rate);

// Reads a sound file for a DefineSound tag: a ".WAV" path as uncompressed PCM, anything else as MP3.
// A WAV that is not RIFF, not WAVE, or has its data before its format shows "Not a RIFF format file",
// "Not a WAV file" or "No format tag" and gives an empty sound (all fields 0); so does an MP3 that does
// not decode, without a message. A file that cannot be read throws core::TolvexException.
SWFSoundData ReadSWFSoundData(const std::string& fileName);

// The same over bytes already read; fileName decides the kind and names the file in messages.
SWFSoundData ReadSWFWavData(std::span<const std::uint8_t> file, const std::string& fileName);
SWFSoundData ReadSWFMp3Data(std::span<const std::uint8_t> file);

} // namespace tvx::builders
