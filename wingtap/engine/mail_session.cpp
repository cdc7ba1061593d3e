#include "wingtap/engine/mail_session.h"

#include "common/fixed_text.h"
#include "common/sjis.h"
#include "wingtap/engine/message_compose.h"
#include "wingtap/store/sender_settings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace wingtap {

namespace {

// Receive failures that the user is told about, by their Windows error number.
constexpr int kReportedReceiveErrors[] = {
    platform::kWsaEINVAL,   platform::kWsaEWOULDBLOCK,  platform::kWsaEINPROGRESS,
    platform::kWsaENOTSOCK, platform::kWsaEMSGSIZE,     platform::kWsaEOPNOTSUPP,
    platform::kWsaENETDOWN, platform::kWsaECONNABORTED, platform::kWsaECONNRESET,
    platform::kWsaENOTCONN, platform::kWsaESHUTDOWN,    platform::kWsaNOTINITIALISED,
};

bool IsReportedReceiveError(int code) {
    for (int c : kReportedReceiveErrors)
        if (c == code) return true;
    return false;
}

// The same lines every time: HELO carries a fixed word, not the host's name.
constexpr std::string_view kHelo = "HELO kestrel\r\n";
constexpr std::string_view kData = "DATA\r\n";
constexpr std::string_view kQuit = "QUIT\r\n";

std::string Line(std::string_view verb, std::string_view arg, std::string_view tail = "") {
    std::string s;
    s.reserve(verb.size() + arg.size() + tail.size() + 2);
    s.append(verb).append(arg).append(tail).append("\r\n");
    return s;
}

// Overwrites a buffer that held the password before it is released.
void Wipe(std::string& s) {
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}

}  // namespace

int ReplyCode(const char* reply) { return static_cast<int>(std::strtol(reply, nullptr, 10)); }

CMailSession::CMailSession(platform::IPrompt& prompt, const common::IClock* clock)
    : prompt_(prompt), clock_(clock) {}

CMailSession::~CMailSession() = default;

size_t CMailSession::ReceiveReply(platform::TcpClient& socket, char* buffer, size_t size, char terminator) {
    if (size == 0) return 0;
    std::memset(buffer, 0, size);
    size_t total = 0;
    char piece[kPieceSize + 1];
    for (;;) {
        std::memset(piece, 0, sizeof piece);
        long n = socket.Receive(piece, kPieceSize);
        if (n == 0) break;  // closed by the peer
        if (n < 0) {
            int code = socket.LastError();
            if (IsReportedReceiveError(code)) {
                prompt_.Show(std::string("RxSocket: ") + platform::WsaErrorName(code),
                             platform::PromptButtons::Ok, platform::PromptIcon::Warning);
                std::memset(buffer, 0, size);  // the reply counts as empty
                return 0;
            }
            break;  // time-out and the rest: the reply ends as it stands
        }
        size_t len = static_cast<size_t>(n);
        if (total + len >= size) break;  // would leave no room for the terminating zero
        std::memcpy(buffer + total, piece, len);
        total += len;
        if (piece[len - 1] == terminator) break;
    }
    return total;
}

