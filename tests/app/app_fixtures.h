#pragma once

// Small files the program tests hand to the programs they run.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tvx::test {

void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

// A 16 x 12 24-bit BMP of one colour.
std::vector<std::uint8_t> SolidBmp(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// 50 ms of a loud square wave at the mixers' own rate, so that no resampling blurs its edges.
std::vector<std::uint8_t> ToneWav();

} // namespace tvx::test
