#pragma once

// What the "Export to Video" window does, without its window: the output it proposes and remembers
// ("VideoDir"), the format that follows the output's name, the options it hands the export, and the
// export itself with its closing message.

#include "builders/video/video_export.h"
#include "builders/video/web_page.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tvx::builders {

enum class VideoOutputKind { File, WebPage };

class VideoExportDialogLogic {
public:
    // Shows the window for a file (or a project: its FileName, empty when never saved). The output goes
    // beside it, or into "VideoDir" when set, named after it.
    void Show(const std::string& source, bool endless);

    VideoOutputKind Kind() const { return m_kind; }
    void SetKind(VideoOutputKind kind);
    VideoFormat Format() const { return m_options.format; }
    // The output name takes the format's extension; a web page folder keeps its name.
    void SetFormat(VideoFormat format);
    const std::string& Output() const { return m_output; }
    // A video name ending in a known extension sets the format; another gets the format's extension.
    void SetOutput(const std::string& output);

    bool Endless() const { return m_endless; }
    VideoExportOptions& Options() { return m_options; }
    const VideoExportOptions& Options() const { return m_options; }

    // What is wrong with the choices, empty when the export may start.
    std::string Problem() const;

    // Runs the export of the playback (not started); the GIF for a web page comes from gif (none: a
    // picture). Stores the output's folder as "VideoDir" once written. The message to show: "File ...
    // saved" with what the video lacks, or the failure; empty after a cancel.
    struct Outcome {
        bool written = false;
        bool cancelled = false;
        std::string message;
    };
    Outcome Run(OfflinePlayback& playback, const std::function<std::vector<std::uint8_t>()>& gif,
                const VideoProgress& progress);

    static constexpr const char* FolderSetting = "VideoDir";

private:
    std::string m_source;
    bool m_endless = false;
    VideoOutputKind m_kind = VideoOutputKind::File;
    std::string m_output;
    VideoExportOptions m_options;
};

} // namespace tvx::builders
