#pragma once

#include <QApplication>

namespace tvx::gui {

// The run's one dialog of a kind, made on first use and reused, as the editor's dialogs are. It is made
// without a parent (the editor window it serves is made anew for every use), so it is hidden before the
// application goes.
template <class Dialog> Dialog& DialogInstance()
{
    static Dialog* dialog = [] {
        auto* made = new Dialog(nullptr);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, made, [made] { made->hide(); });
        return made;
    }();
    return *dialog;
}

} // namespace tvx::gui
