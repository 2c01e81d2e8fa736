#include "builders/video/web_page.h"

#include "builders/html/html_escape.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "image/png_writer.h"

#include <cstdio>
#include <system_error>

namespace tvx::builders {

namespace {

// The page, with @NAME@ where a value goes. It asks for nothing from elsewhere (no script, font or style
// from the network), so it plays from a folder on a disk or a stick as it does from a server.
constexpr const char* PageTemplate = R"HTML(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="generator" content="Tolvex">
<title>@TITLE@</title>
<style>
html, body { margin: 0; height: 100%; background: #@BACKGROUND@; }
body { display: flex; align-items: center; justify-content: center; }
#stage { position: relative; max-width: 100vw; }
#stage img, #stage video { display: block; width: @WIDTH@px; max-width: 100vw; height: auto; }
[hidden] { display: none !important; }
#play { position: absolute; left: 0; top: 0; width: 100%; height: 100%; margin: 0; padding: 0; border: 0;
        background: transparent; cursor: pointer; }
#play::after { content: ""; position: absolute; left: 50%; top: 50%; margin: -24px 0 0 -14px;
               border-style: solid; border-width: 24px 0 24px 40px;
               border-color: transparent transparent transparent rgba(255, 255, 255, 0.9);
               filter: drop-shadow(0 0 4px rgba(0, 0, 0, 0.7)); }
#play:focus-visible { outline: 3px solid #4a90e2; }
</style>
</head>
<body>
<div id="stage">
<img id="poster" src="@POSTER@" width="@WIDTH@" height="@HEIGHT@" alt="@TITLE@">
<video id="movie" width="@WIDTH@" height="@HEIGHT@" preload="auto" playsinline hidden>
<source src="@VIDEO@" type="@TYPE@">
</video>
<button id="play" type="button" title="Play with sound" aria-label="Play with sound"></button>
</div>
<script>
(function () {
  var movie = document.getElementById("movie");
  var poster = document.getElementById("poster");
  var button = document.getElementById("play");
  var playable = true;
  function showPoster() {
    movie.pause();
    movie.hidden = true;
    movie.controls = false;
    poster.hidden = false;
    button.hidden = !playable;
  }
  // Browsers let a page make sound only after a gesture: the click starts the video with its sound.
  button.addEventListener("click", function () {
    poster.hidden = true;
    button.hidden = true;
    movie.hidden = false;
    movie.controls = true;
    movie.muted = false;
    movie.currentTime = 0;
    var started = movie.play();
    if (started && started.catch) started.catch(showPoster);
  });
  movie.addEventListener("ended", showPoster);
  // Where the video cannot play, the GIF stays: the animation without its sound.
  movie.querySelector("source").addEventListener("error", function () {
    playable = false;
    showPoster();
  });
})();
</script>
</body>
</html>
)HTML";

void replaceAll(std::string& text, const std::string& name, const std::string& value)
{
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
}

std::string hexColour(image::Argb colour)
{
    char text[8];
    std::snprintf(text, sizeof text, "%06x", static_cast<unsigned>(colour & 0xFFFFFFu));
    return text;
}

std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

} // namespace

std::string VideoMimeType(VideoFormat format)
{
    switch (format) {
    case VideoFormat::Mp4:
        return "video/mp4";
    case VideoFormat::WebM:
        return "video/webm";
    case VideoFormat::Lossless:
        return "video/x-matroska";
    }
    return "video/mp4";
}

std::string WebPageText(const WebPageContent& content)
{
    std::string page = PageTemplate;
    // Values first that cannot hold an @NAME@ of their own, the names last, so no name is read as a mark.
    replaceAll(page, "@WIDTH@", std::to_string(content.width));
    replaceAll(page, "@HEIGHT@", std::to_string(content.height));
    replaceAll(page, "@BACKGROUND@", hexColour(content.background));
    replaceAll(page, "@TYPE@", HtmlText(content.videoType));
    replaceAll(page, "@VIDEO@", HtmlText(UrlPath(content.videoFile)));
    replaceAll(page, "@POSTER@", HtmlText(UrlPath(content.posterFile)));
    replaceAll(page, "@TITLE@", HtmlText(content.title));
    return page;
}

WebExportResult ExportWebPage(OfflinePlayback& playback, const std::filesystem::path& folder, const std::string& name,
                              std::span<const std::uint8_t> gif, const VideoExportOptions& options,
                              const VideoProgress& progress)
{
    std::error_code failed;
    std::filesystem::create_directories(folder, failed);
    if (!std::filesystem::is_directory(folder))
        throw core::TolvexException("Cannot create folder " + folder.string() +
                                    (failed ? ": " + failed.message() : std::string()));
    const std::string stem = name.empty() ? std::string("animation") : name;
    WebExportResult result;
    result.video = folder / (stem + VideoFormatExtension(options.format));
    result.poster = folder / (stem + (gif.empty() ? ".png" : ".gif"));
    result.page = folder / WebPageFile;

    image::Bitmap first;
    result.videoResult = ExportVideo(playback, result.video, options, progress, [&first](const image::Bitmap& picture) {
        if (first.empty())
            first = picture;
    });
    if (result.videoResult.cancelled)
        return result;
    if (gif.empty())
        image::WritePngFile(result.poster, first);
    else
        core::WriteFileAtomically(result.poster, gif);

    WebPageContent content;
    content.title = playback.FileName().empty() ? stem : std::filesystem::path(playback.FileName()).filename().string();
    content.videoFile = result.video.filename().string();
    content.videoType = VideoMimeType(options.format);
    content.posterFile = result.poster.filename().string();
    content.width = result.videoResult.width;
    content.height = result.videoResult.height;
    content.background = playback.BackgroundColor();
    core::WriteFileAtomically(result.page, bytesOf(WebPageText(content)));
    return result;
}

} // namespace tvx::builders
