// One mail delivery: POP3 login and logout (which opens the relay for the
// sender), then one SMTP connection that hands over one message for one
// recipient. The message itself is composed straight onto the connection.
//
// By default both connections are clear text, the POP3 login always happens
// and SMTP starts with HELO, byte for byte as the servers of the sender
// settings have always been spoken to. SetTransport opts in to TLS (from the
// first byte, or after STARTTLS / STLS), SMTP AUTH after EHLO, and leaving the
// POP3 login out. TLS never falls back to clear text: when it cannot start,
// the connection closes without another word and Failures() says why.
//
// The session never talks to the user. A failed receive that the user must be
// told about is recorded in Failures() with its message text, and the caller
// (the window or tool that owns a prompt) shows it after the call returns. A
// transcript of the dialogue can be written to a stream for logs and reports.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/local_time.h"
#include "platform/tcp_client.h"
#include "wingtap/engine/delivery_failure.h"
#include "wingtap/engine/smtp_auth.h"
#include "wingtap/store/mail_transport.h"

namespace platform {
class TlsClientContext;
}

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

// Result of ConnectPop3 and ConnectSmtp.
enum class ConnectResult : int {
    Ok = 0,
    NotCreated = 1,     // the socket could not be created
    NotConnected = 2,   // bad server field, name lookup or connect failed
    ShortGreeting = 3,  // greeting shorter than 3 bytes (none before the time limit)
    BadGreeting = 4,    // POP3: not "+OK"; SMTP: reply code not 220
    TlsFailed = 5,      // TLS from the first byte, or after STLS, did not start (see Failures())
};

// Result of SetUpSmtp, the exchange after the SMTP greeting when TLS or AUTH
// is used. Every value but Ok adds its reason to Failures().
enum class SmtpSetupResult : int {
    Ok = 0,
    EhloNotWritten = 1,  // the CommandResult of EHLO, as HELO's
    EhloShortReply = 2,
    EhloRefused = 3,
    StartTlsNotOffered = 4,  // STARTTLS chosen and not in the reply to EHLO: closed, nothing more said
    StartTlsRefused = 5,     // STARTTLS not written, or not answered 220: closed
    TlsFailed = 6,           // the handshake or the certificate check failed: closed
    AuthNotOffered = 7,      // no AUTH, or not the chosen mechanism, in the reply to EHLO
    AuthRefused = 8,         // an AUTH step not written, or not answered 334 / 235
    ClearAuthRefused = 9,    // AUTH without TLS while that is not allowed: nothing sent
};

// Result of LoginPop3: 1-3 for USER, 4-6 the same for PASS.
enum class LoginResult : int {
    Ok = 0,
    UserNotWritten = 1,
    UserShortReply = 2,  // reply to USER shorter than 3 bytes
    UserRefused = 3,     // reply to USER not "+OK"
    PassNotWritten = 4,
    PassShortReply = 5,
    PassRefused = 6,
};

// Result of SendCommand.
enum class CommandResult : int {
    Ok = 0,
    NotWritten = 1,  // not written whole, or refused: a CR, LF or NUL before its end
    ShortReply = 2,  // reply shorter than 3 bytes
    WrongCode = 3,   // reply code differs from the expected one
};

// The commands of the envelope, in order; their number is the tens of the
// envelope code (see EnvelopeCode).
enum class EnvelopeStep : int { Helo = 0, MailFrom = 1, RcptTo = 2, Data = 3 };

// Result of SendEnvelope: 10 x the step + the CommandResult of its command,
// or 41-43 for a header line not written whole.
enum class EnvelopeResult : int {
    Ok = 0,
    HeloNotWritten = 1,
    HeloShortReply = 2,
    HeloRefused = 3,
    MailFromNotWritten = 11,
    MailFromShortReply = 12,
    MailFromRefused = 13,
    MailFromOverSize = 14,  // not sent: the mail is larger than the SIZE the server announced
    RcptToNotWritten = 21,
    RcptToShortReply = 22,
    RcptToRefused = 23,  // also 251: only the exact 250 passes
    DataNotWritten = 31,
    DataShortReply = 32,
    DataRefused = 33,
    FromLineNotWritten = 41,
    ToLineNotWritten = 42,
    SubjectLineNotWritten = 43,
};

