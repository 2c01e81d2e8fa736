#include "gui/common/run_and_wait.h"

#include "core/interaction.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>

namespace tvx::gui {

RunResult RunAndWait(const QString& program, const QStringList& arguments, const QString& workingFolder)
{
    RunResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    // The child's output is the user's to see, as if started from the desktop.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);

    QEventLoop loop;
    bool ended = false;
    QObject::connect(&process, &QProcess::finished, &loop, [&] {
        ended = true;
        loop.quit();
    });
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            ended = true;
            loop.quit();
        }
    });
    process.start();
    if (!process.waitForStarted(-1)) {
        core::ShowMessage("Cannot start " + program.toStdString() + ": " + process.errorString().toStdString(),
                          core::MessageKind::Error);
        return result;
    }
    result.started = true;
    if (QCoreApplication::instance()) {
        if (!ended && process.state() != QProcess::NotRunning)
            loop.exec();
    } else {
        process.waitForFinished(-1);
    }
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = result.crashed ? -1 : process.exitCode();
    return result;
}

} // namespace tvx::gui
