#pragma once

// Helpers of the SWF tests: movies read back tag by tag, small projects, and an interaction that
// records what the export asked.

#include "builders/swf/swf_file.h"
#include "core/interaction.h"
#include "image/bitmap.h"
#include "project/tvx_file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tvx::builders::swftest {

// The tag codes of a movie in file order (End not included).
std::vector<std::uint16_t> TagCodes(const std::vector<std::uint8_t>& movie);
// The bodies of the tags with one code.
std::vector<std::vector<std::uint8_t>> TagBodies(const std::vector<std::uint8_t>& movie, std::uint16_t code);
int CountOf(const std::vector<std::uint16_t>& codes, std::uint16_t code);

// A picture of width x height whose pixels differ from each other (colour from position and seed).
image::Bitmap Pattern(int width, int height, int seed = 0);
// One flat colour (0xRRGGBB), opaque.
image::Bitmap Flat(int width, int height, image::Argb rgb);

// A project of the frames given, canvas width x height, endless, background black, no loading screen.
std::unique_ptr<project::TTVXFile> Project(int width, int height);
project::TTVXImage& AddFrame(project::TTVXFile& project, const image::Bitmap& picture, int left = 0, int top = 0,
                             int delay = 10, int disposal = 0);

// A PCM WAV file.
std::vector<std::uint8_t> Wav(int rate, int channels, int bits, int frames);

// Answers warnings with confirmed (or not) and records what was said.
class RecordingInteraction : public core::Interaction {
public:
    bool confirmWarnings = true;
    std::vector<int> warnings;
    std::vector<std::string> messages;

protected:
    void onProgressStart(int) override {}
    void onProgressStep(const std::string&) override {}
    void onProgressClose() override {}
    core::WarningAnswer onWarning(int number, const std::string&) override
    {
        warnings.push_back(number);
        return {confirmWarnings, false};
    }
    void onError(const std::vector<std::string>& lines) override
    {
        for (const auto& line : lines)
            messages.push_back(line);
    }
    core::Answer onMessage(core::MessageKind, const std::string& text, core::Buttons) override
    {
        messages.push_back(text);
        return core::Answer::Ok;
    }
};

// Installs an interaction for the life of the object.
class UseInteraction {
public:
    explicit UseInteraction(core::Interaction& interaction) { core::SetInteraction(&interaction); }
    ~UseInteraction() { core::SetInteraction(nullptr); }
    UseInteraction(const UseInteraction&) = delete;
    UseInteraction& operator=(const UseInteraction&) = delete;
};

} // namespace tvx::builders::swftest
