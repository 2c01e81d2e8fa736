#include "gui/tools/browser_preview.h"

#include "builders/html/preview_page.h"
#include "project/tvx_file.h"
#include "tools/gif_builder.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

namespace tvx::gui {

bool RunBrowserPreview(QWidget* parent, project::TTVXFile& project)
{
    (void)parent; // messages go through the process's interaction, which centres on the active window
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool opened = builders::BrowserPreview(
        project,
        [](project::TTVXFile& p, std::vector<std::uint8_t>& out) {
            return tools::BuildGIF(p, out, p.HasMedia(), tools::GifOptimizeLevel::None, 8);
        },
        [](const std::string& page) {
            QApplication::restoreOverrideCursor();
            // The desktop's handler for HTML files (xdg-open on most desktops).
            const bool done = QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(page)));
            QApplication::setOverrideCursor(Qt::WaitCursor);
            return done;
        });
    QApplication::restoreOverrideCursor();
    return opened;
}

} // namespace tvx::gui
