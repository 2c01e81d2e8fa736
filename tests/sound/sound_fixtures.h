#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tvx::test {

// A PCM WAV file's bytes, built field by field: "RIFF" size "WAVE", a 16-byte "fmt " chunk, "data".
std::vector<std::uint8_t> MakePcmWav(int rate, int channels, const std::vector<std::int16_t>& samples);
// Noise-like 16-bit samples (no period, never zero), so that any gap or repeat shows.
std::vector<std::int16_t> NoiseSamples(std::size_t count, std::uint32_t seed);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
// Runs a program with arguments (no shell); true when it exits with 0.
bool RunTool(const std::vector<std::string>& argv);
bool HaveTool(const std::string& name);
// Frames of a WAV file as libsndfile reads it, as interleaved 16-bit.
std::vector<std::int16_t> ReadWavSamples(const std::string& path, int* channels = nullptr, int* rate = nullptr);

} // namespace tvx::test
