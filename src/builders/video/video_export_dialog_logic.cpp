#include "builders/video/video_export_dialog_logic.h"

#include "core/settings.h"

#include <filesystem>

namespace tvx::builders {

namespace {

std::string stemOf(const std::string& source)
{
    const std::string stem = std::filesystem::path(source).stem().string();
    return stem.empty() ? std::string("animation") : stem;
}

} // namespace

void VideoExportDialogLogic::Show(const std::string& source, bool endless)
{
    m_source = source;
    m_endless = endless;
    m_options = VideoExportOptions{};
    std::filesystem::path folder = core::GetString(FolderSetting, "");
    if (folder.empty())
        folder = std::filesystem::path(source).parent_path();
    const std::filesystem::path stem = folder / stemOf(source);
    m_output = m_kind == VideoOutputKind::WebPage ? stem.string() + "-web"
                                                  : stem.string() + VideoFormatExtension(m_options.format);
}

void VideoExportDialogLogic::SetKind(VideoOutputKind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    std::filesystem::path path = m_output;
    if (kind == VideoOutputKind::WebPage) {
        // Lossless Matroska is no format for a web page.
        if (m_options.format == VideoFormat::Lossless)
            m_options.format = VideoFormat::Mp4;
        m_output = (path.parent_path() / (path.stem().string() + "-web")).string();
    } else {
        std::string stem = path.filename().string();
        if (stem.size() > 4 && stem.ends_with("-web"))
            stem.resize(stem.size() - 4);
        m_output = (path.parent_path() / (stem + VideoFormatExtension(m_options.format))).string();
    }
}

void VideoExportDialogLogic::SetFormat(VideoFormat format)
{
    m_options.format = format;
    if (m_kind == VideoOutputKind::File && !m_output.empty())
        m_output = std::filesystem::path(m_output).replace_extension(VideoFormatExtension(format)).string();
}

void VideoExportDialogLogic::SetOutput(const std::string& output)
{
    m_output = output;
    if (m_kind != VideoOutputKind::File || output.empty())
        return;
    if (const auto format = VideoFormatOfFile(output))
        m_options.format = *format;
    else
        m_output += VideoFormatExtension(m_options.format);
}

std::string VideoExportDialogLogic::Problem() const
{
    if (m_output.empty())
        return m_kind == VideoOutputKind::File ? "Choose the video file to write" : "Choose the folder for the page";
    if (m_kind == VideoOutputKind::WebPage && m_options.format == VideoFormat::Lossless)
        return "A web page plays MP4 or WebM";
    if ((m_options.width == 0) != (m_options.height == 0))
        return "Give both a width and a height, or neither";
    return {};
}

VideoExportDialogLogic::Outcome VideoExportDialogLogic::Run(OfflinePlayback& playback,
                                                            const std::function<std::vector<std::uint8_t>()>& gif,
                                                            const VideoProgress& progress)
{
    Outcome outcome;
    const std::string problem = Problem();
    if (!problem.empty()) {
        outcome.message = problem;
        return outcome;
    }
    try {
        VideoExportResult result;
        std::string saved;
        if (m_kind == VideoOutputKind::File) {
            result = ExportVideo(playback, m_output, m_options, progress);
            saved = "File " + m_output + " saved";
        } else {
            const std::vector<std::uint8_t> poster = gif ? gif() : std::vector<std::uint8_t>{};
            const WebExportResult web =
                ExportWebPage(playback, m_output, stemOf(m_source), poster, m_options, progress);
            result = web.videoResult;
            saved = "File " + web.page.string() + " saved";
        }
        if (result.cancelled) {
            outcome.cancelled = true;
            return outcome;
        }
        outcome.written = true;
        outcome.message = saved;
        for (const std::string& warning : result.warnings)
            outcome.message += "\n" + warning;
        // The page's folder is the output itself; the next page goes beside it, as the next video does.
        core::SetString(FolderSetting, std::filesystem::path(m_output).parent_path().string());
    } catch (const std::exception& error) {
        outcome.message = error.what();
    }
    return outcome;
}

} // namespace tvx::builders
