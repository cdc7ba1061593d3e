// The send form and its one-second sequence: the send-info file fills the
// form, the start modes open their dialog on the first tick and the program
// closes three ticks after it, an armed send goes out on the third tick
// (against fake servers) and the program closes two ticks after it; the send
// runs off the window's thread (timers go on, progress names the member of
// the group), ticks during it do nothing, closing during it asks and never
// cuts a mail in half; text files open in the editor as one argument.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>

#include "common/fixed_text.h"
#include "peers/fake_mail_server.h"
#include "platform/launch.h"
#include "platform/qt/dialog_checks.h"
#include "platform/qt/dialog_units.h"
#include "platform/unattended.h"
#include "support/address_books.h"
#include "support/fake_prompt.h"
#include "support/fake_shell.h"
#include "support/sjis_text.h"
#include "support/temp_dir.h"
#include "wingtap/engine/command_line.h"
#include "wingtap/engine/message_compose.h"
#include "wingtap/store/address_book.h"
#include "wingtap/store/wingtap_doc.h"
#include "wingtap/ui/about_dlg.h"
#include "wingtap/ui/address_book_dlg.h"
#include "wingtap/ui/mail_option_dlg.h"
#include "wingtap/ui/main_frame.h"
#include "wingtap/ui/sender_dlg.h"
#include "wingtap/ui/wingtap_view.h"

using platform::PromptAnswer;
using testsupport::SetUtf8;
using testsupport::Sjis;
using wingtap::AutoSendState;
using wingtap::CMainFrame;
using wingtap::CWingtapDoc;
using wingtap::CWingtapView;
using wingtap::StartMode;
using wingtap::StartStepState;
using wingtap::WingtapCommand;

Q_DECLARE_METATYPE(wingtap::WingtapCommand)

namespace {

constexpr int kWaitMs = 30000;  // the longest any wait of these tests may take

// A program folder with a document and a main window, as the program starts.
struct Program {
    TempDir dir;
    FakePrompt prompt;
    FakeShell shell;
    std::unique_ptr<CWingtapDoc> doc;
    std::unique_ptr<CMainFrame> frame;

    // Files the test writes before Start().
    void WriteSjis(const std::string& name, const std::string& utf8) const { dir.Write(name, Sjis(utf8)); }

    void Start(const std::string& commandLine, const std::string& pop3 = {}, const std::string& smtp = {}) {
        doc = std::make_unique<CWingtapDoc>(dir / "Wingtap", commandLine);
        ApplyCommandLine(*doc);
        SetUtf8(doc->sender.senderName, "山田花子");
        SetUtf8(doc->sender.senderAddress, "hanako@example.jp");
        SetUtf8(doc->sender.pop3Server, pop3);
        SetUtf8(doc->sender.smtpServer, smtp);
        SetUtf8(doc->sender.loginName, "hanako");
        SetUtf8(doc->sender.password, "pw-view-test");
        frame = std::make_unique<CMainFrame>(*doc, prompt);
        frame->SetShellOpener(&shell);
        // The test drives the ticks itself.
        View()->OnInitialUpdate();
        View()->Timer().stop();
        frame->show();
    }
    CWingtapView* View() const { return frame->View(); }

    // Waits (events going on) until the running send action has ended.
    bool WaitForSend() const {
        if (!View()->Sending()) return true;
        QSignalSpy done(View(), &CWingtapView::sendFinished);
        return done.wait(kWaitMs);
    }

    void WriteInfo(const std::string& lines) const { WriteSjis("WtpSendInf.txt", lines); }
    void WriteBody() const { WriteSjis("本文.txt", "%NAME 様\r\nお知らせです。\r\n"); }
    std::string BodyPath() const { return dir / "本文.txt"; }

    // Entries of the send logs (those that hold the given text).
    int LogEntries(const std::string& what = Sjis("宛先アドレス: ")) const {
        int n = 0;
        for (const auto& f : std::filesystem::directory_iterator(dir / "log")) {
            if (!f.path().filename().string().starts_with("Wingtap_")) continue;
            std::ifstream in(f.path(), std::ios::binary);
            const std::string s((std::istreambuf_iterator<char>(in)), {});
            for (size_t p = 0; (p = s.find(what, p)) != std::string::npos; ++p) ++n;
        }
        return n;
    }
};

// Closes whatever modal dialog shows (a fault fails the test instead of hanging it).
struct DialogWatch {
    QTimer timer;
    QStringList seen;  // captions of the dialogs that showed
    std::function<void(QDialog&)> onShow;
    DialogWatch() {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible()) return;
            seen << d->windowTitle();
            if (onShow) onShow(*d);
            if (d->isVisible()) d->reject();
        });
        timer.start();
    }
};

// A POP3 server that takes its time over each login, so that a send lasts a
// while; one script per connection.
std::vector<std::vector<peers::Step>> SlowPop3(int connections, int pauseMs) {
    using namespace peers;
    std::vector<std::vector<Step>> scripts;
    for (int i = 0; i < connections; ++i) {
        scripts.push_back({Say("+OK ready\r\n"), Read(), Say("+OK\r\n"), Read(), Wait(pauseMs),
                           Say("+OK\r\n"), Read(), Say("+OK bye\r\n")});
    }
    return scripts;
}

// A group book of members m1@example.jp, ... named 会員1, ...
bool WriteGroup(const Program& p, const std::string& file, int members) {
    return testsupport::WriteBook(p.dir / file, testsupport::BookOf(testsupport::Members(members, [](int i) {
                                      return Sjis("会員" + std::to_string(i));
                                  })));
}

}  // namespace

class WingtapViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<wingtap::WingtapCommand>(); }
    void sendInfoFillsTheFormAndQuitClosesOnTheThirdTick();
    void startModesOpenTheirStepThenClose();
    void armedSendGoesOutOnTheThirdTickAndClosesTwoTicksLater();
    void armedSendWithoutFileArmsNothing();
    void damagedTransportFileSendsNothing();
    void unattendedSendEndsByItselfAndReports();
    void sendWithAPersonShowsItsBoxes();
    void uneditedValuesKeepTheirBytesEditedOnesAreConverted();
    void armedSendCarriesTheSendInfoBytes();
    void groupBookOutsideTheFolderIsRefusedInTheStatusLine();
    void groupSendRunsOffTheWindowThread();
    void closingDuringASendAsksAndFinishesTheMail();
    void addressBooksFillTheFormFromTheProgramFolder();
    void textFilesOpenInTheEditorAsOneArgument();
    void windowPositionRoundTrip();
    void formLayout();
};

void WingtapViewTest::sendInfoFillsTheFormAndQuitClosesOnTheThirdTick() {
    Program p;
    p.WriteInfo(
        "Title=件名 Name=の中\r\nName=  鈴木一郎 \r\nAddress=ichiro@example.net\r\nTextFile=/x/本文.txt\r\n");
    p.Start("/sendinf=WtpSendInf.txt /quit");
    CWingtapView* v = p.View();
    // "Name=" is found first inside the title line.
    QCOMPARE(v->NameEdit()->text(), QStringLiteral("の中"));
    QCOMPARE(v->AddressEdit()->text(), QStringLiteral("ichiro@example.net"));
    QCOMPARE(v->TitleEdit()->text(), QStringLiteral("件名 Name=の中"));
    QCOMPARE(v->TextFileEdit()->text(), QStringLiteral("/x/本文.txt"));
    QCOMPARE(v->AttachFileEdit()->text(), QString());
    QVERIFY(v->SendButton()->isEnabled());
    QCOMPARE(v->Sequence().Countdown(), 3);

    QSignalSpy commands(v, &CWingtapView::frameCommand);
    v->OnTimer();
    v->OnTimer();
    QCOMPARE(commands.count(), 0);
    QVERIFY(p.frame->isVisible());
    v->OnTimer();
    QCOMPARE(commands.count(), 1);
    QCOMPARE(commands[0][0].value<WingtapCommand>(), WingtapCommand::Exit);
    QVERIFY(!v->Sequence().QuitPending());
    // The close request is posted: the window closes once the events run.
    QTRY_VERIFY_WITH_TIMEOUT(!p.frame->isVisible(), kWaitMs);
    // Later ticks do nothing more.
    for (int i = 0; i < 3; ++i) v->OnTimer();
    QCOMPARE(commands.count(), 1);
}

void WingtapViewTest::startModesOpenTheirStepThenClose() {
    const struct {
        const char* switches;
        StartMode mode;   // the step that runs
        QString caption;  // of the dialog that shows; empty: none (a cancelled chooser)
        size_t fileChoosers;
    } cases[] = {
        {"/maddropen /quit", StartMode::EditMainBook,
         QStringLiteral("Wingtap メイン・アドレス帳 - Address.wtp"), 0},
        {"/gaddropen /quit", StartMode::EditGroupBook, QString(), 1},
        {"/maddrselect /quit", StartMode::ChooseFromMainBook,
         QStringLiteral("Wingtap メイン・アドレス帳 - Address.wtp"), 0},
        {"/gaddrselect /quit", StartMode::ChooseFromGroupBook, QString(), 1},
        {"/option /quit", StartMode::Options, QStringLiteral("オプション"), 0},
        {"/sender /quit", StartMode::SenderSettings, QStringLiteral("発送元設定"), 0},
        // Several start switches: the one lowest in the table wins.
        {"/option /sender /quit", StartMode::SenderSettings, QStringLiteral("発送元設定"), 0},
    };
    for (const auto& c : cases) {
        Program p;
        p.Start(c.switches);
        CWingtapView* v = p.View();
        QSignalSpy commands(v, &CWingtapView::frameCommand);
        bool runningInside = false;
        int countdownInside = -1;
        DialogWatch watch;
        watch.onShow = [&](QDialog&) {
            runningInside =
                v->Sequence().StepState() == StartStepState::Running && v->Sequence().StartStep() == c.mode;
            // A tick while the dialog is open finds the step running and ends.
            v->OnTimer();
            v->OnTimer();
            countdownInside = v->Sequence().Countdown();
        };
        v->OnTimer();  // first tick: the step runs inside it
        if (c.caption.isEmpty()) {
            QVERIFY(watch.seen.isEmpty());
            QCOMPARE(p.prompt.fileRequests.size(), c.fileChoosers);
        } else {
            QCOMPARE(watch.seen, QStringList{c.caption});
            QVERIFY(runningInside);
            QCOMPARE(countdownInside, 3);
        }
        QVERIFY(v->Sequence().StepState() == StartStepState::None);
        v->OnTimer();
        v->OnTimer();
        QVERIFY2(commands.isEmpty() || commands.last()[0].value<WingtapCommand>() != WingtapCommand::Exit,
                 c.switches);
        v->OnTimer();
        QVERIFY2(!commands.isEmpty() && commands.last()[0].value<WingtapCommand>() == WingtapCommand::Exit,
                 c.switches);
    }
}

