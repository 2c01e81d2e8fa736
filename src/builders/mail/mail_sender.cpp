#include "builders/mail/mail_sender.h"

#include "builders/line_breaks.h"
#include "core/file_types.h"
#include "core/number_format.h"
#include "core/settings.h"

#include <curl/curl.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>

namespace tvx::builders {

namespace {

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string headerValue(const std::string& value)
{
    return WithoutLineBreaks(value);
}

bool isAscii(const std::string& text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

std::string base64(const std::string& data)
{
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(data[i]) << 16 | static_cast<unsigned char>(data[i + 1]) << 8 |
                           static_cast<unsigned char>(data[i + 2]);
        out += Alphabet[v >> 18];
        out += Alphabet[(v >> 12) & 63];
        out += Alphabet[(v >> 6) & 63];
        out += Alphabet[v & 63];
    }
    if (i < data.size()) {
        const unsigned v = static_cast<unsigned char>(data[i]) << 16 |
                           (i + 1 < data.size() ? static_cast<unsigned char>(data[i + 1]) << 8 : 0);
        out += Alphabet[v >> 18];
        out += Alphabet[(v >> 12) & 63];
        out += i + 1 < data.size() ? Alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Header text beyond ASCII travels as an encoded word (RFC 2047); for "Name <address>" only the name is
// encoded, since the address must stay readable to the server.
std::string encodedHeader(const std::string& value)
{
    const std::string text = headerValue(value);
    if (isAscii(text))
        return text;
    const auto angle = text.find('<');
    if (angle != std::string::npos && angle > 0)
        return "=?UTF-8?B?" + base64(trimmed(text.substr(0, angle))) + "?= " + text.substr(angle);
    return "=?UTF-8?B?" + base64(text) + "?=";
}

// The address inside "Name <address>", or the text itself.
std::string envelopeAddress(const std::string& text)
{
    const auto open = text.rfind('<');
    const auto close = text.rfind('>');
    const std::string address = open != std::string::npos && close != std::string::npos && close > open
                                    ? text.substr(open + 1, close - open - 1)
                                    : text;
    return "<" + trimmed(headerValue(address)) + ">";
}

// UTF-8 text as ISO-8859-1 bytes when every character has one; false when one has none.
bool toLatin1(const std::string& text, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size() &&
                   (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

std::string rfc5322Date()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char buffer[64];
    // The names of days and months are the English ones whatever the locale says.
    static constexpr const char* Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char zone[8];
    std::strftime(zone, sizeof zone, "%z", &local);
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d %s", Days[local.tm_wday], local.tm_mday,
                  Months[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, zone);
    return buffer;
}

const char* attachmentType(const std::string& file)
{
    switch (core::FileTypeCode(file)) {
    case core::GifFileCode:
        return "image/gif";
    case core::BmpFileCode:
        return "image/bmp";
    case core::JpgFileCode:
        return "image/jpeg";
    case core::SwfFileCode:
        return "application/x-shockwave-flash";
    default:
        return "application/octet-stream";
    }
}

// A host name or address literal; anything else would change what the URL names.
bool plainHost(const std::string& host)
{
    if (host.empty())
        return false;
    for (const char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
        if (!ok)
            return false;
    }
    return true;
}

struct Session {
    const std::function<void(const std::string&)>* status = nullptr;
    const std::atomic<bool>* abort = nullptr;
    std::string errorReply; // the server's last reply that was an error (4xx, 5xx)
    std::string current;

    void say(const char* text)
    {
        if (current == text)
            return;
        current = text;
        if (*status)
            (*status)(current);
    }
};

// Follows the commands the client sends to tell where the sequence is, and keeps the server's last
// error reply to show. Nothing is printed.
int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    auto& session = *static_cast<Session*>(user);
    const std::string text(data, size);
    if (type == CURLINFO_HEADER_OUT) {
        if (text.rfind("MAIL FROM", 0) == 0)
            session.say(StatusSending);
        else if (text.rfind("QUIT", 0) == 0)
            session.say(StatusDisconnecting);
    } else if (type == CURLINFO_HEADER_IN) {
        std::string line = text;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        // Kept past the QUIT that follows it, whose reply is no error.
        if (line.size() >= 3 && (line[0] == '4' || line[0] == '5'))
            session.errorReply = line;
    }
    return 0;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto& session = *static_cast<Session*>(user);
    return session.abort && session.abort->load() ? 1 : 0;
}

template <typename T, void (*Free)(T*)> struct Freer {
    void operator()(T* p) const { Free(p); }
};

void globalInit()
{
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

} // namespace

std::vector<std::string> SplitRecipients(const std::string& toAddr)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = toAddr.find(';', start);
        parts.push_back(trimmed(toAddr.substr(start, end == std::string::npos ? std::string::npos : end - start)));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

bool MessageLine(const std::vector<std::string>& body, std::size_t n, std::string& line)
{
    if (n < 1 || n > body.size())
        return false;
    line = body[n - 1];
    if (line.size() > MailLineLimit - 1)
        line.resize(MailLineLimit - 1);
    return true;
}

MailOutcome SendMail(const MailMessage& message, const std::function<void(const std::string&)>& status,
                     const std::atomic<bool>* abort)
{
    Session session;
    session.status = &status;
    session.abort = abort;
    MailOutcome outcome;
    const auto stop = [&](const std::string& why) {
        outcome.status = why;
        if (status)
            status(why);
        return outcome;
    };

    session.say(StatusConnecting);
    const int port = core::ParseNumber(trimmed(message.port));
    if (!plainHost(message.host))
        return stop("Invalid SMTP host \"" + headerValue(message.host) + "\"");
    if (port < 1 || port > 65535)
        return stop("Invalid SMTP port \"" + headerValue(message.port) + "\"");

    globalInit();
    std::unique_ptr<CURL, Freer<CURL, curl_easy_cleanup>> curl(curl_easy_init());
    if (!curl)
        return stop("Cannot start the mail client");
    CURL* c = curl.get();
    char errorText[CURL_ERROR_SIZE] = {};

    std::unique_ptr<curl_slist, Freer<curl_slist, curl_slist_free_all>> recipients;
    // The header lists them with commas: a ";" in an address list ends a group, and readers then see
    // only the first recipient.
    std::string toHeader;
    for (const auto& recipient : SplitRecipients(message.toAddr)) {
        if (recipient.empty())
            continue;
        recipients.reset(curl_slist_append(recipients.release(), envelopeAddress(recipient).c_str()));
        toHeader += (toHeader.empty() ? "" : ", ") + encodedHeader(recipient);
    }
    if (!recipients)
        return stop("No recipient");

    std::unique_ptr<curl_slist, Freer<curl_slist, curl_slist_free_all>> headers;
    for (const std::string& header : {"Date: " + rfc5322Date(), "From: " + encodedHeader(message.sender),
                                      "To: " + toHeader, "Subject: " + encodedHeader(message.subject)})
        headers.reset(curl_slist_append(headers.release(), header.c_str()));

    std::string text;
    std::string line;
    for (std::size_t n = 1; MessageLine(message.body, n, line); ++n)
        text += line + "\r\n";
    std::string latin1;
    const bool fitsLatin1 = toLatin1(text, latin1);
    const std::string& bodyBytes = fitsLatin1 ? latin1 : text;

    std::unique_ptr<curl_mime, Freer<curl_mime, curl_mime_free>> mime(curl_mime_init(c));
    curl_mimepart* part = curl_mime_addpart(mime.get());
    curl_mime_data(part, bodyBytes.data(), bodyBytes.size());
    curl_mime_type(part, fitsLatin1 ? "text/plain; charset=iso-8859-1" : "text/plain; charset=utf-8");
    curl_mime_encoder(part, isAscii(bodyBytes) ? "7bit" : "quoted-printable");
    part = curl_mime_addpart(mime.get());
    if (curl_mime_filedata(part, message.attachment.c_str()) != CURLE_OK)
        return stop("Cannot read " + message.attachment);
    // The client escapes quotes in the name but passes line breaks, which would end the header.
    curl_mime_filename(part, headerValue(std::filesystem::path(message.attachment).filename().string()).c_str());
    curl_mime_type(part, attachmentType(message.attachment));
    curl_mime_encoder(part, "base64");

    const std::string url = "smtp://" + message.host + ":" + std::to_string(port);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, envelopeAddress(message.sender).c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    // The connection closes with the transfer, so QUIT is part of the sequence and not left to cleanup.
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    // The debug hook only watches (it is how the client shows where it is); it never prints.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, onDebug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &session);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &session);

    const CURLcode result = curl_easy_perform(c);
    if (result != CURLE_OK) {
        if (result == CURLE_ABORTED_BY_CALLBACK)
            return stop("Cancelled");
        return stop(!session.errorReply.empty() ? session.errorReply
                                                : (errorText[0] ? errorText : curl_easy_strerror(result)));
    }
    outcome.sent = true;
    return stop(StatusFinished);
}

std::string SendMailDialogLogic::SenderAddress()
{
    return core::ReadSetting("SenderName", "");
}

void SendMailDialogLogic::Activate(const std::string& attachment)
{
    m_sender = SenderAddress();
    m_attachment = attachment;
    m_fileName = std::filesystem::path(attachment).filename().string();
    m_toAddr = core::ReadSettingSimple("SendTo", "");
}

MailMessage SendMailDialogLogic::PrepareSend(const std::string& toAddr, const std::string& subject,
                                             const std::string& body)
{
    m_toAddr = toAddr;
    core::WriteSettingSimple("SendTo", toAddr);
    MailMessage message;
    message.host = core::ReadSetting("SMTPHost", "");
    message.port = core::ReadSetting("SMTPPort", "25");
    message.sender = m_sender;
    message.toAddr = toAddr;
    message.subject = subject;
    message.attachment = m_attachment;
    // The memo's lines; a final line break ends the last line rather than starting an empty one.
    std::size_t start = 0;
    while (start < body.size()) {
        std::size_t end = body.find('\n', start);
        if (end == std::string::npos)
            end = body.size();
        std::string line = body.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        message.body.push_back(line);
        start = end + 1;
    }
    return message;
}

} // namespace tvx::builders
