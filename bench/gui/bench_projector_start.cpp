// How soon a projector shows its first picture: the stub's own start (settings, temporary files, the
// application object, the window over the data of the file given) up to the first picture drawn.
// Prints the wall clock (CLOCK_REALTIME, ns) at that moment, so that scripts/bench-projector can
// subtract the time it started this program at: a command's start to its first picture.
//
//   tvx_bench_projector_start BUILT.exe
#include "app/stub/ui/tfm_creator.h"
#include "core/file_io.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "core/temporary_file.h"
#include "gui/common/player_view.h"
#include "gui/common/tolvex_application.h"
#include "gui/common/ui_thread.h"

#include <QApplication>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <cstdio>

namespace {

long long nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace tvx;
    const long long started = nowNs();
    if (argc != 2) {
        std::fputs("usage: tvx_bench_projector_start BUILT.exe\n", stderr);
        return 2;
    }
    core::UseSettingsScope(core::SettingsScope::Projector);
    core::InitializeSettings();
    core::TemporaryFiles();
    static int qtArgc = 1;
    static char name[] = "tvx_bench_projector_start";
    static char* qtArgv[] = {name, nullptr};
    gui::TolvexApplication application(qtArgc, qtArgv);
    core::SetDispatcher(&gui::UiDispatcher());
    core::DefaultTerminalInteraction().setQuiet(true);
    int result = 1;
    {
        const long long made = nowNs();
        app::TfmCreator window(core::ReadWholeFile(argv[1]), {});
        const long long read = nowNs();
        long long shown = 0;
        QObject::connect(window.view(), &gui::PlayerView::pictureChanged, &window, [&] {
            const long long first = nowNs();
            // The process's own CPU time up to here, which a loaded machine stretches less than the wall clock.
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            const double cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
            // Where the time went, in ms: the program's start, reading the data, handing it to the player
            // and starting playback, the first tick.
            std::printf("first-picture %lld start %.1f read %.1f play %.1f tick %.1f cpu %.1f\n", first,
                        (made - started) / 1e6, (read - made) / 1e6, (shown - read) / 1e6, (first - shown) / 1e6, cpu);
            std::fflush(stdout);
            result = 0;
            QApplication::quit();
        });
        QTimer::singleShot(10000, &window, [] { QApplication::quit(); });
        window.showAsPlanned();
        shown = nowNs();
        QApplication::exec();
    }
    core::SetDispatcher(nullptr);
    gui::UiDispatcher().shutdown();
    return result;
}
