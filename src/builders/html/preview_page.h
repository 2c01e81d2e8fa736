#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tvx::project {
class TTVXFile;
}

// The browser preview: a small HTML page that shows the project's musical GIF as a web browser would.
namespace tvx::builders {

// The page's nine lines, each ended by "\n". The title is the project's file name written as HTML text
// and the image name is quoted and written as a URL, so any file name shows its picture and adds no
// markup; non-ASCII characters become character references and percent escapes, which keeps the page
// true to the character set it declares.
std::string PreviewPageText(const std::string& title, const std::string& imageName, int width, int height);

// Writes the page for the project (its FileName, Width and Height) to pageName, whole or not at all.
// False on any error, which it does not report.
bool WritePreviewPage(const project::TTVXFile& project, const std::string& imageName, const std::string& pageName);

// Builds the project's musical GIF into out; false when it could not (the builder reports why).
using PreviewGifBuilder = std::function<bool(project::TTVXFile& project, std::vector<std::uint8_t>& out)>;
// Opens the page in the desktop's browser; false when it could not.
using PageOpener = std::function<bool(const std::string& page)>;

// "&Browser Preview": the GIF and the page go to temporary files the project deletes when it is
// cleared (TempFiles), the page is opened, and any failure says "Preview Failed". True when the page was
// handed to the browser.
bool BrowserPreview(project::TTVXFile& project, const PreviewGifBuilder& buildGif, const PageOpener& open);

inline constexpr const char* PreviewFailedText = "Preview Failed";

} // namespace tvx::builders
