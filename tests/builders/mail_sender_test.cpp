// The e-mail sender: recipients, message lines, the dialog's remembered recipients, and the whole
// sequence against a real SMTP server on loopback (aiosmtpd).

#include "builders/mail/mail_sender.h"
#include "core/file_io.h"
#include "core/interaction.h"
#include "core/settings.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tvx::builders {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

TEST(MailSender, SplitsRecipientsAtSemicolons)
{
    struct Case {
        const char* text;
        Lines parts;
    };
    for (const Case& c : {Case{"a@x.test; b@x.test", {"a@x.test", "b@x.test"}}, Case{"a@x.test;", {"a@x.test", ""}},
                          Case{" a@x.test ", {"a@x.test"}}, Case{"", {""}}, Case{"a;;b", {"a", "", "b"}}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitRecipients(c.text), c.parts);
    }
}

TEST(MailSender, HandsOnMessageLinesCutToTheLimit)
{
    const Lines body = {"first", std::string(2000, 'x'), ""};
    std::string line;
    ASSERT_TRUE(MessageLine(body, 1, line));
    EXPECT_EQ(line, "first");
    ASSERT_TRUE(MessageLine(body, 2, line));
    EXPECT_EQ(line.size(), MailLineLimit - 1);
    ASSERT_TRUE(MessageLine(body, 3, line));
    EXPECT_EQ(line, "");
    EXPECT_FALSE(MessageLine(body, 4, line));
    EXPECT_FALSE(MessageLine({}, 1, line)); // an empty body sends no line
}

struct MailDialog : ::testing::Test {
    void SetUp() override
    {
        test::ResetSettingsStore();
        core::InitializeSettings();
    }
};

TEST_F(MailDialog, RemembersTheRecipientsAndTakesTheServerFromTheSettings)
{
    core::WriteSetting("SenderName", "Me <me@x.test>");
    core::WriteSetting("SMTPHost", "mail.x.test");
    SendMailDialogLogic logic;
    logic.Activate("/pictures/Anim.gif");
    EXPECT_EQ(logic.Sender(), "Me <me@x.test>");
    EXPECT_EQ(logic.ToAddr(), "");
    EXPECT_EQ(logic.FileName(), "Anim.gif");
    const MailMessage message = logic.PrepareSend("a@x.test; b@x.test", "Hi", "line one\r\nline two\n");
    EXPECT_EQ(message.host, "mail.x.test");
    EXPECT_EQ(message.port, "25");
    EXPECT_EQ(message.body, (Lines{"line one", "line two"}));
    EXPECT_EQ(message.attachment, "/pictures/Anim.gif");
    EXPECT_TRUE(logic.PrepareSend("a@x.test", "Hi", "").body.empty());

    SendMailDialogLogic reopened;
    reopened.Activate("/pictures/Other.gif");
    EXPECT_EQ(reopened.ToAddr(), "a@x.test");
}

// The distribution's interpreter carries aiosmtpd; a per-user one may not.
std::string pythonWithAiosmtpd()
{
    for (const char* python : {"/usr/bin/python3", "python3"}) {
        const std::string probe = std::string(python) + " -c 'import aiosmtpd' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0)
            return python;
    }
    return "";
}

