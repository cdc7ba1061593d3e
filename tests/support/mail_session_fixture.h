// A mail session under test with short time limits, its transcript, a sender
// and a request of one plain mail (body.txt in a temporary folder); the test
// points the sender at its fake servers with UseServers.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "peers/fake_mail_server.h"
#include "platform/tcp_client.h"
#include "support/sender_settings.h"
#include "support/temp_dir.h"
#include "wingtap/engine/mail_session.h"
#include "wingtap/store/sender_settings.h"

namespace testsupport {

class MailSessionFixture : public ::testing::Test {
protected:
    // The sender signs in as login with password; a receive waits receiveMs.
    MailSessionFixture(const std::string& login, const std::string& password, int receiveMs) {
        limits.connectMs = 1000;
        limits.receiveMs = receiveMs;
        limits.sendMs = 1000;
        session.SetTimeLimits(limits);
        session.SetTranscript(&transcript);
        session.SetHelloName("client.example.jp");
        sender = SenderOf("", "", {.login = login, .password = password});
        common::SetFieldText(request.recipientName, "You");
        common::SetFieldText(request.recipientAddress, "you@example.jp");
        common::SetFieldText(request.title, "Hello");
        dir.Write("body.txt", "text\r\n");
        common::SetFieldText(request.textFile, dir / "body.txt");
    }
    void UseServers(const peers::MailResponder& r) {
        common::SetFieldText(sender.pop3Server, r.pop3Address());
        common::SetFieldText(sender.smtpServer, r.smtpAddress());
    }
    // The texts of the session's failures, in order.
    std::vector<std::string> FailureTexts() const {
        std::vector<std::string> t;
        for (const auto& f : session.Failures()) t.push_back(f.text);
        return t;
    }

    platform::TcpTimeLimits limits;
    wingtap::CMailSession session;
    std::ostringstream transcript;
    wingtap::SenderSettings sender{};
    wingtap::SendRequest request{};
    TempDir dir;
};

}  // namespace testsupport
