// The send action against the fake mail servers: single and group sends, the
// status line, the monthly log bytes, the kept copies and their names, write
// failures of the records, and cancelling between mails.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/fixed_text.h"
#include "common/local_time.h"
#include "peers/fake_mail_server.h"
#include "support/address_books.h"
#include "support/sender_settings.h"
#include "support/sjis_text.h"
#include "support/temp_dir.h"
#include "wingtap/engine/mail_address.h"
#include "wingtap/engine/send_action.h"
#include "wingtap/engine/send_log.h"
#include "wingtap/store/address_book.h"

using namespace wingtap;
using common::SetFieldText;
using testsupport::Sjis;

namespace fs = std::filesystem;

namespace {

// The status texts, in UTF-8 for reading; compared as Shift-JIS.
const char kNoAttach[] = " 添付ファイルなし送信開始-";
// The status line is put together from the recipient's name, one of the two start texts and the
// outcome. A plain success reads "宛先 太郎 添付ファイルなし送信開始-送信成功".
const char kWithAttach[] = " 添付ファイルあり送信開始-";
const char kSent[] = "送信成功";
const char kFailed[] = "送信失敗-";
// Ends the status line when the failure points at the sender settings, such as a refused login. A
// recipient refused by the SMTP server must not carry it.
const char kCheckSender[] = "発送元設定を確認してください。";

// Gives bare names, of folders as well as files, and does not go down into subfolders. The set
// makes the comparison independent of the order in which the file system lists them. A missing
// folder throws and so fails the test.
std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// Gives each test a temporary program folder with log and keep in it, a fake POP3 and SMTP server,
// a clock that stands still and a form that is ready to send. Tests change sender, form, retry or
// clock first and then call Run, which reads them at that moment.
class SendActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir / "log");
        fs::create_directory(dir / "keep");
        StartServers();
        // %NAME is replaced by the recipient's name in the copy that is kept. BodyFor builds the
        // expected result for a given name, so the two texts must be changed together.
        body = Sjis("%NAME 様\r\n本日の連絡です。\r\n");
        dir.Write("body.txt", body);
        form.recipientName = Sjis("宛先 太郎");
        form.recipientAddress = "you@example.jp";
        form.title = Sjis("会議");
        form.textFile = dir / "body.txt";
    }
    // Each map gives a command and the reply that is sent in place of the usual one, for example
    // PASS with "-ERR wrong password". Empty maps give servers that accept the mail.
    void StartServers(std::map<std::string, std::string> smtp = {},
                      std::map<std::string, std::string> pop3 = {}) {
        // Ends the old server before the new one is built; assignment alone would have both alive
        // for a moment.
        server.reset();
        server = std::make_unique<peers::MailResponder>(std::move(smtp), std::move(pop3));
        // The sender settings are rebuilt from the new server, so a change a test made to them
        // earlier is lost. A test that points pop3Server elsewhere has to do it after this call.
        sender = testsupport::SenderOf(*server, {.name = Sjis("差出 人")});
    }
    // Plans the form and sends it on the calling thread, returning when the sending is over.
    // Progress is collected only if a vector is given.
    SendActionReport Run(const SendForm& f, std::vector<SendProgress>* progress = nullptr) {
        SendPlan plan = PlanSend(f, dir.path());
        // EXPECT and not ASSERT, because a fatal check of GoogleTest can stand only in a function
        // that returns void.
        EXPECT_EQ(SendPlanStatus::Ready, plan.status);
        CSendAction action(sender, dir.path(), plan, &clock);
        action.SetTimeLimits(limits);
        action.SetRetryPolicy(retry);
        return action.Run([progress](const SendProgress& p) {
            if (progress) progress->push_back(p);
        });
    }
    // Takes the name in UTF-8 and returns the whole body in Shift-JIS, the encoding of the kept
    // copies.
    std::string BodyFor(const std::string& nameUtf8) const {
        return Sjis(nameUtf8 + " 様\r\n本日の連絡です。\r\n");
    }
    // Names in UTF-8.
    void WriteGroup(const std::string& file, std::vector<std::pair<std::string, std::string>> entries) {
        // The entries come by value, so the names can be converted in place without touching the
        // caller's list.
        for (auto& e : entries) e.first = Sjis(e.first);
        // A failed ASSERT leaves this helper but not the test that called it, which goes on
        // without the book.
        ASSERT_TRUE(testsupport::WriteBook(dir / file, testsupport::BookOf(entries)));
    }

    TempDir dir;
    std::unique_ptr<peers::MailResponder> server;
    SenderSettings sender{};
    SendForm form;
    std::string body;
    // This moment shows up in the expected names: 202403 in the name of the monthly log and
    // 20240309_070500 in front of the kept copies. It has to be declared before clock, which is
    // built from it.
    time_t stamp = common::MakeLocalTime(2024, 3, 9, 7, 5, 0);
    common::FixedClock clock{stamp};
    platform::TcpTimeLimits limits{5000, 5000, 5000};
    // Up to three tries with a 10 ms wait, so that tests which run into repeated failures stay
    // quick.
    RetryPolicy retry{3, {std::chrono::milliseconds(10)}};
};

