#include "builders/html/preview_page.h"

#include "builders/html/html_escape.h"

#include "core/errors.h"
#include "core/file_io.h"
#include "core/interaction.h"
#include "core/temporary_file.h"
#include "project/tvx_file.h"

#include <filesystem>
#include <span>

namespace tvx::builders {

std::string PreviewPageText(const std::string& title, const std::string& imageName, int width, int height)
{
    std::string page;
    page += "<HTML>\n";
    page += "<HEAD>\n";
    page += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\n";
    page += "<meta name=\"GENERATOR\" content=\"Quellmoor Tolvex PRO\">\n";
    page += "<meta name=\"ProgId\" content=\"Tolvex.PRO\">\n";
    page += "<title>" + HtmlText(title) + "</title>\n";
    page += "</HEAD>\n";
    page += "<BODY>\n";
    page += "<CENTER><IMG SRC=\"" + UrlPath(imageName) + "\" GIFNAME WIDTH=" + std::to_string(width) +
            " HEIGHT=" + std::to_string(height) + "></CENTER>\n";
    return page;
}

bool WritePreviewPage(const project::TTVXFile& project, const std::string& imageName, const std::string& pageName)
{
    try {
        const std::string page = PreviewPageText(project.FileName, imageName, project.Width(), project.Height());
        core::WriteFileAtomically(pageName, std::vector<std::uint8_t>(page.begin(), page.end()));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

// A new temporary file of the project's, created exclusively and listed in its TempFiles.
std::string createTemporary(project::TTVXFile& project, const std::string& ext, std::span<const std::uint8_t> data)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        const std::string name = project.TempFileName(ext);
        if (core::CreateExclusiveFile(name, data)) {
            project.TempFiles.push_back(name);
            return name;
        }
    }
    throw core::TolvexException("Cannot create a temporary file");
}

} // namespace

bool BrowserPreview(project::TTVXFile& project, const PreviewGifBuilder& buildGif, const PageOpener& open)
{
    try {
        std::vector<std::uint8_t> gif;
        if (!buildGif(project, gif) || gif.empty())
            throw core::TolvexException("No GIF");
        const std::string gifName = createTemporary(project, "GIF", gif);
        // Beside the GIF, so the page names it by its file name alone.
        const std::string pageName = createTemporary(project, "HTM", {});
        if (!WritePreviewPage(project, std::filesystem::path(gifName).filename().string(), pageName))
            throw core::TolvexException("Cannot write the page");
        if (!open(pageName))
            throw core::TolvexException("Cannot open the page");
        return true;
    } catch (const std::exception&) {
        core::ShowMessage(PreviewFailedText, core::MessageKind::Error);
        return false;
    }
}

} // namespace tvx::builders
