// The animation editor's figures on a project of many large frames: opening it until the window shows its
// first thumbnails (beside the project's own load, the part the window cannot make faster), scrolling the
// frame strip from end to end (pictures per second, the first pass drawing the thumbnails it meets and a
// second pass over thumbnails already drawn), and undoing a frame deletion. Runs on whatever Qt platform
// is chosen (offscreen by default, xcb under Xvfb).
//
//   tvx_bench_editor [frames] [width] [height]      (default 500 640 480)
//   tvx_bench_editor PROJECT.tvx                    (a project of one's own)
//
// Prints medians beside the budgets; compares nothing by itself.

#include "core/interaction.h"
#include "core/settings.h"
#include "gui/common/tolvex_application.h"
#include "gui/common/ui_thread.h"
#include "gui/editor/frame_strip.h"
#include "gui/editor/tfm_edit_form.h"
#include "image/bmp_codec.h"
#include "project/tvx_file.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

namespace fs = std::filesystem;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Frames like a video's: a moving gradient with a bright disc and a little grain, so that they neither
// compress to nothing nor are pure noise.
void writeProject(const fs::path& file, int frames, int width, int height)
{
    tvx::project::TTVXFile project;
    project.SetWidth(static_cast<std::uint16_t>(width));
    project.SetHeight(static_cast<std::uint16_t>(height));
    std::mt19937 grain(7);
    for (int i = 0; i < frames; ++i) {
        auto frame = tvx::project::TTVXFile::NewImage();
        frame->Bitmap.setSize(width, height);
        const int cx = (i * 7) % width;
        const int cy = height / 2 + static_cast<int>(height / 3 * std::sin(i / 10.0));
        for (int y = 0; y < height; ++y) {
            tvx::image::Argb* row = frame->Bitmap.scanLine(y);
            for (int x = 0; x < width; ++x) {
                const int dx = x - cx;
                const int dy = y - cy;
                const bool disc = dx * dx + dy * dy < 40 * 40;
                const auto noise = static_cast<int>(grain() & 7);
                const int r = disc ? 250 : (x + i) % 256;
                const int g = disc ? 230 : (y * 255 / height + noise) % 256;
                const int b = disc ? 40 : (128 + noise * 4 + i) % 256;
                row[x] = 0xFF000000u | static_cast<tvx::image::Argb>(r << 16 | g << 8 | b);
            }
        }
        frame->HasGIFInfo = 1;
        frame->GIF.Delay = 4;
        frame->Data = tvx::image::WriteBmp(frame->Bitmap);
        project.AppendImage(std::move(frame));
    }
    if (!project.SaveToFile(file.string()))
        std::exit(1);
}

bool firstThumbnailsDrawn(const tvx::gui::TfmEditForm& editor)
{
    const tvx::gui::FrameStripModel& cells = *editor.strip->stripModel();
    const int count = cells.rowCount();
    for (int row = 0; row < std::min(count, 10); ++row) {
        if (!cells.isDrawn(row))
            return false;
    }
    return count > 0;
}

void benchOpen(const fs::path& file, int frames)
{
    std::vector<double> load;
    std::vector<double> open;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer clock;
        clock.start();
        {
            tvx::project::TTVXFile project;
            project.LoadFromFile(file.string());
        }
        load.push_back(clock.nsecsElapsed() / 1e6);

        clock.restart();
        tvx::gui::TfmEditForm editor;
        editor.resize(1000, 640);
        editor.EditProject(QString::fromStdString(file.string()));
        editor.show();
        while (!firstThumbnailsDrawn(editor) || !editor.isVisible())
            QCoreApplication::processEvents();
        // The first picture on the screen: the thumbnails painted once.
        editor.strip->viewport()->repaint();
        open.push_back(clock.nsecsElapsed() / 1e6);
        editor.actCloseProject->trigger();
    }
    std::printf("open %d-frame project to first thumbnails: %.0f ms (budget 1000 ms); the project's own load "
                "%.0f ms of it\n",
                frames, median(open), median(load));
}