TEST_F(SendActionTest, SingleSendDeliversLogsTheEntryAndKeepsTheBody) {
    std::vector<SendProgress> progress;
    SendActionReport report = Run(form, &progress);
    server->Stop();

    ASSERT_EQ(1u, report.attempts.size());
    const AttemptReport& a = report.attempts[0];
    EXPECT_EQ(AttemptResult::Sent, a.result);
    // A single send carries the counter 0, which becomes "(00)" in the name of the kept copy.
    // Members of a group count from 1.
    EXPECT_EQ(0, a.counter);
    EXPECT_EQ(stamp, a.timeStamp);
    const std::string name = Sjis("宛先 太郎");
    EXPECT_EQ(name + Sjis(kNoAttach) + Sjis(kSent), a.statusText);
    EXPECT_TRUE(report.statusChanged);
    EXPECT_EQ(a.statusText, report.statusLine);
    EXPECT_EQ(1, report.sent);
    EXPECT_TRUE(a.writeErrors.empty());

    auto mails = server->Mails();
    ASSERT_EQ(1u, mails.size());
    // The third command of the SMTP session, after the greeting and MAIL FROM.
    EXPECT_EQ("RCPT TO:<you@example.jp>\r\n", mails[0].commands[2]);

    // The status line as the window sees it while the attempt goes on.
    std::vector<std::string> shown;
    for (const SendProgress& p : progress) {
        EXPECT_EQ(1, p.member);
        EXPECT_EQ(1, p.members);
        shown.push_back(p.statusText);
    }
    // Five reports for one attempt: the cleared line, the name, the name with the start text, the
    // finished line, and the finished line once more. The last of them has attemptDone set.
    EXPECT_EQ((std::vector<std::string>{"", name, name + Sjis(kNoAttach), a.statusText, a.statusText}),
              shown);
    EXPECT_TRUE(progress.back().attemptDone);

    // The log entry, byte for byte; the labels are padded with full-width blanks.
    const std::string entry = dir.Read("log/Wingtap_202403.txt");
    EXPECT_EQ(Sjis("☆ [送信成功]  2024年03月09日 07時05分00秒\r\n"
                   "　　　宛先名: 宛先 太郎\r\n"
                   "宛先アドレス: you@example.jp\r\n"
                   "　　タイトル: 会議\r\n"
                   "本文ファイル: ") +
                  dir.path() + "body.txt\r\n" + Sjis("添付ファイル: \r\n\r\n"),
              entry);
    // The start of the same entry given as raw bytes, so that this check does not depend on the
    // conversion done by the Sjis helper. The next check does the same for a label with its three
    // full-width blanks, 81 40 each.
    EXPECT_EQ(0u, entry.find("\x81\x99 [\x91\x97\x90\x4d\x90\xac\x8c\xf7]  2024\x94\x4e"));
    EXPECT_NE(std::string::npos, entry.find("\r\n\x81\x40\x81\x40\x81\x40\x88\xb6\x90\xe6\x96\xbc: "));
    EXPECT_EQ(dir / "log/Wingtap_202403.txt", a.logPath);

    // The kept copy holds the body after placeholder replacement, in Shift-JIS.
    EXPECT_EQ((std::set<std::string>{"20240309_070500(00)_宛先 太郎.txt"}), FilesIn(dir / "keep"));
    // The file name on disk is UTF-8, while the text inside the file is Shift-JIS.
    EXPECT_EQ(BodyFor("宛先 太郎"), dir.Read("keep/20240309_070500(00)_宛先 太郎.txt"));
    EXPECT_EQ(dir / "keep/20240309_070500(00)_宛先 太郎.txt", a.keptCopyPath);
}

TEST_F(SendActionTest, GroupSendsMembersInOrderUpToTheStopEntry) {
    WriteGroup("@team.wtp", {
                                {"一郎", "ichiro@example.jp"},     // No. 1: counter 1
                                {"", ""},                          // No. 2: empty, skipped
                                {"二郎", "jiro@example.jp"},       // No. 3: counter 2
                                {"名だけ", ""},                    // No. 4: no address, skipped
                                {"班", "@sub.wtp"},                // No. 5: a group, skipped
                                {"", "noname@example.jp"},         // No. 6: no name, skipped
                                {"三郎", "saburo@example.jp"},     // No. 7: counter 3
                                {"/ここまで", "stop@example.jp"},  // No. 8: ends the list
                                {"四郎", "shiro@example.jp"},      // No. 9: not sent
                            });
    // For a group this name is not the one the mails carry. The requests, the status line and the
    // kept copies take the name of the member from the book.
    form.recipientName = Sjis("チーム");
    form.recipientAddress = "@team.wtp";

    // Off the calling thread, as the window runs it.
    std::vector<SendProgress> progress;
    SendActionReport report;
    // The worker writes to report and progress without a lock; this is sound because the test
    // reads them only after the join.
    std::thread worker([&] { report = Run(form, &progress); });
    worker.join();
    server->Stop();

    ASSERT_EQ(3u, report.attempts.size());
    EXPECT_EQ(3, report.sent);
    const char* names[] = {"一郎", "二郎", "三郎"};
    const char* addresses[] = {"ichiro@example.jp", "jiro@example.jp", "saburo@example.jp"};
    auto mails = server->Mails();
    ASSERT_EQ(3u, mails.size());
    std::set<std::string> expectedCopies;
    for (int i = 0; i < 3; ++i) {
        const AttemptReport& a = report.attempts[static_cast<size_t>(i)];
        // Skipped entries use up no number: 三郎 is entry 7 of the book but has the counter 3.
        EXPECT_EQ(i + 1, a.counter);
        EXPECT_EQ(Sjis(names[i]), common::FieldText(a.request.recipientName));
        EXPECT_EQ(Sjis("会議"), common::FieldText(a.request.title));
        EXPECT_EQ(std::string("RCPT TO:<") + addresses[i] + ">\r\n",
                  mails[static_cast<size_t>(i)].commands[2]);
        // The "(0" in front of one digit matches the two-digit counter only up to nine members.
        const std::string copy = "20240309_070500(0" + std::to_string(i + 1) + ")_" + names[i] + ".txt";
        expectedCopies.insert(copy);
        EXPECT_EQ(BodyFor(names[i]), dir.Read("keep/" + copy));
    }
    EXPECT_EQ(expectedCopies, FilesIn(dir / "keep"));
    // The line shows the last member's attempt.
    EXPECT_EQ(Sjis("三郎") + Sjis(kNoAttach) + Sjis(kSent), report.statusLine);

    // Progress counts members of the plan; each attempt starts from a cleared line.
    std::vector<int> starts;
    // members is 3, the number of planned attempts, and not the 9 entries of the book. An empty
    // status text marks the start of an attempt, so collecting the member numbers there gives the
    // order of sending.
    for (const SendProgress& p : progress) {
        EXPECT_EQ(3, p.members);
        if (p.statusText.empty()) starts.push_back(p.member);
    }
    EXPECT_EQ((std::vector<int>{1, 2, 3}), starts);

    // Three entries in the log, one per member.
    const std::string log = dir.Read("log/Wingtap_202403.txt");
    size_t entries = 0;
    // The condition stores the place found in at, and ++at steps past it; without that step find
    // would return the same entry for ever.
    for (size_t at = 0; (at = log.find(Sjis("☆ [送信成功]  "), at)) != std::string::npos; ++at) ++entries;
    EXPECT_EQ(3u, entries);
    EXPECT_NE(std::string::npos, log.find(Sjis("宛先アドレス: saburo@example.jp\r\n")));
    EXPECT_EQ(std::string::npos, log.find("shiro@"));
}

