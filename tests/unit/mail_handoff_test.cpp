// The alarm mail hand-off: the mail text file and the send-info file byte for
// byte, the failures, and the sender started as a real process.
#include "chimko/actions/mail_handoff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "chimko/store/chimko_doc.h"
#include "common/fixed_text.h"
#include "support/bell_inputs_fixture.h"
#include "support/fake_prompt.h"
#include "support/fake_shell.h"
#include "support/scheduler_test_doc.h"
#include "support/sjis_text.h"
#include "support/temp_dir.h"
#include "wingtap/engine/form_refusal.h"
#include "wingtap/engine/send_info.h"

namespace {

using chimko::ActionOutcome;
using chimko::MailStepResult;
constexpr chimko::BellKind M = chimko::BellKind::Main;
constexpr chimko::BellKind P = chimko::BellKind::Pre;
using scheduler_test::T;
using testsupport::BellOf;
using testsupport::SetUtf8;
using testsupport::Sjis;

// A stand-in for the mail sender: writes its show mode and its arguments, one a
// line, into args.txt next to itself (through a rename, so a reader never sees
// half of it).
constexpr char kRecordArgsScript[] =
    "#!/bin/sh\n"
    "out=\"$(dirname \"$0\")/args.txt\"\n"
    "{ printf 'show=%s\\n' \"$PLATFORM_SHOW_WINDOW\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; }"
    " > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n";

// Program folder with the sender folder "wingtap/" inside; document with one
// mail-enabled setting 7 and the clock at 7:30 on 5 March 2007.
class MailHandoffTest : public testing::Test {
protected:
    TempDir dir;
    std::string senderDir = dir / "wingtap/";
    FakePrompt prompt;
    common::FixedClock clock{T(2007, 3, 5, 7, 30, 41)};
    std::unique_ptr<chimko::CChimkoDoc> doc;
    FakeShell shell;

    void SetUp() override {
        std::filesystem::create_directory(senderDir);
        doc = std::make_unique<chimko::CChimkoDoc>(dir / "Chimko", clock);
        common::SetFieldText(doc->options.mailSenderFolder, senderDir);
        chimko::AlarmSetting& s = *doc->Setting(7);
        SetUtf8(s.title, "朝会");
        SetUtf8(s.mainMessage, "会議室へ");
        SetUtf8(s.preMessage, "そろそろ");
        s.mainMailEnabled = 1;
        s.preMailEnabled = 1;
        SetUtf8(s.mainMailTo, "山田");
        SetUtf8(s.preMailTo, "山田");
        common::SetFieldText(s.mainMailAddress, "yamada@example.com");
        common::SetFieldText(s.preMailAddress, "yamada@example.com");
        // Each case turns on what it writes.
        s.mainMailHeader = s.mainMailFooter = s.preMailHeader = s.preMailFooter = 0;
    }

    // Looks the setting up again on each use, so the tests change the document itself and not a
    // copy.
    chimko::AlarmSetting& S() { return *doc->Setting(7); }

    // The stand-in as the mail sender in folder (ending with '/'), by default
    // the fixture's sender folder.
    void InstallSender() { InstallSender(senderDir); }
    static void InstallSender(const std::string& folder) {
        const std::string path = folder + "Wingtap";
        std::ofstream(path, std::ios::binary) << kRecordArgsScript;
        std::filesystem::permissions(path, std::filesystem::perms(0755));
    }

