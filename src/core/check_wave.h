#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tvx::core {

// Whether a WAV file suits an SWF movie: 0 when its sample rate is one the movie format plays (5.5, 11,
// 22 or 44 kHz: rate div 5000 is 2, 4 or 8, or exactly 5500), 2 for any other rate, 1 when the file does
// not start with "RIFF" ("Not a RIFF format file" shown), 255 when it is no WAVE file or has no readable
// format chunk ("Not a WAV file" shown). A file that cannot be opened throws TolvexException.
int CheckWave(const std::string& fileName);
// The same on the first bytes of a file (64 KiB are enough).
int CheckWaveHeader(std::span<const std::uint8_t> start);

} // namespace tvx::core