// Runs a table of outcomes through the same checks: the status line, the result, the newest log
// entry and the kept copy. Faults in the form or its files are found before a session starts, and
// they too leave a log entry and a kept copy.
TEST_F(SendActionTest, StatusLineLogMarkAndKeptCopyOfEachOutcome) {
    dir.Write("empty.txt", "");
    dir.Write("data.bin", "attached bytes");
    const std::string name = Sjis("宛先 太郎");
    struct Case {
        const char* label;
        std::function<void(SendForm&)> change;
        std::map<std::string, std::string> pop3;
        std::string status;  // the status line, or with statusEnd its start
        AttemptResult result;
        bool sessionRan;
        bool bodyKept;
        std::string statusEnd = {};  // the end of the status line, after the server's address
    } cases[] = {
        {"a required field empty",
         [](SendForm& f) { f.title.clear(); },
         {},
         Sjis(kFailed),
         AttemptResult::Failed,
         false,
         false},
        {"text file missing",
         [&](SendForm& f) { f.textFile = dir / "missing.txt"; },
         {},
         Sjis(kFailed) + Sjis("送信テキストファイルが見つかりません"),
         AttemptResult::Failed,
         false,
         false},
        {"text file of 0 bytes",
         [&](SendForm& f) { f.textFile = dir / "empty.txt"; },
         {},
         Sjis(kFailed) + Sjis("送信テキストファイルが見つかりません"),
         AttemptResult::Failed,
         false,
         false},
        {"attachment missing",
         [&](SendForm& f) { f.attachFile = dir / "missing.bin"; },
         {},
         name + Sjis(kFailed) + Sjis("添付ファイルが見つかりません"),
         AttemptResult::Failed,
         false,
         false},
        {"attachment of 0 bytes",
         [&](SendForm& f) { f.attachFile = dir / "empty.txt"; },
         {},
         name + Sjis(kFailed) + Sjis("添付ファイルが見つかりません"),
         AttemptResult::Failed,
         false,
         false},
        {"sent with attachment",
         [&](SendForm& f) { f.attachFile = dir / "data.bin"; },
         {},
         name + Sjis(kWithAttach) + Sjis(kSent),
         AttemptResult::Sent,
         true,
         true},
        // A failed session says why, and where the sender settings are to blame, so.
        {"login refused",
         [](SendForm&) {},
         {{"PASS", "-ERR wrong password\r\n"}},
         name + Sjis(kNoAttach) + Sjis(kFailed) + Sjis("POP3 サーバー 127.0.0.1:"),
         AttemptResult::Failed,
         true,
         false,
         Sjis(" が PASS に「-ERR wrong password」と答えました ") + Sjis(kCheckSender)},
        {"login refused, with attachment",
         [&](SendForm& f) { f.attachFile = dir / "data.bin"; },
         {{"PASS", "-ERR wrong password\r\n"}},
         name + Sjis(kWithAttach) + Sjis(kFailed) + Sjis("POP3 サーバー 127.0.0.1:"),
         AttemptResult::Failed,
         true,
         false,
         Sjis(" が PASS に「-ERR wrong password」と答えました ") + Sjis(kCheckSender)},
    };
    // Moves on by 60 seconds for each case, so the first runs at 07:06:00. The eight cases stay
    // within March and share one log file, which grows from case to case.
    time_t t = stamp;
    for (const Case& c : cases) {
        // Needed for each case because the replies of the fake POP3 server are fixed when it is
        // built.
        StartServers({}, c.pop3);
        clock.Set(t += 60);  // a kept copy of its own for each case
        // The change is made to a copy, so that a cleared title or a missing file does not carry
        // over to the next case.
        SendForm f = form;
        c.change(f);
        SendActionReport report = Run(f);
        ASSERT_EQ(1u, report.attempts.size()) << c.label;
        const AttemptReport& a = report.attempts[0];
        // The texts of a failed session hold the server's port, which the test does not spell out.
        // Such a line is compared by its start and its end, leaving out what lies between.
        if (c.statusEnd.empty()) {
            EXPECT_EQ(c.status, a.statusText) << c.label;
        } else {
            EXPECT_EQ(0u, a.statusText.find(c.status)) << c.label;
            EXPECT_TRUE(a.statusText.ends_with(c.statusEnd)) << c.label;
        }
        EXPECT_EQ(c.result, a.result) << c.label;
        EXPECT_EQ(c.sessionRan, a.sessionRan) << c.label;
        EXPECT_EQ(t, a.timeStamp) << c.label;
        // Entry and kept copy are written whatever the result.
        const std::string log = dir.Read("log/Wingtap_202403.txt");
        // rfind gives the newest entry of each kind, as the log also holds the entries of the
        // earlier cases.
        const size_t lastSent = log.rfind(Sjis("☆ [送信成功]  "));
        const size_t lastFailed = log.rfind(Sjis("★ [送信失敗]  "));
        const size_t last = c.result == AttemptResult::Sent ? lastSent : lastFailed;
        ASSERT_NE(std::string::npos, last) << c.label;
        // The entry with the expected mark must also be the newest of both kinds. npos is the
        // largest size_t, so std::max would choose it while one kind is still absent; the first
        // two conditions take care of that.
        EXPECT_TRUE(lastSent == std::string::npos || lastFailed == std::string::npos ||
                    last == std::max(lastSent, lastFailed))
            << c.label;
        // The entry's third line names the recipient's address.
        const std::string addressLine = Sjis("宛先アドレス: you@example.jp\r\n");
        // The inner find gives the end of the heading, and adding 2 steps over CR LF to the
        // recipient line. The outer find gives the end of that line, and adding 2 again leads to
        // the start of the address line.
        const size_t third = log.find("\r\n", log.find("\r\n", last) + 2) + 2;
        EXPECT_EQ(addressLine, log.substr(third, addressLine.size())) << c.label;
        ASSERT_TRUE(fs::exists(a.keptCopyPath)) << c.label;
        // A mail that was not sent leaves an empty copy, which is why the check above asks whether
        // the file exists at all.
        EXPECT_EQ(c.bodyKept ? BodyFor("宛先 太郎") : "",
                  dir.Read("keep/" + fs::path(a.keptCopyPath).filename().string()))
            << c.label;
        EXPECT_TRUE(a.writeErrors.empty()) << c.label;
    }
}