// The one place where an envelope command's failure becomes its code.
constexpr EnvelopeResult EnvelopeCode(EnvelopeStep step, CommandResult rc) {
    return rc == CommandResult::Ok
               ? EnvelopeResult::Ok
               : static_cast<EnvelopeResult>(10 * static_cast<int>(step) + static_cast<int>(rc));
}

// What became of the end of the data once the message was written.
enum class EndOfDataResult : int {
    Ok = 0,            // the server answered 250: the message was taken
    NotWritten = 51,   // the terminator was not written whole
    NoReply = 52,      // no reply (shorter than 3 bytes)
    NotAccepted = 53,  // a reply other than 250
};

// Result of OpenSession.
enum class OpenResult : int { NotReady = 0, Ready = 1 };

// What a whole delivery (CMailSession::SendPlainMail, SendMultipartMail) came to.
struct MailSendResult {
    enum class Outcome {
        Sent,            // handed over and accepted: the server's 250 to the end of the data
        NotSent,         // refused before connecting (a value that would break a command or
                         // header line, a file that cannot be read, SMTP AUTH over clear text
                         // without leave), or the POP3 / SMTP connect, TLS, login or AUTH failed
        EnvelopeFailed,  // a command or header line before the message: envelope says which
        EndFailed,       // the message went out, its end did not get the 250: end says why
    };
    Outcome outcome = Outcome::NotSent;
    EnvelopeResult envelope = EnvelopeResult::Ok;  // with EnvelopeFailed
    EndOfDataResult end = EndOfDataResult::Ok;     // with EndFailed
    // With Sent: the plain mail's 5 bytes of the end of the data, the
    // multipart mail's every byte written after the header lines.
    size_t bytesWritten = 0;

    static constexpr MailSendResult SentWith(size_t bytes) { return {Outcome::Sent, {}, {}, bytes}; }
    static constexpr MailSendResult NotSentAtAll() { return {}; }
    static constexpr MailSendResult Failed(EnvelopeResult r) { return {Outcome::EnvelopeFailed, r, {}, 0}; }
    static constexpr MailSendResult Failed(EndOfDataResult r) { return {Outcome::EndFailed, {}, r, 0}; }
    bool Sent() const { return outcome == Outcome::Sent; }
    bool operator==(const MailSendResult&) const = default;
};

// A failure the user must be told about, with the message that used to be
// shown in a box with an OK button only ("RxSocket: WSAECONNRESET").
struct SessionFailure {
    int socketError = 0;  // Windows socket error number
    std::string text;
};

class CMailSession {
public:
    static constexpr uint16_t kPop3Port = 110;
    static constexpr uint16_t kSmtpPort = 25;
    static constexpr uint16_t kPop3TlsPort = 995;         // POP3 in TLS from the first byte
    static constexpr uint16_t kSmtpSubmissionPort = 587;  // SMTP with STARTTLS
    static constexpr uint16_t kSmtpTlsPort = 465;         // SMTP in TLS from the first byte
    // The port used when a server field carries none.
    static constexpr uint16_t DefaultPop3Port(TransportMode mode) {
        return mode == TransportMode::Tls ? kPop3TlsPort : kPop3Port;
    }
    static constexpr uint16_t DefaultSmtpPort(TransportMode mode) {
        return mode == TransportMode::Tls        ? kSmtpTlsPort
               : mode == TransportMode::StartTls ? kSmtpSubmissionPort
                                                 : kSmtpPort;
    }
    static constexpr size_t kPieceSize = 255;      // bytes asked for by one receive
    static constexpr size_t kGreetingReply = 256;  // greeting and the reply to QUIT
    static constexpr size_t kLoginReply = 128;     // replies to USER and PASS
    static constexpr size_t kCommandReply = 1024;  // HELO, MAIL FROM, RCPT TO, DATA, STARTTLS, AUTH
    static constexpr size_t kEhloReply = 4096;     // EHLO: one line per extension
    static constexpr size_t kLargestWrite = 1024;  // one write of SendAll
    // The longest a whole send operation may take, connects and replies included.
    static constexpr std::chrono::milliseconds kDefaultSessionLimit = std::chrono::minutes(5);

