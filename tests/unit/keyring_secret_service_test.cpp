// The desktop keyring against a real gnome-keyring-daemon on a private
// session bus: items are stored, found (also when another tool stored them
// with the same attributes), replaced and removed; settings saved with the
// keyring on leave the files' password fields empty, a send signs in with the
// keyring's passwords (POP3 PASS and AUTH PLAIN against the fake servers) and
// follows a change made in the keyring; a locked keyring answers at once,
// shows no unlock prompt and fails an automatic send before any connection.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "common/file_util.h"
#include "common/fixed_text.h"
#include "common/local_time.h"
#include "common/sjis.h"
#include "peers/fake_mail_server.h"
#include "platform/keyring/keyring.h"
#include "platform/unattended.h"
#include "support/keyring_session.h"
#include "support/sender_settings.h"
#include "support/sjis_text.h"
#include "support/temp_dir.h"
#include "wingtap/engine/send_action.h"
#include "wingtap/engine/vault_passwords.h"
#include "wingtap/store/mail_transport_file.h"
#include "wingtap/store/wingtap_doc.h"

using namespace wingtap;
using common::FieldText;
using common::SetFieldText;
using platform::KeyringKey;
using platform::KeyringStatus;
using testsupport::Sjis;

namespace {

KeyringSession* gSession = nullptr;

class KeyringEnvironment : public ::testing::Environment {
public:
    void SetUp() override { gSession = new KeyringSession(true); }
    void TearDown() override {
        delete gSession;
        gSession = nullptr;
    }
};
[[maybe_unused]] auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new KeyringEnvironment);

class SecretServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(gSession->BusAddress().empty()) << "dbus-daemon did not start";
        ASSERT_TRUE(gSession->KeyringUp()) << "gnome-keyring-daemon did not answer:\n"
                                           << gSession->KeyringLog();
    }
};

std::string Base64(const std::string& in) {
    static const char* const k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(in[i]) << 16;
        if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
        if (i + 2 < in.size()) v |= static_cast<unsigned char>(in[i + 2]);
        out += k[(v >> 18) & 63];
        out += k[(v >> 12) & 63];
        out += i + 1 < in.size() ? k[(v >> 6) & 63] : '=';
        out += i + 2 < in.size() ? k[v & 63] : '=';
    }
    return out;
}

// The login keyring as a keyring manager locks it.
void LockLoginKeyring() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_NE(service, nullptr) << error->message;
    SecretCollection* login = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                               SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(login, nullptr);
    GList one = {login, nullptr, nullptr};
    EXPECT_EQ(secret_service_lock_sync(service, &one, nullptr, nullptr, &error), 1);
    ASSERT_TRUE(secret_collection_get_locked(login));
    g_object_unref(login);
    g_object_unref(service);
}

// Unlocks it again with its password, without a prompt (gnome-keyring's own
// interface for that), so that the tests after this one find it open.
void UnlockLoginKeyring() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    GError* error = nullptr;
    GVariant* opened = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
        "OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string("")), G_VARIANT_TYPE("(vo)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    ASSERT_NE(opened, nullptr) << error->message;
    GVariant* output = nullptr;
    const char* session = nullptr;
    g_variant_get(opened, "(v&o)", &output, &session);
    const std::string password = KeyringSession::kLoginPassword;
    GVariant* secret = g_variant_new(
        "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.data(), password.size(), 1), "text/plain");
    GVariant* unlocked = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
        g_variant_new("(o@(oayays))", "/org/freedesktop/secrets/collection/login", secret), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    EXPECT_NE(unlocked, nullptr) << (error ? error->message : "");
    if (unlocked) g_variant_unref(unlocked);
    g_variant_unref(output);
    g_variant_unref(opened);
    g_object_unref(bus);
}

// Runs one send of a single mail with these settings, as the send button does.
struct SendRun {
    SendActionReport report;
    std::chrono::milliseconds took{};
    std::string log;  // the send log's text (UTF-8)
};

