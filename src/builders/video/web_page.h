#pragma once

// A web page that plays a musical animation with its sound: the animation shows at once as its GIF (which
// every browser animates, silently), and a click, the gesture browsers ask for before they make a sound,
// swaps it for the video and plays that with its sound. The page names its files relatively, so it works
// from a folder on a disk as well as from a server.

#include "builders/video/video_export.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tvx::builders {

struct WebPageContent {
    std::string title;
    std::string videoFile;  // beside the page
    std::string videoType;  // the MIME type with its codecs
    std::string posterFile; // the GIF (or a picture) shown before the click, and where video does not play
    int width = 0;
    int height = 0;
    image::Argb background = 0xFF000000u;
};

// The page's HTML. Every name goes in escaped: as HTML text in the title and the alternative text, as a
// percent-escaped relative URL in the attributes, so no file name can add markup or point elsewhere.
std::string WebPageText(const WebPageContent& content);

// The MIME type (with codecs) the page gives a video of this format.
std::string VideoMimeType(VideoFormat format);

struct WebExportResult {
    std::filesystem::path page;
    std::filesystem::path video;
    std::filesystem::path poster;
    VideoExportResult videoResult;
};

// Writes into folder (made when missing) the video of the playback as NAME plus the format's extension,
// the poster as NAME.gif (gif: the musical GIF's bytes) or, when gif is empty, NAME.png of the first
// picture, and index.html last; each file whole or not at all. A cancel writes nothing (the result says
// cancelled). Throws core::TolvexException as ExportVideo does.
WebExportResult ExportWebPage(OfflinePlayback& playback, const std::filesystem::path& folder, const std::string& name,
                              std::span<const std::uint8_t> gif, const VideoExportOptions& options,
                              const VideoProgress& progress = {});

inline constexpr const char* WebPageFile = "index.html";

} // namespace tvx::builders
