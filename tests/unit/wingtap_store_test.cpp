// Wingtap's stores: address books, the scrambled sender settings file, the
// options file and the document's load and save rules.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "common/fixed_text.h"
#include "common/record_io.h"
#include "common/sjis.h"
#include "support/file_checks.h"
#include "support/temp_dir.h"
#include "wingtap/store/address_book.h"
#include "wingtap/store/mail_options.h"
#include "wingtap/store/sender_settings.h"
#include "wingtap/store/wingtap_doc.h"

using namespace wingtap;

using testsupport::ModeOf;

namespace {

// Checks the stored formats byte by byte and the rules by which the document loads and saves them.
// An address book is 50 records of 384 bytes, the sender settings are one 896-byte record XORed
// with a repeating 16-byte key, and the options are one plain 776-byte record; a file of any other
// size is not taken over, not even in part. The document tests play a restart by building a second
// document on the same folder, since the constructor does the loading.
std::string Sjis(const char* utf8) { return common::Utf8ToSjis(utf8).text; }

const char kVersionMessage[] = "環境設定ファイルのバージョンが違います。";

bool IsDir(const std::string& path) { return std::filesystem::is_directory(path); }

}  // namespace

// ---------------------------------------------------------------------------
// Address books

TEST(AddressBook, MissingOrWrongSizedFilesLoadEmpty) {
    TempDir dir;
    AddressBook book;
    std::memset(book.data(), 'x', sizeof book);  // stale contents must go
    EXPECT_FALSE(LoadAddressBook(dir / "Address.wtp", book));
    for (const auto& e : book) EXPECT_TRUE(IsEmptyEntry(e));
    // A missing file reports size 0 rather than an error value.
    EXPECT_EQ(AddressBookFileSize(dir / "Address.wtp"), 0);

    // One byte short, one byte over and empty: only exactly 50 * 384 = 19200 bytes will load.
    for (size_t size : {19199u, 19201u, 0u}) {
        dir.Write("@g.wtp", std::string(size, 'A'));
        // Filled again in each pass, because the load before it left the book empty and would hide
        // a load that clears nothing.
        std::memset(book.data(), 'x', sizeof book);
        EXPECT_FALSE(LoadAddressBook(dir / "@g.wtp", book)) << size;
        for (const auto& e : book) EXPECT_TRUE(IsEmptyEntry(e)) << size;
    }
}

