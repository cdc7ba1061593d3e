// One mail delivery: POP3 login and logout (which opens the relay for the
// sender), then one SMTP connection that hands over one message for one
// recipient. The message itself is composed straight onto the connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "common/local_time.h"
#include "platform/prompt.h"
#include "platform/tcp_client.h"

namespace wingtap {

struct SenderSettings;

// One recipient's mail: zero-terminated Shift-JIS strings. The two file fields
// are paths; an empty attachFile means no attachment.
struct SendRequest {
    char recipientName[128];
    char recipientAddress[256];
    char title[256];
    char textFile[256];
    char attachFile[256];
};

class CMailSession {
public:
    static constexpr uint16_t kPop3Port = 110;
    static constexpr uint16_t kSmtpPort = 25;
    static constexpr size_t kPieceSize = 255;      // bytes asked for by one receive
    static constexpr size_t kGreetingReply = 256;  // greeting and the reply to QUIT
    static constexpr size_t kLoginReply = 128;     // replies to USER and PASS
    static constexpr size_t kCommandReply = 1024;  // HELO, MAIL FROM, RCPT TO, DATA
    static constexpr size_t kLargestWrite = 1024;  // one write of SendAll

    // Messages about failed receives go to prompt; clock gives the time stamp
    // (the system clock when null). Both must outlive the session.
    explicit CMailSession(platform::IPrompt& prompt, const common::IClock* clock = nullptr);
    virtual ~CMailSession();
    CMailSession(const CMailSession&) = delete;
    CMailSession& operator=(const CMailSession&) = delete;

    // Time limits of every connection the session opens (connect 30 s, each
    // receive 60 s unless changed).
    void SetTimeLimits(const platform::TcpTimeLimits& limits) { limits_ = limits; }

    // Whole deliveries. Greater than 0: handed over and accepted (the plain
    // mail gives the 5 bytes of the end of the data, the multipart mail every
    // byte written after the header lines); 0: refused before connecting (a
    // value that would break a command or header line, a file that cannot be
    // read), or the POP3 / SMTP connect or login failed; negative: minus the
    // envelope code, or minus one of the end-of-data codes below.
    int SendPlainMail(const SenderSettings& sender, const SendRequest& request);
    int SendMultipartMail(const SenderSettings& sender, const SendRequest& request);

    // The end of the data was not written whole, got no reply, or a reply
    // other than 250: the message was not accepted.
    static constexpr int kDataNotWritten = 51;
    static constexpr int kDataNoReply = 52;
    static constexpr int kDataNotAccepted = 53;

    // 1 = SMTP connection ready on socket, 0 = not.
    int OpenSession(platform::TcpClient& socket, const SenderSettings& sender);
    // 0 ok; 1 socket not created; 2 not connected; 3 greeting shorter than 3
    // bytes; 4 greeting not "+OK". host may carry ":port".
    int ConnectPop3(platform::TcpClient& socket, std::string_view host);
    // 0 ok; 1 USER not written whole; 2 reply shorter than 3 bytes; 3 reply not
    // "+OK"; 4, 5, 6 the same for PASS.
    int LoginPop3(platform::TcpClient& socket, std::string_view loginName, std::string_view password);
    // Writes QUIT, reads one pending reply when the line went out, closes.
    void QuitSession(platform::TcpClient& socket);
    // As ConnectPop3; 4 = greeting code not 220.
    int ConnectSmtp(platform::TcpClient& socket, std::string_view host);
    // HELO, MAIL FROM, RCPT TO, DATA, then the From, To and Subject lines.
    // 0 ok; 1-3, 11-13, 21-23, 31-33 the failed command (10 x step + the
    // SendCommand code); 41, 42, 43 a header line not written whole.
    int SendEnvelope(platform::TcpClient& socket, std::string_view senderAddress,
                     std::string_view recipientAddress, std::string_view title, std::string_view senderName,
                     std::string_view recipientName);
    // line ends in CR LF. 0 ok; 1 not written whole (or refused: a CR, LF or
    // NUL before its end); 2 reply shorter than 3 bytes; 3 reply code differs.
    int SendCommand(platform::TcpClient& socket, std::string_view line, int expectedCode);
    // Reads one reply: pieces of at most 255 bytes joined until a piece ends in
    // terminator. A piece that would fill the buffer is dropped and ends the
    // reply. buffer receives size bytes (zero-filled first, always
    // zero-terminated). Returns the bytes placed in it.
    size_t ReceiveReply(platform::TcpClient& socket, char* buffer, size_t size, char terminator);
    // Writes text in writes of at most 1024 bytes; stops at the first failed
    // write. Returns the bytes written.
    size_t SendAll(platform::TcpClient& socket, std::string_view text);

    // The composed body (Shift-JIS, placeholders replaced); empty until a send
    // operation has read the text file.
    std::string bodyText;
    // Set to the current time as the first step of each send operation.
    time_t timeStamp = 0;

private:
    int ConnectAndGreet(platform::TcpClient& socket, std::string_view host, uint16_t defaultPort, bool smtp);
    // One write of a whole command or header line; a line with CR, LF or NUL
    // anywhere but its final CR LF is refused (-1) before it reaches the wire.
    long WriteLine(platform::TcpClient& socket, std::string_view line);
    int SendMail(const SenderSettings& sender, const SendRequest& request, bool multipart);
    int ReadDataReply(platform::TcpClient& socket);

    platform::IPrompt& prompt_;
    const common::IClock* clock_;
    platform::TcpTimeLimits limits_;
};

// The leading decimal number of a reply, read as strtol reads it (white space
// skipped, digits up to the first non-digit); 0 when there is none.
int ReplyCode(const char* reply);

}  // namespace wingtap
