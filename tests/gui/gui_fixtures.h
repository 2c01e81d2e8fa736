#pragma once

// Picture files for the window tests, written through the engine's own writers (the engine's tests
// judge those writers against outside tools).

#include "image/bitmap.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tvx::test {

struct GifSpec {
    int width = 32;
    int height = 32;
    // One colour per frame, each covering the whole screen; 0 alpha makes the frame transparent.
    std::vector<image::Argb> frames{0xFFFF0000u};
    int delay = 10;
    int loop = 0;
};

// A plain GIF89a.
void WriteGif(const std::filesystem::path& file, const GifSpec& spec);

struct MusicalSpec {
    GifSpec gif;
    std::string author;
    bool fullScreen = false;
    bool closeOnEnd = false;
    // A WAV file cued on frame soundFrame (from 0), played once; without one the first frame gets a "Clear
    // Screen" effect (one short step), so that the extension has something to carry.
    std::filesystem::path sound;
    int soundFrame = 0;
};

// A GIF with the musical extension, built from a project by the builder.
void WriteMusicalGif(const std::filesystem::path& file, const MusicalSpec& spec);

void WriteBmp(const std::filesystem::path& file, int width, int height, image::Argb colour);
void WriteJpeg(const std::filesystem::path& file, int width, int height, image::Argb colour);
// An uncompressed SWF header with the frame size in pixels (stored in twips) and an end tag.
void WriteSwf(const std::filesystem::path& file, int width, int height);
void WriteText(const std::filesystem::path& file, const std::string& text);

} // namespace tvx::test
