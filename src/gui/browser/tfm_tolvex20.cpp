#include "gui/browser/tfm_tolvex20.h"

#include "gui/browser/tfm_startup.h"

#include <QLabel>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>

namespace tvx::gui {

TfmTolvex20::TfmTolvex20(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("fmTolvex20");
    setWindowTitle("Tolvex PRO");
    auto* centre = new QWidget(this);
    centre->setObjectName("PNMain");
    setCentralWidget(centre);
    m_status = new QLabel(this);
    statusBar()->addWidget(m_status, 1);
    resize(780, 560);
}

void TfmTolvex20::setStartFile(const QString& path)
{
    m_startFile = path;
    m_status->setText(path);
}

void TfmTolvex20::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // After the window is on the screen, so the dialog has something to sit on.
    if (m_offerStartup)
        QTimer::singleShot(0, this, &TfmTolvex20::offerStartup);
}

void TfmTolvex20::offerStartup()
{
    if (RunStartupDialog(this) == TfmStartup::Choice::Wizard)
        emit newProjectRequested();
}

} // namespace tvx::gui
