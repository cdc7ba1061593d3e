// Passwords kept in a vault (useKeyring), against a vault in memory: which
// passwords a send takes from it and when it is refused before connecting;
// the send action asks once per plan and logs the refusal of every member;
// the documents' saves leave the files' password fields empty where the vault
// took the password, keep it there where it did not (with one warning), and
// bring the passwords back into the files when the keyring is turned off.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/file_util.h"
#include "common/fixed_text.h"
#include "common/local_time.h"
#include "peers/fake_mail_server.h"
#include "support/fake_vault.h"
#include "support/sender_settings.h"
#include "support/sjis_text.h"
#include "support/temp_dir.h"
#include "wingtap/engine/send_action.h"
#include "wingtap/engine/send_log.h"
#include "wingtap/engine/transport_cli.h"
#include "wingtap/engine/vault_passwords.h"
#include "wingtap/store/address_book.h"
#include "wingtap/store/mail_transport_file.h"
#include "wingtap/store/wingtap_doc.h"

using namespace wingtap;
using common::FieldText;
using common::SetFieldText;
using testsupport::Sjis;

namespace {

// Server, user and protocol together pick an item, so these keys have to match what Sender() puts
// in the settings. kSmtpAlice is the item asked for when the AUTH user is left empty, and kSmtpBob
// the one when authUser is "bob".
const VaultKey kPop3{"pop.example.jp", "alice", "pop3"};
const VaultKey kSmtpAlice{"smtp.example.jp", "alice", "smtp"};
const VaultKey kSmtpBob{"smtp.example.jp", "bob", "smtp"};

// Both host names are the ones in the keys above. The argument lands in the POP3 password field;
// passing an empty string leaves that field empty, so a send with the keyring on has to ask the
// vault.
SenderSettings Sender(const std::string& filePassword) {
    return testsupport::SenderOf("pop.example.jp", "smtp.example.jp",
                                 testsupport::KeyringAlice(filePassword));
}

// Filters the fake vault's call record by kind ("lookup" or "store") and keeps the order, so
// comparing the result checks which items were touched, how often and in what sequence.
std::vector<std::string> Protocols(const FakeVault& v, const std::string& what) {
    std::vector<std::string> p;
    for (const auto& c : v.calls)
        if (c.what == what) p.push_back(c.key.protocol);
    return p;
}

}  // namespace