// The POP3 login comes before SMTP, so a refused password ends the attempt before any SMTP
// connection is made. The log still gets its entry and keep still gets its file, with nothing in
// it.
TEST_F(SendActionTest, FailedLoginSendsNothingOverSmtp) {
    StartServers({}, {{"PASS", "-ERR wrong password\r\n"}});
    SendActionReport report = Run(form);
    server->Stop();
    EXPECT_EQ(1, report.failed);
    EXPECT_EQ(0, server->smtpConnections());
    EXPECT_EQ(wingtap::MailSendResult::NotSentAtAll(), report.attempts[0].sessionResult);
    const std::string log = dir.Read("log/Wingtap_202403.txt");
    EXPECT_EQ(0u, log.find(Sjis("★ [送信失敗]  2024年03月09日 07時05分00秒\r\n")));
    EXPECT_EQ("", dir.Read("keep/20240309_070500(00)_宛先 太郎.txt"));
    EXPECT_TRUE(fs::exists(dir / "keep/20240309_070500(00)_宛先 太郎.txt"));
}

TEST_F(SendActionTest, ReceiveFailureIsHandedBackNotShown) {
    // The POP3 peer resets the connection instead of answering USER.
    peers::ScriptedServer pop3(
        {{peers::Say("+OK hi\r\n"), peers::Read(), peers::Wait(100), peers::ResetNow()}});
    // Only the POP3 address is changed; the SMTP address still leads to the server made in SetUp.
    SetFieldText(sender.pop3Server, pop3.address());
    // The script holds a single connection, and a reset connection would otherwise be tried again.
    retry.tries = 1;
    SendActionReport report = Run(form);
    const AttemptReport& a = report.attempts.at(0);
    EXPECT_EQ(AttemptResult::Failed, a.result);
    EXPECT_EQ(
        0u, a.statusText.find(Sjis("宛先 太郎") + Sjis(kNoAttach) + Sjis(kFailed) + Sjis("POP3 サーバー ")));
    // The status line names the error by its Winsock name, followed by the hint about the sender
    // settings. The message that starts with "RxSocket:" is returned in sessionMessages for the
    // caller.
    EXPECT_NE(std::string::npos, a.statusText.find("(WSAECONNRESET) " + Sjis(kCheckSender)));
    ASSERT_EQ(1u, a.sessionMessages.size());
    EXPECT_EQ("RxSocket: WSAECONNRESET", a.sessionMessages[0]);
}

// In these cases the slash is the one character that is replaced. "./.." with counter 4 becomes
// "._.." after the prefix "20241231_235958(04)_", and with ".txt" added the name ends in
// "_._...txt".
TEST(KeptCopyName, OnlyWhatAFileNameCannotHoldIsReplaced) {
    const time_t t = common::MakeLocalTime(2024, 12, 31, 23, 59, 58);
    struct Case {
        std::string nameUtf8;
        // Written with at least two digits, so 7 becomes "(07)".
        int counter;
        std::string expected;
    } cases[] = {
        {"宛先 太郎", 0, "20241231_235958(00)_宛先 太郎.txt"},
        {"a.b c", 7, "20241231_235958(07)_a.b c.txt"},
        {"..\\x:?*", 12, "20241231_235958(12)_..\\x:?*.txt"},  // legal in a Linux file name
        {"", 3, "20241231_235958(03)_.txt"},
        {"../../etc/passwd", 1, "20241231_235958(01)_.._.._etc_passwd.txt"},
        {"/", 1, "20241231_235958(01)__.txt"},
        // Names of dots only: the prefix already makes them names of files
        // inside keep, so they are used as they are.
        {"..", 2, "20241231_235958(02)_...txt"},
        {".", 2, "20241231_235958(02)_..txt"},
        {"...", 2, "20241231_235958(02)_....txt"},
        {"..a", 2, "20241231_235958(02)_..a.txt"},
        {"./..", 4, "20241231_235958(04)_._...txt"},
        {"a..b", 4, "20241231_235958(04)_a..b.txt"},
        {"ソ表", 2, "20241231_235958(02)_ソ表.txt"},  // second bytes 0x5C stay what they are
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, KeptCopyFileName(t, c.counter, Sjis(c.nameUtf8))) << c.nameUtf8;
    }
}

