#pragma once

class QWidget;

namespace tvx::project {
class TTVXFile;
}

namespace tvx::gui {

// The editor's "&Browser Preview": the project as a musical GIF in a small page, opened in the
// desktop's web browser. The files are the project's temporary files. True when the page was opened.
bool RunBrowserPreview(QWidget* parent, project::TTVXFile& project);

} // namespace tvx::gui