    // clock gives the time stamp (the system clock when null); it must outlive
    // the session.
    explicit CMailSession(const common::IClock* clock = nullptr);
    virtual ~CMailSession();
    CMailSession(const CMailSession&) = delete;
    CMailSession& operator=(const CMailSession&) = delete;

    // Time limits of every connection the session opens (connect 30 s, each
    // reply 60 s unless changed; the receive limit bounds a whole reply, however
    // many pieces it comes in).
    void SetTimeLimits(const platform::TcpTimeLimits& limits) { limits_ = limits; }
    // The whole of each send operation (both connections) ends by this limit:
    // whatever is still waiting then fails as a time-out would.
    void SetSessionTimeLimit(std::chrono::milliseconds limit) { sessionLimit_ = limit; }
    // Every line sent and received, and what happened to the connections, is
    // written to out (null: nothing). The password shows as "********" and the
    // message after the header lines only by its size; so do the AUTH lines
    // that carry the user name or password. out must outlive the session's calls.
    void SetTranscript(std::ostream* out) { transcript_ = out; }
    // Called just before the end of the data goes out: from then on the mail
    // may be delivered whatever happens to this process (null: nothing).
    void SetBeforeEndOfData(std::function<void()> hook) { beforeEndOfData_ = std::move(hook); }
    // Called as soon as the server's 250 to the end of the data is read, before
    // QUIT: from then on the mail is the server's (null: nothing).
    void SetOnAccepted(std::function<void()> hook) { onAccepted_ = std::move(hook); }
    // Encryption, SMTP AUTH and the POP3 login choice of the connections the
    // session opens. Default-constructed settings: clear-text POP3 login, then
    // plain SMTP with HELO, byte for byte as without this call. The TLS
    // context (trusted authorities, resumable sessions) is shared with other
    // sessions that use the same extra authorities file.
    void SetTransport(const MailTransportSettings& t);
    const MailTransportSettings& Transport() const { return transport_; }
    // The longest the password and token commands may run (30 s unless changed);
    // one that takes longer is ended and the send fails.
    void SetCommandTimeLimit(std::chrono::milliseconds limit) { commandLimit_ = limit; }

    // How the log names the commands of the transport settings.
    static constexpr std::string_view kPasswordCommandName = "パスワードコマンド";
    static constexpr std::string_view kTokenCommandName = "トークンコマンド";

    // Failures the user must be told about, oldest first. Each send operation
    // starts with an empty list; the lower-level calls below add to it.
    const std::vector<SessionFailure>& Failures() const { return failures_; }
    // Why the last send operation did not deliver, and whether another try may
    // (delivery_failure.h): the first thing that went wrong. Kind None after
    // a delivery. The lower-level calls below record theirs too.
    const DeliveryFailure& Failure() const { return failure_; }

    // The name given in EHLO and HELO; empty (the default): the machine's
    // fully qualified name, else the connection's address literal (hello_name.h).
    void SetHelloName(std::string name) { helloName_ = std::move(name); }

    // Whole deliveries (MailSendResult says what became of each).
    MailSendResult SendPlainMail(const SenderSettings& sender, const SendRequest& request);
    MailSendResult SendMultipartMail(const SenderSettings& sender, const SendRequest& request);

    // POP3 connect, login and logout (unless the transport leaves the login
    // out), then the SMTP connect and, when TLS or AUTH is used, SetUpSmtp
    // with the transport's AUTH user and password (the POP3 login name and
    // password where those are empty); on Ready the SMTP connection is open on
    // socket. Before any connection, the password command (when set) gives the
    // password of both the POP3 login and a password AUTH, and for XOAUTH2 and
    // OAUTHBEARER the token command gives the token; a command that fails (or
    // no token command) ends the session with its problem as the failure.
    // Returns: Ready; NotReady (whatever failed; a refused login is not logged
    // out, the socket closes with its owner; a failed SetUpSmtp is quit when
    // the connection is still open).
    OpenResult OpenSession(platform::TcpClient& socket, const SenderSettings& sender);

