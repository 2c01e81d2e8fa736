#pragma once

#include <QString>
#include <QStringList>

namespace tvx::gui {

struct RunResult {
    bool started = false;
    bool crashed = false;
    int exitCode = -1;
};

// Starts program with the arguments as they are (no shell ever sees them) and waits for it to end while
// the caller's event loop keeps running. When it cannot start, a message box says why.
RunResult RunAndWait(const QString& program, const QStringList& arguments, const QString& workingFolder = {});

} // namespace tvx::gui