// A slash in a member's name must not lead the copy out of keep. "../../escape" becomes
// ".._.._escape" and stays one file name.
TEST_F(SendActionTest, HostileRecipientNamesWriteTheirCopiesInsideKeep) {
    WriteGroup("@bad.wtp", {{"../../escape", "a@example.jp"}, {"..", "b@example.jp"}});
    form.recipientAddress = "@bad.wtp";
    SendActionReport report = Run(form);
    ASSERT_EQ(2u, report.attempts.size());
    EXPECT_EQ((std::set<std::string>{"20240309_070500(01)_.._.._escape.txt", "20240309_070500(02)_...txt"}),
              FilesIn(dir / "keep"));
    // Only the file name is altered; the text of the mail keeps the name as it stands in the book.
    EXPECT_EQ(BodyFor(".."), dir.Read("keep/20240309_070500(02)_...txt"));
    EXPECT_EQ(BodyFor("../../escape"), dir.Read("keep/20240309_070500(01)_.._.._escape.txt"));
    // The program folder holds just what the test itself put there, so nothing was written beside
    // keep.
    EXPECT_EQ((std::set<std::string>{"@bad.wtp", "body.txt", "keep", "log"}), FilesIn(dir.path()));
}

// The clock does not move between the first two sends, so both arrive at the same file name. The
// second body must follow the first and not replace it.
TEST_F(SendActionTest, TwoSendsInOneSecondAppendToOneCopyAndANewMonthStartsANewLog) {
    Run(form);
    Run(form);
    EXPECT_EQ(BodyFor("宛先 太郎") + BodyFor("宛先 太郎"),
              dir.Read("keep/20240309_070500(00)_宛先 太郎.txt"));

    clock.Set(common::MakeLocalTime(2024, 4, 1, 0, 0, 0));
    Run(form);
    EXPECT_EQ((std::set<std::string>{"Wingtap_202403.txt", "Wingtap_202404.txt"}), FilesIn(dir / "log"));
    const std::string april = dir.Read("log/Wingtap_202404.txt");
    EXPECT_EQ(0u, april.find(Sjis("☆ [送信成功]  2024年04月01日 00時00分00秒\r\n")));
    // The entries differ only in their time stamps, which have a fixed width. March, with two
    // entries, is therefore exactly twice as long as April with one.
    EXPECT_EQ(april.size() * 2, dir.Read("log/Wingtap_202403.txt").size());
}

TEST_F(SendActionTest, RecordThatCannotBeWrittenIsReportedAndTheResultStays) {
    // "log" is a file, so nothing can be written under it (whoever runs the test).
    fs::remove(dir / "log");
    dir.Write("log", "not a folder");
    std::vector<SendProgress> progress;
    SendActionReport report = Run(form, &progress);
    server->Stop();

    const AttemptReport& a = report.attempts.at(0);
    // The mail has already gone out when the log fails, so the attempt still counts as sent.
    EXPECT_EQ(AttemptResult::Sent, a.result);
    EXPECT_EQ(1, report.sent);
    EXPECT_EQ(1, server->mailsAccepted());
    const std::string status = Sjis("宛先 太郎") + Sjis(kNoAttach) + Sjis(kSent);
    // The attempt's own text stays free of the write error, which is kept in writeErrors. It is
    // joined on only in the status line of the report.
    EXPECT_EQ(status, a.statusText);
    ASSERT_EQ(1u, a.writeErrors.size());
    EXPECT_NE(std::string::npos, a.writeErrors[0].find("Wingtap_202403.txt"));
    // The line shown at the end carries the message after the status text.
    EXPECT_EQ(status + "  " + common::Utf8ToSjisLossy(a.writeErrors[0]), report.statusLine);
    EXPECT_EQ(report.statusLine, progress.back().statusText);
    // The kept copy is still written.
    EXPECT_EQ(BodyFor("宛先 太郎"), dir.Read("keep/20240309_070500(00)_宛先 太郎.txt"));
}

TEST_F(SendActionTest, CancelStopsBeforeTheNextMailNeverInOne) {
    WriteGroup("@team.wtp",
               {{"一郎", "ichiro@example.jp"}, {"二郎", "jiro@example.jp"}, {"三郎", "saburo@example.jp"}});
    form.recipientAddress = "@team.wtp";
    // The steps of Run are written out here because the callback needs the action itself in order
    // to cancel it.
    SendPlan plan = PlanSend(form, dir.path());
    ASSERT_EQ(3u, plan.attempts.size());
    CSendAction action(sender, dir.path(), plan, &clock);
    action.SetTimeLimits(limits);
    // Asked for just as the first mail starts going out.
    SendActionReport report = action.Run([&](const SendProgress& p) {
        // The start text is the last report before the outcome, so the request arrives while the
        // first mail is under way. That mail is still finished, and the action stops before the
        // second.
        if (p.member == 1 && p.statusText.ends_with(Sjis(kNoAttach))) action.Cancel();
    });
    server->Stop();

    EXPECT_TRUE(report.cancelled);
    // Members that were not reached get no attempt report, and the check on keep below shows that
    // they leave no copy either.
    ASSERT_EQ(1u, report.attempts.size());
    EXPECT_EQ(AttemptResult::Sent, report.attempts[0].result);
    EXPECT_EQ(1, server->mailsAccepted());
    EXPECT_EQ(BodyFor("一郎"), dir.Read("keep/20240309_070500(01)_一郎.txt"));
    EXPECT_EQ(1u, FilesIn(dir / "keep").size());
}

