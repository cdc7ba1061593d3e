// The transport settings file "SenderTls.wtp": every setting survives a save
// and a new start, the file is 0600 and scrambled (no password in clear), a
// missing file is the old behaviour, a file that cannot be used gives the
// defaults with one message and stays as it is until the user saves, and the
// sender settings file is never touched by it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "common/fixed_text.h"
#include "common/record_io.h"
#include "support/file_checks.h"
#include "support/sjis_text.h"
#include "support/temp_dir.h"
#include "wingtap/store/mail_transport_file.h"
#include "wingtap/store/wingtap_doc.h"

using namespace wingtap;
using testsupport::Sjis;

using testsupport::ModeOf;

namespace {

// Every setting away from its default; the texts fill their fields and hold
// double-byte characters whose second byte is a backslash.
MailTransportSettings Distinctive() {
    MailTransportSettings t;
    t.smtpMode = TransportMode::Tls;
    t.pop3Mode = TransportMode::StartTls;
    t.popBeforeSmtp = false;
    t.smtpAuth = SmtpAuthMethod::Login;
    t.allowClearAuth = true;
    t.authUser = Sjis("ソ表") + std::string(kAuthUserMax - 4, 'u');                              // 127 bytes
    t.authPassword = Sjis("Pw-秘密ソ表") + std::string(kAuthPasswordMax - 11, 'p');              // 127 bytes
    t.extraCaFile = Sjis("/etc/証明書/") + std::string(kExtraCaFileMax - 12, 'c');               // 255 bytes
    t.passwordCommand = Sjis("pass show メール/") + std::string(kPasswordCommandMax - 17, 'm');  // 191 bytes
    t.tokenCommand = Sjis("/opt/トークン ") + std::string(kTokenCommandMax - 14, 't');           // 191 bytes
    t.useKeyring = true;
    return t;
}

void ExpectSame(const MailTransportSettings& a, const MailTransportSettings& b) {
    EXPECT_EQ(a.smtpMode, b.smtpMode);
    EXPECT_EQ(a.pop3Mode, b.pop3Mode);
    EXPECT_EQ(a.popBeforeSmtp, b.popBeforeSmtp);
    EXPECT_EQ(a.smtpAuth, b.smtpAuth);
    EXPECT_EQ(a.allowClearAuth, b.allowClearAuth);
    EXPECT_EQ(a.authUser, b.authUser);
    EXPECT_EQ(a.authPassword, b.authPassword);
    EXPECT_EQ(a.extraCaFile, b.extraCaFile);
    EXPECT_EQ(a.passwordCommand, b.passwordCommand);
    EXPECT_EQ(a.tokenCommand, b.tokenCommand);
    EXPECT_EQ(a.useKeyring, b.useKeyring);
    EXPECT_TRUE(SameTransport(a, b));
}

// The plain record of a file image (the scramble undone).
MailTransportRecord RecordOf(std::string bytes, const ScrambleKey& key) {
    EXPECT_EQ(bytes.size(), kMailTransportSize);
    // The size check above does not stop the function, so the string is brought to the record size
    // before the copy; a short image would otherwise be read past its end.
    bytes.resize(kMailTransportSize);
    ScrambleBytes(bytes, key);
    MailTransportRecord r;
    common::RecordFromBytes(r, bytes.data());
    return r;
}

// The reverse of RecordOf. Both call the same ScrambleBytes, because applying it twice with one
// key gives the plain bytes back.
std::string FileOf(const MailTransportRecord& r, const ScrambleKey& key) {
    std::string bytes = common::RecordBytes(r);
    ScrambleBytes(bytes, key);
    return bytes;
}

struct TransportFileFixture : ::testing::Test {
    TempDir dir;
    const ScrambleKey key = BuildScrambleKey(ScrambleKeySource());
    // The path is a base name: the settings files lie beside it in the folder, not under it. A
    // second call stands for a new program start, as it shares nothing with the first doc but the
    // files.
    std::unique_ptr<CWingtapDoc> NewDoc() { return std::make_unique<CWingtapDoc>(dir / "Wingtap"); }
    std::string Path() const { return dir / kMailTransportFileName; }
};

}  // namespace