void WingtapViewTest::armedSendGoesOutOnTheThirdTickAndClosesTwoTicksLater() {
    peers::MailResponder servers;
    Program p;
    p.WriteBody();
    p.WriteInfo("Name=鈴木一郎\r\nAddress=ichiro@example.net\r\nTitle=お知らせ\r\nTextFile=" + p.BodyPath() +
                "\r\n");
    p.Start("/sendinf=WtpSendInf.txt /sendon /quit", servers.pop3Address(), servers.smtpAddress());
    CWingtapView* v = p.View();
    QVERIFY(p.doc->commandLine.sendOn);
    QVERIFY(!v->SendButton()->isEnabled());
    QSignalSpy commands(v, &CWingtapView::frameCommand);
    v->OnTimer();
    v->OnTimer();
    QVERIFY(!v->Sending());
    QCOMPARE(servers.pop3Connections(), 0);
    v->OnTimer();
    QVERIFY(v->Sending());
    QVERIFY(v->Sequence().SendState() == AutoSendState::Running);
    QVERIFY(p.WaitForSend());
    QCOMPARE(servers.mailsAccepted(), 1L);
    QCOMPARE(v->StatusEdit()->text(), QStringLiteral("鈴木一郎 添付ファイルなし送信開始-送信成功"));
    QVERIFY(v->Sequence().SendState() == AutoSendState::Off);
    QCOMPARE(v->Sequence().Countdown(), 2);
    QVERIFY(!v->SendButton()->isEnabled());  // stays disabled for the rest of the run
    QCOMPARE(p.LogEntries(), 1);
    QVERIFY(p.prompt.shown.empty());
    v->OnTimer();
    QVERIFY(commands.isEmpty());
    v->OnTimer();
    QCOMPARE(commands.count(), 1);
    QCOMPARE(commands[0][0].value<WingtapCommand>(), WingtapCommand::Exit);
    QCOMPARE(servers.mailsAccepted(), 1L);
}

void WingtapViewTest::damagedTransportFileSendsNothing() {
    // The user chose encryption once; the file is damaged now. The defaults
    // would send the login in clear, so the alarm mail is refused instead.
    peers::MailResponder servers;
    Program p;
    p.WriteBody();
    p.WriteInfo("Name=鈴木一郎\r\nAddress=ichiro@example.net\r\nTitle=お知らせ\r\nTextFile=" + p.BodyPath() +
                "\r\n");
    p.dir.Write(wingtap::kMailTransportFileName, "too short to be a transport settings file");
    p.Start("/sendinf=WtpSendInf.txt /sendon /quit", servers.pop3Address(), servers.smtpAddress());
    QCOMPARE(p.prompt.shown.size(), size_t{1});  // the damaged file, once
    CWingtapView* v = p.View();
    for (int i = 0; i < 3; ++i) v->OnTimer();
    QVERIFY(p.WaitForSend());
    QCOMPARE(servers.pop3Connections(), 0);
    QCOMPARE(servers.mailsAccepted(), 0L);
    QVERIFY(v->StatusEdit()->text().startsWith(
        QStringLiteral("送信失敗-暗号化と認証の設定ファイルを使用できません。")));
    QVERIFY(v->Sequence().SendState() == AutoSendState::Off);
}

void WingtapViewTest::armedSendWithoutFileArmsNothing() {
    Program p;
    std::filesystem::create_directory(p.dir / "folder.txt");
    p.Start("/sendinf=folder.txt /sendon /quit");
    QVERIFY(!p.doc->commandLine.sendOn);
    QVERIFY(p.View()->SendButton()->isEnabled());
    QCOMPARE(p.View()->NameEdit()->text(), QString());
}

