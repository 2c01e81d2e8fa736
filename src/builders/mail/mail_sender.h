#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The e-mail sender: one file attached to a short text, sent through the SMTP server of the settings.
namespace tvx::builders {

// The recipients: the text split at ";" with each part trimmed, the part after the last ";" included
// even when it is empty.
std::vector<std::string> SplitRecipients(const std::string& toAddr);

// The longest line of text the client hands on; longer lines are cut to one less (998 characters, the
// longest line SMTP carries).
inline constexpr std::size_t MailLineLimit = 999;

// The lines of the message text as the client asks for them: line n (from 1) cut to MailLineLimit - 1,
// or false past the last line.
bool MessageLine(const std::vector<std::string>& body, std::size_t n, std::string& line);

struct MailMessage {
    std::string host;
    std::string port;
    std::string sender; // "Name <address>" or a bare address
    std::string toAddr; // as typed: the To header
    std::string subject;
    std::vector<std::string> body;
    std::string attachment; // a file path
};

// The status texts of the sequence, as the dialog shows them.
inline constexpr const char* StatusNotConnected = "Not connected";
inline constexpr const char* StatusConnecting = "Connecting...";
inline constexpr const char* StatusSending = "Sending...";
inline constexpr const char* StatusDisconnecting = "Disconnecting...";
inline constexpr const char* StatusFinished = "Finished";

struct MailOutcome {
    bool sent = false;
    std::string status; // the last status: "Finished", or what stopped the sequence
};

// Runs the sequence: connect and greet ("Connecting..."), hand over sender, recipients and the message
// with its attachment ("Sending..."), and quit ("Disconnecting..."), then "Finished". Each status goes to
// status() as it is reached, on the calling thread. A server reply that is an error, or a connection
// that fails, stops the sequence and becomes the last status. Nothing of the mail is written anywhere
// else. Empty recipients are not sent (the server would refuse the whole mail for one). Setting abort
// ends a running sequence.
MailOutcome SendMail(const MailMessage& message, const std::function<void(const std::string&)>& status,
                     const std::atomic<bool>* abort = nullptr);

// What the "Send Animated GIF" dialog does, without its window.
class SendMailDialogLogic {
public:
    static constexpr const char* DefaultSubject = "Please enjoy this Animated Musical GIF";
    static constexpr const char* NoSenderText = "Please enter your current e-mail address";

    // The sender of the preferences; empty when the preferences must be shown first.
    static std::string SenderAddress();
    // Opening for a file: the sender, the recipients of the last send ("SendTo") and the file's name.
    void Activate(const std::string& attachment);
    // "Send": stores the recipients as "SendTo" and gives the message to send, from the settings and the
    // dialog's fields.
    MailMessage PrepareSend(const std::string& toAddr, const std::string& subject, const std::string& body);

    const std::string& Sender() const { return m_sender; }
    const std::string& ToAddr() const { return m_toAddr; }
    const std::string& FileName() const { return m_fileName; }
    const std::string& Attachment() const { return m_attachment; }

private:
    std::string m_sender;
    std::string m_toAddr;
    std::string m_fileName;
    std::string m_attachment;
};

} // namespace tvx::builders