TEST_F(TransportFileFixture, EverySettingSurvivesASaveAndANewStart) {
    const MailTransportSettings original = Distinctive();
    {
        auto doc = NewDoc();
        doc->transport = original;
        ASSERT_TRUE(doc->SaveTransportSettings());
    }
    auto doc = NewDoc();
    EXPECT_TRUE(doc->LoadProblems().empty());
    ExpectSame(doc->transport, original);

    // Each enum value on its own reads back too (the ends of the ranges).
    for (TransportMode m : {TransportMode::Plain, TransportMode::StartTls, TransportMode::Tls}) {
        for (SmtpAuthMethod a :
             {SmtpAuthMethod::None, SmtpAuthMethod::Auto, SmtpAuthMethod::Plain, SmtpAuthMethod::Login,
              SmtpAuthMethod::XOAuth2, SmtpAuthMethod::OAuthBearer}) {
            MailTransportSettings t;
            t.smtpMode = m;
            t.pop3Mode = m;
            t.smtpAuth = a;
            MailTransportSettings back = Distinctive();
            ASSERT_EQ(MailTransportFromFileBytes(back, MailTransportToFileBytes(t, key), key),
                      TransportFileStatus::Loaded);
            ExpectSame(back, t);
        }
    }
}

TEST_F(TransportFileFixture, FileIsTheFixedRecordScrambledWithTheSenderKey) {
    const std::string bytes = MailTransportToFileBytes(Distinctive(), key);
    ASSERT_EQ(bytes.size(), 1024u);
    const MailTransportRecord r = RecordOf(bytes, key);
    EXPECT_EQ(std::string(r.magic, 8), "WtpTrans");
    EXPECT_EQ(r.version, 1);
    EXPECT_EQ(r.smtpMode, 2);
    EXPECT_EQ(r.pop3Mode, 1);
    EXPECT_EQ(r.popBeforeSmtp, 0);
    EXPECT_EQ(r.smtpAuth, 3);
    EXPECT_EQ(r.allowClearAuth, 1);
    EXPECT_EQ(common::FieldText(r.authUser), Distinctive().authUser);
    EXPECT_EQ(common::FieldText(r.extraCaFile), Distinctive().extraCaFile);
    EXPECT_EQ(r.useKeyring, 1);
    EXPECT_EQ(common::FieldText(r.passwordCommand), Distinctive().passwordCommand);
    EXPECT_EQ(common::FieldText(r.tokenCommand), Distinctive().tokenCommand);
    // Spare bytes and the bytes after each terminator are zeros.
    for (int32_t n : r.spareNumbers) EXPECT_EQ(n, 0);
    EXPECT_EQ(std::string(r.spare, sizeof r.spare), std::string(sizeof r.spare, '\0'));
    MailTransportSettings shortUser;
    shortUser.authUser = "u";
    const MailTransportRecord s = RecordOf(MailTransportToFileBytes(shortUser, key), key);
    EXPECT_EQ(std::string(s.authUser, sizeof s.authUser), std::string("u") + std::string(127, '\0'));
}

// A file written before the commands and the keyring existed has zeros where
// they are now: it reads with every old setting as it was and the new ones off.
TEST_F(TransportFileFixture, FileOfTheEarlierLayoutReadsAsBefore) {
    MailTransportSettings old = Distinctive();
    old.passwordCommand.clear();
    old.tokenCommand.clear();
    old.useKeyring = false;
    MailTransportRecord r = RecordOf(MailTransportToFileBytes(Distinctive(), key), key);
    r.useKeyring = 0;
    std::memset(r.passwordCommand, 0, sizeof r.passwordCommand);
    std::memset(r.tokenCommand, 0, sizeof r.tokenCommand);
    // The earlier layout: 8 spare numbers at 32, 448 spare bytes at 576, all zero.
    const std::string bytes = common::RecordBytes(r);
    const std::string plainOld = MailTransportToFileBytes(old, key);
    EXPECT_EQ(bytes.substr(32, 32), std::string(32, '\0'));
    EXPECT_EQ(bytes.substr(576), std::string(448, '\0'));
    MailTransportSettings back = Distinctive();
    ASSERT_EQ(MailTransportFromFileBytes(back, FileOf(r, key), key), TransportFileStatus::Loaded);
    ExpectSame(back, old);
    EXPECT_EQ(FileOf(r, key), plainOld);  // and writes back byte for byte
}

