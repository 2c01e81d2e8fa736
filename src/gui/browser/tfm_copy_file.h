#pragma once

#include <QDialog>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace tvx::gui {

// "Copy file to": copies one file into one of a list of folders (the favourites to begin with).
class TfmCopyFile : public QDialog {
    Q_OBJECT
public:
    explicit TfmCopyFile(QWidget* parent = nullptr);

    // Shows the dialog for source with these target folders. "&OK" with a target chosen copies the
    // file there under its own name, replacing a file of that name, and stores the targets as
    // "FavoriteDir". Returns the target list as it is when the dialog closes.
    QStringList run(const QString& source, const QStringList& targets);
    // The copy alone; false (reported) when it failed.
    bool copyTo(const QString& folder);
    QStringList targets() const;

    QLineEdit* edSource = nullptr;
    QListWidget* LBTarget = nullptr;
    QPushButton* btnAddFolder = nullptr;
    QPushButton* btnRemove = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void addFolder();
    void updateButtons();
    void accept() override;
};

} // namespace tvx::gui
