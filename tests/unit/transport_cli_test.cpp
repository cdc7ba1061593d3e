// "Wingtap --transport" on a document in a temporary folder: print, set, print
// again gives the same settings; passwords come from standard input only and
// are never printed; every refusal exits 2 with a message and saves nothing.
#include "wingtap/engine/transport_cli.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "support/sjis_text.h"
#include "support/temp_dir.h"
#include "wingtap/store/mail_transport_file.h"
#include "wingtap/store/wingtap_doc.h"

using namespace wingtap;
using testsupport::Sjis;

namespace {

// Runs the transport command in-process against a temporary folder. Each Run builds a new document
// on that folder, so settings pass from one command to the next only through the files on disk.
// Passwords are queued in stdinLines; the reader handed to the command takes them from the front
// and notes what it was asked for. That queue and the notes last for the whole test, while the
// output streams hold the latest Run only.
struct TransportCliTest : ::testing::Test {
    TempDir dir;
    std::deque<std::string> stdinLines;
    std::vector<std::string> asked;
    std::ostringstream out, err;

    std::unique_ptr<CWingtapDoc> NewDoc() { return std::make_unique<CWingtapDoc>(dir / "Wingtap"); }
    int Run(const std::vector<std::string>& args) {
        // Emptied first so that out and err belong to this command alone; a test that needs an
        // earlier text must copy it before the next Run.
        out.str("");
        err.str("");
        auto doc = NewDoc();
        PasswordReader read = [this](std::string_view what) -> std::optional<std::string> {
            asked.emplace_back(what);
            // An exhausted queue plays the end of standard input, which is not the same as an
            // empty line.
            if (stdinLines.empty()) return std::nullopt;
            std::string line = stdinLines.front();
            stdinLines.pop_front();
            return line;
        };
        return RunTransportCommand(*doc, args, read, out, err);
    }
    // The printed lines as arguments, as a user would paste them back.
    static std::vector<std::string> Lines(const std::string& printed) {
        // getline drops the newline, so each element is one whole key=value argument. Blanks and
        // quotes inside a value stay as they are, because no shell splits the list.
        std::vector<std::string> lines;
        std::istringstream in(printed);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
};

}  // namespace

TEST_F(TransportCliTest, PrintSetPrintRoundTrip) {
    // No arguments means print; on an empty folder that gives the defaults.
    ASSERT_EQ(Run({}), kTransportExitOk);
    const std::string defaults = out.str();
    EXPECT_EQ(defaults,
              "smtp-security=none\npop3-security=none\nauth=none\nclear-auth=off\nauth-user=\npop3-login=on\n"
              "password-command=\ntoken-command=\nca-file=\nkeyring=off\n");
    EXPECT_FALSE(std::filesystem::exists(dir / kMailTransportFileName));  // printing writes nothing

    // ca-file is refused when the file it names does not exist, so this has to come first.
    dir.Write("ca.pem", "-----BEGIN CERTIFICATE-----\n");
    // Each value differs from its default, so a key that got lost would show. The order is that of
    // the printed lines, since the two lists are compared element by element.
    const std::vector<std::string> set = {"smtp-security=starttls",
                                          "pop3-security=tls",
                                          "auth=oauthbearer",
                                          "clear-auth=on",
                                          "auth-user=太郎@example.jp",
                                          "pop3-login=off",
                                          "password-command=pass show 'mail/メール'",
                                          "token-command=/home/me/bin/get-token --user \"a b\"",
                                          "ca-file=" + dir / "ca.pem",
                                          "keyring=on"};
    ASSERT_EQ(Run(set), kTransportExitOk) << err.str();
    EXPECT_TRUE(asked.empty());  // nothing read without "=-"
    ASSERT_EQ(Run({}), kTransportExitOk);
    const std::string printed = out.str();
    EXPECT_EQ(Lines(printed), set);

    // The printed lines set the same settings on a fresh folder.
    auto doc = NewDoc();
    // Copied before the file is removed, as the reference for the second round.
    const MailTransportSettings stored = doc->transport;
    // Arguments and printed lines are UTF-8 but the stored text is Shift-JIS, so the round trip
    // covers the conversion in both directions.
    EXPECT_EQ(stored.authUser, Sjis("太郎@example.jp"));
    EXPECT_EQ(stored.smtpAuth, SmtpAuthMethod::OAuthBearer);
    EXPECT_TRUE(stored.useKeyring);
    // Without this the second round could pass on the values left by the first.
    std::filesystem::remove(dir / kMailTransportFileName);
    ASSERT_EQ(Run(Lines(printed)), kTransportExitOk) << err.str();
    EXPECT_TRUE(SameTransport(NewDoc()->transport, stored));
    ASSERT_EQ(Run({}), kTransportExitOk);
    EXPECT_EQ(out.str(), printed);
    EXPECT_TRUE(err.str().empty()) << err.str();
}

TEST_F(TransportCliTest, PasswordsComeFromStandardInputAndAreNeverPrinted) {
    // Both texts contain "Secret", so one search finds either of them in a stream or a file.
    stdinLines = {"pop3-Secret-2", "smtp-Secret-パス1"};
    ASSERT_EQ(Run({"pop3-password=-", "auth=plain", "smtp-security=tls", "auth-password=-"}),
              kTransportExitOk)
        << err.str();
    // In the order of their arguments.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0].find("POP3"), std::string::npos);
    EXPECT_NE(asked[1].find("SMTP"), std::string::npos);
    auto doc = NewDoc();
    // The passwords go to separate records: the SMTP one to the transport settings, the POP3 one
    // to the sender settings.
    EXPECT_EQ(doc->transport.authPassword, Sjis("smtp-Secret-パス1"));
    EXPECT_EQ(common::FieldText(doc->sender.password), "pop3-Secret-2");
    ASSERT_EQ(Run({}), kTransportExitOk);
    for (const std::string& stream : {out.str(), err.str()}) {
        EXPECT_EQ(stream.find("Secret"), std::string::npos) << stream;
    }
    // Neither file holds them in clear.
    for (const char* name : {kMailTransportFileName, kSenderSettingsFileName})
        EXPECT_EQ(dir.Read(name).find("Secret"), std::string::npos) << name;
    // A later change leaves the passwords alone.
    ASSERT_EQ(Run({"auth=login"}), kTransportExitOk);
    EXPECT_EQ(NewDoc()->transport.authPassword, Sjis("smtp-Secret-パス1"));
}

TEST_F(TransportCliTest, RefusalsExitTwoWithAMessageAndSaveNothing) {
    // Gives the refusals a stored file to leave untouched; its bytes are compared after each case.
    ASSERT_EQ(Run({"auth=plain", "auth-user=kept"}), kTransportExitOk);
    const std::string before = dir.Read(kMailTransportFileName);
    // The over-long values sit one byte past their limits: 128 against 127 and 192 against 191.
    struct Case {
        // Must not be empty, because front() labels the trace.
        std::vector<std::string> args;
        std::vector<std::string> stdinLines;
        // A part of the expected message; the remaining wording is not checked.
        std::string inMessage;
    } cases[] = {
        {{"auth=xoauth3"}, {}, "auth には none | auto | plain | login | xoauth2 | oauthbearer"},
        {{"smtp-security=ssl"}, {}, "smtp-security には none | starttls | tls"},
        {{"pop3-login=yes"}, {}, "pop3-login には on か off"},
        {{"keyring=1"}, {}, "keyring には on か off"},
        {{"colour=blue"}, {}, "「colour」という設定はありません"},
        {{"hunter2-Secret"}, {}, "引数 1 は key=value の形ではありません"},
        {{"auth-password=hunter2-Secret"}, {}, "auth-password=- と指定し"},
        {{"auth-user=" + std::string(128, 'u')}, {}, "127 バイト以内"},
        {{"auth-user=😀"}, {}, "Shift-JIS で表せない文字"},
        {{"token-command=" + std::string(192, 't')}, {}, "191 バイト以内"},
        {{"ca-file=/nonexistent/ca.pem"}, {}, "CA 証明書ファイルが存在しません"},
        {{"password-command=pass show 'mail"}, {}, "password-command: "},
        {{"auth=xoauth2"}, {}, "トークンコマンド (token-command) が必要です"},
        // A good argument after a bad one does not get saved either.
        {{"auth=login", "pop3-login=maybe"}, {}, "pop3-login"},
        {{"auth-password=-"}, {}, "auth-password の値が標準入力にありません"},
        {{"auth-password=-", "pop3-password=-"},
         {"only-one-Secret"},
         "pop3-password の値が標準入力にありません"},
        {{"auth-password=-"}, {std::string(128, 'p')}, "127 バイト以内"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        // Replaces whatever an earlier case left unread. With one line queued and two "=-"
        // arguments, the first takes the line and the second finds the end of input, so
        // pop3-password is the one refused.
        stdinLines.assign(c.stdinLines.begin(), c.stdinLines.end());
        EXPECT_EQ(Run(c.args), kTransportExitRefused);
        EXPECT_NE(err.str().find(c.inMessage), std::string::npos) << err.str();
        // A refused argument may itself be a password typed in the wrong place, so the message
        // gives its key or position and does not echo it.
        EXPECT_EQ(err.str().find("Secret"), std::string::npos) << err.str();
        EXPECT_TRUE(out.str().empty());
        EXPECT_EQ(dir.Read(kMailTransportFileName), before);
    }
    EXPECT_EQ(NewDoc()->transport.authUser, "kept");
}

TEST_F(TransportCliTest, CertificateFileKeptFromBeforeIsNotCheckedAgain) {
    dir.Write("ca.pem", "x");
    ASSERT_EQ(Run({"ca-file=" + dir / "ca.pem"}), kTransportExitOk);
    std::filesystem::remove(dir / "ca.pem");  // a medium not mounted now
    EXPECT_EQ(Run({"auth=auto"}), kTransportExitOk) << err.str();
    // Naming the stored path again counts as no change, so the missing file does not matter.
    EXPECT_EQ(Run({"ca-file=" + dir / "ca.pem"}), kTransportExitOk) << err.str();  // the same text
    // A path that differs from the stored one is checked, and this file was never created.
    EXPECT_EQ(Run({"ca-file=" + dir / "other.pem"}), kTransportExitRefused);
    // An empty value clears the setting and leaves no file to look for.
    EXPECT_EQ(Run({"ca-file="}), kTransportExitOk);
}