namespace {

// A POP3 server that refuses to start TLS (the transport asks for STLS): a
// failure of the session that holds a message for the user, and final.
std::vector<std::vector<peers::Step>> StlsRefused() {
    using namespace peers;
    return {{Say("+OK ready\r\n"), Read(), Say("-ERR not here\r\n")}};
}
const std::string kStlsRefused = " が STLS (暗号化の開始) を受け付けませんでした。送信を中止しました。";

// The report file of unattended messages for one test, and none afterwards.
struct ReportFile {
    std::string path;
    explicit ReportFile(std::string p) : path(std::move(p)) { platform::SetDeferredReportFile(path); }
    ~ReportFile() { platform::SetDeferredReportFile({}); }
    std::string Text() const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

std::string LogText(const Program& p) {
    std::string log;
    for (const auto& f : std::filesystem::directory_iterator(p.dir / "log")) {
        if (f.path().filename().string().starts_with("Wingtap_"))
            log += p.dir.Read("log/" + f.path().filename().string());
    }
    return log;
}

const std::string kLongName(128, 'n');

}  // namespace

// Started as Chimko starts it for an alarm mail, a send that fails in its
// session and one refused for a value too long both end by themselves: the
// message reaches the report, not a box, and the close follows.
void WingtapViewTest::unattendedSendEndsByItselfAndReports() {
    const struct {
        const char* name;
        std::string recipientName;
        std::string reported;  // in the report (UTF-8)
        std::string reason;    // the log entry's reason line (UTF-8); empty: not checked
    } cases[] = {
        {"session failure", "鈴木一郎", kStlsRefused, ""},
        {"value too long", kLongName,
         "宛先名が長すぎます (128 バイト、上限 127 バイト)。送信しませんでした。",
         "　　　　理由: 宛先名が長すぎます (128 バイト、上限 127 バイト)。送信しませんでした。\r\n"},
    };
    for (const auto& c : cases) {
        peers::ScriptedServer pop3(StlsRefused());
        Program p;
        const ReportFile report(p.dir / "report.txt");
        p.WriteBody();
        p.WriteInfo("Name=" + c.recipientName +
                    "\r\nAddress=ichiro@example.net\r\nTitle=お知らせ\r\nTextFile=" + p.BodyPath() + "\r\n");
        p.Start("/sendinf=WtpSendInf.txt /sendon /quit", pop3.address(), "127.0.0.1:1");
        p.doc->transport.pop3Mode = wingtap::TransportMode::StartTls;
        CWingtapView* v = p.View();
        QVERIFY2(v->Unattended(), c.name);
        QSignalSpy commands(v, &CWingtapView::frameCommand);
        for (int i = 0; i < 3; ++i) v->OnTimer();
        QVERIFY2(p.WaitForSend(), c.name);
        QVERIFY2(p.prompt.shown.empty(), p.prompt.shown.empty() ? c.name : p.prompt.shown[0].text.c_str());
        const std::string reported = report.Text();
        QVERIFY2(reported.find(c.reported) != std::string::npos, reported.c_str());
        QCOMPARE(p.LogEntries(Sjis("★ [送信失敗]  ")), 1);
        if (!c.reason.empty()) {
            // The entry holds the values cut to their fields, and the reason.
            const std::string log = LogText(p);
            QVERIFY(log.find(Sjis("　　　宛先名: ") + std::string(127, 'n') + "\r\n") != std::string::npos);
            QVERIFY(log.ends_with(Sjis(c.reason) + "\r\n"));
            QCOMPARE(pop3.Accepted(), 0);  // nothing was sent
        }
        // The sequence goes on to the close, two ticks after the send.
        v->OnTimer();
        v->OnTimer();
        QCOMPARE(commands.count(), 1);
        QCOMPARE(commands[0][0].value<WingtapCommand>(), WingtapCommand::Exit);
    }
}

// A send a person can answer for keeps its boxes: the send button pressed by
// hand, and a send armed without "/quit" (the window is there to be seen);
// the value too long is logged there too, since the armed send cannot be
// pressed again.
void WingtapViewTest::sendWithAPersonShowsItsBoxes() {
    {
        peers::ScriptedServer pop3(StlsRefused());
        Program p;
        const ReportFile report(p.dir / "report.txt");
        p.WriteBody();
        p.Start("", pop3.address(), "127.0.0.1:1");
        p.doc->transport.pop3Mode = wingtap::TransportMode::StartTls;
        CWingtapView* v = p.View();
        QVERIFY(!v->Unattended());
        v->NameEdit()->setText(QStringLiteral("鈴木一郎"));
        v->AddressEdit()->setText(QStringLiteral("ichiro@example.net"));
        v->TitleEdit()->setText(QStringLiteral("お知らせ"));
        v->TextFileEdit()->setText(QString::fromStdString(p.BodyPath()));
        v->SendButton()->click();
        QVERIFY(p.WaitForSend());
        QVERIFY(!p.prompt.shown.empty());
        QVERIFY2(p.prompt.shown[0].text.find(kStlsRefused) != std::string::npos,
                 p.prompt.shown[0].text.c_str());
        QCOMPARE(report.Text(), std::string());

        // Typed too long: the form's own check, nothing logged.
        const size_t asked = p.prompt.shown.size();
        v->NameEdit()->setText(QString::fromStdString(kLongName));
        v->SendButton()->click();
        QVERIFY(!v->Sending());
        QCOMPARE(p.prompt.shown.size(), asked + 1);
        QCOMPARE(p.prompt.shown.back().text, platform::MaxCharsText(127));
        QCOMPARE(p.LogEntries(), 1);
    }
    {
        Program p;
        const ReportFile report(p.dir / "report.txt");
        p.WriteBody();
        p.WriteInfo("Name=" + kLongName + "\r\nAddress=a@example.jp\r\nTitle=t\r\nTextFile=" + p.BodyPath() +
                    "\r\n");
        p.Start("/sendinf=WtpSendInf.txt /sendon");
        CWingtapView* v = p.View();
        QVERIFY(!v->Unattended());
        for (int i = 0; i < 3; ++i) v->OnTimer();
        QVERIFY(!v->Sending());
        QCOMPARE(p.prompt.shown.size(), size_t(1));
        QCOMPARE(p.prompt.shown[0].text,
                 std::string("宛先名が長すぎます (128 バイト、上限 127 バイト)。送信しませんでした。"));
        QCOMPARE(p.LogEntries(Sjis("★ [送信失敗]  ")), 1);
        QVERIFY(v->Sequence().SendState() == AutoSendState::Off);
        QCOMPARE(report.Text(), std::string());
    }
}

namespace {

// Send-info values whose bytes do not come back the same through Unicode:
// CP932 codes with a twin (0xEE 0xE0 / 0xFB 0xFC "髙", 0x87 0x90 / 0x81 0xE0
// "≒", 0xEE 0xEF / 0xFA 0x40 "ⅰ", 0xEE 0xF9 / 0x81 0xCA "￢") and bytes that
// do not decode (0x85 0x40, a lone 0x80, 0xA0, 0xFD).
struct OddValues {
    std::string name = Sjis("鈴木") + "\xEE\xE0" + "\x85\x40";
    std::string title = Sjis("件名") + "\x87\x90" + "\x80" + "X\xA0\xFD";
    std::string textFileName = Sjis("本文") + "\xEE\xEF" + ".txt";    // a file named "本文ⅰ.txt"
    std::string attachFileName = Sjis("添付") + "\xEE\xF9" + ".bin";  // a file named "添付￢.bin"
};

}  // namespace

void WingtapViewTest::uneditedValuesKeepTheirBytesEditedOnesAreConverted() {
    Program p;
    const OddValues odd;
    const std::string folder = Sjis(p.dir.path());
    p.dir.Write("WtpSendInf.txt", "Name=" + odd.name + "\r\nAddress=ichiro@example.net\r\nTitle=" +
                                      odd.title + "\r\nTextFile=" + folder + odd.textFileName +
                                      "\r\nBinFile=" + folder + odd.attachFileName + "\r\n");
    p.Start("/sendinf=WtpSendInf.txt");
    CWingtapView* v = p.View();
    QCOMPARE(v->NameEdit()->text(), QStringLiteral("鈴木髙\uFFFD@"));
    QCOMPARE(v->TextFileEdit()->text(), QString::fromStdString(p.dir / "本文ⅰ.txt"));

    // Read as shown: every value keeps the file's bytes, and nothing is asked.
    QVERIFY(v->ReadForm());
    QVERIFY(p.prompt.shown.empty());
    QCOMPARE(v->Form().recipientName, odd.name);
    QCOMPARE(v->Form().recipientAddress, std::string("ichiro@example.net"));
    QCOMPARE(v->Form().title, odd.title);
    QCOMPARE(v->Form().textFile, folder + odd.textFileName);
    QCOMPARE(v->Form().attachFile, folder + odd.attachFileName);
    // Reading again changes nothing.
    QVERIFY(v->ReadForm());
    QCOMPARE(v->Form().title, odd.title);

    // An edited field is converted from what it shows (ⅰ as 0xFA 0x40); the
    // others keep their bytes.
    v->TitleEdit()->setText(QStringLiteral("件名ⅰ≒"));
    QVERIFY(v->ReadForm());
    QCOMPARE(v->Form().title, Sjis("件名") + "\xFA\x40\x81\xE0");
    QCOMPARE(v->Form().recipientName, odd.name);
    // Edited back to the text it was shown with, a field is unedited again.
    v->TitleEdit()->setText(QStringLiteral("件名ⅰ"));
    v->TitleEdit()->setText(QString::fromStdString(common::SjisToUtf8Lossy(odd.title)));
    QVERIFY(v->ReadForm());
    QCOMPARE(v->Form().title, odd.title);

    // An edited field that holds a character Shift-JIS cannot hold (the
    // replacement character of an undecodable byte) is refused, as always.
    v->NameEdit()->setText(v->NameEdit()->text() + QStringLiteral("様"));
    QVERIFY(!v->ReadForm());
    QCOMPARE(p.prompt.shown.size(), size_t(1));
    QVERIFY2(p.prompt.shown[0].text.find("シフトJISで表せない文字") != std::string::npos,
             p.prompt.shown[0].text.c_str());
    QCOMPARE(v->Form().recipientName, odd.name);
}

void WingtapViewTest::armedSendCarriesTheSendInfoBytes() {
    peers::MailResponder servers;
    Program p;
    const OddValues odd;
    const std::string folder = Sjis(p.dir.path());
    p.WriteSjis("本文ⅰ.txt", "%NAME 様\r\nお知らせです。\r\n");
    p.dir.Write("添付￢.bin", std::string("\x00\x01\xFF", 3));
    p.dir.Write("WtpSendInf.txt", "Name=" + odd.name + "\r\nAddress=ichiro@example.net\r\nTitle=" +
                                      odd.title + "\r\nTextFile=" + folder + odd.textFileName +
                                      "\r\nBinFile=" + folder + odd.attachFileName + "\r\n");
    p.Start("/sendinf=WtpSendInf.txt /sendon /quit", servers.pop3Address(), servers.smtpAddress());
    CWingtapView* v = p.View();
    const time_t before = std::time(nullptr);
    for (int i = 0; i < 3; ++i) v->OnTimer();
    QVERIFY(v->Sending());  // no box held the send
    QVERIFY(p.WaitForSend());
    const time_t after = std::time(nullptr);
    QVERIFY(p.prompt.shown.empty());

    // The mail is what the composer makes of the file's bytes, with the time
    // stamp and the Message-ID the session chose.
    const auto mails = servers.Mails();
    QCOMPARE(mails.size(), size_t(1));
    const std::string& data = mails[0].data;
    const size_t idAt = data.find("Message-ID: ");
    QVERIFY(idAt != std::string::npos);
    const size_t idBegin = idAt + std::strlen("Message-ID: ");
    const std::string messageId = data.substr(idBegin, data.find("\r\n", idBegin) - idBegin);
    time_t stamp = before;
    while (stamp < after && data.find(wingtap::DateHeaderLine(stamp)) == std::string::npos) ++stamp;
    const std::string body = odd.name + Sjis(" 様\r\nお知らせです。\r\n");
    wingtap::MailContent mail;
    const std::string senderName = Sjis("山田花子");
    mail.senderName = senderName;
    mail.senderAddress = "hanako@example.jp";
    mail.recipientName = odd.name;
    mail.recipientAddress = "ichiro@example.net";
    mail.title = odd.title;
    mail.bodyText = body;
    mail.withAttachment = true;
    const std::string attachName = odd.attachFileName;
    mail.attachName = attachName;
    const std::string attachBytes("\x00\x01\xFF", 3);
    mail.attachBytes = attachBytes;
    mail.stamp = stamp;
    mail.messageId = messageId;
    std::string expected = wingtap::ComposeMessage(mail);
    expected.resize(expected.size() - wingtap::kEndOfData.size());
    QCOMPARE(mails[0].data, expected);

    // The log entry and the kept copy carry them too.
    std::string log;
    for (const auto& f : std::filesystem::directory_iterator(p.dir / "log")) {
        if (f.path().filename().string().starts_with("Wingtap_"))
            log = p.dir.Read("log/" + f.path().filename().string());
    }
    const std::string entry = Sjis("　　　宛先名: ") + odd.name + "\r\n" + Sjis("宛先アドレス: ") +
                              "ichiro@example.net\r\n" + Sjis("　　タイトル: ") + odd.title + "\r\n" +
                              Sjis("本文ファイル: ") + folder + odd.textFileName + "\r\n" +
                              Sjis("添付ファイル: ") + folder + odd.attachFileName + "\r\n\r\n";
    QVERIFY(log.starts_with(Sjis("☆ [送信成功]  ")));
    QVERIFY(log.ends_with(entry));
    int kept = 0;
    for (const auto& f : std::filesystem::directory_iterator(p.dir / "keep")) {
        QCOMPARE(p.dir.Read("keep/" + f.path().filename().string()), body);
        ++kept;
    }
    QCOMPARE(kept, 1);
}

void WingtapViewTest::groupBookOutsideTheFolderIsRefusedInTheStatusLine() {
    Program p;
    std::filesystem::create_directory(p.dir / "sub");
    QVERIFY(WriteGroup(p, "sub/@g.wtp", 2));
    p.WriteBody();
    p.Start("");
    CWingtapView* v = p.View();
    v->NameEdit()->setText(QStringLiteral("部"));
    v->AddressEdit()->setText(QStringLiteral("@../sub/@g.wtp"));
    v->TitleEdit()->setText(QStringLiteral("件名"));
    v->TextFileEdit()->setText(QString::fromStdString(p.BodyPath()));
    v->SendButton()->click();
    QVERIFY(!v->Sending());
    QCOMPARE(
        v->StatusEdit()->text(),
        QStringLiteral("部送信失敗-グループアドレス帳「@../sub/@g.wtp」はプログラムのフォルダの外を指して"
                       "いるため使用できません"));
    QCOMPARE(p.LogEntries(Sjis("★ [送信失敗]  ")), 1);
    QCOMPARE(p.LogEntries(Sjis("宛先アドレス: @../sub/@g.wtp\r\n")), 1);
    QVERIFY(p.prompt.shown.empty());
    QVERIFY(v->SendButton()->isEnabled());
    QCOMPARE(v->Sequence().Countdown(), 2);
}

void WingtapViewTest::groupSendRunsOffTheWindowThread() {
    peers::ScriptedServer pop3(SlowPop3(3, 400));
    peers::MailResponder smtp;
    Program p;
    p.WriteBody();
    QVERIFY(WriteGroup(p, "@g.wtp", 3));
    p.Start("", pop3.address(), smtp.smtpAddress());
    CWingtapView* v = p.View();
    v->AddressEdit()->setText(QStringLiteral("@g.wtp"));
    v->TitleEdit()->setText(QStringLiteral("全員へ"));
    v->TextFileEdit()->setText(QString::fromStdString(p.BodyPath()));

    // A timer of the window's thread keeps firing while the mails go out.
    int beats = 0;
    QTimer heart;
    QObject::connect(&heart, &QTimer::timeout, [&] {
        if (v->Sending()) ++beats;
    });
    heart.start(50);
    QSignalSpy progress(v, &CWingtapView::sendProgress);
    QStringList progressTexts;
    QObject::connect(v, &CWingtapView::sendProgress, [&] { progressTexts << v->ProgressLabel()->text(); });

    const int countdownBefore = v->Sequence().Countdown();
    v->SendButton()->click();
    QVERIFY(v->Sending());
    QVERIFY(!v->SendButton()->isEnabled());
    // Ticks during the send do nothing.
    QSignalSpy commands(v, &CWingtapView::frameCommand);
    for (int i = 0; i < 5; ++i) {
        v->OnTimer();
        QTest::qWait(50);
    }
    QCOMPARE(v->Sequence().Countdown(), countdownBefore);
    QVERIFY(commands.isEmpty());
    QVERIFY(p.WaitForSend());

    QCOMPARE(smtp.mailsAccepted(), 3L);
    // Three logins of 400 ms each: about 24 beats; a send that held the
    // thread would leave none.
    QVERIFY2(beats >= 5, qPrintable(QString::number(beats)));
    bool sawMember[4] = {};
    for (const QList<QVariant>& args : progress) {
        QCOMPARE(args[1].toInt(), 3);
        sawMember[args[0].toInt()] = true;
    }
    QVERIFY(sawMember[1] && sawMember[2] && sawMember[3]);
    QVERIFY(progressTexts.contains(QStringLiteral("送信中 2 / 3")));
    QCOMPARE(v->ProgressLabel()->text(), QString());
    QCOMPARE(v->StatusEdit()->text(), QStringLiteral("会員3 添付ファイルなし送信開始-送信成功"));
    QVERIFY(v->SendButton()->isEnabled());
    QCOMPARE(v->Sequence().Countdown(), 2);
    int kept = 0;
    for (const auto& f : std::filesystem::directory_iterator(p.dir / "keep")) {
        const std::string name = f.path().filename().string();
        QVERIFY(name.find("(01)_会員1") != std::string::npos ||
                name.find("(02)_会員2") != std::string::npos || name.find("(03)_会員3") != std::string::npos);
        ++kept;
    }
    QCOMPARE(kept, 3);
}

void WingtapViewTest::closingDuringASendAsksAndFinishesTheMail() {
    peers::ScriptedServer pop3(SlowPop3(3, 1500));
    peers::MailResponder smtp;
    Program p;
    p.WriteBody();
    QVERIFY(WriteGroup(p, "@g.wtp", 3));
    p.Start("", pop3.address(), smtp.smtpAddress());
    CWingtapView* v = p.View();
    v->AddressEdit()->setText(QStringLiteral("@g.wtp"));
    v->TitleEdit()->setText(QStringLiteral("途中で閉じる"));
    v->TextFileEdit()->setText(QString::fromStdString(p.BodyPath()));
    QSignalSpy progress(v, &CWingtapView::sendProgress);
    v->SendButton()->click();
    QVERIFY(v->Sending());
    // The first member's mail is under way.
    QVERIFY(progress.wait(kWaitMs));

    // No: the window stays and the send goes on.
    p.prompt.answers.push_back(PromptAnswer::No);
    QVERIFY(!p.frame->close());
    QCOMPARE(p.prompt.shown.size(), size_t(1));
    QCOMPARE(p.prompt.shown[0].text, std::string(wingtap::kCloseDuringSendText));
    QVERIFY(p.frame->isVisible());
    QVERIFY(v->Sending());

    // Yes, while the first member's mail is in progress: it is finished, the
    // others are not sent (and logged as such), and the window closes.
    p.prompt.answers.push_back(PromptAnswer::Yes);
    QVERIFY(p.frame->close());
    QVERIFY(!v->Sending());
    QVERIFY(!p.frame->isVisible());
    QCOMPARE(smtp.mailsAccepted(), 1L);
    QCOMPARE(p.LogEntries(), 3);
    QCOMPARE(p.LogEntries(Sjis("★ [送信中断]  ")), 2);
    QCOMPARE(v->StatusEdit()->text(),
             QStringLiteral("会員1 添付ファイルなし送信開始-送信成功  送信を中断しました。未送信 2 件。"));

    // Without a send, closing asks nothing.
    p.frame->show();
    const size_t asked = p.prompt.shown.size();
    QVERIFY(p.frame->close());
    QCOMPARE(p.prompt.shown.size(), asked);
}

void WingtapViewTest::addressBooksFillTheFormFromTheProgramFolder() {
    Program p;
    QVERIFY(WriteGroup(p, "@g.wtp", 2));
    wingtap::AddressBook main;
    wingtap::ClearAddressBook(main);
    SetUtf8(main[0].name, "グループ");
    SetUtf8(main[0].address, "@g.wtp");
    common::FileError err;
    QVERIFY(wingtap::SaveAddressBook(p.dir / "Address.wtp", main, &err));
    p.Start("");
    CWingtapView* v = p.View();
    v->NameEdit()->setText(QStringLiteral("前"));

    // The main book: the chosen row goes into the form.
    std::string path;
    DialogWatch watch;
    watch.onShow = [&](QDialog& d) {
        auto* book = qobject_cast<wingtap::CAddressBookDlg*>(&d);
        if (!book) return;
        path = book->BookPath();
        book->OnCopyRow(0);
        book->accept();
    };
    v->OnCommand(WingtapCommand::ChooseFromMainBook);
    QCOMPARE(path, p.dir / "Address.wtp");
    QCOMPARE(v->NameEdit()->text(), QStringLiteral("グループ"));
    QCOMPARE(v->AddressEdit()->text(), QStringLiteral("@g.wtp"));

    // A group book chosen in another folder: the one of that name in the
    // program folder is used, for choosing and for editing.
    p.prompt.files.push_back(std::string("/elsewhere/@g.wtp"));
    v->OnCommand(WingtapCommand::ChooseFromGroupBook);
    QCOMPARE(path, p.dir / "@g.wtp");
    QCOMPARE(v->NameEdit()->text(), QStringLiteral("会員1"));
    QCOMPARE(v->AddressEdit()->text(), QStringLiteral("m1@example.jp"));
    QCOMPARE(p.prompt.fileRequests.back().initialFolder, p.dir.path());

    p.prompt.files.push_back(std::string("/elsewhere/@新規.wtp"));
    p.frame->OnCommand(WingtapCommand::EditGroupBook);
    QCOMPARE(path, p.dir / "@新規.wtp");
    QCOMPARE(p.prompt.fileRequests.back().defaultName, std::string("@新規"));
    // OK in the editing mode made the new book.
    QCOMPARE(wingtap::AddressBookFileSize(p.dir / "@新規.wtp"), int64_t(19200));
    // Editing does not touch the form.
    QCOMPARE(v->NameEdit()->text(), QStringLiteral("会員1"));
}

void WingtapViewTest::textFilesOpenInTheEditorAsOneArgument() {
    Program p;
    std::filesystem::create_directories(p.dir / "a b");
    const std::string body = p.dir / "a b/本文 \"$x\" `y`.txt";
    p.WriteSjis("a b/本文 \"$x\" `y`.txt", "text\r\n");
    p.dir.Write("my editor", "#!/bin/sh\n");
    std::filesystem::permissions(p.dir / "my editor", std::filesystem::perms::owner_all);
    p.Start("");
    CWingtapView* v = p.View();
    v->TextFileEdit()->setText(QString::fromStdString(body));

    // No editor: the file goes to its associated program.
    v->OnCommand(WingtapCommand::OpenTextFile);
    QCOMPARE(p.shell.calls.size(), size_t(1));
    QCOMPARE(p.shell.calls[0].file, body);
    QCOMPARE(p.shell.calls[0].params, std::string());

    // An editor that exists gets the path as exactly one argument.
    SetUtf8(p.doc->options.editorPath, p.dir / "my editor");
    v->OnCommand(WingtapCommand::OpenTextFile);
    QCOMPARE(p.shell.calls.size(), size_t(2));
    QCOMPARE(p.shell.calls[1].file, p.dir / "my editor");
    const auto words = platform::SplitShellWords(p.shell.calls[1].params);
    QVERIFY(words.has_value());
    QCOMPARE(*words, std::vector<std::string>{body});

    // A document that carries the execute bit is opened, never run.
    std::filesystem::permissions(body, std::filesystem::perms::owner_all);
    v->AttachFileEdit()->setText(QString::fromStdString(body));
    v->OnCommand(WingtapCommand::OpenAttachment);
    QCOMPARE(p.shell.calls.size(), size_t(3));
    QVERIFY(p.shell.calls[2].file != body);
    QCOMPARE(*platform::SplitShellWords(p.shell.calls[2].params), std::vector<std::string>{body});

    // Missing files and failures are reported.
    v->TextFileEdit()->setText(QString::fromStdString(p.dir / "none.txt"));
    v->OnCommand(WingtapCommand::OpenTextFile);
    QCOMPARE(p.shell.calls.size(), size_t(3));
    QCOMPARE(p.prompt.shown.back().text, std::string("指定ファイルが存在しません。"));
    p.shell.result = platform::kShellFileNotFound;
    v->TextFileEdit()->setText(QString::fromStdString(body));
    v->OnCommand(WingtapCommand::OpenTextFile);
    QCOMPARE(p.prompt.shown.back().text, std::string("オープンできません。"));
    p.frame->OnCommand(WingtapCommand::OpenDataFolder);
    QCOMPARE(p.shell.calls.back().file, p.dir.path());
    QCOMPARE(p.prompt.shown.back().text, std::string("Explore.exe が起動できませんでした。"));

    // The log viewer starts in the log folder with this month's name.
    p.shell.result = platform::kShellOk;
    p.prompt.files.push_back(p.dir / "log/Wingtap_x.txt");
    p.frame->OnCommand(WingtapCommand::ViewLogFile);
    QCOMPARE(p.prompt.fileRequests.back().initialFolder, p.dir / "log/");
    QVERIFY(p.prompt.fileRequests.back().defaultName.starts_with("Wingtap_20"));
    QCOMPARE(p.shell.calls.back().file, p.dir / "my editor");
    QCOMPARE(*platform::SplitShellWords(p.shell.calls.back().params),
             std::vector<std::string>{p.dir / "log/Wingtap_x.txt"});
}

void WingtapViewTest::windowPositionRoundTrip() {
    Program p;
    p.Start("");
    p.frame->move(123, 45);
    QTRY_COMPARE_WITH_TIMEOUT(p.frame->pos(), QPoint(123, 45), kWaitMs);
    p.View()->StoreWindowPosition();
    QCOMPARE(p.doc->options.windowLeft, 123);
    QCOMPARE(p.doc->options.windowTop, 45);
    // Minimised, the restored place is kept.
    p.frame->showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(p.frame->isMinimized(), kWaitMs);
    p.doc->options.windowLeft = 0;
    p.View()->StoreWindowPosition();
    QCOMPARE(p.doc->options.windowLeft, 123);
    QCOMPARE(p.doc->options.windowTop, 45);
    p.frame->showNormal();

    p.doc->options.windowLeft = 200;
    p.doc->options.windowTop = 10;
    p.View()->OnInitialUpdate();
    p.View()->Timer().stop();
    QTRY_COMPARE_WITH_TIMEOUT(p.frame->pos(), QPoint(200, 10), kWaitMs);
}

void WingtapViewTest::formLayout() {
    Program p;
    p.Start("");
    QCOMPARE(p.frame->windowTitle(), QStringLiteral("無題 - Wingtap"));
    QVERIFY(!(p.frame->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(p.frame->minimumSize(), p.frame->maximumSize());
    const QStringList clipped = platform::ControlsWithClippedText(p.View());
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    for (const QWidget* w : p.View()->findChildren<const QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        QCOMPARE(w->font(), p.View()->font());
    }
    QVERIFY(p.View()->StatusEdit()->isReadOnly());
    QVERIFY(p.frame->Action(WingtapCommand::About));
    QCOMPARE(p.frame->Action(WingtapCommand::EditMainBook)->text(),
             QStringLiteral(" 　メインアドレス帳の編集(&M)"));
    if (const char* dir = std::getenv("TEST_ARTIFACT_DIR"); dir && *dir) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        p.frame->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/wingtap_main_window.png"));
        wingtap::CAddressBookDlg book(p.prompt, wingtap::BookMode::ChooseMain, p.dir.path(), {});
        book.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/wingtap_address_book.png"));
        wingtap::CSenderDlg sender(p.prompt);
        sender.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/wingtap_sender.png"));
        wingtap::CMailOptionDlg options(p.prompt, p.dir.path());
        options.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/wingtap_options.png"));
    }
}

QTEST_MAIN(WingtapViewTest)
#include "wingtap_view_test.moc"
