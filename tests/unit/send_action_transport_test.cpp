// The send action hands its copy of the transport settings to the mail
// session of every attempt: against the fake servers, the POP3 login happens
// or not, SMTP AUTH goes out with the AUTH user and password, a refused
// combination sends nothing, and a change to the caller's settings after
// SetTransport does not reach a running action.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "common/local_time.h"
#include "peers/fake_mail_server.h"
#include "support/address_books.h"
#include "support/sender_settings.h"
#include "support/sjis_text.h"
#include "support/temp_dir.h"
#include "wingtap/engine/send_action.h"
#include "wingtap/store/address_book.h"

using namespace wingtap;
using common::SetFieldText;
using testsupport::Sjis;

namespace {

// Runs one send per table row against a fake mail server started for that row, and compares the
// server's counters and recorded SMTP lines, plus the action's report, with the row's
// expectations. A row goes through PlanSend and CSendAction to Run, with the transport settings
// handed over by SetTransport in between. The connection counts tell apart a send refused before
// any connection from one that reached the server and gave up there. Rows share no server or
// folder, so counts start from zero each time.
struct Case {
    const char* name;
    MailTransportSettings transport;
    std::map<std::string, std::string> smtpReplies;
    bool group;  // two members instead of one recipient
    // Read together with the next two: 0, 0, 0 means refused before connecting, while 1, 1, 0
    // means the SMTP dialogue began but no mail was accepted.
    int pop3Connections;
    int smtpConnections;
    long mails;
    std::string authLine;  // an SMTP line that must have gone out (empty: no AUTH at all)
};

// Starts from default settings, so a row spells out only what differs from them. The plain
// function pointer accepts only lambdas that capture nothing.
MailTransportSettings With(void (*change)(MailTransportSettings&)) {
    MailTransportSettings t;
    change(t);
    return t;
}

// Compares prefixes, so a line shorter than the start does not match. An empty start would match
// any line, which is why a row with an empty authLine is checked for the absence of "AUTH"
// instead.
bool HasLineStartingWith(const std::vector<peers::MailResponder::Mail>& mails, const std::string& start) {
    for (const auto& m : mails) {
        for (const std::string& c : m.commands) {
            if (c.compare(0, start.size(), start) == 0) return true;
        }
    }
    return false;
}

}  // namespace