    // host may carry ":port" (default DefaultPop3Port of the transport's mode).
    // In Tls mode the handshake comes before the greeting; in StartTls mode
    // "STLS" follows it and must be answered "+OK" before the handshake.
    // Returns: Ok (connection open); NotCreated; NotConnected; ShortGreeting;
    // BadGreeting (not "+OK", compared case-sensitively); TlsFailed. Any
    // failure closes.
    ConnectResult ConnectPop3(platform::TcpClient& socket, std::string_view host);

    // "USER %s" then "PASS %s", each reply judged on its first three bytes.
    // Returns: Ok; UserNotWritten, UserShortReply, UserRefused; PassNotWritten,
    // PassShortReply, PassRefused. Nothing is closed here.
    LoginResult LoginPop3(platform::TcpClient& socket, std::string_view loginName, std::string_view password);

    // Writes QUIT, reads one pending reply when the line went out, closes.
    void QuitSession(platform::TcpClient& socket);

    // host may carry ":port" (default DefaultSmtpPort of the transport's mode).
    // In Tls mode the handshake comes before the greeting.
    // Returns: Ok (connection open); NotCreated; NotConnected; ShortGreeting;
    // BadGreeting (reply code not 220); TlsFailed. Any failure closes.
    ConnectResult ConnectSmtp(platform::TcpClient& socket, std::string_view host);

    // After the greeting: "EHLO <name>" (see SetHelloName). A server that
    // refuses EHLO with a 5xx is greeted with HELO instead (SendEnvelope says
    // it), unless TLS or AUTH is chosen, which need EHLO. In StartTls mode
    // STARTTLS (offered in the reply, answered 220), the handshake and EHLO
    // again; then, when AUTH is chosen, AUTH PLAIN or AUTH LOGIN with user and
    // password (Shift-JIS; sent as UTF-8) until the server answers 235, or
    // AUTH XOAUTH2 / OAUTHBEARER with user and an access token in place of the
    // password (a 334 error challenge is answered and fails with its status). The
    // reply to EHLO tells whether the server announces SIZE.
    // A failure of STARTTLS or TLS closes the connection at once; nothing else
    // is closed here.
    // Returns: Ok; the SmtpSetupResult of the first step that failed.
    SmtpSetupResult SetUpSmtp(platform::TcpClient& socket, std::string_view authUser,
                              std::string_view authPassword);

    // HELO (left out after SetUpSmtp said EHLO), MAIL FROM, RCPT TO, DATA,
    // then the From, To and Subject lines. Where the server announced SIZE,
    // MAIL FROM declares the size of the mail about to go (as the whole
    // delivery computes it before the envelope), and
    // a mail larger than the server's limit is not offered at all.
    // Returns: Ok; for a failed command EnvelopeCode(step, its CommandResult)
    // (HeloNotWritten .. DataRefused, 1-3, 11-13, 21-23, 31-33);
    // MailFromOverSize (14); FromLineNotWritten, ToLineNotWritten,
    // SubjectLineNotWritten (41-43).
    EnvelopeResult SendEnvelope(platform::TcpClient& socket, std::string_view senderAddress,
                                std::string_view recipientAddress, std::string_view title,
                                std::string_view senderName, std::string_view recipientName);

    // line ends in CR LF; the reply's code must be expectedCode exactly.
    // Returns: Ok; NotWritten (also when a CR, LF or NUL comes before its end);
    // ShortReply; WrongCode.
    CommandResult SendCommand(platform::TcpClient& socket, std::string_view line, int expectedCode);

    // Reads one reply: pieces of at most 255 bytes, joined until a line ending
    // in terminator is the reply's final line (one that is not "NNN-", the
    // continuation of a multi-line reply). The socket's receive limit bounds the
    // whole reply. buffer receives size bytes (zero-filled first, always
    // zero-terminated). A piece that would fill the buffer is not kept, and
    // neither is anything after it, but the rest of the reply is still read so
    // that it cannot pass for the next one. A peer that closes ends the reply
    // with what came. A reply that is not complete by its time limit, or a
    // failed receive, counts as empty; a failed receive the user must hear
    // about is added to Failures().
    // Returns: the bytes placed in buffer.
    size_t ReceiveReply(platform::TcpClient& socket, char* buffer, size_t size, char terminator);

    // Writes text in writes of at most 1024 bytes; stops at the first failed
    // write.
    // Returns: the bytes written.
    size_t SendAll(platform::TcpClient& socket, std::string_view text);