// An address that holds more than one plain mailbox is turned down for that member alone; the rest
// of the group still goes out. The fourth one carries a line break that would start a second SMTP
// command if it were sent as it is.
TEST_F(SendActionTest, RecipientThatIsNotOneMailboxIsRefusedBeforeAnyConnection) {
    const char* const bad[] = {"<evil@x>", "a@x,evil@y", "a\t@x", "a@x\r\nRCPT TO:<evil@y>", "a@x evil@y"};
    WriteGroup("@bad.wtp", {{"一郎", bad[0]},
                            {"二郎", bad[1]},
                            {"三郎", bad[2]},
                            {"四郎", bad[3]},
                            {"五郎", bad[4]},
                            {"六郎", "rokuro@example.jp"}});
    form.recipientAddress = "@bad.wtp";
    const SendActionReport report = Run(form);
    server->Stop();

    ASSERT_EQ(6u, report.attempts.size());
    for (size_t i = 0; i < 5; ++i) {
        const AttemptReport& a = report.attempts[i];
        SCOPED_TRACE(bad[i]);
        EXPECT_EQ(AttemptResult::Failed, a.result);
        EXPECT_FALSE(a.sessionRan);
        // No start text stands between the name and the failure, because no session was begun. The
        // reason comes as UTF-8 and is converted before it is compared.
        EXPECT_EQ(std::string(common::FieldText(a.request.recipientName)) + Sjis(kFailed) +
                      common::Utf8ToSjisLossy(NotOneMailboxText(bad[i])),
                  a.statusText);
    }
    EXPECT_EQ(AttemptResult::Sent, report.attempts[5].result);
    // Only the good member ever reached a server.
    EXPECT_EQ(1, server->pop3Connections());
    EXPECT_EQ(1, server->smtpConnections());
    EXPECT_EQ(1, server->mailsAccepted());
    const std::string log = dir.Read("log/Wingtap_202403.txt");
    EXPECT_EQ(0u, log.find(Sjis("★ [送信失敗]  2024年03月09日 07時05分00秒\r\n")));
}

// Covers the plans that end without an attempt, with one plain recipient as the counter-example. A
// group may come without a recipient name, while a single address needs one.
TEST(PlanSend, WhatSendsNothing) {
    TempDir dir;
    AddressBook book;
    ClearAddressBook(book);
    common::FileError err;
    // A name that begins with a slash ends the list even if an address stands beside it. As the
    // first entry it hides the usable second one, and the group has no members.
    SetFieldText(book[0].name, "/stop");
    SetFieldText(book[0].address, "a@example.jp");
    SetFieldText(book[1].name, "late");
    SetFieldText(book[1].address, "b@example.jp");
    ASSERT_TRUE(SaveAddressBook(dir / "@stopfirst.wtp", book, &err));
    ClearAddressBook(book);
    SetFieldText(book[0].name, "group");
    // An address that begins with @ is a group within a group and is skipped. With the second
    // entry lacking an address, nobody is left to send to.
    SetFieldText(book[0].address, "@other.wtp");
    SetFieldText(book[1].name, "no address");
    ASSERT_TRUE(SaveAddressBook(dir / "@skipped.wtp", book, &err));
    // A file too short to be a book is treated like one that is not there: both give
    // GroupBookMissing.
    dir.Write("@short.wtp", std::string(19199, '\0'));
    fs::create_directory(dir / "sub");
    ASSERT_TRUE(SaveAddressBook(dir / "sub/@g.wtp", book, &err));

    struct Case {
        const char* name;
        const char* address;
        SendPlanStatus status;
    } cases[] = {
        {"", "a@example.jp", SendPlanStatus::NoRecipient},
        {"Taro", "", SendPlanStatus::NoRecipient},
        {"", "@missing.wtp", SendPlanStatus::GroupBookMissing},
        {"", "@short.wtp", SendPlanStatus::GroupBookMissing},
        {"", "@", SendPlanStatus::GroupBookMissing},
        {"", "@stopfirst.wtp", SendPlanStatus::NoGroupMembers},
        {"", "@skipped.wtp", SendPlanStatus::NoGroupMembers},
        {"", "@../x/@g.wtp", SendPlanStatus::BadGroupName},
        {"", "@/sub/@g.wtp", SendPlanStatus::BadGroupName},
        {"Taro", "a@example.jp", SendPlanStatus::Ready},
    };
    for (const Case& c : cases) {
        SendForm f;
        f.recipientName = c.name;
        f.recipientAddress = c.address;
        SendPlan plan = PlanSend(f, dir.path());
        EXPECT_EQ(c.status, plan.status) << c.address;
        EXPECT_EQ(c.status == SendPlanStatus::Ready, !plan.attempts.empty()) << c.address;
        // None of these results has a refusal text in the plan. RefusalText speaks for fields that
        // are too long, and a refused group name gets its text from RecordGroupRefusal.
        EXPECT_EQ("", plan.RefusalText()) << c.address;
    }
}

