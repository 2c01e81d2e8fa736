#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/gif_builder.h"

namespace tvx::project {
class TTVXFile;
}

namespace tvx::tools {

// What the "Export to GIF" dialog does, without its window: the unoptimised build made once when the
// dialog opens, the build to save made again only after a setting changed, and the sizes and download
// times its labels show.
class BuildGifDialogLogic {
public:
    using Builder = std::function<bool(project::TTVXFile&, std::vector<std::uint8_t>&, bool, GifOptimizeLevel, int)>;

    static constexpr std::array<int, 7> ModemSpeeds = {9600, 14400, 28800, 33600, 56000, 64000, 128000};
    static constexpr std::array<const char*, 7> ModemSpeedItems = {
        "9600 bps", "14.4  kbps", "28.8  kbps", "33.6  kbps", "56     kbps", "64     kbps", "128   kbps"};
    static constexpr std::array<const char*, 6> ColorItems = {"8 Colors",  "16 Colors",  "32 Colors",
                                                              "64 Colors", "128 Colors", "256 Colors"};
    static constexpr std::array<const char*, 4> OptimizeItems = {"None", "Standard", "High", "Very High"};
    static constexpr char NotAvailable[] = "N/A";

    // The builder is BuildGIF unless a test hands in its own.
    explicit BuildGifDialogLogic(Builder builder = {});

    // "Include Tolvex Extension" is offered, and ticked, exactly when the project has sounds or effects.
    static bool ExtensionOffered(const project::TTVXFile& project);

    // Preparing the dialog: the unoptimised build (level 0, 8 bits) becomes both streams; 56 kbps,
    // "None" and "256 Colors" are selected and the labels filled.
    void Prepare(project::TTVXFile& project, bool includeExtension);

    void SelectModemSpeed(int index);
    void SelectOptimizeLevel(int index);
    void SelectColors(int index);
    void SetIncludeExtension(bool include);
    // "Preview Optimize": builds with the chosen level and colours and updates the labels.
    void PreviewOptimize();
    // "&OK": builds as "Preview Optimize" does unless a build is already there; the dialog then closes
    // with OK. The caller saves ResultGIF only when it is not empty.
    void Ok();

    const std::vector<std::uint8_t>& OriginalGIF() const { return m_original; }
    const std::vector<std::uint8_t>& ResultGIF() const { return m_result; }
    int ModemSpeed() const { return m_modemSpeed; }
    int ModemSpeedIndex() const { return m_modemIndex; }
    int OptimizeIndex() const { return m_optimizeIndex; }
    int ColorsIndex() const { return m_colorsIndex; }
    bool IncludeExtension() const { return m_includeExtension; }
    bool PreviewOptimizeEnabled() const { return m_optimizeIndex > 0; }

    // The four values of the " Download Speed " group.
    const std::string& OrgSizeText() const { return m_orgSize; }
    const std::string& DownloadTime1Text() const { return m_downloadTime1; }
    const std::string& CompressedSizeText() const { return m_compressedSize; }
    const std::string& DownloadTime2Text() const { return m_downloadTime2; }

    // Seconds to send size bytes at bitsPerSecond, rounded down, with thousands separators.
    static std::string DownloadTimeText(std::size_t size, int bitsPerSecond);

private:
    void build();
    void updateLabels();

    Builder m_builder;
    project::TTVXFile* m_project = nullptr;
    std::vector<std::uint8_t> m_original;
    std::vector<std::uint8_t> m_result;
    int m_modemSpeed = 56000;
    int m_modemIndex = 4;
    int m_optimizeIndex = 0;
    int m_colorsIndex = 5;
    bool m_includeExtension = false;
    std::string m_orgSize = NotAvailable;
    std::string m_downloadTime1 = NotAvailable;
    std::string m_compressedSize = NotAvailable;
    std::string m_downloadTime2 = NotAvailable;
};

} // namespace tvx::tools
