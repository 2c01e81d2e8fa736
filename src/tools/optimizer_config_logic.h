#pragma once

// "Color Optimation Configuration" without its window: how pictures are reduced to a palette (the SWF
// writer reads it for its 256-colour frames), as seven settings.

#include <array>

namespace tvx::tools {

struct OptimizerConfigValues {
    bool Optimized = true;  // "Optimized": Quantize with the colour count below
    int DepthIndex = 5;     // "8 Colors" .. "256 Colors"
    int ReductionIndex = 0; // " Color Reduction ", used when not Optimized
    int DitherIndex = 0;    // " Dither "
    bool OptimizePalette = true;
    bool Crop = true;  // "Removes transparent area"
    bool Merge = true; // "Removes redundant pixels between image layers "

    bool operator==(const OptimizerConfigValues&) const = default;
};

struct OptimizerConfigLogic {
    static constexpr std::array<const char*, 6> DepthItems = {"8 Colors",  "16 Colors",  "32 Colors",
                                                              "64 Colors", "128 Colors", "256 Colors"};
    static constexpr std::array<const char*, 8> ReductionItems = {"None",
                                                                  "Windows System (20 Colors)",
                                                                  "Windows Halftone (256 Colors)",
                                                                  "Windows Grayscale (4 Colors)",
                                                                  "Monochrome (2 Colors)",
                                                                  "Grayscale (256 Shades)",
                                                                  "Netscape (216 Colors)",
                                                                  "Optimized Windows (256 Colors)"};
    static constexpr std::array<const char*, 7> DitherItems = {
        "Nearest", "Floyd Steinberg", "Stucki", "Sierra", "Jarrvis, Judice & Ninke", "SteveArche", "Burkes"};

    // Activation: the controls from the settings, a missing or unusable value showing its default.
    static OptimizerConfigValues Load();
    // "&OK": all seven settings stored.
    static void Store(const OptimizerConfigValues& values);
    // The reduction list matters only without "Optimized", the colour count only with it.
    static bool ReductionEnabled(const OptimizerConfigValues& values) { return !values.Optimized; }
    static bool DepthEnabled(const OptimizerConfigValues& values) { return values.Optimized; }
};

} // namespace tvx::tools