TEST_F(TransportFileFixture, TextsWriteBackByteForByte) {
    // Bytes that are no complete Shift-JIS character (a lead byte at the end,
    // a lone second byte) are kept as they are: a password is never changed
    // behind the user's back. Only text too long for its field is cut, at a
    // character boundary.
    MailTransportSettings t;
    t.authUser = "user\x81";
    t.authPassword = std::string("\x40pw\xE0", 4);
    // Exactly the maximum length, so nothing may be cut here; this is the longest text the field
    // takes together with its terminator.
    t.extraCaFile = std::string(kExtraCaFileMax, 'c');
    MailTransportSettings back;
    ASSERT_EQ(MailTransportFromFileBytes(back, MailTransportToFileBytes(t, key), key),
              TransportFileStatus::Loaded);
    ExpectSame(back, t);

    // 126 letters and one double-byte character make 128 bytes, one too many. A cut at byte 127
    // would keep the lead byte alone, so the whole character has to go and 126 letters remain.
    t.authUser = std::string(kAuthUserMax - 1, 'u') + Sjis("表");  // 128 bytes
    ASSERT_EQ(MailTransportFromFileBytes(back, MailTransportToFileBytes(t, key), key),
              TransportFileStatus::Loaded);
    EXPECT_EQ(back.authUser, std::string(kAuthUserMax - 1, 'u'));
}

TEST_F(TransportFileFixture, PasswordNeverAppearsInClear) {
    auto doc = NewDoc();
    doc->transport = Distinctive();
    doc->transport.authPassword = "hunter2-Secret!";
    ASSERT_TRUE(doc->SaveTransportSettings());
    // Runs the exit writes as well, so a password that slipped into one of the doc's other files
    // would be found too.
    ASSERT_TRUE(doc->SaveOnExit());
    for (const char* name : {kMailTransportFileName, kSenderSettingsFileName, "Wingtap.cfg"}) {
        const std::string raw = dir.Read(name);
        // Two separate pieces are searched for, so a password that is only partly readable is
        // caught as well.
        EXPECT_EQ(raw.find("hunter2"), std::string::npos) << name;
        EXPECT_EQ(raw.find("Secret"), std::string::npos) << name;
    }
}

TEST_F(TransportFileFixture, FileIs0600WhenNewAndAfterReplacingAWiderOne) {
    // With a mask of 0 the system takes nothing away from the mode a file is created with, so 0600
    // has to come from the saving code. The mask belongs to the whole process, which is why the
    // old one is kept and put back.
    const mode_t oldMask = ::umask(0);  // a permissive umask must not widen it
    auto doc = NewDoc();
    doc->transport = Distinctive();
    ASSERT_TRUE(doc->SaveTransportSettings());
    EXPECT_EQ(ModeOf(Path()), 0600u);

    // Opening an existing file for writing leaves its mode alone, so this save has to narrow 0644
    // to 0600 itself.
    ASSERT_EQ(::chmod(Path().c_str(), 0644), 0);
    doc->transport.authPassword = "other";
    ASSERT_TRUE(doc->SaveTransportSettings());
    EXPECT_EQ(ModeOf(Path()), 0600u);
    ::umask(oldMask);

    MailTransportSettings back;
    // The mode alone would not show that the second save took effect; reading the new password
    // back does.
    ASSERT_EQ(LoadMailTransport(Path(), back, key), TransportFileStatus::Loaded);
    EXPECT_EQ(back.authPassword, "other");
}

