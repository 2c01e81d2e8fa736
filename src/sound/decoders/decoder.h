#pragma once

#include "core/errors.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace tvx::sound {

// What a decoder delivers: interleaved float frames at its own rate and channel count, plus the stored
// format of the file (tag, bits, block alignment) that the mixer's chunk sizes are counted in.
struct StreamFormat {
    int sampleRate = 44100;
    int channels = 2;
    int bitsPerSample = 16;
    std::uint16_t formatTag = 1;
    int blockAlign = 4;
};

// Pull decoder: the caller asks for N frames and gets how many there were (0 at the end). Every decoder
// rewinds to its first frame, which is what gapless looping and Stop need.
class Decoder {
public:
    virtual ~Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    const StreamFormat& format() const { return m_format; }
    // Frames of the whole sound, or -1 when the format cannot tell before the end.
    std::int64_t lengthFrames() const { return m_lengthFrames; }
    std::size_t read(float* interleaved, std::size_t frames) { return frames == 0 ? 0 : onRead(interleaved, frames); }
    void rewind() { onRewind(); }
    // Moves to a frame (clamped to the start); past the end the next read returns 0.
    void seek(std::int64_t frame) { onSeek(frame < 0 ? 0 : frame); }

protected:
    Decoder() = default;
    virtual std::size_t onRead(float* interleaved, std::size_t frames) = 0;
    virtual void onRewind() = 0;
    // Default: rewind and decode up to the frame.
    virtual void onSeek(std::int64_t frame);

    StreamFormat m_format;
    std::int64_t m_lengthFrames = -1;
};

// The SoundFont MIDI needs is missing or unreadable: MIDI is silent, which is not the file's fault.
class SoundFontError : public core::TolvexException {
public:
    using core::TolvexException::TolvexException;
};

// Each opener throws core::TolvexException with a clear message when the file is not of its kind or
// cannot be read; none of them reads more of the file than it decodes.
std::unique_ptr<Decoder> OpenWavDecoder(const std::string& fileName);
std::unique_ptr<Decoder> OpenMp3Decoder(const std::string& fileName);
// renderRate: modules and MIDI are synthesised, straight at the rate the mixer plays.
std::unique_ptr<Decoder> OpenModuleDecoder(const std::string& fileName, int renderRate, bool loop);
std::unique_ptr<Decoder> OpenMidiDecoder(const std::string& fileName, int renderRate);

// The playing time of a Standard MIDI File from its tracks and tempo changes: the latest end of a track;
// -1 when the file is not one or is damaged.
double MidiDurationSeconds(std::span<const std::uint8_t> song);

// The General MIDI SoundFont MIDI sounds use: the setting "SoundFont" when it names a file, else the
// first of the system's usual GM SoundFonts; "" when there is none.
std::string FindSoundFont();

} // namespace tvx::sound