TEST(AddressBook, EntriesSitAtTheirOffsetsAndRoundTrip) {
    TempDir dir;
    AddressBook book;
    // The entries not set below must be zero, or entry 1 would not read back as empty.
    ClearAddressBook(book);
    // The longest name that still leaves room for the terminator in a 128-byte field. The two-byte
    // character comes last, where a cut one byte early would split it.
    const std::string name127 = std::string(125, 'n') + Sjis("名");  // 127 bytes
    ASSERT_EQ(name127.size(), 127u);
    // 243 + 11 = 254 bytes; the "z" added below makes 255, which with the terminator fills the
    // 256-byte field.
    const std::string addr255 = std::string(243, 'a') + "@example.jp";
    ASSERT_EQ(addr255.size(), 254u);
    common::SetFieldText(book[0].name, name127);
    common::SetFieldText(book[0].address, addr255 + "z");
    common::SetFieldText(book[2].name, Sjis("山田 太郎"));
    common::SetFieldText(book[2].address, "taro@example.jp");
    common::SetFieldText(book[49].name, "last");
    // Stale bytes after a terminator are written as zeros.
    std::memcpy(book[2].name + 20, "STALE", 5);

    common::FileError err;
    ASSERT_TRUE(SaveAddressBook(dir / "Address.wtp", book, &err));
    const std::string bytes = dir.Read("Address.wtp");
    ASSERT_EQ(bytes.size(), 19200u);
    // In a record the name takes bytes 0 to 127 and the address bytes 128 to 383. Entry n starts
    // at n * 384, so entry 2 is at 768 and entry 49 at 18816.
    EXPECT_EQ(bytes.substr(0, 128), name127 + std::string(1, '\0'));
    EXPECT_EQ(bytes.substr(128, 256), addr255 + "z" + std::string(1, '\0'));
    const std::string entry3name = Sjis("山田 太郎");
    // The name is 9 bytes long, so "STALE" at offset 20 lies behind its terminator. Comparing all
    // 128 bytes shows that it did not reach the file.
    EXPECT_EQ(bytes.substr(2 * 384, 128), entry3name + std::string(128 - entry3name.size(), '\0'));
    // The explicit length of 16 keeps the terminator in the comparison; without it the literal
    // would end after 15 characters.
    EXPECT_EQ(bytes.substr(2 * 384 + 128, 16), std::string("taro@example.jp\0", 16));
    EXPECT_EQ(bytes.substr(49 * 384, 5), std::string("last\0", 5));
    EXPECT_EQ(memcmp(book[2].name + 20, "STALE", 5), 0);  // the entries in memory are untouched

    AddressBook loaded;
    ASSERT_TRUE(LoadAddressBook(dir / "Address.wtp", loaded));
    EXPECT_EQ(common::FieldText(loaded[0].name), name127);
    EXPECT_EQ(common::FieldText(loaded[0].address), addr255 + "z");
    EXPECT_EQ(common::FieldText(loaded[2].name), entry3name);
    EXPECT_TRUE(IsEmptyEntry(loaded[1]));
    EXPECT_EQ(common::FieldText(loaded[49].name), "last");
}

TEST(AddressBook, SaveIntoAMissingFolderFailsAndReportsTheFile) {
    TempDir dir;
    AddressBook book;
    ClearAddressBook(book);
    common::FileError err;
    EXPECT_FALSE(SaveAddressBook(dir / "no-such-folder/Address.wtp", book, &err));
    EXPECT_NE(err.err, 0);
    // The error names the file that was asked for, although it is the folder that is missing.
    EXPECT_EQ(err.path, dir / "no-such-folder/Address.wtp");
}

TEST(AddressBook, EntryKinds) {
    // The kinds are not exclusive: "/end" with an address ends the list and also counts as
    // sendable. A loop over members therefore has to test EndsMemberList before IsSendableMember.
    struct Case {
        const char* name;
        const char* address;
        bool empty, group, endsList, sendable;
    } cases[] = {
        {"", "", true, false, false, false},
        {"Taro", "taro@example.jp", false, false, false, true},
        {"Taro", "", false, false, false, false},  // kept, but not sent to
        {"", "taro@example.jp", false, false, false, false},
        {"Friends", "@friends.wtp", false, true, false, false},
        {"/end", "x@example.jp", false, false, true, true},  // the group send stops before it
    };
    for (const auto& c : cases) {
        AddressEntry e{};
        common::SetFieldText(e.name, c.name);
        common::SetFieldText(e.address, c.address);
        EXPECT_EQ(IsEmptyEntry(e), c.empty) << c.name << "|" << c.address;
        EXPECT_EQ(IsGroupEntry(e), c.group) << c.name << "|" << c.address;
        EXPECT_EQ(EndsMemberList(e), c.endsList) << c.name << "|" << c.address;
        EXPECT_EQ(IsSendableMember(e), c.sendable) << c.name << "|" << c.address;
    }
}

// ---------------------------------------------------------------------------
// Scramble key and sender settings file