TEST_F(TransportFileFixture, MissingFileIsTheOldBehaviourAndIsNotCreatedAtExit) {
    auto doc = NewDoc();
    EXPECT_TRUE(doc->LoadProblems().empty());
    EXPECT_FALSE(doc->TransportFileUnusable());
    const MailTransportSettings defaults;
    ExpectSame(doc->transport, defaults);
    // The defaults are also spelled out, because the comparison above uses the struct's own
    // defaults and would still pass if somebody changed one of them.
    EXPECT_EQ(doc->transport.smtpMode, TransportMode::Plain);
    EXPECT_EQ(doc->transport.pop3Mode, TransportMode::Plain);
    EXPECT_TRUE(doc->transport.popBeforeSmtp);
    EXPECT_EQ(doc->transport.smtpAuth, SmtpAuthMethod::None);
    // The exit save succeeds without writing this file; a user who never set up transport settings
    // keeps a folder without it.
    ASSERT_TRUE(doc->SaveOnExit());
    EXPECT_FALSE(std::filesystem::exists(Path()));
}

TEST_F(TransportFileFixture, SavingItLeavesTheSenderSettingsFileByteForByte) {
    {
        auto doc = NewDoc();
        common::SetFieldText(doc->sender.loginName, "taro");
        common::SetFieldText(doc->sender.password, "pop-pass");
        ASSERT_TRUE(doc->SaveSenderSettings());
    }
    const std::string before = dir.Read(kSenderSettingsFileName);
    // Makes sure there is a full sender file to compare with; two empty reads would also be equal
    // and prove nothing.
    ASSERT_EQ(before.size(), 896u);
    auto doc = NewDoc();
    doc->transport = Distinctive();
    ASSERT_TRUE(doc->SaveTransportSettings());
    EXPECT_EQ(dir.Read(kSenderSettingsFileName), before);
    // And a new start reads both.
    auto again = NewDoc();
    EXPECT_EQ(common::FieldText(again->sender.password), "pop-pass");
    ExpectSame(again->transport, Distinctive());
}

