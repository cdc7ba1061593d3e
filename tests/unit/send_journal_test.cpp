// Group sends that are cut short: the journal of a sender that died turns
// into log entries (sent, failed, unknown, not sent), a sender still at work
// keeps its journal, and a send of the same group soon after sends only to
// the members not known to have the mail.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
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
#include "wingtap/engine/send_journal.h"
#include "wingtap/engine/send_log.h"
#include "wingtap/store/address_book.h"

using namespace wingtap;
using common::SetFieldText;
using testsupport::Sjis;

namespace fs = std::filesystem;

namespace {

const time_t kStart = common::MakeLocalTime(2024, 3, 9, 7, 5, 0);

SendRequest Shared(const std::string& textFile) {
    SendRequest r;
    std::memset(&r, 0, sizeof r);
    SetFieldText(r.title, Sjis("会議"));
    SetFieldText(r.textFile, textFile);
    return r;
}

SendRequest Member(const SendRequest& shared, const JournalMember& m) {
    SendRequest r = shared;
    SetFieldText(r.recipientName, m.name);
    SetFieldText(r.recipientAddress, m.address);
    return r;
}

std::vector<JournalMember> FiveMembers() {
    std::vector<JournalMember> who;
    const char* names[] = {"一郎", "二郎", "三郎", "四郎", "五郎"};
    for (int i = 0; i < 5; ++i) {
        who.push_back({i + 1, Sjis(names[i]), "m" + std::to_string(i + 1) + "@example.jp"});
    }
    return who;
}

std::vector<std::string> FilesIn(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path().string());
    }
    return out;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

}  // namespace