long CMailSession::WriteLine(platform::TcpClient& socket, std::string_view line) {
    // The line's own CR LF is its end; any CR, LF or NUL before it would start
    // a second command or header line with text taken from a field.
    std::string_view body = line;
    if (body.size() >= 2 && body.substr(body.size() - 2) == "\r\n") body.remove_suffix(2);
    if (body.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return -1;
    return socket.Send(line.data(), line.size());
}

size_t CMailSession::SendAll(platform::TcpClient& socket, std::string_view text) {
    size_t done = 0;
    while (done < text.size()) {
        size_t chunk = std::min(kLargestWrite, text.size() - done);
        long n = socket.Send(text.data() + done, chunk);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
        if (static_cast<size_t>(n) < chunk) break;  // the connection failed mid-write
    }
    return done;
}

int CMailSession::SendCommand(platform::TcpClient& socket, std::string_view line, int expectedCode) {
    long n = WriteLine(socket, line);
    if (n < 0 || static_cast<size_t>(n) != line.size()) return 1;
    char reply[kCommandReply];
    if (ReceiveReply(socket, reply, sizeof reply, '\n') < 3) return 2;
    return ReplyCode(reply) == expectedCode ? 0 : 3;
}

int CMailSession::ConnectAndGreet(platform::TcpClient& socket, std::string_view host, uint16_t defaultPort,
                                  bool smtp) {
    socket.SetTimeLimits(limits_);
    if (!socket.Create()) return 1;
    platform::HostPort hp = platform::SplitHostPort(host, defaultPort);
    if (!hp.ok || !socket.Connect(hp.host, hp.port)) {
        socket.Close();
        return 2;
    }
    char greeting[kGreetingReply];
    if (ReceiveReply(socket, greeting, sizeof greeting, '\n') < 3) {
        socket.Close();
        return 3;
    }
    bool good = smtp ? ReplyCode(greeting) == 220 : std::memcmp(greeting, "+OK", 3) == 0;
    if (!good) {
        socket.Close();
        return 4;
    }
    return 0;
}

int CMailSession::ConnectPop3(platform::TcpClient& socket, std::string_view host) {
    return ConnectAndGreet(socket, host, kPop3Port, false);
}

int CMailSession::ConnectSmtp(platform::TcpClient& socket, std::string_view host) {
    return ConnectAndGreet(socket, host, kSmtpPort, true);
}

int CMailSession::LoginPop3(platform::TcpClient& socket, std::string_view loginName,
                            std::string_view password) {
    struct Step {
        std::string line;
        int base;
    };
    Step steps[2] = {{Line("USER ", loginName), 0}, {Line("PASS ", password), 3}};
    int result = 0;
    for (Step& step : steps) {
        long n = WriteLine(socket, step.line);
        if (n < 0 || static_cast<size_t>(n) != step.line.size()) {
            result = step.base + 1;
            break;
        }
        char reply[kLoginReply];
        if (ReceiveReply(socket, reply, sizeof reply, '\n') < 3) {
            result = step.base + 2;
            break;
        }
        if (std::memcmp(reply, "+OK", 3) != 0) {
            result = step.base + 3;
            break;
        }
    }
    Wipe(steps[1].line);
    return result;
}

void CMailSession::QuitSession(platform::TcpClient& socket) {
    long n = WriteLine(socket, kQuit);
    if (n == static_cast<long>(kQuit.size())) {
        char reply[kGreetingReply];
        ReceiveReply(socket, reply, sizeof reply, '\n');
    }
    socket.Close();
}

int CMailSession::OpenSession(platform::TcpClient& socket, const SenderSettings& sender) {
    using common::FieldText;
    if (ConnectPop3(socket, FieldText(sender.pop3Server)) != 0) return 0;
    // A refused login is not logged out; the caller's socket closes with it.
    if (LoginPop3(socket, FieldText(sender.loginName), FieldText(sender.password)) != 0) return 0;
    QuitSession(socket);
    return ConnectSmtp(socket, FieldText(sender.smtpServer)) == 0 ? 1 : 0;
}

int CMailSession::SendEnvelope(platform::TcpClient& socket, std::string_view senderAddress,
                               std::string_view recipientAddress, std::string_view title,
                               std::string_view senderName, std::string_view recipientName) {
    int rc = SendCommand(socket, kHelo, 250);
    if (rc != 0) return rc;
    rc = SendCommand(socket, Line("MAIL FROM:<", senderAddress, ">"), 250);
    if (rc != 0) return 10 + rc;
    rc = SendCommand(socket, Line("RCPT TO:<", recipientAddress, ">"), 250);
    if (rc != 0) return 20 + rc;
    rc = SendCommand(socket, kData, 354);
    if (rc != 0) return 30 + rc;
    const std::string headers[] = {FromHeaderLine(senderName, senderAddress),
                                   ToHeaderLine(recipientName, recipientAddress), SubjectHeaderLine(title)};
    for (int i = 0; i < 3; ++i) {
        long n = WriteLine(socket, headers[i]);
        if (n < 0 || static_cast<size_t>(n) != headers[i].size()) return 41 + i;
    }
    return 0;
}

int CMailSession::ReadDataReply(platform::TcpClient& socket) {
    char reply[kGreetingReply];
    if (ReceiveReply(socket, reply, sizeof reply, '\n') < 3) return kDataNoReply;
    return ReplyCode(reply) == 250 ? 0 : kDataNotAccepted;
}

int CMailSession::SendMail(const SenderSettings& sender, const SendRequest& request, bool multipart) {
    using common::FieldText;
    timeStamp = clock_ ? clock_->Now() : std::time(nullptr);
    bodyText.clear();

    const std::string_view senderName = FieldText(sender.senderName);
    const std::string_view senderAddress = FieldText(sender.senderAddress);
    const std::string_view recipientName = FieldText(request.recipientName);
    const std::string_view recipientAddress = FieldText(request.recipientAddress);
    const std::string_view title = FieldText(request.title);
    const std::string attachName = multipart ? AttachmentNameOf(FieldText(request.attachFile)) : "";

    // Nothing that would end a command or header line early goes out: such a
    // value could smuggle in a command or a header of its own.
    if (FirstUnsafeValue({senderName, senderAddress, FieldText(sender.loginName), FieldText(sender.password),
                          recipientName, recipientAddress, title, attachName}) >= 0)
        return 0;

    // The files are read before connecting, so a file that cannot be read
    // costs no connection. The body text stays empty until the envelope is through.
    common::SjisResult textPath = common::SjisToUtf8(FieldText(request.textFile));
    std::string fileBody;
    if (!textPath.ok || !ReadBodyTextFile(textPath.text, fileBody)) return 0;
    std::string attachBytes;
    if (multipart) {
        common::SjisResult attachPath = common::SjisToUtf8(FieldText(request.attachFile));
        if (!attachPath.ok || !ReadAttachmentFile(attachPath.text, attachBytes)) return 0;
    }

    platform::TcpClient socket;
    if (OpenSession(socket, sender) != 1) return 0;

    int result;
    int envelope = SendEnvelope(socket, senderAddress, recipientAddress, title, senderName, recipientName);
    if (envelope != 0) {
        result = -envelope;
    } else {
        bodyText = ReplacePlaceholders(fileBody, recipientName, recipientAddress, timeStamp);
        size_t written = multipart
                             ? SendAll(socket, ComposeMultipartLayout(bodyText, attachName, attachBytes))
                             : SendAll(socket, ComposePlainLayout(bodyText));
        size_t end = SendAll(socket, kEndOfData);
        result = static_cast<int>(multipart ? written + end : end);
        // Only the server's 250 to the end of the data means it took the message.
        int data = end == kEndOfData.size() ? ReadDataReply(socket) : kDataNotWritten;
        if (data != 0) result = -data;
    }
    QuitSession(socket);
    return result;
}

int CMailSession::SendPlainMail(const SenderSettings& sender, const SendRequest& request) {
    return SendMail(sender, request, false);
}

int CMailSession::SendMultipartMail(const SenderSettings& sender, const SendRequest& request) {
    return SendMail(sender, request, true);
}

}  // namespace wingtap