// A slash after the first character makes a name refused, whatever it leads to. Dots, even several
// in a row, and backslashes are ordinary characters in a Linux file name and are allowed.
TEST(PlanSend, GroupBookNamesInTheProgramFolderAreUsedOthersRefused) {
    TempDir dir;
    AddressBook book;
    ClearAddressBook(book);
    SetFieldText(book[0].name, "member");
    SetFieldText(book[0].address, "member@example.jp");
    common::FileError err;
    struct Case {
        std::string name;  // UTF-8; the address is its Shift-JIS form
        bool used;         // the book is looked up, else refused
    } cases[] = {
        {"@a..b.wtp", true},     {"@v1..2.wtp", true},
        {"@..", true},           {"@.", true},
        {"@...wtp", true},       {"@..wtp", true},
        {"@x.wtp..", true},      {"@表..ソ.wtp", true},  // second bytes 0x5C are no separators
        {"@a\\..\\b.wtp", true}, {"@../@g.wtp", false},
        {"@sub/@g.wtp", false},  {"@./@g.wtp", false},
        {"@g.wtp/", false},      {"@/", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, prog1, prog2 and so on, so that a book saved for one name cannot
        // be found under another.
        const std::string prog = dir / ("prog" + std::to_string(++n) + "/");
        // A book wherever the name points, so that only the name decides.
        const std::string where = prog + c.name;
        // For "@../@g.wtp" this makes a folder that is really called "@..", so the book exists and
        // a refusal cannot come from a missing file.
        fs::create_directories(fs::path(where).parent_path());
        // A name that ends in a slash stands for a folder, and no file can be saved under it.
        if (c.name.back() != '/') {
            ASSERT_TRUE(SaveAddressBook(where, book, &err));
        }
        EXPECT_EQ(c.used, IsBookFileNameInFolder(Sjis(c.name)));
        SendForm f;
        f.recipientAddress = Sjis(c.name);
        f.title = "t";
        const SendPlan plan = PlanSend(f, prog);
        if (c.used) {
            EXPECT_EQ(SendPlanStatus::Ready, plan.status);
            // The address is given in Shift-JIS, but the path is the program folder followed by
            // the name in UTF-8, as the file system holds it.
            EXPECT_EQ(prog + c.name, plan.groupBookPath);
            ASSERT_EQ(1u, plan.attempts.size());
            EXPECT_EQ("member@example.jp",
                      std::string(common::FieldText(plan.attempts[0].request.recipientAddress)));
        } else {
            EXPECT_EQ(SendPlanStatus::BadGroupName, plan.status);
            EXPECT_TRUE(plan.attempts.empty());
        }
    }
    // Names of the folder itself and its parent are never book names.
    for (const char* name : {"", ".", ".."}) EXPECT_FALSE(IsBookFileNameInFolder(name)) << name;
    // Three dots have no special meaning to the file system, so this is a name like any other.
    EXPECT_TRUE(IsBookFileNameInFolder("..."));
}

// The plan only reports BadGroupName. RecordGroupRefusal then writes the log entry and returns the
// status line, using the time it is given and not a clock.
TEST(PlanSend, RefusedGroupIsSaidInTheStatusLineAndTheLog) {
    TempDir dir;
    fs::create_directory(dir / "log");
    SendForm f;
    f.recipientName = Sjis("営業部");
    f.recipientAddress = Sjis("@../営業/@部.wtp");
    f.title = Sjis("お知らせ");
    f.textFile = "/t/body.txt";
    const time_t stamp = common::MakeLocalTime(2024, 3, 9, 7, 5, 0);
    ASSERT_EQ(SendPlanStatus::BadGroupName, PlanSend(f, dir.path()).status);

    EXPECT_EQ(Sjis("営業部送信失敗-グループアドレス帳「@../営業/@部.wtp」はプログラムのフォルダの外を指して"
                   "いるため使用できません"),
              RecordGroupRefusal(f, dir.path(), stamp));
    EXPECT_EQ(Sjis("★ [送信失敗]  2024年03月09日 07時05分00秒\r\n"
                   "　　　宛先名: 営業部\r\n"
                   "宛先アドレス: @../営業/@部.wtp\r\n"
                   "　　タイトル: お知らせ\r\n"
                   "本文ファイル: /t/body.txt\r\n"
                   "添付ファイル: \r\n\r\n"),
              dir.Read("log/Wingtap_202403.txt"));
    // A refused group leaves no kept copy: no keep folder has appeared beside log.
    EXPECT_EQ((std::set<std::string>{"log"}), FilesIn(dir.path()));

    // A log that cannot be written is named after the reason.
    fs::remove_all(dir / "log");
    // With a file in the place of the folder the log cannot be written. The reason for the refusal
    // must still come first, and the name of the log file follows it.
    dir.Write("log", "not a folder");
    const std::string line = RecordGroupRefusal(f, dir.path(), stamp);
    EXPECT_EQ(0u, line.find(Sjis("営業部送信失敗-グループアドレス帳")));
    EXPECT_NE(std::string::npos, line.find("Wingtap_202403.txt")) << line;
}

// The first case fills name, title and attachment path to their limits of 127, 255 and 255 and
// must pass. The others go one over the limit in one field, and the plan names that field.
TEST(PlanSend, ValueLongerThanItsFieldIsRefusedWithTheLengthMessage) {
    struct Case {
        size_t nameLength, titleLength, attachLength;
        // The number the plan gives for the field that is too long; 0 marks the case that must be
        // accepted.
        int field;
        size_t limit;
    } cases[] = {
        {127, 255, 255, 0, 0},
        {128, 10, 0, 1000, 127},
        {10, 256, 0, 1002, 255},
        {10, 10, 256, 1004, 255},
    };
    for (const Case& c : cases) {
        SendForm f;
        f.recipientName = std::string(c.nameLength, 'n');
        f.recipientAddress = "a@example.jp";
        f.title = std::string(c.titleLength, 't');
        f.textFile = "/t.txt";
        f.attachFile = std::string(c.attachLength, 'p');
        // Neither the folder nor the files exist, and yet the first case is Ready: planning checks
        // the lengths but does not look for the text file or the attachment.
        SendPlan plan = PlanSend(f, "/nonexistent/");
        if (c.field == 0) {
            ASSERT_EQ(SendPlanStatus::Ready, plan.status);
            // At the limit the value must arrive whole, without losing its last character.
            EXPECT_EQ(f.recipientName, common::FieldText(plan.attempts[0].request.recipientName));
            EXPECT_EQ(f.title, common::FieldText(plan.attempts[0].request.title));
            continue;
        }
        EXPECT_EQ(SendPlanStatus::FieldTooLong, plan.status) << c.field;
        EXPECT_EQ(c.field, plan.tooLongField);
        // This text is compared as UTF-8, unlike the status texts, which are Shift-JIS.
        EXPECT_EQ(std::to_string(c.limit) + " 文字以内で入力してください。", plan.RefusalText());
        EXPECT_TRUE(plan.attempts.empty());
    }
}

}  // namespace