void benchScroll(const fs::path& file)
{
    tvx::gui::TfmEditForm editor;
    editor.resize(1000, 640);
    editor.EditProject(QString::fromStdString(file.string()));
    editor.show();
    while (!firstThumbnailsDrawn(editor))
        QCoreApplication::processEvents();
    QScrollBar* bar = editor.strip->horizontalScrollBar();
    // A smooth scroll: a quarter cell each picture, painted before the next step.
    const int step = 20;
    for (const char* pass : {"first pass (drawing thumbnails)", "second pass (thumbnails drawn)"}) {
        std::vector<double> pictures;
        bar->setValue(0);
        QCoreApplication::processEvents();
        QElapsedTimer whole;
        whole.start();
        int shown = 0;
        for (int position = 0; position <= bar->maximum(); position += step, ++shown) {
            QElapsedTimer one;
            one.start();
            bar->setValue(position);
            editor.strip->viewport()->repaint();
            QCoreApplication::processEvents();
            pictures.push_back(one.nsecsElapsed() / 1e6);
        }
        const double seconds = whole.nsecsElapsed() / 1e9;
        std::sort(pictures.begin(), pictures.end());
        std::printf("scroll end to end, %s: %d pictures, %.0f per second (budget 60), median %.2f ms, slowest "
                    "%.2f ms\n",
                    pass, shown, shown / seconds, median(pictures), pictures.empty() ? 0 : pictures.back());
    }
}

void benchUndo(const fs::path& file)
{
    tvx::gui::TfmEditForm editor;
    editor.resize(1000, 640);
    editor.EditProject(QString::fromStdString(file.string()));
    editor.show();
    while (!firstThumbnailsDrawn(editor))
        QCoreApplication::processEvents();
    std::vector<double> undo;
    std::vector<double> deletion;
    for (int run = 0; run < 15; ++run) {
        editor.frameClick(editor.project()->Count() / 2 + run);
        QElapsedTimer clock;
        clock.start();
        editor.actDelete->trigger();
        QCoreApplication::processEvents();
        deletion.push_back(clock.nsecsElapsed() / 1e6);
        clock.restart();
        editor.actUndo->trigger();
        QCoreApplication::processEvents();
        undo.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("undo of a frame deletion in a %d-frame project: %.2f ms (budget 50 ms); the deletion %.2f ms\n",
                editor.project()->Count(), median(undo), median(deletion));
}

} // namespace

int main(int argc, char** argv)
{
    const bool given = argc > 1 && fs::path(argv[1]).extension() == ".tvx";
    const int frames = argc > 1 && !given ? std::max(1, std::atoi(argv[1])) : 500;
    const int width = argc > 2 ? std::max(1, std::atoi(argv[2])) : 640;
    const int height = argc > 3 ? std::max(1, std::atoi(argv[3])) : 480;
    const fs::path scratch = fs::temp_directory_path() / ("tvx-bench-editor-" + std::to_string(::getpid()));
    fs::create_directories(scratch / "config");
    ::setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("SDL_AUDIODRIVER"))
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    tvx::gui::TolvexApplication app(argc, argv);
    tvx::core::SetDispatcher(&tvx::gui::UiDispatcher());
    tvx::core::UseSettingsScope(tvx::core::SettingsScope::Editor);
    tvx::core::InitializeSettings();
    tvx::core::DefaultTerminalInteraction().setQuiet(true);

    const fs::path file = given ? fs::absolute(argv[1]) : scratch / "large.tvx";
    QElapsedTimer clock;
    clock.start();
    if (!given)
        writeProject(file, frames, width, height);
    tvx::project::TTVXFile probe;
    probe.LoadFromFile(file.string());
    std::printf("platform %s; project of %d frames of %d x %d: %.1f MB%s\n",
                qPrintable(QGuiApplication::platformName()), probe.Count(), probe.Width(), probe.Height(),
                static_cast<double>(fs::file_size(file)) / 1e6,
                given ? "" : qPrintable(QString(", written in %1 s").arg(clock.elapsed() / 1000.0, 0, 'f', 1)));
    const int count = probe.Count();
    probe.Clear();

    benchOpen(file, count);
    benchScroll(file);
    benchUndo(file);

    tvx::core::SetDispatcher(nullptr);
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return 0;
}
