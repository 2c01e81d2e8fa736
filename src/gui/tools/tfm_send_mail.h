#pragma once

#include "builders/mail/mail_sender.h"

#include <QDialog>

#include <atomic>
#include <functional>
#include <thread>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tvx::gui {

// "Send Animated GIF": recipients, subject and text for one attached file, sent through the SMTP server
// of the preferences. The sequence runs beside the window, which shows its status as it goes.
class TfmSendMail : public QDialog {
    Q_OBJECT
public:
    using Sender = std::function<builders::MailOutcome(const builders::MailMessage&,
                                                       const std::function<void(const std::string&)>& status,
                                                       const std::atomic<bool>* abort)>;

    explicit TfmSendMail(QWidget* parent = nullptr);
    // A sequence still running is told to stop and waited for.
    ~TfmSendMail() override;

    // Shows the dialog for the file: the sender from the preferences, the last recipients, an empty text.
    bool run(const QString& attachment);
    // What sends; SendMail unless a test hands in its own.
    void setSender(Sender sender) { m_sender = std::move(sender); }
    bool sending() const { return m_thread.joinable() && !m_finished; }

    QLineEdit* SenderEmail = nullptr;
    QLineEdit* ToAddr = nullptr;
    QLineEdit* SubjectLine = nullptr;
    QPlainTextEdit* MessageBody = nullptr;
    QLabel* lblFilename = nullptr;
    QLabel* StatusLabel = nullptr;
    QPushButton* Send = nullptr;
    QPushButton* CancelButton = nullptr;

public slots:
    // The close box and Escape during a send stop it; the status shows where it stopped.
    void reject() override;

private:
    void send();
    void finish(const builders::MailOutcome& outcome);
    void stopSequence();

    builders::SendMailDialogLogic m_logic;
    Sender m_sender;
    std::thread m_thread;
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_finished{true};
};

// The main window's "Send" for a file: asks for the sender first ("Please enter your current e-mail
// address" and the preferences) when there is none, then the dialog (made once per run). True when the
// mail went.
bool RunSendMail(QWidget* parent, const QString& attachment);

} // namespace tvx::gui