TEST(SendJournal, ADeadSendersJournalBecomesOneEntryPerMemberAndAResumePoint) {
    TempDir dir;
    fs::create_directory(dir / "log");
    const SendRequest shared = Shared(dir / "body.txt");
    const std::vector<JournalMember> who = FiveMembers();

    // A sender that dies in the middle: no destructor, no unlock but its death.
    const pid_t pid = ::fork();
    if (pid == 0) {
        auto* j = new CSendJournal(dir / "log/", "00000000000000aa", kStart, who, shared);
        if (!j->Ok()) ::_exit(1);
        j->Began(1, kStart);
        j->EndingData(1, kStart + 1);
        j->Result(1, AttemptResult::Sent, kStart + 1);
        AppendSendLog(dir.path(), AttemptResult::Sent, kStart + 1, Member(shared, who[0]), nullptr);
        j->Logged(1);
        j->Began(2, kStart + 2);
        j->EndingData(2, kStart + 3);
        j->Result(2, AttemptResult::Sent, kStart + 3);  // delivered, the log entry lost
        j->Began(3, kStart + 4);
        j->EndingData(3, kStart + 5);  // cut off while the end of its data went out
        j->Began(4, kStart + 6);       // cut off before its data ended
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string before = dir.Read("log/Wingtap_202403.txt");

    const RecoveryReport r = RecoverInterruptedSends(dir.path(), kStart + 60);
    EXPECT_EQ(1, r.journals);
    EXPECT_EQ(1, r.sent);
    EXPECT_EQ(0, r.failed);
    EXPECT_EQ(1, r.unknown);
    EXPECT_EQ(2, r.notReached);
    EXPECT_TRUE(r.errors.empty());
    const std::string expected = SendLogEntry(LogMark::Sent, kStart + 3, Member(shared, who[1])) +
                                 SendLogEntry(LogMark::Unknown, kStart + 5, Member(shared, who[2])) +
                                 SendLogEntry(LogMark::NotReached, kStart + 6, Member(shared, who[3])) +
                                 SendLogEntry(LogMark::NotReached, kStart + 6, Member(shared, who[4]));
    EXPECT_EQ(before + expected, dir.Read("log/Wingtap_202403.txt"));
    EXPECT_EQ(0u, expected.find(Sjis("☆ [送信成功]  2024年03月09日 07時05分03秒\r\n　　　宛先名: 二郎\r\n")));
    EXPECT_NE(std::string::npos, expected.find(Sjis("△ [送信不明]  2024年03月09日 07時05分05秒\r\n")));
    EXPECT_NE(std::string::npos, expected.find(Sjis("★ [送信中断]  2024年03月09日 07時05分06秒\r\n")));
    EXPECT_TRUE(FilesIn(dir / "log", ".group_").empty());

    // Nothing twice: a second recovery finds no journal.
    EXPECT_EQ(0, RecoverInterruptedSends(dir.path(), kStart + 61).journals);
    EXPECT_EQ(before + expected, dir.Read("log/Wingtap_202403.txt"));

    // Members 1 and 2 are known to have it; the unknown one is sent again.
    ResumePoint p;
    ASSERT_TRUE(FindResumePoint(dir.path(), "00000000000000aa", kStart + 60, p));
    EXPECT_EQ((std::vector<int>{1, 2}), p.hadIt);
    EXPECT_FALSE(FindResumePoint(dir.path(), "00000000000000bb", kStart + 60, p));
    EXPECT_FALSE(FindResumePoint(dir.path(), "00000000000000aa", kStart + 6 + kResumeWindow + 1, p));
    // Past the window the record goes at the next recovery.
    RecoverInterruptedSends(dir.path(), kStart + 6 + kResumeWindow + 1);
    EXPECT_TRUE(FilesIn(dir / "log", ".resume_").empty());
}

TEST(SendJournal, ASenderStillAtWorkKeepsItsJournal) {
    TempDir dir;
    fs::create_directory(dir / "log");
    CSendJournal j(dir / "log/", "00000000000000cc", kStart, FiveMembers(), Shared(dir / "body.txt"));
    ASSERT_TRUE(j.Ok());
    j.Began(1, kStart);
    EXPECT_EQ(0, RecoverInterruptedSends(dir.path(), kStart + 1).journals);
    EXPECT_TRUE(fs::exists(j.Path()));
    EXPECT_FALSE(fs::exists(dir / "log/Wingtap_202403.txt"));
}

// Against the fake servers: a group send cut short by Cancel (as a close or
// a termination signal does it) and the sends of the same group after it.
class ResumeTest : public ::testing::Test {
public:
    void SetUp() override {
        fs::create_directory(dir / "log");
        fs::create_directory(dir / "keep");
        dir.Write("body.txt", Sjis("%NAME 様\r\n本日の連絡です。\r\n"));
        sender = testsupport::SenderOf(server, {.name = Sjis("差出 人")});
        const char* names[] = {"一郎", "二郎", "三郎", "四郎"};
        ASSERT_TRUE(testsupport::WriteBook(
            dir / "@team.wtp",
            testsupport::BookOf(testsupport::Members(4, [&](int i) { return Sjis(names[i - 1]); }))));
        form.recipientName = Sjis("班");
        form.recipientAddress = "@team.wtp";
        form.title = Sjis("会議");
        form.textFile = dir / "body.txt";
    }
    // Runs the group send; cancelAfter > 0 cancels once that many members are done.
    SendActionReport Run(int cancelAfter = 0) {
        SendPlan plan = PlanSend(form, dir.path());
        EXPECT_EQ(SendPlanStatus::Ready, plan.status);
        CSendAction action(sender, dir.path(), plan, &clock);
        action.SetTimeLimits({5000, 5000, 5000});
        int done = 0;
        return action.Run([&](const SendProgress& p) {
            if (p.attemptDone && ++done == cancelAfter) action.Cancel();
        });
    }
    std::string Log() const { return dir.Read("log/Wingtap_202403.txt"); }

    TempDir dir;
    peers::MailResponder server;
    SenderSettings sender{};
    SendForm form;
    common::FixedClock clock{kStart};
};

TEST_F(ResumeTest, ASendCutShortIsTakenUpWhereItStoppedAndThenSentWhole) {
    const SendActionReport first = Run(2);
    EXPECT_TRUE(first.cancelled);
    EXPECT_EQ(2, first.sent);
    EXPECT_EQ(2, first.notReached);
    EXPECT_EQ(2, server.mailsAccepted());
    std::string log = Log();
    EXPECT_EQ(2u, Count(log, Sjis("☆ [送信成功]  ")));
    EXPECT_EQ(2u, Count(log, Sjis("★ [送信中断]  ")));
    EXPECT_NE(std::string::npos,
              log.find(Sjis("★ [送信中断]  2024年03月09日 07時05分00秒\r\n　　　宛先名: 三郎\r\n")));
    EXPECT_NE(std::string::npos, first.statusLine.find(Sjis("送信を中断しました。未送信 2 件。")));

    // The same group soon after: only the two that did not get it.
    clock.Set(kStart + 600);
    const SendActionReport second = Run();
    EXPECT_TRUE(second.resumed);
    EXPECT_EQ(2, second.skipped);
    ASSERT_EQ(2u, second.attempts.size());
    EXPECT_EQ(3, second.attempts[0].counter);
    EXPECT_EQ(4, second.attempts[1].counter);
    EXPECT_EQ(4, server.mailsAccepted());
    log = Log().substr(log.size());
    EXPECT_EQ(0u, log.find(Sjis("○ [送信省略]  2024年03月09日 07時15分00秒\r\n　　　宛先名: 一郎\r\n")));
    EXPECT_EQ(2u, Count(log, Sjis("○ [送信省略]  ")));
    EXPECT_EQ(2u, Count(log, Sjis("☆ [送信成功]  ")));
    EXPECT_NE(std::string::npos,
              second.statusLine.find(Sjis("(前回中断された送信で送信済みの 2 件は送信しませんでした)")));

    // That send ran to its end, and within the hour every member has it: a
    // third send mails nobody again.
    clock.Set(kStart + 1200);
    const SendActionReport third = Run();
    EXPECT_TRUE(third.resumed);
    EXPECT_EQ(4, third.skipped);
    EXPECT_TRUE(third.attempts.empty());
    EXPECT_EQ(4, server.mailsAccepted());
    EXPECT_NE(std::string::npos,
              third.statusLine.find(Sjis("(1 時間以内の同じ送信で送信済みの 4 件は送信しませんでした)")));
    EXPECT_EQ(1u, FilesIn(dir / "log", ".resume_").size());
    EXPECT_TRUE(FilesIn(dir / "log", ".group_").empty());

    // An hour after the last of them it is a new, whole send.
    clock.Set(kStart + 1200 + kResumeWindow + 1);
    const SendActionReport fourth = Run();
    EXPECT_FALSE(fourth.resumed);
    EXPECT_EQ(4, fourth.sent);
    EXPECT_EQ(8, server.mailsAccepted());
}

TEST(SendAgain, AGroupSentAgainMailsOnlyTheMembersWithoutTheMail) {
    // Members 2 and 3 are refused: one for good (550), one for now (450).
    peers::MailResponder server(std::map<std::string, std::string>{
        {"RCPT TO:<m2@example.jp>", "550 5.1.1 <m2@example.jp>: no such user\r\n"},
        {"RCPT TO:<m3@example.jp>", "450 4.2.0 <m3@example.jp>: try again later\r\n"}});
    TempDir dir;
    fs::create_directory(dir / "log");
    fs::create_directory(dir / "keep");
    dir.Write("body.txt", Sjis("%NAME 様\r\n"));
    const SenderSettings sender = testsupport::SenderOf(server);
    ASSERT_TRUE(testsupport::WriteBook(
        dir / "@team.wtp",
        testsupport::BookOf(testsupport::Members(5, [](int i) { return "member" + std::to_string(i); }))));
    SendForm form{"team", "@team.wtp", Sjis("会議"), dir / "body.txt", ""};
    common::FixedClock clock{kStart};
    auto run = [&] {
        CSendAction action(sender, dir.path(), PlanSend(form, dir.path()), &clock);
        action.SetTimeLimits({5000, 5000, 5000});
        action.SetRetryPolicy({3, {std::chrono::milliseconds(10)}});
        return action.Run();
    };

    const SendActionReport first = run();
    EXPECT_EQ(3, first.sent);
    EXPECT_EQ(2, first.failed);
    EXPECT_EQ(3, server.mailsAccepted());
    ASSERT_EQ(5u, first.attempts.size());
    EXPECT_EQ(1, first.attempts[1].tries);  // 550: final at once
    EXPECT_EQ(3, first.attempts[2].tries);  // 450: tried three times
    const std::string firstLog = dir.Read("log/Wingtap_202403.txt");
    EXPECT_NE(std::string::npos, firstLog.find("m2@example.jp\r\n" + Sjis("　　タイトル: 会議\r\n")));
    EXPECT_NE(std::string::npos, firstLog.find("550 5.1.1 <m2@example.jp>: no such user"));
    EXPECT_NE(std::string::npos, firstLog.find("450 4.2.0 <m3@example.jp>: try again later"));

    // The same send again: only the two without the mail are tried.
    clock.Set(kStart + 300);
    const SendActionReport second = run();
    EXPECT_TRUE(second.resumed);
    EXPECT_EQ(3, second.skipped);
    ASSERT_EQ(2u, second.attempts.size());
    EXPECT_EQ(2, second.attempts[0].counter);
    EXPECT_EQ(3, second.attempts[1].counter);
    EXPECT_EQ(3, server.mailsAccepted());
    const std::string secondLog = dir.Read("log/Wingtap_202403.txt").substr(firstLog.size());
    EXPECT_EQ(3u, Count(secondLog, Sjis("○ [送信省略]  ")));
    EXPECT_EQ(2u, Count(secondLog, Sjis("★ [送信失敗]  ")));
    EXPECT_EQ(2u, Count(secondLog, Sjis("　　　　理由: ")));
}

TEST_F(ResumeTest, AnotherTitleTextOrALateSendIsANewSend) {
    struct Case {
        const char* what;
        void (*change)(ResumeTest&);
    } cases[] = {
        {"another title", [](ResumeTest& t) { t.form.title = Sjis("別件"); }},
        {"another text", [](ResumeTest& t) { t.dir.Write("body.txt", Sjis("別の本文\r\n")); }},
        {"after the window", [](ResumeTest& t) { t.clock.Set(kStart + kResumeWindow + 60); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();  // a fresh book and body; the servers keep counting
        clock.Set(kStart);
        const long before = server.mailsAccepted();
        Run(1);
        c.change(*this);
        const SendActionReport again = Run();
        EXPECT_FALSE(again.resumed);
        EXPECT_EQ(4, again.sent);
        EXPECT_EQ(before + 5, server.mailsAccepted());
        for (const std::string& f : FilesIn(dir / "log", ".resume_")) fs::remove(f);
    }
}

// A journal's header names its identity; whatever that holds (a tampered
// file), the record is renamed within the log folder and recovered once.
TEST(SendJournal, AJournalOfAnyIdentityBecomesARecordInTheLogFolderOnce) {
    const std::string identities[] = {"../../escaped", "a/b", std::string(300, 'f'), "00000000000000aa"};
    for (const std::string& identity : identities) {
        TempDir dir;
        fs::create_directory(dir / "log");
        dir.Write("log/.group_999999_1.jnl",
                  "WTJ 1 " + std::to_string(kStart) + " " + identity + "\nM 1 2d 2d\n");
        const RecoveryReport r = RecoverInterruptedSends(dir.path(), kStart + 60);
        EXPECT_EQ(1, r.journals) << identity.substr(0, 20);
        EXPECT_TRUE(FilesIn(dir / "log", ".group_").empty()) << identity.substr(0, 20);
        const std::vector<std::string> records = FilesIn(dir / "log", ".resume_");
        ASSERT_EQ(1u, records.size()) << identity.substr(0, 20);
        // Its name is ".resume_" and 16 hexadecimal digits, whatever the identity.
        const std::string name = fs::path(records[0]).filename().string();
        EXPECT_EQ(name.size(), std::string(".resume_.jnl").size() + 16) << name;
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 8), name.size() - 4) << name;
        EXPECT_EQ(0, RecoverInterruptedSends(dir.path(), kStart + 61).journals) << identity.substr(0, 20);
        ResumePoint p;
        EXPECT_TRUE(FindResumePoint(dir.path(), identity, kStart + 61, p)) << identity.substr(0, 20);
    }
}

// A record kept under its identity by an earlier version is still resumed.
TEST(SendJournal, ARecordNamedByItsIdentityIsStillFound) {
    TempDir dir;
    fs::create_directory(dir / "log");
    const std::string identity = "00000000000000aa";
    dir.Write("log/.resume_" + identity + ".jnl", "WTJ 1 " + std::to_string(kStart) + " " + identity +
                                                      "\nM 1 2d 2d\nM 2 2d 2d\nD 1 0 " +
                                                      std::to_string(kStart + 1) + "\n");
    ResumePoint p;
    ASSERT_TRUE(FindResumePoint(dir.path(), identity, kStart + 60, p));
    EXPECT_EQ(p.path, dir / ("log/.resume_" + identity + ".jnl"));
    EXPECT_EQ((std::vector<int>{1}), p.hadIt);
    EXPECT_FALSE(FindResumePoint(dir.path(), "00000000000000bb", kStart + 60, p));
}
