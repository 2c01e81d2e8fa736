#include "gui/tools/tfm_send_mail.h"
#include "gui/common/theme_icons.h"

#include "core/interaction.h"
#include "gui/tools/tfm_preferences.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvx::gui {

TfmSendMail::TfmSendMail(QWidget* parent) : QDialog(parent), m_sender(builders::SendMail)
{
    setObjectName("fmSendMail");
    setWindowTitle("Send Animated GIF");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    SenderEmail = new QLineEdit(this);
    SenderEmail->setObjectName("SenderEmail");
    SenderEmail->setReadOnly(true);
    ToAddr = new QLineEdit(this);
    ToAddr->setObjectName("ToAddr");
    ToAddr->setToolTip("Addresses separated by \";\"");
    ToAddr->setMinimumWidth(340);
    SubjectLine = new QLineEdit(this);
    SubjectLine->setObjectName("SubjectLine");
    SubjectLine->setText(builders::SendMailDialogLogic::DefaultSubject);
    lblFilename = new QLabel(this);
    lblFilename->setObjectName("lblFilename");
    form->addRow("From", SenderEmail);
    form->addRow("&To", ToAddr);
    form->addRow("&Subject", SubjectLine);
    form->addRow("Attachment", lblFilename);
    layout->addLayout(form);
    MessageBody = new QPlainTextEdit(this);
    MessageBody->setObjectName("MessageBody");
    layout->addWidget(MessageBody, 1);
    StatusLabel = new QLabel(builders::StatusNotConnected, this);
    StatusLabel->setObjectName("StatusLabel");
    StatusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QDialogButtonBox(this);
    Send = buttons->addButton("Send", QDialogButtonBox::AcceptRole);
    Send->setObjectName("Send");
    Send->setIcon(ThemeIcon("mail-send", "@", QColor(0x4a, 0x90, 0xd9)));
    Send->setDefault(true);
    CancelButton = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    CancelButton->setObjectName("CancelButton");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(StatusLabel, 1);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
    resize(480, 360);

    connect(Send, &QPushButton::clicked, this, &TfmSendMail::send);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TfmSendMail::~TfmSendMail()
{
    stopSequence();
}

bool TfmSendMail::run(const QString& attachment)
{
    stopSequence();
    m_logic.Activate(attachment.toStdString());
    SenderEmail->setText(QString::fromStdString(m_logic.Sender()));
    ToAddr->setText(QString::fromStdString(m_logic.ToAddr()));
    lblFilename->setText(QString::fromStdString(m_logic.FileName()));
    MessageBody->clear();
    StatusLabel->setText(builders::StatusNotConnected);
    Send->setEnabled(true);
    CancelButton->setEnabled(true);
    ToAddr->setFocus();
    return exec() == QDialog::Accepted;
}

void TfmSendMail::send()
{
    Send->setEnabled(false);
    CancelButton->setEnabled(false);
    const builders::MailMessage message = m_logic.PrepareSend(
        ToAddr->text().toStdString(), SubjectLine->text().toStdString(), MessageBody->toPlainText().toStdString());
    stopSequence();
    m_abort = false;
    m_finished = false;
    // Statuses and the end are carried to the window's thread; a window gone by then drops them.
    const QPointer<TfmSendMail> self(this);
    m_thread = std::thread([this, self, message, sender = m_sender] {
        const auto status = [self](const std::string& text) {
            QMetaObject::invokeMethod(
                self, [self, text] { self->StatusLabel->setText(QString::fromStdString(text)); }, Qt::QueuedConnection);
        };
        const builders::MailOutcome outcome = sender(message, status, &m_abort);
        m_finished = true;
        QMetaObject::invokeMethod(
            self, [self, outcome] { self->finish(outcome); }, Qt::QueuedConnection);
    });
}

void TfmSendMail::finish(const builders::MailOutcome& outcome)
{
    stopSequence();
    StatusLabel->setText(QString::fromStdString(outcome.status));
    if (!outcome.sent)
        return; // both buttons stay off: the status says why, and the close box ends it
    CancelButton->setEnabled(true);
    accept();
}

void TfmSendMail::stopSequence()
{
    if (!m_thread.joinable())
        return;
    m_abort = true;
    m_thread.join();
}

void TfmSendMail::reject()
{
    m_abort = true;
    QDialog::reject();
}

bool RunSendMail(QWidget* parent, const QString& attachment)
{
    if (builders::SendMailDialogLogic::SenderAddress().empty()) {
        core::ShowMessage(builders::SendMailDialogLogic::NoSenderText);
        RunPreferences(parent);
        if (builders::SendMailDialogLogic::SenderAddress().empty())
            return false;
    }
    static QPointer<TfmSendMail> dialog;
    if (!dialog)
        dialog = new TfmSendMail(parent);
    return dialog->run(attachment);
}

} // namespace tvx::gui