TEST(ScrambleKey, BuiltFromDigitPairsMinusTheirIndex) {
    // Two digits make one byte, and the index of the pair is taken from each digit on its own,
    // modulo 16, with no borrow between them. Pair 1 is "23": 2-1 and 3-1 give 0x12. Pair 8 is
    // "01": 0-8 and 1-8 wrap to 8 and 9, giving 0x89, where a plain subtraction of 0x88 would give
    // 0x79.
    const ScrambleKey counting = {0x01, 0x12, 0x23, 0x34, 0x45, 0x56, 0x67, 0x78,
                                  0x89, 0x9A, 0xAB, 0xBC, 0xCD, 0xDE, 0xEF, 0xF0};
    EXPECT_EQ(BuildScrambleKey("0123456789ABCDEF0123456789ABCDEF"), counting);

    // With zero digits only the index is left: pair 1 gives F and F, pair 15 gives 1 and 1.
    const ScrambleKey zeros = {0x00, 0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 0x99,
                               0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(BuildScrambleKey(std::string(32, '0')), zeros);

    // Conversion stops at the first character that is not 0-9 or A-F.
    const ScrambleKey stopped = {0x01, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The bytes after the stop stay 0; they are not 0 less their index, which would make the third
    // one 0xEE. A source that ends early gives the same result as one with a bad character.
    EXPECT_EQ(BuildScrambleKey("0123G56789ABCDEF0123456789ABCDEF"), stopped);
    EXPECT_EQ(BuildScrambleKey("0123a5"), stopped);  // lower case is not a digit here
    EXPECT_EQ(BuildScrambleKey("0123"), stopped);
    EXPECT_EQ(BuildScrambleKey(""), ScrambleKey{});
}

TEST(ScrambleKey, TheBuildSettingIsAUsableKeySource) {
    const std::string_view source = ScrambleKeySource();
    // 32 digits are the 16 pairs of a full key. The comparison below leaves out the last pair, so
    // the two keys differ only if conversion gets that far and the last byte is not 0; a bad
    // character earlier on would stop both at the same place and make them equal.
    ASSERT_EQ(source.size(), 32u);
    // A full source reaches every key byte; a key of all zeros would leave
    // the file in the clear.
    EXPECT_NE(BuildScrambleKey(source), BuildScrambleKey(source.substr(0, 30)));
}

TEST(SenderSettingsFile, FileBytesAreTheRecordXorTheRepeatingKey) {
    const ScrambleKey key = BuildScrambleKey("0123456789ABCDEF0123456789ABCDEF");
    SenderSettings s{};
    common::SetFieldText(s.senderName, "Taro");
    common::SetFieldText(s.password, "secret-pass");
    std::memcpy(s.loginName + 10, "OLD", 3);  // stale bytes after the terminator

    const std::string file = SenderSettingsToFileBytes(s, key);
    ASSERT_EQ(file.size(), 896u);
    // The record the file should hold: loginName was given no text, so once the stale bytes are
    // gone the whole field is zero.
    SenderSettings tidy = s;
    std::memset(tidy.loginName, 0, sizeof tidy.loginName);
    const std::string plain = common::RecordBytes(tidy);
    // Byte i uses key[i % 16], so byte 17 is XORed with key[1], 0x12 here. A zero byte in the
    // record therefore shows the key byte itself in the file.
    for (size_t i = 0; i < file.size(); ++i) {
        ASSERT_EQ(static_cast<unsigned char>(file[i]), static_cast<unsigned char>(plain[i]) ^ key[i % 16])
            << i;
    }
    EXPECT_EQ(file.find("secret-pass"), std::string::npos);

    SenderSettings back;
    // XOR undoes itself, so reading applies the same key again.
    ASSERT_TRUE(SenderSettingsFromFileBytes(back, file, key));
    EXPECT_EQ(common::FieldText(back.password), "secret-pass");
    // One byte short, 895 instead of 896, is refused.
    EXPECT_FALSE(SenderSettingsFromFileBytes(back, file.substr(1), key));
}

// ---------------------------------------------------------------------------
// The document

struct WingtapDocFixture : ::testing::Test {
    TempDir dir;
    // The argument is the path of the program, of which the document uses the folder; no file of
    // that name has to exist.
    std::unique_ptr<CWingtapDoc> NewDoc() { return std::make_unique<CWingtapDoc>(dir / "Wingtap"); }
};

TEST_F(WingtapDocFixture, FirstStartWithoutFiles) {
    auto doc = NewDoc();
    // Missing files are the normal state of a first start and not a problem to report.
    EXPECT_TRUE(doc->LoadProblems().empty());
    EXPECT_EQ(doc->ProgramFolder(), dir.path());
    EXPECT_EQ(common::FieldText(doc->programFolder), dir.path());
    EXPECT_EQ(doc->options.windowLeft, 64);
    EXPECT_EQ(doc->options.windowTop, 0);
    EXPECT_EQ(common::FieldText(doc->options.editorPath), "");
    EXPECT_EQ(common::FieldText(doc->sender.senderAddress), "");
    EXPECT_EQ(doc->commandLine.startMode, wingtap::StartMode::None);
    EXPECT_FALSE(doc->commandLine.quitAfter);
    EXPECT_FALSE(doc->commandLine.sendOn);
    EXPECT_EQ(doc->commandLine.sendInfoPath, "");
    // The constructor has created both folders, before anything is saved.
    EXPECT_TRUE(IsDir(dir / "keep"));
    EXPECT_TRUE(IsDir(dir / "log"));
    // The folder names end in "/", so a file name can be appended directly.
    EXPECT_EQ(doc->KeepFolder(), dir / "keep/");
    EXPECT_EQ(doc->LogFolder(), dir / "log/");

    ASSERT_TRUE(doc->SaveOnExit());
    EXPECT_EQ(CWingtapDoc::FileSizeOf(dir / "SenderInf.wtp"), 896);
    EXPECT_EQ(CWingtapDoc::FileSizeOf(dir / "Wingtap.cfg"), 776);
    EXPECT_EQ(ModeOf(dir / "SenderInf.wtp"), 0600u);
    // An older file that others could read is narrowed when it is written again.
    ASSERT_EQ(::chmod((dir / "SenderInf.wtp").c_str(), 0644), 0);
    ASSERT_TRUE(doc->SaveSenderSettings());
    EXPECT_EQ(ModeOf(dir / "SenderInf.wtp"), 0600u);
}

TEST_F(WingtapDocFixture, FilesHoldingAPasswordAreNarrowedWhenReadAndTheStatusLineSaysSo) {
    {
        // Writes both files with a password in them; the block ends this document before the cases
        // load the files afresh.
        auto doc = NewDoc();
        common::SetFieldText(doc->sender.password, "secret-pass");
        ASSERT_TRUE(doc->SaveSenderSettings());
        doc->transport.authPassword = "tls-pass";
        ASSERT_TRUE(doc->SaveTransportSettings());
    }
    struct Case {
        mode_t sender, transport;  // modes before the start
        // One note for each file that had a group or other bit set: 0644 and 0644 give 2, 0600 and
        // 0640 give 1.
        size_t notes;
    } cases[] = {
        {0644, 0644, 2},  // copied in from elsewhere
        {0600, 0640, 1}, {0604, 0600, 1}, {0600, 0600, 0}, {0400, 0400, 0},
    };
    for (const Case& c : cases) {
        // The modes appear in decimal here: 420 is 0644 and 384 is 0600.
        SCOPED_TRACE(std::to_string(c.sender) + " " + std::to_string(c.transport));
        ASSERT_EQ(::chmod((dir / "SenderInf.wtp").c_str(), c.sender), 0);
        ASSERT_EQ(::chmod((dir / kMailTransportFileName).c_str(), c.transport), 0);
        auto doc = NewDoc();
        EXPECT_EQ(common::FieldText(doc->sender.password), "secret-pass");
        EXPECT_EQ(doc->transport.authPassword, "tls-pass");
        // Only the group and other bits are dropped: 0640 becomes 0600, while 0400 stays 0400 and
        // does not gain the write bit.
        EXPECT_EQ(ModeOf(dir / "SenderInf.wtp"), c.sender & 0700);
        EXPECT_EQ(ModeOf(dir / kMailTransportFileName), c.transport & 0700);
        ASSERT_EQ(doc->startupNotes.size(), c.notes);
        // When both files get a note, the one for the transport file comes last, which is why
        // back() is the one to look at.
        if (c.transport & 077) {
            EXPECT_NE(doc->startupNotes.back().find("SenderTls.wtp はパスワードを含むため"),
                      std::string::npos)
                << doc->startupNotes.back();
        }
        EXPECT_TRUE(doc->LoadProblems().empty());  // narrowing is a note, not a failure
    }
}

TEST_F(WingtapDocFixture, SettingsAndOptionsSurviveARestart) {
    {
        auto doc = NewDoc();
        common::SetFieldText(doc->sender.senderName, Sjis("山田 太郎"));
        common::SetFieldText(doc->sender.senderAddress, "taro@example.jp");
        common::SetFieldText(doc->sender.smtpServer, "127.0.0.1:2525");
        common::SetFieldText(doc->sender.pop3Server, "mail.example.jp");
        common::SetFieldText(doc->sender.loginName, "taro");
        common::SetFieldText(doc->sender.password, "p@ss word");
        // A negative position, as on a screen to the left of the main one, must survive as a
        // signed 32-bit number.
        doc->options.windowLeft = -120;
        doc->options.windowTop = 33;
        common::SetFieldText(doc->options.editorPath, "/usr/bin/mousepad");
        common::SetFieldText(doc->options.bodyFolder, "/home/u/bodies");
        common::SetFieldText(doc->options.attachFolder, "/home/u/files");
        ASSERT_TRUE(doc->SaveOnExit());
        // Saving leaves the record in memory readable (a second save is the same).
        EXPECT_EQ(common::FieldText(doc->sender.password), "p@ss word");
    }
    const std::string raw = dir.Read("SenderInf.wtp");
    EXPECT_EQ(raw.find("taro@example.jp"), std::string::npos);
    EXPECT_EQ(raw.find("p@ss word"), std::string::npos);
    // The options file is plain: window position at 0 and 4, editor at 8.
    const std::string cfg = dir.Read("Wingtap.cfg");
    EXPECT_EQ(common::ReadI32(cfg.data()), -120);
    EXPECT_EQ(common::ReadI32(cfg.data() + 4), 33);
    // 17 characters and the terminator make the 18 bytes compared.
    EXPECT_EQ(cfg.substr(8, 18), std::string("/usr/bin/mousepad\0", 18));

    // The first document is gone by now, so these values can only come from the files.
    auto doc = NewDoc();
    EXPECT_TRUE(doc->LoadProblems().empty());
    EXPECT_EQ(common::FieldText(doc->sender.senderName), Sjis("山田 太郎"));
    EXPECT_EQ(common::FieldText(doc->sender.senderAddress), "taro@example.jp");
    EXPECT_EQ(common::FieldText(doc->sender.smtpServer), "127.0.0.1:2525");
    EXPECT_EQ(common::FieldText(doc->sender.pop3Server), "mail.example.jp");
    EXPECT_EQ(common::FieldText(doc->sender.loginName), "taro");
    EXPECT_EQ(common::FieldText(doc->sender.password), "p@ss word");
    EXPECT_EQ(doc->options.windowLeft, -120);
    EXPECT_EQ(doc->options.windowTop, 33);
    EXPECT_EQ(common::FieldText(doc->options.editorPath), "/usr/bin/mousepad");
    EXPECT_EQ(common::FieldText(doc->options.bodyFolder), "/home/u/bodies");
    EXPECT_EQ(common::FieldText(doc->options.attachFolder), "/home/u/files");
}

TEST_F(WingtapDocFixture, SettingsWrittenWithAnotherKeyDoNotRead) {
    const ScrambleKey other = BuildScrambleKey("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
    {
        // The second argument is the command line, empty here; the third replaces the build's
        // scramble key.
        CWingtapDoc doc(dir / "Wingtap", {}, other);
        common::SetFieldText(doc.sender.loginName, "taro");
        ASSERT_TRUE(doc.SaveSenderSettings());
    }
    // The control: with the same key the name reads back, so the mismatch below is due to the key
    // and not to a failed save.
    CWingtapDoc same(dir / "Wingtap", {}, other);
    EXPECT_EQ(common::FieldText(same.sender.loginName), "taro");
    // The file has the right size and differs only in its key. The check needs the build's key to
    // be another one than that used above.
    auto doc = NewDoc();  // the build's key
    EXPECT_NE(common::FieldText(doc->sender.loginName), "taro");
}

TEST_F(WingtapDocFixture, WrongSizedSenderSettingsGiveEmptySettingsSilently) {
    // One byte less than the 896 of a valid file. Unlike a wrong-sized options file, this adds
    // nothing to LoadProblems.
    dir.Write("SenderInf.wtp", std::string(895, 'A'));
    auto doc = NewDoc();
    EXPECT_TRUE(doc->LoadProblems().empty());
    EXPECT_EQ(common::FieldText(doc->sender.senderName), "");
    EXPECT_EQ(common::FieldText(doc->sender.password), "");
}

TEST_F(WingtapDocFixture, WrongSizedOptionsFileShowsTheVersionMessageOnceAndIsReplacedAtExit) {
    std::string cfg(775, '\0');
    // A window position in the short file; finding the default 64 below shows that nothing was
    // read from it.
    common::WriteI32(cfg.data(), 500);
    dir.Write("Wingtap.cfg", cfg);
    auto doc = NewDoc();
    ASSERT_EQ(doc->LoadProblems().size(), 1u);
    EXPECT_EQ(doc->LoadProblems()[0].message(), kVersionMessage);
    EXPECT_EQ(doc->LoadProblems()[0].severity(), common::Severity::Warning);
    EXPECT_EQ(doc->options.windowLeft, 64);
    // Loading does not repair the file, so a second load gives the same result until SaveOnExit
    // writes all 776 bytes.
    EXPECT_EQ(doc->LoadOptions().result, MailOptionsLoadResult::WrongVersion);
    ASSERT_TRUE(doc->SaveOnExit());
    EXPECT_EQ(CWingtapDoc::FileSizeOf(dir / "Wingtap.cfg"), 776);
}

TEST_F(WingtapDocFixture, ExistingFoldersAreKept) {
    std::filesystem::create_directory(dir / "keep");
    // A file inside shows whether the folder was emptied or made anew; log is still created
    // although keep was already there.
    dir.Write("keep/old.txt", "kept");
    auto doc = NewDoc();
    EXPECT_EQ(dir.Read("keep/old.txt"), "kept");
    EXPECT_TRUE(IsDir(dir / "log"));
}

TEST_F(WingtapDocFixture, FilesThatCannotBeWrittenAreReportedAndTheExitGoesOn) {
    // Built before the obstacles are put in place, so that only saving meets them.
    auto doc = NewDoc();
    // A folder in the place of each file: the replace fails for any user.
    std::filesystem::create_directory(dir / "SenderInf.wtp");
    std::filesystem::create_directory(dir / "Wingtap.cfg");
    // The result holds one error per file and converts to false here because the writes failed. A
    // caller can so report each file by name.
    const ExitWrites written = doc->SaveOnExit();
    EXPECT_FALSE(written);
    // One report per file, the second file still tried.
    EXPECT_NE(written.sender.message().find("SenderInf.wtp"), std::string::npos) << written.sender.message();
    EXPECT_NE(written.options.message().find("Wingtap.cfg"), std::string::npos) << written.options.message();
    EXPECT_EQ(written.options.severity(), common::Severity::Error);
    // The failed save has not removed what stood in the file's place.
    EXPECT_TRUE(IsDir(dir / "SenderInf.wtp"));
}