    // The stand-in's record, waited for with a generous bound.
    std::string WaitForArgs() {
        const std::string path = senderDir + "args.txt";
        // At most 1000 waits of 20 ms, about 20 seconds. If the file never comes, the read below
        // gives an empty string and the caller's comparison fails.
        for (int i = 0; i < 1000 && !std::filesystem::exists(path); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // A missing file reads as an empty string, just like an empty one. Tests that care about the
    // difference ask Exists.
    std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(const std::string& path) { return std::filesystem::exists(path); }
    std::string MailText() { return Read(dir / "wtp_007.txt"); }
    // Each bell has a send-info file of its own.
    static std::string InfoName(chimko::BellKind kind = chimko::BellKind::Main) {
        // The last letter tells the bells apart, "s" for the pre-bell and "m" for the main bell,
        // so one bell's file does not overwrite the other's. The mail text file has one name for
        // both.
        return kind == chimko::BellKind::Pre ? "WtpSendInf_007s.txt" : "WtpSendInf_007m.txt";
    }
    std::string SendInfo(chimko::BellKind kind = chimko::BellKind::Main) {
        return Read(senderDir + InfoName(kind));
    }
};

// One row of settings with the exact contents expected in both files. The texts are written in
// UTF-8 and converted to Shift-JIS before the comparison.
struct BytesCase {
    const char* name;
    chimko::BellKind kind;
    int header, footer, attachEnabled;
    const char* attachFile;
    const char* body;  // UTF-8
    const char* info;  // UTF-8; {F} stands for the program folder
};

// Joins the prepared document with the parameter, so each row gets its own folder and document.
class MailFilesTest : public MailHandoffTest, public testing::WithParamInterface<BytesCase> {};

TEST_P(MailFilesTest, WritesBothFilesByteForByte) {
    const BytesCase& c = GetParam();
    auto& s = S();
    (c.kind == P ? s.preMailHeader : s.mainMailHeader) = c.header;
    (c.kind == P ? s.preMailFooter : s.mainMailFooter) = c.footer;
    (c.kind == P ? s.preMailAttachEnabled : s.mainMailAttachEnabled) = c.attachEnabled;
    common::SetFieldText(c.kind == P ? s.preMailAttachFile : s.mainMailAttachFile, c.attachFile);

    // No sender in its folder: the ring fails, the files are written all the same.
    const MailStepResult r = chimko::SendAlarmMail(BellOf(*doc, 7, c.kind), shell, clock);
    EXPECT_EQ(r.action, ActionOutcome::Failed);
    EXPECT_TRUE(r.status.ok());
    EXPECT_TRUE(shell.calls.empty());

    std::string info = c.info;
    info.replace(info.find("{F}"), 3, dir.path());
    EXPECT_EQ(MailText(), Sjis(c.body));
    EXPECT_EQ(SendInfo(c.kind), Sjis(info));
}

// The header is the title, the message and an empty line; the footer begins with two line breaks
// of its own. With both, three empty lines lie between the message and the footer. The title gets
// its bell tag and the BinFile line appears only when the attach flag is set and a path is given;
// one without the other leaves the plain four lines. BinFile has no space after the equals sign,
// unlike the other keys.
const BytesCase kBytesCases[] = {
    {"HeaderAndFooter", M, 1, 1, 0, "",
     "朝会\r\n会議室へ\r\n\r\n\r\n\r\n-- Chimko ウィングタップ [ 2007年03月05日 07時30分 ] --\r\n",
     "Name= 山田\r\nAddress= yamada@example.com\r\nTitle= 朝会\r\nTextFile= {F}wtp_007.txt\r\n"},
    {"AttachmentAddsTagAndBinFile", M, 1, 0, 1, "/home/u/report.pdf", "朝会\r\n会議室へ\r\n\r\n",
     "Name= 山田\r\nAddress= yamada@example.com\r\nTitle= 朝会 [本鈴]\r\nTextFile= {F}wtp_007.txt\r\n"
     "BinFile=/home/u/report.pdf\r\n"},
    {"PreBellAttachmentTag", P, 0, 0, 1, "/tmp/a b.txt", "",
     "Name= 山田\r\nAddress= yamada@example.com\r\nTitle= 朝会 [予鈴]\r\nTextFile= {F}wtp_007.txt\r\n"
     "BinFile=/tmp/a b.txt\r\n"},
    {"AttachFlagWithoutPathIsFourLines", M, 0, 0, 1, "", "",
     "Name= 山田\r\nAddress= yamada@example.com\r\nTitle= 朝会\r\nTextFile= {F}wtp_007.txt\r\n"},
    {"PathWithoutAttachFlagIsFourLines", M, 0, 1, 0, "/home/u/report.pdf",
     "\r\n\r\n-- Chimko ウィングタップ [ 2007年03月05日 07時30分 ] --\r\n",
     "Name= 山田\r\nAddress= yamada@example.com\r\nTitle= 朝会\r\nTextFile= {F}wtp_007.txt\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, MailFilesTest, testing::ValuesIn(kBytesCases),
                         [](const testing::TestParamInfo<BytesCase>& i) {
                             // The row's name becomes part of the test name, so it has to be
                             // unique and made of letters and digits.
                             return std::string(i.param.name);
                         });

TEST_F(MailHandoffTest, HeaderWithEmptyMessageKeepsItsEmptyLine) {
    S().mainMessage[0] = '\0';
    S().mainMailHeader = 1;
    chimko::SendAlarmMail(BellOf(*doc, 7, M), shell, clock);
    EXPECT_EQ(MailText(), Sjis("朝会\r\n\r\n\r\n"));
}

TEST_F(MailHandoffTest, PreBellAppendsItsOwnAdditionalText) {
    dir.Write("wtptextm_007.txt", "main bell text\r\n");
    const std::string extra = Sjis("予鈴の本文\r\n二行目") + std::string("\0\xff", 2);  // copied unchanged
    dir.Write("wtptexts_007.txt", extra);
    S().preMailAppendBody = 1;
    S().preMailFooter = 1;
    chimko::SendAlarmMail(BellOf(*doc, 7, P), shell, clock);
    EXPECT_EQ(MailText(),
              extra + Sjis("\r\n\r\n-- Chimko ウィングタップ [ 2007年03月05日 07時30分 ] --\r\n"));
}

TEST_F(MailHandoffTest, MissingAdditionalTextIsAFileErrorAndWritesNothing) {
    dir.Write("wtp_007.txt", "previous body");
    std::ofstream(senderDir + InfoName(), std::ios::binary) << "previous info";
    InstallSender();
    S().mainMailAppendBody = 1;
    const MailStepResult r = chimko::SendAlarmMail(BellOf(*doc, 7, M), shell, clock);
    EXPECT_EQ(r.action, ActionOutcome::FileError);
    EXPECT_EQ(r.status.message(), dir / "wtptextm_007.txt" + " が見つかりませんでした。");
    EXPECT_EQ(MailText(), "previous body");
    EXPECT_EQ(SendInfo(), "previous info");
    EXPECT_TRUE(shell.calls.empty());
}

TEST_F(MailHandoffTest, UnwritableSenderFolderIsAFileErrorNamingTheFile) {
    common::SetFieldText(doc->options.mailSenderFolder, dir / "no-such-folder/");
    const MailStepResult r = chimko::SendAlarmMail(BellOf(*doc, 7, M), shell, clock);
    EXPECT_EQ(r.action, ActionOutcome::FileError);
    EXPECT_NE(r.status.message().find(dir / "no-such-folder/WtpSendInf_007m.txt"), std::string::npos)
        << r.status.message();
}

TEST_F(MailHandoffTest, MailOffForThisBellTouchesNothing) {
    InstallSender();
    S().preMailEnabled = 0;
    EXPECT_EQ(chimko::SendAlarmMail(BellOf(*doc, 7, P), shell, clock).action, ActionOutcome::NotEnabled);
    S().mainMailEnabled = 2;  // only 1 means on
    EXPECT_EQ(chimko::SendAlarmMail(BellOf(*doc, 7, M), shell, clock).action, ActionOutcome::NotEnabled);
    EXPECT_FALSE(Exists(dir / "wtp_007.txt"));
    EXPECT_FALSE(Exists(senderDir + InfoName()));
    EXPECT_TRUE(shell.calls.empty());
}

// The body file's whole path travels as Shift-JIS text in the send-info file:
// a folder that Shift-JIS cannot name ("Café") is named relative to the
// sender's data folder instead, which works when both are one and cannot be
// written otherwise ("../Café/..." is no Shift-JIS either).
TEST_F(MailHandoffTest, DataFolderShiftJisCannotNameIsNamedRelativeOrRefused) {
    const std::string cafe = dir / "Caf\xC3\xA9/";
    std::filesystem::create_directory(cafe);
    chimko::CChimkoDoc there(cafe + "Chimko", clock);
    there.settings[6] = S();
    common::SetFieldText(there.options.mailSenderFolder, senderDir);
    InstallSender();
    const MailStepResult r = chimko::SendAlarmMail(BellOf(there, 7, M), shell, clock);
    EXPECT_EQ(r.action, ActionOutcome::Failed);
    EXPECT_NE(r.problem.find(cafe + "wtp_007.txt"), std::string::npos) << r.problem;
    EXPECT_TRUE(std::filesystem::is_empty(cafe));
    EXPECT_FALSE(Exists(senderDir + InfoName()));
    EXPECT_FALSE(Exists("wtp_007.txt"));  // nor beside the working folder
    EXPECT_TRUE(shell.calls.empty());

    // The sender installed beside Chimko: its data folder is Chimko's.
    there.options.mailSenderFolder[0] = '\0';  // the program folder
    InstallSender(cafe);
    EXPECT_EQ(chimko::SendAlarmMail(BellOf(there, 7, M), shell, clock).action, ActionOutcome::Ran);
    EXPECT_EQ(Read(cafe + InfoName()),
              Sjis("Name= 山田\r\nAddress= yamada@example.com\r\nTitle= 朝会\r\nTextFile= wtp_007.txt\r\n"));
    EXPECT_TRUE(Exists(cafe + "wtp_007.txt"));
}

// A line break inside a value would split the send-info file's line, and the
// sender would read a key from the part after it.
TEST_F(MailHandoffTest, LineBreakInAValueFailsWithoutWritingAnything) {
    InstallSender();
    S().mainMailAttachEnabled = 1;
    struct Field {
        const char* name;
        char* field;
        size_t size;
    } fields[] = {
        {"name", S().mainMailTo, sizeof S().mainMailTo},
        {"address", S().mainMailAddress, sizeof S().mainMailAddress},
        {"title", S().title, sizeof S().title},
        {"attachment", S().mainMailAttachFile, sizeof S().mainMailAttachFile},
    };
    for (const char* breakText : {"x\r\nBinFile=/etc/passwd", "x\nTitle= y", "x\r"}) {
        for (const Field& f : fields) {
            SCOPED_TRACE(std::string(f.name) + " holding " + breakText);
            char saved[256];
            std::memcpy(saved, f.field, f.size);
            std::string value = std::string(saved, strnlen(saved, f.size - 1)) + breakText;
            value.resize(std::min(value.size(), f.size - 1));
            std::memcpy(f.field, value.c_str(), value.size() + 1);

            const MailStepResult r = chimko::SendAlarmMail(BellOf(*doc, 7, M), shell, clock);
            EXPECT_EQ(r.action, ActionOutcome::Failed);
            EXPECT_FALSE(Exists(senderDir + InfoName()));
            EXPECT_FALSE(Exists(dir / "wtp_007.txt"));
            EXPECT_TRUE(shell.calls.empty());
            EXPECT_NE(r.problem.find("改行"), std::string::npos) << r.problem;
            std::memcpy(f.field, saved, f.size);
        }
        // A data folder of that name, named whole in the send-info file.
        SCOPED_TRACE(std::string("data folder holding ") + breakText);
        std::string name = std::string("f") + breakText;
        std::replace(name.begin(), name.end(), '/', '_');
        const std::string folder = dir / (name + "/");
        std::filesystem::create_directory(folder);
        chimko::AlarmMailJob job = chimko::FillMailJob(S(), 7, M, folder, senderDir);
        EXPECT_EQ(chimko::WriteMailFiles(job, clock).status, chimko::MailWriteStatus::LineBreak);
        EXPECT_TRUE(std::filesystem::is_empty(folder));
        EXPECT_FALSE(Exists(senderDir + InfoName()));
    }
    // A line break in the message only reaches the body, where it is harmless.
    SetUtf8(S().mainMessage, "一行目\r\n二行目");
    EXPECT_EQ(chimko::SendAlarmMail(BellOf(*doc, 7, M), shell, clock).action, ActionOutcome::Ran);
}

// The sender ignores a send-info file of 1024 bytes or more, so such a mail
// would be lost without a trace. Long folders make it possible: the program
// folder is lengthened here with "./" steps, which still name the same folder.
TEST_F(MailHandoffTest, SendInfoTooLongForTheSenderIsRefused) {
    S().mainMailAttachEnabled = 1;
    common::SetFieldText(S().mainMailTo, std::string(127, 'n'));
    common::SetFieldText(S().mainMailAddress, std::string(255, 'a'));
    common::SetFieldText(S().title, std::string(127, 't'));
    common::SetFieldText(S().mainMailAttachFile, "/" + std::string(254, 'f'));
    // The body file's whole path at the 255 bytes the sender takes.
    std::string longFolder = dir.path();
    while (longFolder.size() < 244) longFolder += longFolder.size() + 2 <= 244 ? "./" : "/";
    chimko::AlarmMailJob job = chimko::FillMailJob(S(), 7, M, longFolder, senderDir);
    const size_t size = chimko::SendInfoText(job).size();
    ASSERT_GT(size, chimko::kSendInfoMaxBytes);

    chimko::MailWriteResult w = chimko::WriteMailFiles(job, clock);
    EXPECT_EQ(w.status, chimko::MailWriteStatus::TooLong);
    EXPECT_NE(w.message.find(std::to_string(size)), std::string::npos) << w.message;
    EXPECT_FALSE(Exists(senderDir + InfoName()));
    EXPECT_FALSE(Exists(dir / "wtp_007.txt"));

    // At exactly 1023 bytes the sender still reads it: handed over.
    const size_t over = size - chimko::kSendInfoMaxBytes;
    common::SetFieldText(S().mainMailAddress, std::string(255 - over, 'a'));
    job = chimko::FillMailJob(S(), 7, M, longFolder, senderDir);
    w = chimko::WriteMailFiles(job, clock);
    EXPECT_EQ(w.status, chimko::MailWriteStatus::Written) << w.message;
    EXPECT_EQ(SendInfo().size(), chimko::kSendInfoMaxBytes);
    EXPECT_TRUE(Exists(dir / "wtp_007.txt"));
    // And the sender's own reader takes that largest file whole.
    wingtap::SendForm form;
    EXPECT_EQ(wingtap::ReadSendInfoFile(senderDir + InfoName(), form).result, wingtap::SendInfoResult::Read);
    EXPECT_EQ(form.recipientAddress, std::string(255 - over, 'a'));
    EXPECT_EQ(form.attachFile, "/" + std::string(254, 'f'));
}

// A folder below base whose path is exactly length bytes, ending with '/'.
std::string MakeFolderOfLength(const std::string& base, size_t length) {
    std::string f = base;
    while (length - f.size() > 62) f += std::string(60, 'x') + "/";
    f += std::string(length - f.size() - 1, 'y') + "/";
    std::filesystem::create_directories(f);
    return f;
}

// Data folders of 245 bytes and more: the body file's whole path no longer
// fits the sender's 255-byte field, so the send-info file names it relative
// to the sender's data folder, where the sender works. Every value must fit
// the sender's form, and the file named must be the body.
struct LongFolderCase {
    const char* name;
    size_t length;      // of Chimko's data folder
    bool senderBeside;  // the sender installed in that folder (else in dir/wingtap/)
    // The "TextFile=" value: {F} stands for the data folder, {D} for its part below dir.
    const char* textFile;
};

class LongDataFolderTest : public MailHandoffTest, public testing::WithParamInterface<LongFolderCase> {};

TEST_P(LongDataFolderTest, HandsOverValuesTheSenderTakes) {
    const LongFolderCase& c = GetParam();
    const std::string data = MakeFolderOfLength(dir / "d/", c.length);
    ASSERT_EQ(data.size(), c.length);
    // The sender beside Chimko: Chimko and its files in the long folder, the
    // mail sender folder the program folder. Else the files of a Chimko
    // elsewhere in the long folder, the sender in the fixture's folder.
    std::unique_ptr<chimko::CChimkoDoc> there =
        c.senderBeside ? std::make_unique<chimko::CChimkoDoc>(data + "Chimko", clock)
                       : std::make_unique<chimko::CChimkoDoc>(dir / "Chimko", clock, data);
    ASSERT_EQ(there->DataFolder(), data);
    there->settings[6] = S();
    there->settings[6].mainMailHeader = 1;
    const std::string senderFolder = c.senderBeside ? data : senderDir;
    common::SetFieldText(there->options.mailSenderFolder, c.senderBeside ? std::string() : senderDir);
    InstallSender(senderFolder);

    const MailStepResult r = chimko::SendAlarmMail(BellOf(*there, 7, M), shell, clock);
    ASSERT_EQ(r.action, ActionOutcome::Ran) << r.problem;
    ASSERT_EQ(shell.calls.size(), size_t(1));
    EXPECT_EQ(shell.calls[0].file, senderFolder + "Wingtap");
    EXPECT_EQ(shell.calls[0].params, "/sendinf=WtpSendInf_007m.txt /sendon /quit");

    // What the sender reads from its data folder.
    wingtap::SendForm form;
    ASSERT_EQ(wingtap::ReadSendInfoFile(senderFolder + InfoName(), form).result,
              wingtap::SendInfoResult::Read);
    const std::optional<wingtap::TooLongValue> tooLong = wingtap::FindTooLongValue(form);
    EXPECT_FALSE(tooLong) << tooLong->label << " " << tooLong->length;
    std::string textFile = c.textFile;
    if (const size_t at = textFile.find("{D}"); at != std::string::npos)
        textFile.replace(at, 3, data.substr(dir.path().size()));
    if (const size_t at = textFile.find("{F}"); at != std::string::npos) textFile.replace(at, 3, data);
    EXPECT_EQ(form.textFile, textFile);
    // Taken against the folder the sender works in, it is the body.
    const std::filesystem::path body = std::filesystem::path(senderFolder) / form.textFile;
    EXPECT_EQ(Read(body.string()), Sjis("朝会\r\n会議室へ\r\n\r\n"));
    EXPECT_TRUE(Exists(data + "wtp_007.txt"));
}

const LongFolderCase kLongFolderCases[] = {
    // 244 bytes still fit whole ("wtp_007.txt" is 11 bytes).
    {"WholePathUpTo255Bytes", 244, false, "{F}wtp_007.txt"},
    {"Folder245BesideTheSender", 245, true, "wtp_007.txt"},
    {"Folder300BesideTheSender", 300, true, "wtp_007.txt"},
    {"Folder245ElsewhereIsRelative", 245, false, "../{D}wtp_007.txt"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LongDataFolderTest, testing::ValuesIn(kLongFolderCases),
                         [](const testing::TestParamInfo<LongFolderCase>& i) {
                             return std::string(i.param.name);
                         });

// A data folder so long that neither its whole path nor the path from the
// sender's data folder fits: the sender would refuse the send, so the mail
// step fails with a message, in the ring and in the send test, and nothing
// is written or started.
TEST_F(MailHandoffTest, BodyPathThatCannotFitFailsWithAMessageAndWritesNothing) {
    const std::string data = MakeFolderOfLength(dir / "d/", 300);
    chimko::CChimkoDoc there(dir / "Chimko", clock, data);
    there.settings[6] = S();
    common::SetFieldText(there.options.mailSenderFolder, senderDir);
    InstallSender();
    const MailStepResult r = chimko::SendAlarmMail(BellOf(there, 7, M), shell, clock);
    EXPECT_EQ(r.action, ActionOutcome::Failed);
    EXPECT_TRUE(r.status.ok());
    EXPECT_EQ(r.problem,
              "メール本文ファイル " + data +
                  "wtp_007.txt のパスが長すぎるか、シフトJISで表せないため、Wingtap に渡せません。");
    EXPECT_TRUE(shell.calls.empty());
    EXPECT_FALSE(Exists(senderDir + InfoName()));
    EXPECT_FALSE(Exists(data + "wtp_007.txt"));

    chimko::AlarmMailJob job = chimko::FillMailJob(BellOf(there, 7, M));
    const MailStepResult t = chimko::SendMailTest(job, shell, clock);
    EXPECT_EQ(t.action, ActionOutcome::Failed);
    EXPECT_EQ(t.status.message(), r.problem);
    EXPECT_TRUE(shell.calls.empty());
    EXPECT_FALSE(Exists(senderDir + InfoName()));
    EXPECT_FALSE(Exists(data + "wtp_007.txt"));
}

TEST_F(MailHandoffTest, RingStartsTheSenderMinimizedToSendAndQuit) {
    InstallSender();
    platform::SystemShellOpener real;
    const MailStepResult r = chimko::SendAlarmMail(BellOf(*doc, 7, P), real, clock);
    EXPECT_EQ(r.action, ActionOutcome::Ran);
    EXPECT_EQ(WaitForArgs(), "show=minimized\n/sendinf=WtpSendInf_007s.txt\n/sendon\n/quit\n");
    EXPECT_TRUE(Exists(dir / "wtp_007.txt"));
    EXPECT_TRUE(Exists(senderDir + InfoName(P)));
}

TEST_F(MailHandoffTest, SendTestStartsTheSenderVisiblyWithoutSending) {
    InstallSender();
    platform::SystemShellOpener real;
    chimko::AlarmMailJob job = chimko::FillMailJob(S(), 7, M, common::FieldText(doc->dataFolder), senderDir);
    const MailStepResult r = chimko::SendMailTest(job, real, clock);
    EXPECT_EQ(r.action, ActionOutcome::Ran);
    EXPECT_EQ(r.status.message(), "");
    EXPECT_EQ(WaitForArgs(), "show=normal\n/sendinf=WtpSendInf_007m.txt\n");
    EXPECT_STREQ(job.senderExe, (senderDir + "Wingtap").c_str());
    EXPECT_STREQ(job.senderArgs, "/sendinf=WtpSendInf_007m.txt");
}

TEST_F(MailHandoffTest, SendTestWithoutSenderNamesTheFolderAndStillWrites) {
    chimko::AlarmMailJob job = chimko::FillMailJob(S(), 7, M, common::FieldText(doc->dataFolder), senderDir);
    const MailStepResult r = chimko::SendMailTest(job, shell, clock);
    EXPECT_EQ(r.action, ActionOutcome::Failed);
    EXPECT_EQ(r.status.message(), "Wingtap が「" + senderDir + "」に存在しません。");
    EXPECT_TRUE(shell.calls.empty());
    EXPECT_TRUE(Exists(dir / "wtp_007.txt"));
    EXPECT_TRUE(Exists(senderDir + InfoName()));
}

TEST_F(MailHandoffTest, JobTakesTheBellsOwnFields) {
    S().preMailAppendBody = 1;
    S().mainMailHeader = 1;
    S().preMailFooter = 1;
    SetUtf8(S().preMailTo, "佐藤");
    const chimko::AlarmMailJob pre = chimko::FillMailJob(BellOf(*doc, 7, P));
    EXPECT_EQ(pre.settingNo, 7);
    EXPECT_EQ(pre.kind, P);
    EXPECT_EQ(common::FieldText(pre.message), Sjis("そろそろ"));
    EXPECT_EQ(common::FieldText(pre.recipientName), Sjis("佐藤"));
    EXPECT_EQ(pre.appendBody, 1);
    EXPECT_EQ(pre.sendHeader, 0);
    EXPECT_EQ(pre.sendFooter, 1);
    EXPECT_EQ(pre.textFolder, dir.path());
    EXPECT_EQ(pre.senderFolder, senderDir);
    EXPECT_EQ(chimko::FillMailJob(S(), 0, M, dir.path(), senderDir).settingNo, 0);
}

}  // namespace