SendRun Send(const TempDir& dir, const SenderSettings& sender, const MailTransportSettings& transport) {
    std::filesystem::create_directories(dir / "log");
    std::filesystem::create_directories(dir / "keep");
    dir.Write("body.txt", Sjis("本文です。\r\n"));
    SendForm form;
    form.title = Sjis("件名");
    form.textFile = dir / "body.txt";
    form.recipientName = Sjis("宛先");
    form.recipientAddress = "you@example.jp";
    common::FixedClock clock{common::MakeLocalTime(2024, 5, 1, 9, 0, 0)};
    CSendAction action(sender, dir.path(), PlanSend(form, dir.path()), &clock);
    action.SetTransport(transport);
    action.SetTimeLimits({5000, 5000, 5000});
    action.SetPasswordVault(&DesktopKeyringVault());
    const auto start = std::chrono::steady_clock::now();
    SendRun run;
    run.report = action.Run();
    run.took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (!run.report.attempts.empty()) {
        std::ifstream in(run.report.attempts[0].logPath, std::ios::binary);
        run.log = common::SjisToUtf8Lossy(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    return run;
}

// The last PASS and AUTH lines the servers got.
std::string Pop3Pass(peers::MailResponder& server) {
    std::string pass;
    for (const std::string& l : server.Pop3Lines())
        if (l.compare(0, 5, "PASS ") == 0) pass = l.substr(5, l.find('\r') - 5);
    return pass;
}

std::string AuthLine(peers::MailResponder& server) {
    std::string auth;
    for (const auto& m : server.Mails())
        for (const std::string& c : m.commands)
            if (c.compare(0, 5, "AUTH ") == 0) auth = c.substr(0, c.find('\r'));
    return auth;
}

const std::map<std::string, std::string> kOffersAuth = {{"EHLO", "250-fake\r\n250 AUTH PLAIN LOGIN\r\n"},
                                                        {"AUTH", "235 2.7.0 accepted\r\n"}};

}  // namespace

TEST_F(SecretServiceTest, ItemsAreStoredFoundReplacedAndRemovedByTheirFourAttributes) {
    const KeyringKey key{"Wingtap", "pop.items.example", "alice", "pop3"};
    EXPECT_EQ(platform::KeyringLookup(key).status, KeyringStatus::NotFound);
    ASSERT_TRUE(platform::KeyringStore(key, "label", "first").ok());
    ASSERT_TRUE(platform::KeyringStore(key, "label", "second").ok());  // replaces, no second item
    {
        const platform::KeyringResult r = platform::KeyringLookup(key);
        ASSERT_TRUE(r.ok()) << r.problem;
        EXPECT_EQ(r.secret, "second");
    }
    // Each attribute tells items apart.
    for (const KeyringKey& other : {KeyringKey{"Other", key.server, key.user, key.protocol},
                                    KeyringKey{key.program, "pop2.items.example", key.user, key.protocol},
                                    KeyringKey{key.program, key.server, "bob", key.protocol},
                                    KeyringKey{key.program, key.server, key.user, "smtp"}}) {
        EXPECT_EQ(platform::KeyringLookup(other).status, KeyringStatus::NotFound)
            << other.program << other.server << other.user << other.protocol;
    }
    EXPECT_TRUE(platform::KeyringRemove(key).ok());
    EXPECT_EQ(platform::KeyringLookup(key).status, KeyringStatus::NotFound);

    // What another tool stored under its own schema with the same attributes
    // (as "secret-tool store" does) is found.
    const SecretSchema generic = {"org.freedesktop.Secret.Generic",
                                  SECRET_SCHEMA_NONE,
                                  {{"program", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                   {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                   {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                   {"protocol", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                   {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                  0,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr};
    ASSERT_TRUE(secret_password_store_sync(&generic, SECRET_COLLECTION_DEFAULT, "by another tool", "パス語",
                                           nullptr, nullptr, "program", "Wingtap", "server",
                                           key.server.c_str(), "user", "alice", "protocol", "pop3", nullptr));
    const platform::KeyringResult r = platform::KeyringLookup(key);
    ASSERT_TRUE(r.ok()) << r.problem;
    EXPECT_EQ(r.secret, "パス語");
}

TEST_F(SecretServiceTest, SavedPasswordsLeaveTheFilesAndASendSignsInWithWhatTheKeyringHoldsNow) {
    TempDir dir;
    peers::MailResponder server(kOffersAuth);
    const ScrambleKey key = BuildScrambleKey(ScrambleKeySource());
    {
        CWingtapDoc doc(dir / "Wingtap", {}, key, dir.path());
        doc.SetPasswordVault(&DesktopKeyringVault());
        SetFieldText(doc.sender.senderAddress, "alice@example.jp");
        SetFieldText(doc.sender.pop3Server, server.pop3Address());
        SetFieldText(doc.sender.smtpServer, server.smtpAddress());
        SetFieldText(doc.sender.loginName, "alice");
        SetFieldText(doc.sender.password, Sjis("pop-一"));
        doc.transport.useKeyring = true;
        doc.transport.smtpAuth = SmtpAuthMethod::Plain;
        doc.transport.allowClearAuth = true;
        doc.transport.authPassword = "auth-1";
        const common::Status saved = doc.SaveTransportSettings();
        ASSERT_TRUE(saved.ok()) << saved.message();
    }
    // The files keep their layout and empty password fields.
    SenderSettings onDisk{};
    ASSERT_TRUE(SenderSettingsFromFileBytes(onDisk, dir.Read(kSenderSettingsFileName), key));
    EXPECT_EQ(FieldText(onDisk.password), "");
    EXPECT_EQ(FieldText(onDisk.loginName), "alice");
    MailTransportSettings transportOnDisk;
    ASSERT_EQ(LoadMailTransport(dir / kMailTransportFileName, transportOnDisk, key),
              TransportFileStatus::Loaded);
    EXPECT_EQ(transportOnDisk.authPassword, "");
    EXPECT_TRUE(transportOnDisk.useKeyring);

    // A new start sends with what the keyring holds.
    CWingtapDoc doc(dir / "Wingtap", {}, key, dir.path());
    {
        const SendRun run = Send(dir, doc.sender, doc.transport);
        ASSERT_EQ(run.report.sent, 1) << run.log;
        EXPECT_EQ(Pop3Pass(server), Sjis("pop-一"));  // Shift-JIS on the wire, as the settings hold it
        EXPECT_EQ(AuthLine(server), "AUTH PLAIN " + Base64(std::string("\0alice\0auth-1", 13)));
    }

    // Changed in the keyring (by a keyring manager): the next send follows.
    const platform::KeyringKey pop3{"Wingtap", server.pop3Address(), "alice", "pop3"};
    const platform::KeyringKey smtp{"Wingtap", server.smtpAddress(), "alice", "smtp"};
    EXPECT_EQ(platform::KeyringLookup(pop3).secret, "pop-一");  // UTF-8 there
    ASSERT_TRUE(platform::KeyringStore(pop3, "changed", "pop-2").ok());
    ASSERT_TRUE(platform::KeyringStore(smtp, "changed", "auth-2").ok());
    const SendRun run = Send(dir, doc.sender, doc.transport);
    ASSERT_EQ(run.report.sent, 1) << run.log;
    EXPECT_EQ(Pop3Pass(server), "pop-2");
    EXPECT_EQ(AuthLine(server), "AUTH PLAIN " + Base64(std::string("\0alice\0auth-2", 13)));
}

// Last in the file: it marks the process unattended, which is never undone.
TEST_F(SecretServiceTest, ALockedKeyringFailsAnAutomaticSendAtOnceWithoutAnUnlockPrompt) {
    TempDir dir;
    peers::MailResponder server(kOffersAuth);
    const SenderSettings sender = testsupport::SenderOf(server, testsupport::KeyringAlice());
    ASSERT_TRUE(
        platform::KeyringStore({"Wingtap", server.pop3Address(), "alice", "pop3"}, "l", "pop-pw").ok());
    MailTransportSettings transport;
    transport.useKeyring = true;
    transport.smtpAuth = SmtpAuthMethod::Plain;
    transport.allowClearAuth = true;

    platform::SetUnattended();  // as Wingtap /sendon /quit runs
    LockLoginKeyring();
    const size_t logBefore = gSession->KeyringLog().size();

    const SendRun run = Send(dir, sender, transport);
    server.Stop();
    ASSERT_EQ(run.report.attempts.size(), 1u);
    const AttemptReport& a = run.report.attempts[0];
    EXPECT_EQ(a.result, AttemptResult::Failed);
    EXPECT_EQ(a.failure.kind, FailureKind::Final);
    EXPECT_EQ(a.tries, 0);
    EXPECT_EQ(server.pop3Connections(), 0);
    EXPECT_EQ(server.smtpConnections(), 0);
    EXPECT_NE(run.log.find("理由: キーリングから POP3 のパスワード (alice@" + server.pop3Address() +
                           ") を取り出せないため送信しませんでした: キーリングがロックされています"),
              std::string::npos)
        << run.log;
    // Far below the keyring's time limit: nothing waited for a person.
    EXPECT_LT(run.took, std::chrono::seconds(3));
    EXPECT_LT(run.took, platform::kKeyringLimit / 2);

    // Saving while it is locked keeps the password in the file (said once),
    // again without a prompt.
    {
        CWingtapDoc doc(dir / "Wingtap", {}, BuildScrambleKey(ScrambleKeySource()), dir.path());
        doc.SetPasswordVault(&DesktopKeyringVault());
        doc.sender = sender;
        SetFieldText(doc.sender.password, "typed");
        doc.transport = transport;
        const common::Status s = doc.SaveSenderSettings();
        EXPECT_EQ(s.severity(), common::Severity::Warning);
        EXPECT_NE(s.message().find("キーリングがロックされています"), std::string::npos) << s.message();
        SenderSettings onDisk{};
        ASSERT_TRUE(SenderSettingsFromFileBytes(onDisk, dir.Read(kSenderSettingsFileName),
                                                BuildScrambleKey(ScrambleKeySource())));
        EXPECT_EQ(FieldText(onDisk.password), "typed");
    }
    // gnome-keyring writes a line whenever it is asked to show a prompt.
    EXPECT_EQ(gSession->KeyringLog().substr(logBefore).find("prompt"), std::string::npos)
        << gSession->KeyringLog().substr(logBefore);

    // Where a person saves, the keyring is asked to unlock (its prompt); with
    // no prompt to show here it stays locked, which is said as such.
    const platform::KeyringResult personal = platform::KeyringStore(
        {"Wingtap", server.pop3Address(), "alice", "pop3"}, "l", "typed", {platform::kKeyringLimit, true});
    EXPECT_EQ(personal.status, KeyringStatus::Locked) << personal.problem;
    EXPECT_NE(gSession->KeyringLog().substr(logBefore).find("prompt"), std::string::npos);

    UnlockLoginKeyring();
    EXPECT_TRUE(platform::KeyringLookup({"Wingtap", server.pop3Address(), "alice", "pop3"}).ok());
}