    // The composed body (Shift-JIS, placeholders replaced); empty until a send
    // operation has read the text file.
    std::string bodyText;
    // Set to the current time as the first step of each send operation.
    time_t timeStamp = 0;

private:
    ConnectResult ConnectAndGreet(platform::TcpClient& socket, std::string_view host, bool smtp);
    // The handshake on the connection just made; false (with its failure
    // recorded) when TLS did not start. The caller closes.
    bool StartTlsOn(platform::TcpClient& socket, bool smtp);
    SmtpSetupResult Ehlo(platform::TcpClient& socket, SmtpCapabilities& capabilities);
    // secret: the password (Shift-JIS unless secretIsUtf8: a command's output
    // goes as it came), or the access token of XOAUTH2 / OAUTHBEARER.
    SmtpSetupResult SetUpSmtp(platform::TcpClient& socket, std::string_view authUser, std::string_view secret,
                              bool secretIsUtf8);
    SmtpSetupResult Authenticate(platform::TcpClient& socket, const SmtpCapabilities& capabilities,
                                 std::string_view user, std::string_view secret, bool secretIsUtf8);
    SmtpSetupResult AuthenticateWithToken(platform::TcpClient& socket, std::string_view mechanism,
                                          std::string_view user, std::string_view token);
    // Runs a password or token command; false (its problem recorded) when it failed.
    bool RunCommandFor(const std::string& command, std::string_view what, std::string& secret);
    // TLS or AUTH is chosen for SMTP: EHLO is a must, HELO will not do.
    bool NeedsExtendedHello() const {
        return transport_.smtpMode != TransportMode::Plain || transport_.smtpAuth != SmtpAuthMethod::None;
    }
    std::string HelloLine(std::string_view verb, const platform::TcpClient& socket) const;
    // Records the failure unless an earlier one of the same operation is there.
    void Fail(FailureKind kind, int replyCode, std::string reason, bool senderSettings = false);
    // Records a command whose reply was short or not the expected one, from
    // the reply ReceiveReply kept last.
    void FailReply(bool smtp, std::string_view command, bool senderSettings = false);
    std::string ServerName(bool smtp) const;
    // One write of a whole command or header line; a line with CR, LF or NUL
    // anywhere but its final CR LF is refused (-1) before it reaches the wire.
    // The transcript shows shownAs instead of the line when it is given.
    // A header line (headerLine) may hold folds: IsFoldedHeaderLine.
    long WriteLine(platform::TcpClient& socket, std::string_view line, std::string_view shownAs = {},
                   bool headerLine = false);
    MailSendResult SendMail(const SenderSettings& sender, const SendRequest& request, bool multipart);
    EndOfDataResult ReadDataReply(platform::TcpClient& socket);
    void Note(std::string_view prefix, std::string_view text);

    const common::IClock* clock_;
    platform::TcpTimeLimits limits_;
    std::chrono::milliseconds sessionLimit_ = kDefaultSessionLimit;
    std::chrono::milliseconds commandLimit_ = std::chrono::seconds(30);
    // End of the running send operation; none outside one.
    platform::SteadyTime deadline_ = platform::SteadyTime::max();
    std::function<void()> beforeEndOfData_;
    std::function<void()> onAccepted_;
    std::ostream* transcript_ = nullptr;
    MailTransportSettings transport_;
    std::shared_ptr<platform::TlsClientContext> tlsContext_;  // built at the first handshake
    // The server of the connection last made, for its certificate check and messages.
    std::string connectedHost_;
    uint16_t connectedPort_ = 0;
    bool extendedHello_ = false;  // SetUpSmtp said EHLO on the SMTP connection
    std::vector<SessionFailure> failures_;
    DeliveryFailure failure_;
    std::string helloName_;
    SmtpCapabilities capabilities_;
    uint64_t messageSize_ = 0;
    // The last reply ReceiveReply read (as it came, at most a buffer's worth),
    // and the socket error that ended it early (0: the server closed).
    std::string lastReply_;
    int lastReceiveError_ = 0;
};

// The leading decimal number of a reply, read as strtol reads it (white space
// skipped, digits up to the first non-digit); 0 when there is none.
int ReplyCode(const char* reply);

}  // namespace wingtap
