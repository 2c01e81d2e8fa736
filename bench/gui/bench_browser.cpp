// The browser's figures: listing a large folder into the grid, the first frame of a large GIF in the
// preview after its selection, and what the viewer costs outside the player's own tick while it plays a
// large animation. Runs on whatever Qt platform is chosen (offscreen by default, xcb under Xvfb).
//
//   tvx_bench_gui LARGE.gif [seconds]
//
// Prints medians; compares nothing by itself (the budgets are printed beside the figures).

#include "core/interaction.h"
#include "core/settings.h"
#include "gui/browser/file_grid_model.h"
#include "gui/browser/tfm_tolvex20.h"
#include "gui/browser/tviewer.h"
#include "gui/common/player_view.h"
#include "gui/common/tolvex_application.h"
#include "gui/common/ui_thread.h"
#include "player/tolvex_playback.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTableView>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// Runs the event loop for ms, sleeping between events as the program's own loop does.
void serve(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

std::unique_ptr<tvx::gui::TfmTolvex20> openWindow(const fs::path& folder)
{
    tvx::core::SetString("LastDir", folder.string());
    auto window = std::make_unique<tvx::gui::TfmTolvex20>();
    window->resize(1000, 700);
    window->show();
    QElapsedTimer clock;
    clock.start();
    while (window->currentFolder().isEmpty() && clock.elapsed() < 10000)
        QCoreApplication::processEvents();
    serve(200);
    return window;
}

void benchListing(const fs::path& scratch)
{
    const fs::path big = scratch / "five-thousand";
    fs::create_directories(big);
    // Small but real pictures: the listing reads names and sizes only, never the pictures themselves.
    const char* kinds[] = {".gif", ".bmp", ".jpg", ".swf"};
    for (int i = 0; i < 5000; ++i) {
        std::ofstream(big / ("picture-" + std::to_string(i) + kinds[i % 4]), std::ios::binary) << "GIF89a";
    }
    for (int i = 0; i < 20; ++i)
        fs::create_directories(big / ("folder-" + std::to_string(i)));
    const fs::path small = scratch / "small";
    fs::create_directories(small);

    auto window = openWindow(small);
    std::vector<double> times;
    std::vector<double> listOnly;
    for (int run = 0; run < 9; ++run) {
        window->goToFolder(QString::fromStdString(small.string()));
        serve(20);
        QElapsedTimer clock;
        clock.start();
        window->goToFolder(QString::fromStdString(big.string()));
        // Until the grid has been painted once with the new rows.
        window->FileGrid->viewport()->repaint();
        times.push_back(clock.nsecsElapsed() / 1e6);
        tvx::gui::FileGridModel model;
        QElapsedTimer listClock;
        listClock.start();
        model.Load(big.string());
        listOnly.push_back(listClock.nsecsElapsed() / 1e6);
    }
    std::printf("listing 5,020 entries into the grid: median %.1f ms (budget 300 ms); the listing alone %.1f ms; "
                "%d rows\n",
                median(times), median(listOnly), window->model()->rowCount());
}

void benchPreview(const fs::path& scratch, const fs::path& gif)
{
    const fs::path folder = scratch / "preview";
    fs::create_directories(folder);
    fs::copy_file(gif, folder / "large.gif", fs::copy_options::overwrite_existing);
    std::ofstream(folder / "other.bmp") << "BM";
    auto window = openWindow(folder);
    int gifRow = -1, otherRow = -1;
    for (int row = 0; row < window->model()->rowCount(); ++row) {
        const auto* item = window->model()->Item(row);
        if (item->Name == "large.gif")
            gifRow = row;
        else if (item->Name == "other.bmp")
            otherRow = row;
    }
    std::vector<double> times;
    for (int run = 0; run < 9; ++run) {
        window->selectRow(otherRow);
        serve(30);
        QElapsedTimer clock;
        clock.start();
        window->selectRow(gifRow);
        window->PreviewImage->repaint();
        const double ms = clock.nsecsElapsed() / 1e6;
        if (!window->PreviewImage->hasPicture())
            std::printf("  (run %d: no picture)\n", run);
        times.push_back(ms);
    }
    std::printf("first frame of %s in the preview after its selection: median %.1f ms (budget 100 ms)\n",
                gif.filename().c_str(), median(times));
}

void benchViewer(const fs::path& gif, int seconds)
{
    tvx::gui::TViewer viewer;
    viewer.setFileName(QString::fromStdString(gif.string()));
    if (!viewer.prepare())
        return;
    viewer.show();
    auto* view = viewer.Image32;
    auto* playback = view->playback();
    auto* timer = playback ? playback->Timer() : nullptr;
    if (!timer) {
        std::printf("viewer: nothing plays\n");
        return;
    }
    // The player's own tick, timed on the thread that runs it.
    double tickMs = 0;
    int ticks = 0;
    timer->SetOnTimer([playback, &tickMs, &ticks](tvx::player::TickTimer& sender) {
        const double start = threadCpuMs();
        playback->Tick(sender);
        tickMs += threadCpuMs() - start;
        ++ticks;
    });
    serve(1000); // past the first frames' decoding
    const double cpuStart = processCpuMs();
    const double tickStart = tickMs;
    const int ticksStart = ticks;
    const quint64 shownStart = view->shownCount();
    QElapsedTimer wall;
    wall.start();
    serve(seconds * 1000);
    const double wallMs = wall.nsecsElapsed() / 1e6;
    const double cpu = processCpuMs() - cpuStart;
    const double inTick = tickMs - tickStart;
    const tvx::player::TTolvex* player = view->player();
    int delay = player && !player->Frames.empty() ? player->Frames.front()->delay() : 0;
    std::printf("viewer playing %s (%dx%d, %d cs a frame) for %.1f s on '%s': %d ticks, %llu pictures "
                "(%.1f a second, %.1f expected)\n",
                gif.filename().c_str(), player ? player->ScreenWidth : 0, player ? player->ScreenHeight : 0, delay,
                wallMs / 1000, QGuiApplication::platformName().toStdString().c_str(), ticks - ticksStart,
                static_cast<unsigned long long>(view->shownCount() - shownStart),
                (view->shownCount() - shownStart) * 1000.0 / wallMs, delay > 0 ? 100.0 / std::max(delay, 1) : 0.0);
    std::printf("  process CPU %.1f %% of one core; in the tick %.1f %%; outside the tick %.1f %% (budget 10 %%)\n",
                100 * cpu / wallMs, 100 * inTick / wallMs, 100 * (cpu - inTick) / wallMs);
    viewer.reject();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tvx_bench_gui LARGE.gif [seconds]\n");
        return 2;
    }
    const fs::path gif = fs::absolute(argv[1]);
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 8;
    const fs::path scratch = fs::temp_directory_path() / ("tvx-bench-gui-" + std::to_string(::getpid()));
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
    tvx::core::SetInteger("ShowStartup", 0);
    tvx::core::DefaultTerminalInteraction().setQuiet(true);

    benchListing(scratch);
    benchPreview(scratch, gif);
    benchViewer(gif, seconds);

    tvx::core::SetDispatcher(nullptr);
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return 0;
}