// smtp_sink.py on a free loopback port, stopped when the object goes.
class SmtpSink {
public:
    SmtpSink(const std::string& python, const fs::path& folder)
    {
        int out[2];
        if (::pipe(out) != 0 || ::pipe(m_in) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(m_in[0], STDIN_FILENO);
            ::close(out[0]);
            ::close(m_in[1]);
            const std::string script = (test::SourceDir() / "tests/builders/smtp_sink.py").string();
            ::execlp(python.c_str(), python.c_str(), script.c_str(), folder.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(m_in[0]);
        FILE* reader = ::fdopen(out[0], "r");
        char line[32] = {};
        if (reader && std::fgets(line, sizeof line, reader))
            m_port = std::atoi(line);
        if (reader)
            std::fclose(reader);
    }
    ~SmtpSink()
    {
        if (m_pid > 0) {
            ::close(m_in[1]);
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;
    int port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_in[2] = {-1, -1};
    int m_port = 0;
};

struct MailOverLoopback : ::testing::Test {
    void SetUp() override
    {
        python = pythonWithAiosmtpd();
        if (python.empty())
            GTEST_SKIP() << "python3-aiosmtpd is not installed";
        sink = std::make_unique<SmtpSink>(python, dir / "received");
        ASSERT_GT(sink->port(), 0);
        // An attachment with every byte value, so that any re-encoding shows.
        for (int i = 0; i < 3000; ++i)
            attachment.push_back(static_cast<std::uint8_t>(i * 7 % 256));
        core::WriteFileAtomically(dir / "Anim.gif", attachment);
        message.host = "127.0.0.1";
        message.port = std::to_string(sink->port());
        message.sender = "Me <me@x.test>";
        message.toAddr = "a@x.test; b@x.test";
        message.subject = "Please enjoy this Animated Musical GIF";
        message.body = {"Hello,", "", "caf\xC3\xA9 and a line", ".a line that starts with a dot"};
        message.attachment = (dir / "Anim.gif").string();
    }

    MailOutcome send()
    {
        statuses.clear();
        return SendMail(message, [this](const std::string& s) { statuses.push_back(s); });
    }

    test::ScratchDir dir;
    std::string python;
    std::unique_ptr<SmtpSink> sink;
    std::vector<std::uint8_t> attachment;
    MailMessage message;
    Lines statuses;
};

TEST_F(MailOverLoopback, DeliversSenderRecipientsSubjectBodyAndAttachment)
{
    const MailOutcome outcome = send();
    ASSERT_TRUE(outcome.sent) << outcome.status;
    EXPECT_EQ(statuses, (Lines{StatusConnecting, StatusSending, StatusDisconnecting, StatusFinished}));
    const fs::path got = dir / "received/1";
    EXPECT_EQ(test::ReadTextFile(got / "envelope.txt"), "MAIL FROM me@x.test\nRCPT a@x.test\nRCPT b@x.test\n");
    EXPECT_EQ(test::ReadTextFile(got / "subject.txt"), "Please enjoy this Animated Musical GIF");
    EXPECT_EQ(test::ReadTextFile(got / "from.txt"), "Me <me@x.test>");
    EXPECT_EQ(test::ReadTextFile(got / "to.txt"), "a@x.test, b@x.test");
    EXPECT_EQ(test::ReadTextFile(got / "body.txt"),
              "Hello,\r\n\r\ncaf\xC3\xA9 and a line\r\n.a line that starts with a dot\r\n");
    EXPECT_EQ(test::ReadTextFile(got / "charset.txt"), "iso-8859-1");
    EXPECT_EQ(core::ReadWholeFile(got / "Anim.gif"), attachment);
}

TEST_F(MailOverLoopback, ErrorRepliesStopTheSequenceAndShowInTheStatus)
{
    message.toAddr = "a@x.test; refuse@x.test";
    const MailOutcome refused = send();
    EXPECT_FALSE(refused.sent);
    EXPECT_EQ(refused.status, "550 5.1.1 No such user here");
    EXPECT_EQ(statuses.back(), refused.status);
    EXPECT_FALSE(fs::exists(dir / "received/1"));

    // An empty recipient after the last ";" is not sent, so the mail still goes to the one given.
    message.toAddr = "a@x.test;";
    ASSERT_TRUE(send().sent);
    EXPECT_EQ(test::ReadTextFile(dir / "received/1/envelope.txt"), "MAIL FROM me@x.test\nRCPT a@x.test\n");

    // Text beyond Latin-1 goes as UTF-8, the subject as an encoded word.
    message.subject = "\xE2\x99\xAB music";
    message.body = {"\xE2\x99\xAB"};
    ASSERT_TRUE(send().sent);
    EXPECT_EQ(test::ReadTextFile(dir / "received/2/subject.txt"), "\xE2\x99\xAB music");
    EXPECT_EQ(test::ReadTextFile(dir / "received/2/body.txt"), "\xE2\x99\xAB\r\n");

    // A file name is outside text too: its line breaks would start headers of their own in the part.
    const fs::path odd = dir / "odd\r\nX-Injected: yes.gif";
    core::WriteFileAtomically(odd, attachment);
    message.attachment = odd.string();
    ASSERT_TRUE(send().sent);
    ASSERT_TRUE(fs::exists(dir / "received/3/oddX-Injected: yes.gif"));
    EXPECT_EQ(core::ReadWholeFile(dir / "received/3/oddX-Injected: yes.gif"), attachment);

    // Nothing listening: the connection's failure is the status, never "Finished".
    sink.reset();
    const MailOutcome closed = send();
    EXPECT_FALSE(closed.sent);
    EXPECT_NE(closed.status, StatusFinished);
    EXPECT_EQ(statuses.front(), StatusConnecting);
    message.host = "mail.x.test/evil";
    EXPECT_NE(send().status.find("Invalid SMTP host"), std::string::npos);
}

} // namespace
} // namespace tvx::builders
