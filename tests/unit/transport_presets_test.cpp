// The provider presets: the server field each gives from the one the user has,
// and the choices each applies.
#include "wingtap/engine/transport_presets.h"

#include <gtest/gtest.h>

#include <string>

using namespace wingtap;

namespace {

const TransportPreset& Named(const std::string& start) {
    for (const TransportPreset& p : TransportPresets())
        if (std::string(p.name).rfind(start, 0) == 0) return p;
    ADD_FAILURE() << start;
    return TransportPresets().front();
}

}  // namespace

TEST(TransportPresets, ServerFieldOfEachPreset) {
    struct Case {
        const char* preset;
        const char* current;
        const char* server;
    } cases[] = {
        {"Gmail (OAuth2", "", "smtp.gmail.com:587"},
        {"Gmail (アプリ", "smtp.example.jp:25", "smtp.gmail.com:465"},
        {"Outlook.com", "", "smtp-mail.outlook.com:587"},
        {"Microsoft 365", "", "smtp.office365.com:587"},
        {"iCloud", "", "smtp.mail.me.com:587"},
        // The submission preset keeps the host the user has.
        {"サブミッション", "mail.example.jp", "mail.example.jp:587"},
        {"サブミッション", " mail.example.jp:25 ", "mail.example.jp:587"},
        {"サブミッション", "[2001:db8::1]:25", "[2001:db8::1]:587"},
        {"サブミッション", "2001:db8::1", "[2001:db8::1]:587"},
        {"サブミッション", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + " / " + c.current);
        EXPECT_EQ(PresetSmtpServer(Named(c.preset), c.current), c.server);
    }
}

TEST(TransportPresets, EachAppliesEncryptionMechanismAndNoPop3Login) {
    for (const TransportPreset& p : TransportPresets()) {
        SCOPED_TRACE(p.name);
        MailTransportSettings t;  // POP3 login on, no AUTH, clear
        t.authUser = "kept";
        t.tokenCommand = "kept";
        ApplyPreset(p, t);
        // Every published relay wants encryption and AUTH, and no POP3 login.
        EXPECT_NE(t.smtpMode, TransportMode::Plain);
        EXPECT_NE(t.smtpAuth, SmtpAuthMethod::None);
        EXPECT_FALSE(t.popBeforeSmtp);
        EXPECT_EQ(t.authUser, "kept");
        EXPECT_EQ(t.tokenCommand, "kept");
        // The port goes with the encryption: 465 is TLS from the first byte.
        EXPECT_EQ(p.port == 465, p.smtpMode == TransportMode::Tls);
    }
    EXPECT_EQ(Named("Outlook.com").auth, SmtpAuthMethod::XOAuth2);
    EXPECT_EQ(Named("Microsoft 365").auth, SmtpAuthMethod::XOAuth2);
}