TEST_F(SendActionTest, AFailureThatPassesIsTriedAgainAndAFinalOneIsNot) {
    // The POP3 server drops the first connection and then works again.
    using peers::Read;
    using peers::Say;
    // The first connection is reset after one command. The second answers three commands with +OK,
    // enough for user name, password and QUIT, so the second try gets through.
    peers::ScriptedServer pop3(
        {{Say("+OK hi\r\n"), Read(), peers::ResetNow()},
         {Say("+OK hi\r\n"), Read(), Say("+OK\r\n"), Read(), Say("+OK\r\n"), Read(), Say("+OK bye\r\n")}});
    SetFieldText(sender.pop3Server, pop3.address());
    std::vector<SendProgress> progress;
    SendPlan plan = PlanSend(form, dir.path());
    CSendAction action(sender, dir.path(), plan, &clock);
    action.SetTimeLimits(limits);
    action.SetRetryPolicy({3, {std::chrono::milliseconds(20)}});
    const SendActionReport report = action.Run([&](const SendProgress& p) { progress.push_back(p); });
    ASSERT_EQ(1u, report.attempts.size());
    EXPECT_EQ(AttemptResult::Sent, report.attempts[0].result);
    // The reset connection and the one that worked count as two tries, within the three allowed.
    EXPECT_EQ(2, report.attempts[0].tries);
    // Trying again must not send the mail twice.
    EXPECT_EQ(1, server->mailsAccepted());
    // While it waited, the status line said why and when it tries again.
    bool said = false;
    for (const SendProgress& p : progress) {
        said = said || p.statusText.find(Sjis("一時的な失敗-")) != std::string::npos;
    }
    EXPECT_TRUE(said);
    // The log begins with the success, so the first, failed try put no entry before it.
    EXPECT_EQ(0u, dir.Read("log/Wingtap_202403.txt").find(Sjis("☆ [送信成功]  ")));

    // A final refusal is logged with the server's words, after one try.
    StartServers({{"RCPT", "550 5.1.1 <you@example.jp>: Recipient address rejected\r\n"}});
    // Removes the entry of the first send, so that the checks below look at the refused mail
    // alone. StartServers has also set the POP3 address back to the fake server.
    fs::remove(dir / "log/Wingtap_202403.txt");
    CSendAction refused(sender, dir.path(), PlanSend(form, dir.path()), &clock);
    refused.SetTimeLimits(limits);
    refused.SetRetryPolicy({3, {std::chrono::milliseconds(20)}});
    const SendActionReport r = refused.Run();
    ASSERT_EQ(1u, r.attempts.size());
    // A 5xx reply is a lasting refusal in SMTP, so one try is made although three are allowed.
    EXPECT_EQ(1, r.attempts[0].tries);
    EXPECT_EQ(FailureKind::Final, r.attempts[0].failure.kind);
    const std::string log = dir.Read("log/Wingtap_202403.txt");
    // A failed session adds a line with the reason after the attachment line, where the entry of a
    // sent mail has its closing empty line. The text is checked up to the colon because the port
    // number follows.
    const std::string reason = Sjis("　　　　理由: ") + "SMTP " + Sjis("サーバー ") + "127.0.0.1:";
    EXPECT_NE(std::string::npos, log.find(Sjis("添付ファイル: \r\n") + reason)) << log;
    EXPECT_NE(std::string::npos, log.find("550 5.1.1 <you@example.jp>: Recipient address rejected"));
    // The status line tells the same, and sends no one to the sender settings.
    EXPECT_NE(std::string::npos, r.statusLine.find("550 5.1.1"));
    // The refusal concerns the recipient, so the hint to check the sender settings would mislead.
    EXPECT_EQ(std::string::npos, r.statusLine.find(Sjis(kCheckSender)));
}

// Without this rule a dead server would cost a large group the full number of tries and waits for
// every member. Once one member has used up its tries, the next ones get a single try each until a
// mail goes through.
TEST_F(SendActionTest, AServerThatStaysAwayCostsTheTriesOfOneMemberOnly) {
    WriteGroup("@team.wtp",
               {{"一郎", "m1@example.jp"}, {"二郎", "m2@example.jp"}, {"三郎", "m3@example.jp"}});
    uint16_t closedPort;
    {
        // The listener finds a free port and gives it up at the end of the block. Nothing listens
        // there afterwards, so connecting to it fails.
        peers::Listener gone;  // a port that was just free, and is again
        closedPort = gone.port();
    }
    SetFieldText(sender.pop3Server, "127.0.0.1:" + std::to_string(closedPort));
    SendForm group = form;
    group.recipientAddress = "@team.wtp";
    const SendActionReport report = Run(group);
    ASSERT_EQ(3u, report.attempts.size());
    EXPECT_EQ(3, report.failed);
    EXPECT_EQ(3, report.attempts[0].tries);
    EXPECT_EQ(1, report.attempts[1].tries);
    EXPECT_EQ(1, report.attempts[2].tries);

    // A member that gets through gives the next ones their tries again: the
    // first member finds the server away three times, the second gets
    // through at its one try, the third has its three tries.
    using peers::Read;
    using peers::Say;
    // Resets the connection before any greeting, which counts as a failure that may pass.
    const std::vector<peers::Step> away = {peers::ResetNow()};
    const std::vector<peers::Step> login = {Say("+OK hi\r\n"), Read(), Say("+OK\r\n"),    Read(),
                                            Say("+OK\r\n"),    Read(), Say("+OK bye\r\n")};
    // One script for each connection, used in order: three for the first member, the login for the
    // second and three for the third. That makes 3 + 1 + 3 = 7, so an extra try by the second
    // member would upset the order.
    peers::ScriptedServer pop3({away, away, away, login, away, away, away});
    SetFieldText(sender.pop3Server, pop3.address());
    const SendActionReport back = Run(group);
    ASSERT_EQ(3u, back.attempts.size());
    // Three tries again, although the run before ended with the server away: Run builds a new
    // action, and the shortened tries are not carried over from the old one.
    EXPECT_EQ(3, back.attempts[0].tries);
    EXPECT_EQ(1, back.attempts[1].tries);
    EXPECT_EQ(AttemptResult::Sent, back.attempts[1].result);
    EXPECT_EQ(3, back.attempts[2].tries);
}