// Each row builds a vault, a sender and a transport, runs TakePasswordsFromVault once and compares
// the lookups made, the failure kind and the passwords then held by the settings.
TEST(VaultPasswords, ASendTakesWhatItSignsInWithAndIsRefusedWhenNothingGivesIt) {
    struct Case {
        const char* name;
        std::function<void(MailTransportSettings&)> transport;
        std::string filePassword;
        std::vector<std::pair<VaultKey, std::string>> items;
        // What the vault answers with; Ok lets it serve the items above, while Locked and
        // Unavailable make it refuse even when the item is there.
        VaultStatus refuse;
        // Protocols in the order asked. An empty list is a check too: the vault must not be
        // touched at all.
        std::vector<std::string> lookups;
        FailureKind kind;
        std::string reasonHas;  // with a refusal
        // Expected contents of the two settings after the call. They are compared only when the
        // send is not refused, so the empty strings in refusal rows prove nothing.
        std::string pop3Password;
        std::string authPassword;
    };
    // Turns the keyring on and then applies the row's own changes. The test for an empty function
    // is needed because nullptr is passed for rows without changes, and calling an empty
    // std::function throws.
    auto keyring = [](std::function<void(MailTransportSettings&)> more) {
        return [more](MailTransportSettings& t) {
            t.useKeyring = true;
            if (more) more(t);
        };
    };
    // Switches POP before SMTP off, so AUTH is the only sign-in and a "pop3" lookup in these rows
    // can only come from AUTH falling back to the POP3 password. An empty user means the sender's
    // login name: the too-long row finds its item under alice.
    auto auth = [](SmtpAuthMethod m, const char* user) {
        return [m, user](MailTransportSettings& t) {
            t.popBeforeSmtp = false;
            t.smtpAuth = m;
            t.authUser = user;
        };
    };
    // One byte more than the AUTH password field may hold, the smallest length that has to be
    // refused.
    const std::string tooLong(kAuthPasswordMax + 1, 'p');
    // The AUTH password is already in the settings here, so the vault's "older" must neither
    // replace it nor be looked up.
    auto authOwn = [](MailTransportSettings& t) {
        t.useKeyring = true;
        t.popBeforeSmtp = false;
        t.smtpAuth = SmtpAuthMethod::Plain;
        t.authPassword = "typed";
    };
    // clang-format off
    const Case cases[] = {
        {"keyring off: the file's password, nothing asked", [](MailTransportSettings&) {}, "filepw",
         {{kPop3, "vpw"}}, VaultStatus::Ok, {}, FailureKind::None, "", "filepw", ""},
        {"a password command gives them: nothing asked",
         keyring([](MailTransportSettings& t) { t.passwordCommand = "pass show mail"; }), "",
         {{kPop3, "vpw"}}, VaultStatus::Ok, {}, FailureKind::None, "", "", ""},
        {"POP3 login", keyring(nullptr), "", {{kPop3, "vpw"}}, VaultStatus::Ok, {"pop3"},
         FailureKind::None, "", "vpw", ""},
        {"a password the settings hold is newer than the vault's: not asked", keyring(nullptr), "typed",
         {{kPop3, "older"}}, VaultStatus::Ok, {}, FailureKind::None, "", "typed", ""},
        {"the same for AUTH", authOwn, "", {{kSmtpAlice, "older"}}, VaultStatus::Ok, {},
         FailureKind::None, "", "", "typed"},
        {"AUTH with an item of its own (its user)", keyring(auth(SmtpAuthMethod::Plain, "bob")), "",
         {{kPop3, "vpw"}, {kSmtpBob, "bobpw"}}, VaultStatus::Ok, {"smtp"}, FailureKind::None, "", "", "bobpw"},
        {"AUTH without an item of its own: the POP3 password", keyring(auth(SmtpAuthMethod::Login, "")), "",
         {{kPop3, "vpw"}, {kSmtpBob, "bobpw"}}, VaultStatus::Ok, {"smtp", "pop3"}, FailureKind::None, "",
         "vpw", ""},
        {"token AUTH and no POP3 login: nothing asked", keyring(auth(SmtpAuthMethod::XOAuth2, "")), "",
         {{kPop3, "vpw"}}, VaultStatus::Ok, {}, FailureKind::None, "", "", ""},
        {"in no place: refused", keyring(nullptr), "", {}, VaultStatus::Ok, {"pop3"}, FailureKind::Final,
         "POP3 のパスワード (alice@pop.example.jp)", "", ""},
        {"locked and nothing in the file: refused", keyring(nullptr), "", {{kPop3, "vpw"}},
         VaultStatus::Locked, {"pop3"}, FailureKind::Final, "ロック", "", ""},
        {"no keyring and nothing in the file: refused", keyring(auth(SmtpAuthMethod::Plain, "")), "", {},
         VaultStatus::Unavailable, {"smtp", "pop3"}, FailureKind::Final, "Secret Service", "", ""},
        {"locked, AUTH with no password of its own, the file kept the POP3 one: as without the keyring",
         keyring(auth(SmtpAuthMethod::Plain, "")), "filepw", {{kPop3, "vpw"}}, VaultStatus::Locked, {"smtp"},
         FailureKind::None, "", "filepw", ""},
        {"a character Shift-JIS cannot hold: refused, not sent altered", keyring(nullptr), "",
         {{kPop3, "pw\xF0\x9F\x98\x80"}}, VaultStatus::Ok, {"pop3"}, FailureKind::Final, "Shift-JIS", "", ""},
        {"longer than the field: refused, not sent cut", keyring(auth(SmtpAuthMethod::Plain, "")), "",
         {{kSmtpAlice, tooLong}}, VaultStatus::Ok, {"smtp"}, FailureKind::Final, "127 バイト", "", ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new vault for each row, so the recorded calls and items belong to this row alone.
        FakeVault vault;
        for (const auto& [k, s] : c.items) vault.Put(k, s);
        vault.refuseWith = c.refuse;
        SenderSettings sender = Sender(c.filePassword);
        MailTransportSettings transport;
        c.transport(transport);
        // Fills sender and transport in place, which is why the checks below read them and not a
        // return value. Example: Login with an empty user asks "smtp" for alice, finds only bob's
        // item, asks "pop3" and gets "vpw"; that goes into sender.password and authPassword stays
        // empty.
        const DeliveryFailure f = TakePasswordsFromVault(vault, sender, transport);
        EXPECT_EQ(Protocols(vault, "lookup"), c.lookups);
        EXPECT_EQ(f.kind, c.kind) << f.reason;
        if (c.kind == FailureKind::None) {
            EXPECT_EQ(FieldText(sender.password), c.pop3Password);
            EXPECT_EQ(transport.authPassword, c.authPassword);
        } else {
            // The row's own text tells the causes apart (missing, locked, no service, bad
            // character, too long); the word for the keyring and the senderSettings flag are
            // required of every refusal.
            EXPECT_NE(f.reason.find(c.reasonHas), std::string::npos) << f.reason;
            EXPECT_NE(f.reason.find("キーリング"), std::string::npos) << f.reason;
            EXPECT_TRUE(f.senderSettings);
        }
    }
}

// Sends to a group of two through a locked vault, then compares three views of the same refusal:
// the server's connection counts, the report's attempts and the log's text.
TEST(VaultPasswords, ARefusedLookupFailsEveryMemberBeforeAnyConnectionWithTheReasonInTheLog) {
    TempDir dir;
    std::filesystem::create_directory(dir / "log");
    std::filesystem::create_directory(dir / "keep");
    dir.Write("body.txt", Sjis("本文です。\r\n"));
    peers::MailResponder server;
    AddressBook book;
    // Only entries 0 and 1 are filled after the clearing, which is where the two attempts expected
    // below come from.
    ClearAddressBook(book);
    SetFieldText(book[0].name, Sjis("一郎"));
    SetFieldText(book[0].address, "ichiro@example.jp");
    SetFieldText(book[1].name, Sjis("二郎"));
    SetFieldText(book[1].address, "jiro@example.jp");
    common::FileError err;
    ASSERT_TRUE(SaveAddressBook(dir / "@g.wtp", book, &err));
    SendForm form;
    form.title = Sjis("件名");
    form.textFile = dir / "body.txt";
    form.recipientName = Sjis("班");
    form.recipientAddress = "@g.wtp";

    SenderSettings sender = Sender("");
    // The fake server's real addresses are used so that a connection made by mistake would succeed
    // and be counted, not vanish in a failed name lookup.
    SetFieldText(sender.pop3Server, server.pop3Address());
    SetFieldText(sender.smtpServer, server.smtpAddress());
    MailTransportSettings transport;
    transport.useKeyring = true;
    FakeVault vault;
    vault.refuseWith = VaultStatus::Locked;

    common::FixedClock clock{common::MakeLocalTime(2024, 5, 1, 9, 0, 0)};
    CSendAction action(sender, dir.path(), PlanSend(form, dir.path()), &clock);
    action.SetTransport(transport);
    // Passed by address, so the vault has to outlive the action; it is declared first and
    // therefore destroyed later.
    action.SetPasswordVault(&vault);
    const SendActionReport report = action.Run();
    // Stopped before the counts are read, so that they can no longer change.
    server.Stop();

    EXPECT_EQ(vault.calls.size(), 1u);  // once for the plan
    EXPECT_EQ(server.pop3Connections(), 0);
    EXPECT_EQ(server.smtpConnections(), 0);
    ASSERT_EQ(report.attempts.size(), 2u);
    for (const AttemptReport& a : report.attempts) {
        EXPECT_EQ(a.result, AttemptResult::Failed);
        EXPECT_EQ(a.failure.kind, FailureKind::Final);
        // Zero tries, not one: the refusal comes before the first attempt to deliver.
        EXPECT_EQ(a.tries, 0);
        // The status text is Shift-JIS while the literals here are UTF-8, so it is converted
        // before the search.
        EXPECT_NE(common::SjisToUtf8Lossy(a.statusText).find("キーリングがロックされています"),
                  std::string::npos)
            << common::SjisToUtf8Lossy(a.statusText);
    }
    // Both members are written to the same log, so the first attempt's path is enough to find the
    // two reasons.
    const std::string log =
        common::SjisToUtf8Lossy(dir.Read("log/" + common::FileNameOf(report.attempts[0].logPath)));
    size_t reasons = 0;
    // Counts the occurrences by searching on from one byte past the last hit; a single find could
    // not tell one logged member from two.
    for (size_t at = log.find("理由: キーリングから POP3 のパスワード"); at != std::string::npos;
         at = log.find("理由: キーリングから POP3 のパスワード", at + 1))
        ++reasons;
    EXPECT_EQ(reasons, 2u) << log;
}

namespace {

// Keeps the directory, the key and the vault for a whole test while documents come and go, so
// closing one and calling Open() again stands for a new start of the program with the same
// keyring.
class KeyringDoc : public ::testing::Test {
protected:
    // The document loads its settings from the fixture's directory. It gets the vault by address,
    // which holds because the fixture outlives the documents made in a test body.
    std::unique_ptr<CWingtapDoc> Open() {
        auto doc = std::make_unique<CWingtapDoc>(dir / "Wingtap", std::string(), key, dir.path());
        doc->SetPasswordVault(&vault);
        return doc;
    }
    // The sender settings file's password field and the transport file's AUTH password.
    std::string FilePop3Password() {
        // Decodes the bytes on disk and not the open document, whose field may still hold the
        // password after a save has left it out of the file.
        SenderSettings s{};
        EXPECT_TRUE(SenderSettingsFromFileBytes(s, dir.Read(kSenderSettingsFileName), key));
        // Copied into a string of its own, since s ends with this function.
        return std::string(FieldText(s.password));
    }
    std::string FileAuthPassword() {
        MailTransportSettings t;
        EXPECT_EQ(LoadMailTransport(dir / kMailTransportFileName, t, key), TransportFileStatus::Loaded);
        return t.authPassword;
    }

    TempDir dir;
    // The documents and the direct reads above share this key; with another one the stored fields
    // could not be compared.
    ScrambleKey key = BuildScrambleKey(ScrambleKeySource());
    FakeVault vault;
};

}  // namespace

TEST_F(KeyringDoc, SavedPasswordsGoToTheVaultAndTheFilesKeepEmptyFields) {
    auto doc = Open();
    doc->sender = Sender("pop-pw");
    doc->transport.useKeyring = true;
    doc->transport.smtpAuth = SmtpAuthMethod::Plain;
    doc->transport.authPassword = "auth-pw";
    // Turning the keyring on writes both files: the POP3 password leaves the
    // sender file at once, not only at the program's end.
    ASSERT_TRUE(doc->SaveTransportSettings());
    EXPECT_EQ(FileAuthPassword(), "");
    EXPECT_EQ(FilePop3Password(), "");
    ASSERT_NE(vault.Find(kPop3), nullptr);
    EXPECT_EQ(*vault.Find(kPop3), "pop-pw");
    ASSERT_NE(vault.Find(kSmtpAlice), nullptr);
    EXPECT_EQ(*vault.Find(kSmtpAlice), "auth-pw");
    EXPECT_EQ(dir.Read(kSenderSettingsFileName).size(), kSenderSettingsSize);  // the layout stays

    // A new start has nothing to store: the exit write leaves the vault alone.
    doc.reset();
    // Forgets the stores of the first run, so that the check after SaveOnExit sees only what the
    // second run does.
    vault.calls.clear();
    doc = Open();
    EXPECT_TRUE(doc->transport.useKeyring);
    EXPECT_EQ(FieldText(doc->sender.password), "");
    ASSERT_TRUE(doc->SaveOnExit());
    EXPECT_TRUE(Protocols(vault, "store").empty());
    // The field is empty because it was loaded that way, not because the user cleared it. Treating
    // it as cleared would wipe the item on an ordinary start and exit.
    EXPECT_EQ(*vault.Find(kPop3), "pop-pw");

    // An AUTH password stored in this run and cleared again leaves the vault:
    // the POP3 password signs in, not a stale one.
    doc->transport.authPassword = "second";
    ASSERT_TRUE(doc->SaveTransportSettings());
    EXPECT_EQ(*vault.Find(kSmtpAlice), "second");
    doc->transport.authPassword.clear();
    ASSERT_TRUE(doc->SaveTransportSettings());
    // Unlike the POP3 field above, this one held "second" in the same run, so emptying it is a
    // real removal and the item has to go.
    EXPECT_EQ(vault.Find(kSmtpAlice), nullptr);
}

TEST_F(KeyringDoc, AVaultThatCannotTakeThePasswordLeavesItInTheFileAndSaysSoOnce) {
    vault.refuseWith = VaultStatus::Unavailable;
    auto doc = Open();
    doc->sender = Sender("pop-pw");
    doc->transport.useKeyring = true;
    const common::Status first = doc->SaveTransportSettings();
    EXPECT_FALSE(first.ok());
    // Not ok, yet only a warning: the settings did reach the file, and just the move into the
    // vault failed.
    EXPECT_EQ(first.severity(), common::Severity::Warning);
    EXPECT_NE(first.message().find("キーリング"), std::string::npos) << first.message();
    EXPECT_NE(first.message().find("ファイルに保存しました"), std::string::npos) << first.message();
    EXPECT_EQ(FilePop3Password(), "pop-pw");
    // The exit write of the same run says nothing more, and still keeps it.
    const ExitWrites exit = doc->SaveOnExit();
    EXPECT_TRUE(exit.sender.ok()) << exit.sender.message();
    EXPECT_EQ(FilePop3Password(), "pop-pw");

    // Nor do later runs (automatic sends among them) while the file keeps
    // that password; a new password that cannot go to the vault is said again.
    doc.reset();
    doc = Open();
    // Makes sure the reopened document really holds the password kept in the file; without it the
    // silent exit write below would prove nothing.
    ASSERT_EQ(FieldText(doc->sender.password), "pop-pw");
    EXPECT_TRUE(doc->SaveOnExit().sender.ok());
    // The warning depends on the password having changed: "pop-pw", already in the file, stays
    // quiet, while "new-pw" is reported once more.
    SetFieldText(doc->sender.password, "new-pw");
    const common::Status changed = doc->SaveSenderSettings();
    EXPECT_EQ(changed.severity(), common::Severity::Warning);
    EXPECT_FALSE(changed.ok());
    EXPECT_EQ(FilePop3Password(), "new-pw");
}

TEST_F(KeyringDoc, TurningTheKeyringOffBringsThePasswordsBackIntoTheFiles) {
    {
        auto doc = Open();
        doc->sender = Sender("pop-pw");
        doc->transport.useKeyring = true;
        doc->transport.authPassword = "auth-pw";
        ASSERT_TRUE(doc->SaveTransportSettings());
    }
    // The file has to be empty here, or finding "pop-pw" in it later would not show that it came
    // from the vault.
    ASSERT_EQ(FilePop3Password(), "");
    auto doc = Open();
    doc->transport.useKeyring = false;
    ASSERT_TRUE(doc->SaveTransportSettings());
    EXPECT_EQ(FilePop3Password(), "pop-pw");
    EXPECT_EQ(FileAuthPassword(), "auth-pw");

    // A locked vault keeps them out of reach: said, and the files stay empty.
    {
        auto again = Open();
        again->transport.useKeyring = true;
        again->sender = Sender("pop-pw");
        ASSERT_TRUE(again->SaveTransportSettings());
    }
    // Locked only after the item was stored, so the password exists but cannot be read when the
    // keyring is turned off.
    vault.refuseWith = VaultStatus::Locked;
    auto locked = Open();
    locked->transport.useKeyring = false;
    const common::Status s = locked->SaveTransportSettings();
    EXPECT_EQ(s.severity(), common::Severity::Warning);
    EXPECT_NE(s.message().find("パスワードを入力してください"), std::string::npos) << s.message();
    // The setting is turned off without the password coming back, which is why the warning asks
    // for it to be typed in.
    EXPECT_EQ(FilePop3Password(), "");
}

TEST_F(KeyringDoc, TransportSwitchTurnsTheKeyringOnAndSaysWhenItCannotTakeThePasswords) {
    {
        auto doc = Open();
        doc->sender = Sender("pop-pw");
        // The keyring is still off at this point, so "pop-pw" goes into the file and the command
        // has something to move.
        ASSERT_TRUE(doc->SaveSenderSettings());
    }
    // Stands for a standard input without a line to give; switching the keyring must work without
    // reading one.
    const auto noStdin = [](std::string_view) { return std::optional<std::string>(); };
    for (const VaultStatus refuse : {VaultStatus::Ok, VaultStatus::Unavailable}) {
        SCOPED_TRACE(refuse == VaultStatus::Ok ? "keyring there" : "no keyring");
        vault.refuseWith = refuse;
        auto doc = Open();
        std::ostringstream out, err;
        // The exit code is the success one in both rounds. A missing keyring shows only in the
        // text on err, and the setting is saved as on either way.
        EXPECT_EQ(RunTransportCommand(*doc, {"keyring=on"}, noStdin, out, err), kTransportExitOk)
            << err.str();
        MailTransportSettings back;
        ASSERT_EQ(LoadMailTransport(dir / kMailTransportFileName, back, key), TransportFileStatus::Loaded);
        EXPECT_TRUE(back.useKeyring);
        if (refuse == VaultStatus::Ok) {
            EXPECT_EQ(FilePop3Password(), "");
            EXPECT_EQ(*vault.Find(kPop3), "pop-pw");
            EXPECT_EQ(err.str(), "");
        } else {
            // Reached the file again on turning the keyring off and on: kept there, said.
            EXPECT_NE(err.str().find("キーリング"), std::string::npos) << err.str();
        }
        // Off again for the next round: the password comes back into the file.
        vault.refuseWith = VaultStatus::Ok;
        // A second document, opened after the command so that it loads the files as the command
        // left them.
        auto off = Open();
        EXPECT_EQ(RunTransportCommand(*off, {"keyring=off"}, noStdin, out, err), kTransportExitOk)
            << err.str();
        EXPECT_EQ(FilePop3Password(), "pop-pw");
        // Removes the item left by this round, so that the next one starts with the password in
        // the file alone.
        vault.items.clear();
    }
}

// Gives the keyring switch and a new password in one command. Both lead to a save, and the
// password must still reach the vault a single time, or not at all when the keyring is being
// turned off.
TEST_F(KeyringDoc, TransportSwitchWithANewPop3PasswordStoresItOnce) {
    // Supplies the line that "pop3-password=-" reads in place of a value on the command line.
    const auto line = [](std::string_view) { return std::optional<std::string>("typed-pw"); };
    for (const char* keyring : {"keyring=on", "keyring=off"}) {
        SCOPED_TRACE(keyring);
        auto doc = Open();
        doc->sender = Sender("");
        ASSERT_TRUE(doc->SaveSenderSettings());
        // Cleared after the preparing save, so that only the command's own stores are counted.
        vault.calls.clear();
        std::ostringstream out, err;
        ASSERT_EQ(RunTransportCommand(*doc, {keyring, "pop3-password=-"}, line, out, err), kTransportExitOk)
            << err.str();
        const bool on = std::string(keyring) == "keyring=on";
        // The whole list is compared, so storing twice ("pop3", "pop3") fails just as storing
        // nothing does.
        EXPECT_EQ(Protocols(vault, "store"),
                  on ? std::vector<std::string>{"pop3"} : std::vector<std::string>{});
        EXPECT_EQ(FilePop3Password(), on ? "" : "typed-pw");
        if (on) {
            ASSERT_NE(vault.Find(kPop3), nullptr);
            EXPECT_EQ(*vault.Find(kPop3), "typed-pw");
        }
    }
}