// A failed EXPECT lets the remaining rows run; a failed ASSERT returns from the test body and
// skips them.
TEST(SendActionTransport, EveryAttemptsSessionUsesTheActionsCopy) {
    // In the EHLO reply "250-" marks a line with more to follow and "250 " the last one. It offers
    // AUTH but not STARTTLS, so the StartTls rows using it can connect but never deliver.
    const std::map<std::string, std::string> offersAuth = {{"EHLO", "250-fake\r\n250 AUTH PLAIN LOGIN\r\n"},
                                                           {"AUTH", "235 2.7.0 accepted\r\n"}};
    const Case cases[] = {
        {"defaults: POP3 login, then HELO", {}, {}, false, 1, 1, 1, ""},
        {"no POP3 login",
         With([](MailTransportSettings& t) { t.popBeforeSmtp = false; }),
         {},
         false,
         0,
         1,
         1,
         ""},
        {"no POP3 login, every member of a group",
         With([](MailTransportSettings& t) { t.popBeforeSmtp = false; }),
         {},
         true,
         0,
         2,
         2,
         ""},
        {"AUTH PLAIN with its own user, allowed in clear", With([](MailTransportSettings& t) {
             t.smtpAuth = SmtpAuthMethod::Plain;
             t.allowClearAuth = true;
             // AUTH PLAIN sends the base64 of NUL, user, NUL, password: the bytes 00 61 75 00 61
             // 70 give AGF1 and AGFw, the text expected below. A session using the POP3 user or
             // password instead would fail the match.
             t.authUser = "au";
             t.authPassword = "ap";
         }),
         offersAuth, false, 1, 1, 1, "AUTH PLAIN AGF1AGFw\r\n"},
        {"AUTH in clear not allowed: nothing sent",
         With([](MailTransportSettings& t) { t.smtpAuth = SmtpAuthMethod::Login; }), offersAuth, false, 0, 0,
         0, ""},
        // Encrypted AUTH with the POP3 password after a POP3 login in clear
        // would send that password in clear first: refused like clear AUTH.
        {"AUTH over STARTTLS with the POP3 password after a clear POP3 login: nothing sent",
         With([](MailTransportSettings& t) {
             t.smtpMode = TransportMode::StartTls;
             t.smtpAuth = SmtpAuthMethod::Plain;
         }),
         offersAuth, false, 0, 0, 0, ""},
        {"the same with its own AUTH password equal to the POP3 one: nothing sent",
         With([](MailTransportSettings& t) {
             t.smtpMode = TransportMode::Tls;
             t.smtpAuth = SmtpAuthMethod::Auto;
             // Has to stay equal to the POP3 password the sender settings carry. With a different
             // one the login would go ahead, as in the "other" row below.
             t.authPassword = "s3cret";
         }),
         offersAuth, false, 0, 0, 0, ""},
        {"the same allowed in clear: the POP3 login goes ahead", With([](MailTransportSettings& t) {
             t.smtpMode = TransportMode::StartTls;
             t.smtpAuth = SmtpAuthMethod::Plain;
             // Lifts the refusal, so both connections are made. The mail still fails for want of
             // STARTTLS, and the empty authLine checks that no AUTH went out on the unencrypted
             // connection.
             t.allowClearAuth = true;
         }),
         offersAuth, false, 1, 1, 0, ""},
        {"with an AUTH password of its own the POP3 login goes ahead", With([](MailTransportSettings& t) {
             t.smtpMode = TransportMode::StartTls;
             t.smtpAuth = SmtpAuthMethod::Plain;
             t.authPassword = "other";
         }),
         offersAuth, false, 1, 1, 0, ""},
        {"STARTTLS the server does not offer: no mail",
         With([](MailTransportSettings& t) { t.smtpMode = TransportMode::StartTls; }),
         {},
         false,
         1,
         1,
         0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::filesystem::create_directory(dir / "log");
        std::filesystem::create_directory(dir / "keep");
        dir.Write("body.txt", Sjis("%NAME 様\r\n本文です。\r\n"));
        peers::MailResponder server(c.smtpReplies);

        const SenderSettings sender = testsupport::SenderOf(server, {.name = Sjis("差出 人")});

        SendForm form;
        form.title = Sjis("件名");
        form.textFile = dir / "body.txt";
        if (c.group) {
            // The book must lie in the folder given to PlanSend, because the form names it only as
            // "@g.wtp".
            ASSERT_TRUE(testsupport::WriteBook(dir / "@g.wtp",
                                               testsupport::BookOf({{Sjis("一郎"), "ichiro@example.jp"},
                                                                    {Sjis("二郎"), "jiro@example.jp"}})));
            form.recipientName = Sjis("班");
            form.recipientAddress = "@g.wtp";
        } else {
            form.recipientName = Sjis("宛先");
            form.recipientAddress = "you@example.jp";
        }

        SendPlan plan = PlanSend(form, dir.path());
        ASSERT_EQ(plan.status, SendPlanStatus::Ready);
        // Declared before the action, which gets a pointer to it, so the clock outlives the
        // action.
        common::FixedClock clock{common::MakeLocalTime(2024, 5, 1, 9, 0, 0)};
        CSendAction action(sender, dir.path(), plan, &clock);
        action.SetTimeLimits({5000, 5000, 5000});
        MailTransportSettings callers = c.transport;
        // The order matters: the caller's object changes after this call but before Run. If the
        // action kept a reference, the defaults row would run under Tls instead of the settings it
        // expects to deliver one mail.
        action.SetTransport(callers);
        callers =
            With([](MailTransportSettings& t) { t.smtpMode = TransportMode::Tls; });  // too late to matter
        const SendActionReport report = action.Run();
        server.Stop();

        EXPECT_EQ(server.pop3Connections(), c.pop3Connections);
        EXPECT_EQ(server.smtpConnections(), c.smtpConnections);
        EXPECT_EQ(server.mailsAccepted(), c.mails);
        EXPECT_EQ(report.sent, static_cast<int>(c.mails));
        // Attempts without an accepted mail must be counted as failed: 2 - 2 = 0 for the group, 1
        // - 0 = 1 for a refused send.
        EXPECT_EQ(report.failed, static_cast<int>(report.attempts.size()) - static_cast<int>(c.mails));
        const auto mails = server.Mails();
        if (c.authLine.empty()) {
            EXPECT_FALSE(HasLineStartingWith(mails, "AUTH"));
        } else {
            EXPECT_TRUE(HasLineStartingWith(mails, c.authLine));
        }
        // A send refused before connecting leaves no dialogue to index.
        if (!mails.empty()) {
            // Every dialogue greets with EHLO, AUTH and TLS or not.
            EXPECT_EQ(mails[0].commands[0].compare(0, 5, "EHLO "), 0) << mails[0].commands[0];
        }
        // Covers refusals before connecting as well as failures during the dialogue. These rows
        // have a single recipient, hence exactly one attempt, and it must carry session messages
        // that tell the user something.
        if (c.mails == 0) {
            EXPECT_FALSE(HasLineStartingWith(mails, "MAIL FROM"));
            ASSERT_EQ(report.attempts.size(), 1u);
            EXPECT_EQ(report.attempts[0].result, AttemptResult::Failed);
            EXPECT_FALSE(report.attempts[0].sessionMessages.empty());
        }
    }
}
