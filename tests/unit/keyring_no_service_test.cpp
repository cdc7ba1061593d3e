// The desktop keyring where no Secret Service runs, and where one never
// answers: a private session bus with nothing (then a silent name owner) on
// it. Calls answer NoService at once, or TimedOut at their time limit; a send
// with the keyring chosen goes ahead with a password the file kept, as
// without the keyring, and is refused with the reason when the file has none.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/fixed_text.h"
#include "common/local_time.h"
#include "common/sjis.h"
#include "peers/fake_mail_server.h"
#include "platform/keyring/keyring.h"
#include "support/keyring_session.h"
#include "support/sender_settings.h"
#include "support/sjis_text.h"
#include "support/temp_dir.h"
#include "wingtap/engine/send_action.h"
#include "wingtap/engine/vault_passwords.h"

using namespace wingtap;
using common::SetFieldText;
using platform::KeyringStatus;
using testsupport::Sjis;

namespace {

// Shared by the tests of this file and owned by the environment below; null before its SetUp and
// after its TearDown.
KeyringSession* gSession = nullptr;

class BusEnvironment : public ::testing::Environment {
public:
    void SetUp() override { gSession = new KeyringSession(false); }
    void TearDown() override {
        delete gSession;
        gSession = nullptr;
    }
};
// Registered while the program's globals are set up, so the bus is there before the first test
// runs. GoogleTest takes ownership of the environment, so nothing here deletes it. The variable
// exists just to make the call happen.
[[maybe_unused]] auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new BusEnvironment);

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so setting the system time during a test cannot falsify the
// limits.
std::chrono::milliseconds Since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

const platform::KeyringKey kKey{"Wingtap", "pop.example.jp", "alice", "pop3"};

}  // namespace

TEST(KeyringWithoutService, CallsAnswerAtOnceAndASendUsesTheFilesPasswordOrSaysWhy) {
    // Asserted first: without a bus of its own the test would say nothing about a bus that lacks
    // the service.
    ASSERT_FALSE(gSession->BusAddress().empty()) << "dbus-daemon did not start";
    const auto start = Clock::now();
    const platform::KeyringResult lookup = platform::KeyringLookup(kKey);
    EXPECT_EQ(lookup.status, KeyringStatus::NoService) << lookup.problem;
    EXPECT_NE(lookup.problem.find("Secret Service"), std::string::npos) << lookup.problem;
    EXPECT_EQ(platform::KeyringStore(kKey, "l", "pw", {platform::kKeyringLimit, true}).status,
              KeyringStatus::NoService);
    EXPECT_EQ(platform::KeyringRemove(kKey).status, KeyringStatus::NoService);
    // One limit for the three calls together, so none of them can have waited long for a service
    // to appear.
    EXPECT_LT(Since(start), std::chrono::seconds(2));

    for (const bool filePassword : {true, false}) {
        SCOPED_TRACE(filePassword ? "the file kept the password" : "the file has none");
        TempDir dir;
        std::filesystem::create_directory(dir / "log");
        std::filesystem::create_directory(dir / "keep");
        dir.Write("body.txt", Sjis("本文です。\r\n"));
        peers::MailResponder server;
        // The sender asks for a POP3 login before the mail goes out. Its settings hold either
        // "file-pw" or an empty password, the one difference between the two passes.
        const SenderSettings sender =
            testsupport::SenderOf(server, testsupport::KeyringAlice(filePassword ? "file-pw" : ""));
        MailTransportSettings transport;
        // The keyring is chosen in both passes, so the password from the file is a fallback here
        // and not the normal way.
        transport.useKeyring = true;
        SendForm form;
        form.title = Sjis("件名");
        form.textFile = dir / "body.txt";
        form.recipientName = Sjis("宛先");
        form.recipientAddress = "you@example.jp";
        common::FixedClock clock{common::MakeLocalTime(2024, 5, 1, 9, 0, 0)};
        CSendAction action(sender, dir.path(), PlanSend(form, dir.path()), &clock);
        action.SetTransport(transport);
        action.SetPasswordVault(&DesktopKeyringVault());
        const SendActionReport report = action.Run();
        server.Stop();
        // Asserted, as the refused pass indexes the first attempt to find its log.
        ASSERT_EQ(report.attempts.size(), 1u);
        if (filePassword) {
            EXPECT_EQ(report.sent, 1);
            std::vector<std::string> lines = server.Pop3Lines();
            // PASS is the POP3 command that carries the password, so this line proves that the
            // file's password reached the server.
            EXPECT_NE(std::find(lines.begin(), lines.end(), "PASS file-pw\r\n"), lines.end());
        } else {
            EXPECT_EQ(report.failed, 1);
            // The refusal comes before the network: no connection is opened for a login that has
            // no password.
            EXPECT_EQ(server.pop3Connections(), 0);
            std::ifstream in(report.attempts[0].logPath, std::ios::binary);
            const std::string log =
                common::SjisToUtf8Lossy(std::string(std::istreambuf_iterator<char>(in), {}));
            EXPECT_NE(log.find("理由: キーリングから POP3 のパスワード"), std::string::npos) << log;
            EXPECT_NE(log.find("キーリング (Secret Service) が動いていません"), std::string::npos) << log;
        }
    }
}

TEST(KeyringWithoutService, AServiceThatNeverAnswersIsCutAtTheTimeLimit) {
    ASSERT_FALSE(gSession->BusAddress().empty()) << "dbus-daemon did not start";
    // Owns the Secret Service's name and never reads a message.
    pid_t silent = gSession->Spawn({"/usr/bin/python3", "-c",
                                    "import dbus, sys, time\n"
                                    "bus = dbus.SessionBus()\n"
                                    "bus.request_name('org.freedesktop.secrets')\n"
                                    "print('owned', flush=True)\n"
                                    "time.sleep(60)\n"},
                                   "", "silent.log");
    // Waits up to 200 times 25 ms, 5 seconds, for the script to own the name; calling earlier
    // would test the missing service again. The script flushes its output because text written to
    // a file is buffered and would otherwise not show up while it sleeps.
    for (int i = 0; i < 200 && gSession->Dir().Read("silent.log").find("owned") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_NE(gSession->Dir().Read("silent.log").find("owned"), std::string::npos)
        << gSession->Dir().Read("silent.log");

    // A short limit of 400 ms keeps the test quick, while the script stays silent for 60 seconds.
    const platform::KeyringCall call{std::chrono::milliseconds(400), false};
    for (const char* what : {"lookup", "store"}) {
        SCOPED_TRACE(what);
        const auto start = Clock::now();
        const platform::KeyringResult r = std::string(what) == "lookup"
                                              ? platform::KeyringLookup(kKey, call)
                                              : platform::KeyringStore(kKey, "l", "pw", call);
        const auto took = Since(start);
        EXPECT_EQ(r.status, KeyringStatus::TimedOut) << r.problem;
        // The lower bound shows that the call really waited and did not fail at once; it leaves 50
        // ms for inexact timers. The upper bound shows that the limit ended the wait and not the
        // script.
        EXPECT_GE(took, std::chrono::milliseconds(350));
        EXPECT_LT(took, std::chrono::seconds(2));
    }
    // The checks in the loop do not leave the test when they fail, so the silent process is still
    // stopped here.
    KeyringSession::Stop(silent);
}
