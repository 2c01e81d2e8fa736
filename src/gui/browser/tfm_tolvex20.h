#pragma once

#include <QMainWindow>
#include <QString>

class QLabel;

namespace tvx::gui {

// The editor's main window. For now an empty frame with the program's caption; the folder browser and
// its preview move in later.
class TfmTolvex20 : public QMainWindow {
    Q_OBJECT
public:
    explicit TfmTolvex20(QWidget* parent = nullptr);

    // The picture a viewing start was asked to show.
    void setStartFile(const QString& path);
    const QString& startFile() const { return m_startFile; }

    // Whether the welcome dialog is offered when the window is first shown ("ShowStartup").
    void setOfferStartup(bool offer) { m_offerStartup = offer; }

signals:
    // The welcome dialog's first choice: make a new animation with the wizard.
    void newProjectRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void offerStartup();

    QLabel* m_status = nullptr;
    QString m_startFile;
    bool m_offerStartup = true;
    bool m_shownOnce = false;
};

} // namespace tvx::gui