// A file that cannot be used: the defaults, one message naming the file, the
// file left as it is by the exit writes, and replaced once the user saves.
TEST_F(TransportFileFixture, UnusableFilesGiveTheDefaultsAndOneMessage) {
    const std::string good = MailTransportToFileBytes(Distinctive(), key);
    auto changed = [&](const std::function<void(MailTransportRecord&)>& change) {
        MailTransportRecord r = RecordOf(good, key);
        change(r);
        return FileOf(r, key);
    };
    struct Case {
        const char* name;
        std::string bytes;
        TransportFileStatus status;
    } cases[] = {
        {"empty", "", TransportFileStatus::Damaged},
        {"shorter than the head", good.substr(0, 11), TransportFileStatus::Damaged},
        {"one byte short", good.substr(0, 1023), TransportFileStatus::Damaged},
        {"one byte long", good + '\0', TransportFileStatus::Damaged},
        {"bad magic", changed([](auto& r) { r.magic[7] = 'X'; }), TransportFileStatus::Damaged},
        {"not scrambled", common::RecordBytes(RecordOf(good, key)), TransportFileStatus::Damaged},
        {"version 0", changed([](auto& r) { r.version = 0; }), TransportFileStatus::Damaged},
        {"smtp mode 3", changed([](auto& r) { r.smtpMode = 3; }), TransportFileStatus::Damaged},
        {"pop3 mode -1", changed([](auto& r) { r.pop3Mode = -1; }), TransportFileStatus::Damaged},
        {"auth method 6", changed([](auto& r) { r.smtpAuth = 6; }), TransportFileStatus::Damaged},
        {"keyring 2", changed([](auto& r) { r.useKeyring = 2; }), TransportFileStatus::Damaged},
        {"password command unterminated",
         changed([](auto& r) { std::memset(r.passwordCommand, 'p', sizeof r.passwordCommand); }),
         TransportFileStatus::Damaged},
        {"token command unterminated",
         changed([](auto& r) { std::memset(r.tokenCommand, 't', sizeof r.tokenCommand); }),
         TransportFileStatus::Damaged},
        {"pop before smtp 2", changed([](auto& r) { r.popBeforeSmtp = 2; }), TransportFileStatus::Damaged},
        {"clear auth -1", changed([](auto& r) { r.allowClearAuth = -1; }), TransportFileStatus::Damaged},
        {"user unterminated", changed([](auto& r) { std::memset(r.authUser, 'u', sizeof r.authUser); }),
         TransportFileStatus::Damaged},
        {"password unterminated",
         changed([](auto& r) { std::memset(r.authPassword, 'p', sizeof r.authPassword); }),
         TransportFileStatus::Damaged},
        {"ca file unterminated",
         changed([](auto& r) { std::memset(r.extraCaFile, 'c', sizeof r.extraCaFile); }),
         TransportFileStatus::Damaged},
        // A later program's file, also of another size.
        {"version 2", changed([](auto& r) { r.version = 2; }), TransportFileStatus::Newer},
        {"version 2, longer", changed([](auto& r) { r.version = 2; }) + std::string(64, 'z'),
         TransportFileStatus::Newer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseDir;
        caseDir.Write(kMailTransportFileName, c.bytes);
        auto doc = std::make_unique<CWingtapDoc>(caseDir / "Wingtap");
        ExpectSame(doc->transport, MailTransportSettings{});
        EXPECT_TRUE(doc->TransportFileUnusable());
        ASSERT_EQ(doc->LoadProblems().size(), 1u);
        const std::string& text = doc->LoadProblems()[0].message();
        EXPECT_NE(text.find(kMailTransportFileName), std::string::npos) << text;
        EXPECT_NE(text.find(c.status == TransportFileStatus::Newer ? "新しいバージョン" : "壊れている"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("設定し直すまでメールは送信しません"), std::string::npos) << text;
        EXPECT_EQ(doc->LoadProblems()[0].severity(), common::Severity::Warning);

        MailTransportSettings direct = Distinctive();
        EXPECT_EQ(MailTransportFromFileBytes(direct, c.bytes, key), c.status);
        ExpectSame(direct, Distinctive());  // left alone

        ASSERT_TRUE(doc->SaveOnExit());
        EXPECT_EQ(caseDir.Read(kMailTransportFileName), c.bytes);

        ASSERT_TRUE(doc->SaveTransportSettings());
        EXPECT_FALSE(doc->TransportFileUnusable());
        MailTransportSettings back;
        EXPECT_EQ(LoadMailTransport(caseDir / kMailTransportFileName, back, key),
                  TransportFileStatus::Loaded);
    }
}

TEST_F(TransportFileFixture, UnreadableFileIsReportedWithItsReason) {
    // A folder under the file's name cannot be read as a file by anybody, whereas removed read
    // permission would not stop a test run as root.
    std::filesystem::create_directory(Path());
    auto doc = NewDoc();
    ASSERT_EQ(doc->LoadProblems().size(), 1u);
    const std::string& text = doc->LoadProblems()[0].message();
    EXPECT_NE(text.find(kMailTransportFileName), std::string::npos) << text;
    EXPECT_NE(text.find("設定し直すまでメールは送信しません"), std::string::npos);
    ExpectSame(doc->transport, MailTransportSettings{});
    EXPECT_TRUE(doc->TransportFileUnusable());
    // The save that cannot replace a folder is reported too.
    const common::Status saved = doc->SaveTransportSettings();
    EXPECT_FALSE(saved);
    EXPECT_NE(saved.message().find(kMailTransportFileName), std::string::npos) << saved.message();
}

TEST_F(TransportFileFixture, AnotherKeyMakesTheFileUnusable) {
    const ScrambleKey other = BuildScrambleKey("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
    {
        CWingtapDoc doc(dir / "Wingtap", {}, other);
        doc.transport = Distinctive();
        ASSERT_TRUE(doc.SaveTransportSettings());
    }
    CWingtapDoc same(dir / "Wingtap", {}, other);
    // The same key reads the file back without a message, so the failure further down is owed to
    // the key alone.
    ExpectSame(same.transport, Distinctive());
    EXPECT_TRUE(same.LoadProblems().empty());
    auto doc = NewDoc();
    EXPECT_EQ(doc->LoadProblems().size(), 1u);
    ExpectSame(doc->transport, MailTransportSettings{});
}
