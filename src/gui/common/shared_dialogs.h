#pragma once

#include <QDialog>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace tvx::gui {

// The borderless progress window of long operations: a centred label over a bar that steps by one.
class TfmProgress : public QDialog {
    Q_OBJECT
public:
    explicit TfmProgress(QWidget* parent = nullptr);

    void start(int maximum);
    void step(const QString& text);
    void close();

    QLabel* lbProgress = nullptr;
    QProgressBar* PB = nullptr;
};

// The numbered warning with its "Do not show this warning again" box. Whether the warning is shown at
// all is decided by the caller (core::ShowWarning), so that the rule lives in one place.
class TfmWarning : public QDialog {
    Q_OBJECT
public:
    explicit TfmWarning(QWidget* parent = nullptr);

    // Shows text modally; true when "&OK" closed it.
    bool run(const QString& text);
    bool doNotShowAgain() const;

    QPlainTextEdit* Info = nullptr;
    QCheckBox* CBDoNotShow = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};

// The dialog for unexpected errors: the message and its context as memo lines, with the line that asks
// the user to report the problem to the support address.
class TfmError : public QDialog {
    Q_OBJECT
public:
    explicit TfmError(QWidget* parent = nullptr);

    void run(const QStringList& lines);

    QLabel* lblInfo = nullptr;
    QPlainTextEdit* Bugs = nullptr;
    QPushButton* btnOK = nullptr;
};

// The row of "&OK" (the default) and "&Cancel" at the foot of a dialog, right-aligned; the buttons are
// named btnOK and btnCancel. Connecting them is the dialog's.
QHBoxLayout* OkCancelRow(QWidget* dialog, QPushButton*& ok, QPushButton*& cancel);

// The setting that holds the support address, and the address used when it is not set.
inline constexpr const char* SupportAddressSetting = "SupportAddress";
inline constexpr const char* DefaultSupportAddress = "support@tolvex.example";
QString SupportAddress();

} // namespace tvx::gui
