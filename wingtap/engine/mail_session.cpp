/*
 * Sends one mail over SMTP, with an optional POP3 login before it. SendMail checks the values,
 * reads the files and composes the mail before OpenSession connects, greets, starts TLS and signs
 * in; SendEnvelope then leads up to the header lines, and the body and the end of the data follow.
 * Each command goes out through WriteLine and each answer comes in through ReceiveReply, which
 * leaves its text in lastReply_ for the failure reasons. The first failure is kept in failure_,
 * while failures_ collects texts along the way. One deadline covers all the network work.
 */
#include "wingtap/engine/mail_session.h"

#include "common/fixed_text.h"
#include "common/secret_wipe.h"
#include "common/sjis.h"
#include "platform/tls/tls_stream.h"
#include "wingtap/engine/hello_name.h"
#include "wingtap/engine/mail_address.h"
#include "wingtap/engine/message_compose.h"
#include "wingtap/engine/secret_command.h"
#include "wingtap/engine/smtp_auth.h"
#include "wingtap/engine/transport_failures.h"
#include "wingtap/store/sender_settings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ostream>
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

// Errors in the list make ReceiveReply discard what it has read and add an entry to failures_. A
// timeout is not among them and is handled on its own there.
bool IsReportedReceiveError(int code) {
    for (int c : kReportedReceiveErrors)
        if (c == code) return true;
    return false;
}

// The fixed commands carry their own CR LF, since the callers compare the number of bytes written
// with the size of the constant.
constexpr std::string_view kStartTls = "STARTTLS\r\n";
constexpr std::string_view kStls = "STLS\r\n";
constexpr std::string_view kAuthLogin = "AUTH LOGIN\r\n";
constexpr std::string_view kData = "DATA\r\n";
// How a reason names the end of the data.
constexpr std::string_view kEndOfDataCommand = "メールの終わり (.)";
constexpr std::string_view kQuit = "QUIT\r\n";

// The argument is put in as it stands; a line break inside it is caught only when the result
// passes through WriteLine. The 2 in the reserve is for the closing CR LF.
std::string Line(std::string_view verb, std::string_view arg, std::string_view tail = "") {
    std::string s;
    s.reserve(verb.size() + arg.size() + tail.size() + 2);
    s.append(verb).append(arg).append(tail).append("\r\n");
    return s;
}

// Transcript lines: what the client wrote, what the server said, and notes on
// the connection. Control bytes show as \xNN so a log stays one entry a line.
constexpr std::string_view kSent = "C: ";
constexpr std::string_view kReceived = "S: ";
constexpr std::string_view kNote = "* ";
// The cap limits only the transcript's copy of a reply; the caller's buffer has its own size.
constexpr size_t kTranscriptReplyCap = 8192;  // bytes of one reply shown at most

// The number is shown in any case, so a code without a name still appears, as in "(12345)".
std::string ErrorText(int code) {
    const char* name = platform::WsaErrorName(code);
    return (*name ? std::string(name) + " " : std::string()) + "(" + std::to_string(code) + ")";
}

// The loop takes unsigned bytes so that those from 0x80 up, as in Japanese text, are not mistaken
// for control codes and pass unchanged. A tab (0x09) becomes \x09.
void WriteEscaped(std::ostream& out, std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            out << "\\x" << kHex[c >> 4] << kHex[c & 15];
        } else {
            out << static_cast<char>(c);
        }
    }
}

// Each line of text without its line end; a last line without one is shown too.
template <typename Fn>
void ForEachLine(std::string_view text, Fn fn) {
    // "a\r\nb" gives "a" and "b". "a\n" gives only "a", because nothing is left after the line
    // feed and the loop ends without a blank line.
    while (!text.empty()) {
        size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        fn(line);
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
}

// Reply lines "NNN-text" continue a multi-line SMTP reply; any other line
// (a code and a blank, a bare code, any POP3 reply) is a reply's final line.
class ReplyLines {
public:
    // Feeds one byte; true when it ended a final line.
    bool Take(char c, char terminator) {
        // Only the first four bytes of a line are stored, but length_ counts them all, so a line
        // of any length is judged without buffering it. The state survives between calls, and a
        // line may therefore be split over several pieces.
        if (c != terminator) {
            if (length_ < sizeof head_) head_[length_] = c;
            ++length_;
            return false;
        }
        // "250-SIZE" has three digits and a hyphen and so continues the reply; "250 OK" and "+OK"
        // end it. The length test comes first, because after a shorter line head_ may still hold
        // bytes of an earlier one.
        bool continuation =
            length_ >= 4 && IsDigit(head_[0]) && IsDigit(head_[1]) && IsDigit(head_[2]) && head_[3] == '-';
        length_ = 0;
        return !continuation;
    }

private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    char head_[4] = {};
    size_t length_ = 0;
};

}  // namespace

// Parsing stops at the first character that is no digit, so "250-SIZE" and "250 OK" both give 250.
// An empty reply or "+OK" gives 0, which matches none of the codes expected here.
int ReplyCode(const char* reply) { return static_cast<int>(std::strtol(reply, nullptr, 10)); }

CMailSession::CMailSession(const common::IClock* clock) : clock_(clock) {}

CMailSession::~CMailSession() = default;

void CMailSession::SetTransport(const MailTransportSettings& t) {
    transport_ = t;
    tlsContext_.reset();  // the authorities file may have changed
}

// Reads the host and port of the last connection made, so it is right only after ConnectAndGreet
// has stored them; failures before that point build their label from the host they were given.
std::string CMailSession::ServerName(bool smtp) const {
    return ServerLabel(smtp ? MailProtocol::Smtp : MailProtocol::Pop3,
                       common::SjisToUtf8Lossy(connectedHost_), connectedPort_);
}

// The TLS context is made at the first handshake and kept, so a POP3 and an SMTP connection of one
// send share it. Each way of failing adds an entry to failures_, which callers rely on when they
// read failures_.back() straight afterwards. The socket is left for the caller to close.
bool CMailSession::StartTlsOn(platform::TcpClient& socket, bool smtp) {
    if (!tlsContext_) {
        // A path that does not convert from Shift-JIS is used with its bytes as given, so it still
        // reaches the TLS layer and is not silently dropped.
        common::SjisResult ca = common::SjisToUtf8(transport_.extraCaFile);
        const std::string caFile = ca.ok ? ca.text : transport_.extraCaFile;
        platform::TlsStartResult why;
        tlsContext_ = platform::TlsClientContext::Shared(caFile, why);
        if (!tlsContext_) {
            Note(kNote, std::string("TLS not started: ") + platform::TlsFailureName(why.failure) + " (" +
                            why.reason + ")");
            failures_.push_back({0, TlsFailureText(ServerName(smtp), why, caFile)});
            return false;
        }
    }
    Note(kNote, "TLS handshake; the certificate must be for " + connectedHost_);
    platform::TlsStartResult r = platform::StartTls(socket, connectedHost_, connectedPort_, tlsContext_);
    if (!r.ok()) {
        Note(kNote,
             std::string("TLS failed: ") + platform::TlsFailureName(r.failure) + " (" + r.reason + ")");
        failures_.push_back({0, TlsFailureText(ServerName(smtp), r)});
        return false;
    }
    Note(kNote, "TLS started: " + r.protocol + " " + r.cipher + (r.resumed ? ", session resumed" : ""));
    return true;
}

// Without a transcript this does nothing, so callers need no test of their own. The text is
// escaped, which keeps a server's control bytes from forging further entries.
void CMailSession::Note(std::string_view prefix, std::string_view text) {
    if (!transcript_) return;
    *transcript_ << prefix;
    WriteEscaped(*transcript_, text);
    *transcript_ << '\n';
}

// Collects pieces until one ends with a final reply line, and returns the number of bytes kept in
// buffer, which is at most size - 1 and zero-terminated. Callers take fewer than 3 as no reply,
// since neither a code nor "+OK" fits in less. lastReply_ is filled only on the way out at the
// end; after a receive error it stays empty, and lastReceiveError_ tells why.
size_t CMailSession::ReceiveReply(platform::TcpClient& socket, char* buffer, size_t size, char terminator) {
    if (size == 0) return 0;
    std::memset(buffer, 0, size);
    lastReply_.clear();
    lastReceiveError_ = 0;
    // One limit for the whole reply: a peer that trickles it in byte by byte,
    // each just inside the receive limit, still ends at that limit.
    const platform::SteadyTime now = std::chrono::steady_clock::now();
    const auto limit = std::chrono::milliseconds(std::max(0, socket.TimeLimits().receiveMs));
    // The nearer of the receive limit and the session's deadline wins. The deadline is compared by
    // its distance from now because it stands at the largest time value when no send is running.
    const platform::SteadyTime until = deadline_ - now < limit ? deadline_ : now + limit;

    size_t total = 0;
    // With a buffer of 10 bytes, a first piece of 6 is kept and a second of 4 is dropped whole,
    // since 6 + 4 leaves no room for the zero. Later pieces are dropped too, even small ones, so
    // that the buffer holds an unbroken beginning of the reply. Reading goes on regardless, or the
    // rest would be taken for the answer to the next command.
    bool keeping = true;  // false once a piece did not fit: the rest is read, not kept
    bool complete = false;
    ReplyLines lines;
    std::string seen;  // for the transcript only
    char piece[kPieceSize + 1];
    while (!complete) {
        std::memset(piece, 0, sizeof piece);
        long n = socket.Receive(piece, kPieceSize, until);
        // lastReceiveError_ is still 0 here, which is how NoReplyReason later tells a closed
        // connection from a network error.
        if (n == 0) break;  // closed by the peer: the reply ends with what came
        if (n < 0) {
            int code = socket.LastError();
            lastReceiveError_ = code;
            if (transcript_) {
                // The lines received so far are written before the error, so the transcript keeps
                // the order in which things happened.
                ForEachLine(seen, [&](std::string_view l) { Note(kReceived, l); });
                Note(kNote, std::string("receive failed: ") + ErrorText(code));
            }
            if (IsReportedReceiveError(code)) {
                failures_.push_back({code, std::string("RxSocket: ") + platform::WsaErrorName(code)});
                std::memset(buffer, 0, size);  // the reply counts as empty
                return 0;
            }
            if (code == platform::kWsaETIMEDOUT) {
                // Not complete in time: what came is not a reply to judge.
                std::memset(buffer, 0, size);
                return 0;
            }
            return total;  // any other failure ends the reply as it stands
        }
        size_t len = static_cast<size_t>(n);
        // The transcript's copy is taken before the test for room, so it can show text that did
        // not fit into the caller's buffer.
        if (transcript_ && seen.size() < kTranscriptReplyCap)
            seen.append(piece, std::min(len, kTranscriptReplyCap - seen.size()));
        // Complete when the piece's last byte ends a final line.
        for (size_t i = 0; i < len; ++i) complete = lines.Take(piece[i], terminator);
        if (keeping && total + len >= size) keeping = false;  // would leave no room for the terminating zero
        if (keeping) {
            std::memcpy(buffer + total, piece, len);
            total += len;
        }
    }
    if (transcript_) {
        ForEachLine(seen, [&](std::string_view l) { Note(kReceived, l); });
        if (!complete) Note(kNote, "connection closed by the server");
    }
    lastReply_.assign(buffer, total);
    return total;
}

// Only the first call after a reset counts. Inner methods can record the exact cause and their
// callers may still call this while backing out, without replacing it by something vaguer.
void CMailSession::Fail(FailureKind kind, int replyCode, std::string reason, bool senderSettings) {
    if (failure_.Failed()) return;
    failure_ = DeliveryFailure{kind, replyCode, std::move(reason), senderSettings};
    Note(kNote, std::string(kind == FailureKind::Temporary ? "temporary"
                            : kind == FailureKind::Unknown ? "unknown"
                                                           : "final") +
                    " failure: " + failure_.reason);
}

// Picks between two reasons from the state ReceiveReply left behind, so it must run before any
// other reply is read. With fewer than 3 bytes it reports a missing answer as Temporary; otherwise
// the reply is quoted and decides the kind. POP3 has no numeric codes, so its replyCode stays 0.
void CMailSession::FailReply(bool smtp, std::string_view command, bool senderSettings) {
    if (lastReply_.size() < 3) {
        Fail(FailureKind::Temporary, 0, NoReplyReason(ServerName(smtp), command, lastReceiveError_),
             senderSettings);
        return;
    }
    const int code = smtp ? ReplyCode(lastReply_.c_str()) : 0;
    const FailureKind kind = smtp ? KindOfReply(code) : KindOfPop3Refusal(lastReply_);
    Fail(kind, code, ReplyReason(ServerName(smtp), command, lastReply_), senderSettings);
}

// A name set in helloName_ takes precedence; otherwise the name may depend on the socket's own
// address, so the socket must already be connected.
std::string CMailSession::HelloLine(std::string_view verb, const platform::TcpClient& socket) const {
    const std::string name = helloName_.empty() ? HelloNameFor(socket.Descriptor()) : helloName_;
    return std::string(verb) + " " + name + "\r\n";
}

// Returns what the socket wrote, or -1 for a refused line, of which no byte has gone out. Callers
// compare the result with the line's size, so a refusal and a broken write look alike to them. A
// line holding a secret must come with shownAs, because without it the line itself goes into the
// transcript.
long CMailSession::WriteLine(platform::TcpClient& socket, std::string_view line, std::string_view shownAs,
                             bool headerLine) {
    // The line's own CR LF is its end; any CR, LF or NUL before it would start
    // a second command or header line with text taken from a field. A header
    // line may hold folds (CR LF and a blank), and nothing else.
    std::string_view body = line;
    if (body.size() >= 2 && body.substr(body.size() - 2) == "\r\n") body.remove_suffix(2);
    // The length 3 is given explicitly, since a view made from the bare literal would end before
    // its NUL and that byte would not be searched for.
    const bool refused = headerLine
                             ? !IsFoldedHeaderLine(line)
                             : body.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
    if (refused) {
        Note(kNote, "line refused: it holds a line break or NUL");
        return -1;
    }
    Note(kSent, shownAs.empty() ? body : shownAs);
    long n = socket.Send(line.data(), line.size());
    if (n != static_cast<long>(line.size())) Note(kNote, "write failed: " + ErrorText(socket.LastError()));
    return n;
}

// Writes in chunks of at most kLargestWrite and returns how many bytes went out. There is no other
// error sign: the caller has to compare the result with text.size(). If the limit were 1000, a
// text of 2500 bytes would take writes of 1000, 1000 and 500.
size_t CMailSession::SendAll(platform::TcpClient& socket, std::string_view text) {
    size_t done = 0;
    while (done < text.size()) {
        size_t chunk = std::min(kLargestWrite, text.size() - done);
        long n = socket.Send(text.data() + done, chunk);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
        if (static_cast<size_t>(n) < chunk) break;  // the connection failed mid-write
    }
    if (done < text.size())
        Note(kNote, "write failed after " + std::to_string(done) + " of " + std::to_string(text.size()) +
                        " bytes: " + ErrorText(socket.LastError()));
    return done;
}

// The three ways of failing are kept apart because SendEnvelope words them differently: NotWritten
// leads to the socket error, ShortReply and WrongCode to lastReply_. No failure is recorded here.
CommandResult CMailSession::SendCommand(platform::TcpClient& socket, std::string_view line,
                                        int expectedCode) {
    long n = WriteLine(socket, line);
    if (n < 0 || static_cast<size_t>(n) != line.size()) return CommandResult::NotWritten;
    char reply[kCommandReply];
    if (ReceiveReply(socket, reply, sizeof reply, '\n') < 3) return CommandResult::ShortReply;
    return ReplyCode(reply) == expectedCode ? CommandResult::Ok : CommandResult::WrongCode;
}

// Takes the socket from creation to a greeted connection, with TLS where the mode asks for it.
// Apart from a socket that could not be created, each failure after recording its reason closes
// the socket, so the caller has nothing to clean up. For SMTP with STARTTLS the connection is
// still in clear on return, because that command needs an EHLO first; SetUpSmtp does the upgrade.
ConnectResult CMailSession::ConnectAndGreet(platform::TcpClient& socket, std::string_view host, bool smtp) {
    const TransportMode mode = smtp ? transport_.smtpMode : transport_.pop3Mode;
    const uint16_t defaultPort = smtp ? DefaultSmtpPort(mode) : DefaultPop3Port(mode);
    extendedHello_ = false;
    // The limits and the deadline are set before the connection is made, so that connecting counts
    // against them as well.
    socket.SetTimeLimits(limits_);
    socket.SetDeadline(deadline_);
    const MailProtocol protocol = smtp ? MailProtocol::Smtp : MailProtocol::Pop3;
    if (!socket.Create()) {
        Note(kNote, "socket not created: " + ErrorText(socket.LastError()));
        Fail(FailureKind::Temporary, 0,
             ConnectReason(ServerLabel(protocol, common::SjisToUtf8Lossy(host), defaultPort),
                           socket.LastError()));
        return ConnectResult::NotCreated;
    }
    platform::HostPort hp = platform::SplitHostPort(host, defaultPort);
    if (!hp.ok) {
        Note(kNote, std::string("not a server: ").append(host));
        Fail(FailureKind::Final, 0,
             std::string(smtp ? "SMTP" : "POP3") + " サーバー欄「" + common::SjisToUtf8Lossy(host) +
                 "」はサーバー名として使えません",
             true);
        socket.Close();
        return ConnectResult::NotConnected;
    }
    Note(kNote, "connect " + hp.host + " port " + std::to_string(hp.port));
    if (!socket.Connect(hp.host, hp.port)) {
        Note(kNote, "connect failed: " + ErrorText(socket.LastError()));
        Fail(FailureKind::Temporary, 0,
             ConnectReason(ServerLabel(protocol, common::SjisToUtf8Lossy(hp.host), hp.port),
                           socket.LastError()),
             true);
        socket.Close();
        return ConnectResult::NotConnected;
    }
    // Stored as soon as the connection stands, since the TLS handshake checks the certificate
    // against this host and ServerName labels later failures with it.
    connectedHost_ = hp.host;
    connectedPort_ = hp.port;
    // In this mode the handshake comes before the greeting is read: the server says nothing until
    // TLS is up.
    if (mode == TransportMode::Tls && !StartTlsOn(socket, smtp)) {
        Fail(FailureKind::Final, 0, failures_.empty() ? ServerName(smtp) : failures_.back().text, true);
        socket.Close();
        Note(kNote, "closed");
        return ConnectResult::TlsFailed;
    }
    char greeting[kGreetingReply];
    if (ReceiveReply(socket, greeting, sizeof greeting, '\n') < 3) {
        // lastReply_ is too short here, so this reports a missing answer to the connection, with
        // the socket error or the closing as its cause.
        FailReply(smtp, "接続");
        socket.Close();
        Note(kNote, "closed");
        return ConnectResult::ShortGreeting;
    }
    // Comparing three bytes is within bounds, because shorter greetings were turned away above.
    bool good = smtp ? ReplyCode(greeting) == 220 : std::memcmp(greeting, "+OK", 3) == 0;
    if (!good) {
        // A server that turns connections away says so with 421 / 554, or a
        // POP3 "-ERR": busy for now unless the code says otherwise.
        const int code = smtp ? ReplyCode(greeting) : 0;
        Fail(smtp ? KindOfReply(code) : FailureKind::Temporary, code,
             ReplyReason(ServerName(smtp), "接続", greeting));
        socket.Close();
        Note(kNote, "closed");
        return ConnectResult::BadGreeting;
    }
    if (!smtp && mode == TransportMode::StartTls) {
        // STLS must be taken before anything else is said: the login follows in TLS.
        char reply[kLoginReply] = {};
        long n = WriteLine(socket, kStls);
        // The conditions run in order and stop at the first that fails: no reply is awaited for a
        // command that did not go out. In that case reply is still all zeros and reads as an empty
        // text in the message below.
        bool taken = n == static_cast<long>(kStls.size()) &&
                     ReceiveReply(socket, reply, sizeof reply, '\n') >= 3 &&
                     std::memcmp(reply, "+OK", 3) == 0;
        if (!taken) failures_.push_back({0, StartTlsRefusedText(ServerName(false), "STLS", reply)});
        // Both ways into this branch have just added to failures_, the refusal above or
        // StartTlsOn, so back() is the matching text.
        if (!taken || !StartTlsOn(socket, false)) {
            Fail(FailureKind::Final, 0, failures_.back().text, true);
            socket.Close();
            Note(kNote, "closed");
            return ConnectResult::TlsFailed;
        }
    }
    return ConnectResult::Ok;
}

ConnectResult CMailSession::ConnectPop3(platform::TcpClient& socket, std::string_view host) {
    return ConnectAndGreet(socket, host, false);
}

ConnectResult CMailSession::ConnectSmtp(platform::TcpClient& socket, std::string_view host) {
    return ConnectAndGreet(socket, host, true);
}

// Greets with EHLO and fills capabilities only on success, leaving the caller's copy alone
// otherwise. SetUpSmtp calls it a second time after STARTTLS.
SmtpSetupResult CMailSession::Ehlo(platform::TcpClient& socket, SmtpCapabilities& capabilities) {
    const std::string ehlo = HelloLine("EHLO", socket);
    long n = WriteLine(socket, ehlo);
    char reply[kEhloReply] = {};
    SmtpSetupResult rc = SmtpSetupResult::Ok;
    if (n != static_cast<long>(ehlo.size())) {
        rc = SmtpSetupResult::EhloNotWritten;
        Fail(FailureKind::Temporary, 0, WriteReason(ServerName(true), "EHLO", socket.LastError()));
    } else if (ReceiveReply(socket, reply, sizeof reply, '\n') < 3) {
        rc = SmtpSetupResult::EhloShortReply;
        FailReply(true, "EHLO");
    } else if (ReplyCode(reply) != 250) {
        rc = SmtpSetupResult::EhloRefused;
        // A server that does not know EHLO (5xx) is greeted with HELO where
        // nothing needs the extensions: no failure yet.
        if (NeedsExtendedHello() || KindOfReply(ReplyCode(reply)) == FailureKind::Temporary)
            FailReply(true, "EHLO");
    }
    if (rc != SmtpSetupResult::Ok) {
        // When the greeting was not written or not answered, reply may be empty; it was zeroed at
        // its declaration, so passing it on is valid in each case.
        if (NeedsExtendedHello()) failures_.push_back({0, EhloRefusedText(ServerName(true), reply)});
        return rc;
    }
    capabilities = ParseEhloReply(reply);
    return SmtpSetupResult::Ok;
}

// Signs in with the mechanism chosen from the settings and the server's offer. A password is sent
// as a list of steps, each with the code that permits the next; a token takes its own path because
// its refusal needs one more exchange. Whatever happens, the connection stays open, and
// OpenSession says QUIT.
SmtpSetupResult CMailSession::Authenticate(platform::TcpClient& socket, const SmtpCapabilities& capabilities,
                                           std::string_view user, std::string_view secret,
                                           bool secretIsUtf8) {
    const std::string_view mechanism = ChooseAuthMechanism(transport_.smtpAuth, capabilities);
    if (mechanism.empty()) {
        Note(kNote, "AUTH not offered as chosen");
        failures_.push_back({0, AuthNotOfferedText(ServerName(true), transport_.smtpAuth, capabilities)});
        Fail(FailureKind::Final, 0, failures_.back().text, true);
        return SmtpSetupResult::AuthNotOffered;
    }
    if (UsesToken(transport_.smtpAuth)) return AuthenticateWithToken(socket, mechanism, user, secret);
    std::string userText = AuthText(user);
    // A secret that is already UTF-8 bypasses AuthText, which is applied to values from the
    // settings.
    std::string passwordText = secretIsUtf8 ? std::string(secret) : AuthText(secret);
    // Each step: the line, how the transcript shows it, the code that lets the next go.
    struct Step {
        std::string line;
        std::string_view shownAs;
        int expected;
    };
    std::vector<Step> steps;
    // PLAIN carries name and password in one line and expects 235 at once. LOGIN needs three: the
    // command and the name are each answered by 334, and the password by 235.
    if (mechanism == "PLAIN") {
        steps.push_back({AuthPlainLine(userText, passwordText), kAuthPlainShown, 235});
    } else {
        steps.push_back({std::string(kAuthLogin), {}, 334});
        steps.push_back({AuthLoginAnswerLine(userText), kAuthAnswerShown, 334});
        steps.push_back({AuthLoginAnswerLine(passwordText), kAuthAnswerShown, 235});
    }
    // The readable copies are wiped as soon as the lines are built. The lines hold the same
    // secrets in another form and are wiped after the loop.
    common::WipeSecret(userText);
    common::WipeSecret(passwordText);
    SmtpSetupResult result = SmtpSetupResult::Ok;
    for (Step& step : steps) {
        long n = WriteLine(socket, step.line, step.shownAs);
        char reply[kCommandReply] = {};
        // A line that went out only in part gets no wait for an answer. The write test is repeated
        // below to tell which reason applies: the socket error for a broken write, the server's
        // words otherwise.
        if (n != static_cast<long>(step.line.size()) || ReceiveReply(socket, reply, sizeof reply, '\n') < 3 ||
            ReplyCode(reply) != step.expected) {
            failures_.push_back({0, AuthRefusedText(ServerName(true), reply)});
            if (n != static_cast<long>(step.line.size()))
                Fail(FailureKind::Temporary, 0, WriteReason(ServerName(true), "AUTH", socket.LastError()),
                     true);
            else
                FailReply(true, "AUTH", true);
            result = SmtpSetupResult::AuthRefused;
            break;
        }
    }
    // A refusal leaves the loop by break and not by return, so that the lines are wiped after
    // failure as well as success.
    for (Step& step : steps) common::WipeSecret(step.line);
    return result;
}

// Sends the token in the first line of the exchange. 235 accepts it; 334 here is not an invitation
// to go on but carries the error, which has to be answered before the server gives its final
// reply; any other code is a plain refusal.
SmtpSetupResult CMailSession::AuthenticateWithToken(platform::TcpClient& socket, std::string_view mechanism,
                                                    std::string_view user, std::string_view token) {
    const std::string command = "AUTH " + std::string(mechanism);
    std::string userText = AuthText(user);
    std::string response = mechanism == "OAUTHBEARER"
                               ? OAuthBearerResponse(userText, connectedHost_, connectedPort_, token)
                               : XOAuth2Response(userText, token);
    std::string line = AuthInitialLine(mechanism, response);
    common::WipeSecret(response);
    common::WipeSecret(userText);
    const long n =
        WriteLine(socket, line, mechanism == "OAUTHBEARER" ? kAuthOAuthBearerShown : kAuthXOAuth2Shown);
    // The result is worked out before the wipe, because the comparison needs the size of the line
    // as it was sent.
    const bool written = n == static_cast<long>(line.size());
    common::WipeSecret(line);
    if (!written) {
        failures_.push_back({0, AuthRefusedText(ServerName(true), "")});
        Fail(FailureKind::Temporary, 0, WriteReason(ServerName(true), command, socket.LastError()), true);
        return SmtpSetupResult::AuthRefused;
    }
    char reply[kCommandReply] = {};
    if (ReceiveReply(socket, reply, sizeof reply, '\n') < 3) {
        failures_.push_back({0, AuthRefusedText(ServerName(true), reply)});
        FailReply(true, command, true);
        return SmtpSetupResult::AuthRefused;
    }
    const int code = ReplyCode(reply);
    if (code == 235) return SmtpSetupResult::Ok;
    if (code != 334) {
        failures_.push_back({0, AuthRefusedText(ServerName(true), reply)});
        FailReply(true, command, true);
        return SmtpSetupResult::AuthRefused;
    }
    // The token was refused: the challenge carries the status, the answer
    // ends the exchange, and the server's final reply follows.
    const std::string status = OAuthChallengeStatus(reply);
    // last starts as zeros, so if the answer cannot be written or nothing comes back, the final
    // reply is simply left out of the reason.
    const std::string_view answer = OAuthErrorAnswerLine(mechanism);
    char last[kCommandReply] = {};
    const long a = WriteLine(socket, answer);
    if (a == static_cast<long>(answer.size())) ReceiveReply(socket, last, sizeof last, '\n');
    const std::string finalReply = ReplyForMessage(last);
    failures_.push_back({0, AuthRefusedText(ServerName(true), last)});
    std::string reason = ServerName(true) + " が " + command + " のトークンを受け付けませんでした (status: " +
                         (status.empty() ? std::string("不明") : status) + ")";
    if (!finalReply.empty()) reason += "「" + finalReply + "」";
    // The final reply decides the kind: 535 gives Final and 454 Temporary. Without one the code is
    // 0, which counts as Final, so the token is not offered again automatically.
    const int lastCode = ReplyCode(last);
    Fail(KindOfReply(lastCode), lastCode, std::move(reason), true);
    return SmtpSetupResult::AuthRefused;
}

// Values passed this way are taken to need AuthText, as the ones from the sender settings do.
SmtpSetupResult CMailSession::SetUpSmtp(platform::TcpClient& socket, std::string_view authUser,
                                        std::string_view authPassword) {
    return SetUpSmtp(socket, authUser, authPassword, false);
}

// Brings a greeted SMTP connection to the point where MAIL FROM may be sent: EHLO, then STARTTLS
// with a fresh EHLO if the mode asks for it, then the sign-in. The order matters, since the
// password must not go out before the upgrade. capabilities_ and extendedHello_ are set only when
// all of it worked, and SendEnvelope reads both.
SmtpSetupResult CMailSession::SetUpSmtp(platform::TcpClient& socket, std::string_view authUser,
                                        std::string_view authPassword, bool secretIsUtf8) {
    extendedHello_ = false;
    const bool auth = transport_.smtpAuth != SmtpAuthMethod::None;
    // A connection under TLS from its start already has its layer; with STARTTLS it is still to
    // come, and the steps below do not reach the sign-in without it.
    const bool willBeTls = socket.HasLayer() || transport_.smtpMode == TransportMode::StartTls;
    if (auth && !willBeTls && !transport_.allowClearAuth) {
        Note(kNote, "AUTH refused: the connection is not encrypted");
        failures_.push_back({0, ClearAuthRefusedText()});
        Fail(FailureKind::Final, 0, failures_.back().text, true);
        return SmtpSetupResult::ClearAuthRefused;
    }
    // Cleared first, so that a size limit announced by an earlier server cannot be applied to this
    // one when the HELO path is taken.
    capabilities_ = SmtpCapabilities{};
    SmtpCapabilities caps;
    SmtpSetupResult rc = Ehlo(socket, caps);
    // Both halves are needed: a refused EHLO goes on with HELO only if Ehlo recorded no failure.
    // With a 421, or when extensions are required, failure_ is set and the next test returns the
    // error.
    if (rc == SmtpSetupResult::EhloRefused && !failure_.Failed()) {
        Note(kNote, "EHLO refused: HELO instead");
        return SmtpSetupResult::Ok;  // extendedHello_ stays false: SendEnvelope says HELO
    }
    if (rc != SmtpSetupResult::Ok) return rc;
    // The layer is checked too, so a socket that is already encrypted is not upgraded a second
    // time.
    if (transport_.smtpMode == TransportMode::StartTls && !socket.HasLayer()) {
        // From here on nothing is said in clear but STARTTLS itself.
        if (!caps.startTls) {
            Note(kNote, "STARTTLS not offered");
            failures_.push_back({0, StartTlsNotOfferedText(ServerName(true))});
            Fail(FailureKind::Final, 0, failures_.back().text, true);
            socket.Close();
            Note(kNote, "closed");
            return SmtpSetupResult::StartTlsNotOffered;
        }
        char reply[kCommandReply] = {};
        long n = WriteLine(socket, kStartTls);
        if (n != static_cast<long>(kStartTls.size()) || ReceiveReply(socket, reply, sizeof reply, '\n') < 3 ||
            ReplyCode(reply) != 220) {
            failures_.push_back({0, StartTlsRefusedText(ServerName(true), "STARTTLS", reply)});
            // A missing answer or a 4xx may pass, so it is recorded as a reply failure that can be
            // tried again. A lasting refusal such as 502 is Final and takes the fuller text just
            // added to failures_.
            if (lastReply_.size() < 3 || KindOfReply(ReplyCode(reply)) == FailureKind::Temporary)
                FailReply(true, "STARTTLS", true);
            else
                Fail(FailureKind::Final, ReplyCode(reply), failures_.back().text, true);
            socket.Close();
            Note(kNote, "closed");
            return SmtpSetupResult::StartTlsRefused;
        }
        // The socket is closed without QUIT, because after a failed handshake neither side can be
        // sure how the next bytes would be read.
        if (!StartTlsOn(socket, true)) {
            Fail(FailureKind::Final, 0, failures_.back().text, true);
            socket.Close();
            Note(kNote, "closed");
            return SmtpSetupResult::TlsFailed;
        }
        // What the server offered in clear counts no more.
        rc = Ehlo(socket, caps);
        // There is no fallback to HELO at this point: a refusal of the second EHLO is returned as
        // it is.
        if (rc != SmtpSetupResult::Ok) return rc;
    }
    if (auth) {
        rc = Authenticate(socket, caps, authUser, authPassword, secretIsUtf8);
        if (rc != SmtpSetupResult::Ok) return rc;
    }
    capabilities_ = caps;
    extendedHello_ = true;
    return SmtpSetupResult::Ok;
}

// Sends USER and PASS in turn and stops at the first that fails, so the password is not sent after
// a refused name. Each step carries its own three result codes, which lets one loop serve both.
// The socket stays open in all cases.
LoginResult CMailSession::LoginPop3(platform::TcpClient& socket, std::string_view loginName,
                                    std::string_view password) {
    struct Step {
        std::string line;
        std::string_view shownAs;  // the password never reaches the transcript
        LoginResult notWritten, shortReply, refused;
    };
    Step steps[2] = {
        {Line("USER ", loginName),
         {},
         LoginResult::UserNotWritten,
         LoginResult::UserShortReply,
         LoginResult::UserRefused},
        {Line("PASS ", password), "PASS ********", LoginResult::PassNotWritten, LoginResult::PassShortReply,
         LoginResult::PassRefused},
    };
    LoginResult result = LoginResult::Ok;
    for (Step& step : steps) {
        // The view points into step.line and gives "USER" or "PASS" for the reasons, without the
        // value that follows.
        const std::string_view verb = std::string_view(step.line).substr(0, 4);
        long n = WriteLine(socket, step.line, step.shownAs);
        if (n < 0 || static_cast<size_t>(n) != step.line.size()) {
            result = step.notWritten;
            Fail(FailureKind::Temporary, 0, WriteReason(ServerName(false), verb, socket.LastError()), true);
            break;
        }
        char reply[kLoginReply];
        if (ReceiveReply(socket, reply, sizeof reply, '\n') < 3) {
            result = step.shortReply;
            FailReply(false, verb, true);
            break;
        }
        if (std::memcmp(reply, "+OK", 3) != 0) {
            result = step.refused;
            FailReply(false, verb, true);
            break;
        }
    }
    // Reached from each break as well as from the normal end, so the line with the password is
    // wiped however the login went.
    common::WipeSecret(steps[1].line);
    return result;
}

// The answer to QUIT is read but not judged, and a failure here is not recorded by Fail, so a mail
// already accepted stays a success. If QUIT could not be written, the wait is skipped. The socket
// is closed either way.
void CMailSession::QuitSession(platform::TcpClient& socket) {
    long n = WriteLine(socket, kQuit);
    if (n == static_cast<long>(kQuit.size())) {
        char reply[kGreetingReply];
        ReceiveReply(socket, reply, sizeof reply, '\n');
    }
    socket.Close();
    Note(kNote, "closed");
}

// On success the secret is swapped into the caller's string and the transcript names only its
// kind. On failure the caller's string is left as it was and the problem is recorded as Final.
bool CMailSession::RunCommandFor(const std::string& command, std::string_view what, std::string& secret) {
    SecretCommandResult r = RunSecretCommand(command, what, commandLimit_);
    if (!r.ok) {
        Note(kNote, "not sent: " + r.problem);
        failures_.push_back({0, r.problem});
        Fail(FailureKind::Final, 0, r.problem, true);
        return false;
    }
    Note(kNote, std::string(what == kTokenCommandName ? "token" : "password") + " taken from its command");
    secret.swap(r.secret);
    return true;
}

// Leaves socket as an SMTP connection ready for the envelope, or returns NotReady with the reason
// recorded. The order is commands for secrets, then the optional POP3 login on the same socket
// object, then SMTP with TLS and sign-in.
OpenResult CMailSession::OpenSession(platform::TcpClient& socket, const SenderSettings& sender) {
    using common::FieldText;
    const bool auth = transport_.smtpAuth != SmtpAuthMethod::None;
    const bool token = UsesToken(transport_.smtpAuth);
    // The commands run before anything connects, so that one that fails costs
    // no connection. Their secrets live only for this session.
    struct Secrets {
        // The destructor wipes both strings on each return path. The views made from them further
        // down are valid only inside this method.
        std::string password, token;
        ~Secrets() {
            common::WipeSecret(password);
            common::WipeSecret(token);
        }
    } secrets;
    // The command runs only if some login will use its password. With a token sign-in and no POP3
    // login, for example, a configured password command is not run; with the POP3 login switched
    // on it is.
    const bool passwordFromCommand =
        !transport_.passwordCommand.empty() && (transport_.popBeforeSmtp || (auth && !token));
    if (passwordFromCommand &&
        !RunCommandFor(transport_.passwordCommand, kPasswordCommandName, secrets.password))
        return OpenResult::NotReady;
    if (token) {
        if (transport_.tokenCommand.empty()) {
            const std::string text = std::string(kTokenCommandName) +
                                     "が設定されていないため XOAUTH2 / OAUTHBEARER で認証できません";
            Note(kNote, "not sent: no token command");
            failures_.push_back({0, text});
            Fail(FailureKind::Final, 0, text, true);
            return OpenResult::NotReady;
        }
        if (!RunCommandFor(transport_.tokenCommand, kTokenCommandName, secrets.token))
            return OpenResult::NotReady;
    }
    if (transport_.popBeforeSmtp) {
        if (ConnectPop3(socket, FieldText(sender.pop3Server)) != ConnectResult::Ok)
            return OpenResult::NotReady;
        // A refused login is not logged out; the caller's socket closes with it.
        const std::string_view pop3Password =
            passwordFromCommand ? std::string_view(secrets.password) : FieldText(sender.password);
        if (LoginPop3(socket, FieldText(sender.loginName), pop3Password) != LoginResult::Ok)
            return OpenResult::NotReady;
        // The POP3 connection must be closed before ConnectSmtp creates the next one on the same
        // socket.
        QuitSession(socket);
    }
    if (ConnectSmtp(socket, FieldText(sender.smtpServer)) != ConnectResult::Ok) return OpenResult::NotReady;
    const std::string_view user =
        transport_.authUser.empty() ? FieldText(sender.loginName) : std::string_view(transport_.authUser);
    // From weakest to strongest the secret is the sender's password, the one set for SMTP, and
    // then one fetched by a command, which the lines below put in its place. With token sign-in
    // only the token is used.
    std::string_view secret = transport_.authPassword.empty() ? FieldText(sender.password)
                                                              : std::string_view(transport_.authPassword);
    bool secretIsUtf8 = false;
    if (token) {
        secret = secrets.token;
        secretIsUtf8 = true;
    } else if (passwordFromCommand) {
        secret = secrets.password;
        secretIsUtf8 = true;
    }
    if (SetUpSmtp(socket, user, secret, secretIsUtf8) != SmtpSetupResult::Ok) {
        // Some failures in SetUpSmtp, such as a refused STARTTLS, have closed the socket already,
        // while a refused sign-in leaves it open and the server gets a proper QUIT.
        if (socket.IsOpen()) QuitSession(socket);
        return OpenResult::NotReady;
    }
    return OpenResult::Ready;
}

// Runs the dialogue up to DATA and then writes From, To and Subject as the first lines of the mail
// itself. The result names the step that failed, and SendMail needs that: a failed command can be
// followed by QUIT, a failed header line cannot.
EnvelopeResult CMailSession::SendEnvelope(platform::TcpClient& socket, std::string_view senderAddress,
                                          std::string_view recipientAddress, std::string_view title,
                                          std::string_view senderName, std::string_view recipientName) {
    struct Command {
        EnvelopeStep step;
        std::string line;
        int expected;
    };
    // RFC 1870: the size goes with MAIL FROM where the server announced SIZE,
    // and a mail it would refuse for its size is not offered.
    std::string sizeParameter;
    // A limit of 0 refuses nothing, and the size is still announced. With a limit of 10000000, a
    // mail of 10000001 bytes is refused here before MAIL FROM, and one of 10000000 goes out with "
    // SIZE=10000000" added.
    if (extendedHello_ && capabilities_.size && messageSize_ > 0) {
        if (capabilities_.sizeLimit > 0 && messageSize_ > capabilities_.sizeLimit) {
            Note(kNote, "not offered: " + std::to_string(messageSize_) + " bytes, over the server's SIZE " +
                            std::to_string(capabilities_.sizeLimit));
            Fail(FailureKind::Final, 0,
                 OverSizeReason(ServerName(true), messageSize_, capabilities_.sizeLimit));
            return EnvelopeResult::MailFromOverSize;
        }
        sizeParameter = " SIZE=" + std::to_string(messageSize_);
    }
    const Command commands[] = {
        {EnvelopeStep::Helo, HelloLine("HELO", socket), 250},
        {EnvelopeStep::MailFrom, Line("MAIL FROM:<", senderAddress, ">" + sizeParameter), 250},
        {EnvelopeStep::RcptTo, Line("RCPT TO:<", recipientAddress, ">"), 250},
        {EnvelopeStep::Data, std::string(kData), 354},
    };
    for (const Command& c : commands) {
        // extendedHello_ is true only if SetUpSmtp finished with EHLO, so exactly one form of
        // greeting is in force when MAIL FROM is sent.
        if (c.step == EnvelopeStep::Helo && extendedHello_) continue;  // EHLO came before
        const CommandResult cr = SendCommand(socket, c.line, c.expected);
        if (cr == CommandResult::Ok) continue;
        // The command as the reason names it: the verb, and the address it was about.
        std::string command = c.line.substr(0, c.line.find_first_of(":\r"));
        // The text was cut at the first colon or CR, which gives "RCPT TO" or "DATA"; the address
        // is put back for the recipient only, converted because the reason is UTF-8.
        if (c.step == EnvelopeStep::RcptTo) command += " <" + common::SjisToUtf8Lossy(recipientAddress) + ">";
        if (cr == CommandResult::NotWritten) {
            Fail(FailureKind::Temporary, 0, WriteReason(ServerName(true), command, socket.LastError()));
        } else {
            // A refused recipient says nothing against the sender settings, so this is the one
            // step that does not point the user to them.
            FailReply(true, command, c.step != EnvelopeStep::RcptTo);
        }
        return EnvelopeCode(c.step, cr);
    }
    // DATA has been answered with 354 by now, so the server treats these lines as mail and sends
    // no reply to them. Writing them in full is all that can be checked.
    const struct {
        std::string line;
        EnvelopeResult notWritten;
    } headers[] = {
        {FromHeaderLine(senderName, senderAddress), EnvelopeResult::FromLineNotWritten},
        {ToHeaderLine(recipientName, recipientAddress), EnvelopeResult::ToLineNotWritten},
        {SubjectHeaderLine(title), EnvelopeResult::SubjectLineNotWritten},
    };
    for (const auto& h : headers) {
        // The last argument marks a header line, for which WriteLine allows folds; a command line
        // may not hold any.
        long n = WriteLine(socket, h.line, {}, true);
        if (n < 0 || static_cast<size_t>(n) != h.line.size()) {
            Fail(FailureKind::Temporary, 0, WriteReason(ServerName(true), "メール", socket.LastError()));
            return h.notWritten;
        }
    }
    return EnvelopeResult::Ok;
}

// May be called only after the end of the data went out whole. From then on silence does not mean
// failure, so a missing reply is recorded as Unknown and the mail is not repeated automatically,
// which might deliver it twice.
EndOfDataResult CMailSession::ReadDataReply(platform::TcpClient& socket) {
    char reply[kGreetingReply];
    if (ReceiveReply(socket, reply, sizeof reply, '\n') < 3) {
        // The whole mail went out: the server may have taken it or not.
        Fail(FailureKind::Unknown, 0, NoReplyReason(ServerName(true), kEndOfDataCommand, lastReceiveError_));
        return EndOfDataResult::NoReply;
    }
    if (ReplyCode(reply) == 250) return EndOfDataResult::Ok;
    // A 452 at this point is Temporary and a 554 Final, as the code in lastReply_ decides.
    FailReply(true, kEndOfDataCommand);
    return EndOfDataResult::NotAccepted;
}

// Does the whole send. Checks that need no network come first and return NotSentAtAll; then the
// mail is composed in full, the session opened, the envelope sent and the data written. Every path
// past the envelope ends by closing the socket, with QUIT where the server is still listening for
// commands.
MailSendResult CMailSession::SendMail(const SenderSettings& sender, const SendRequest& request,
                                      bool multipart) {
    using common::FieldText;
    // The time is taken once, so the placeholders, the Date line and the Message-ID all speak of
    // the same moment.
    timeStamp = clock_ ? clock_->Now() : std::time(nullptr);
    bodyText.clear();
    // The session object can be used for several mails; without these resets Fail would keep the
    // failure of the mail before and ignore the new one.
    failures_.clear();
    failure_ = DeliveryFailure{};
    capabilities_ = SmtpCapabilities{};
    messageSize_ = 0;

    const std::string_view senderName = FieldText(sender.senderName);
    const std::string_view senderAddress = FieldText(sender.senderAddress);
    const std::string_view recipientName = FieldText(request.recipientName);
    const std::string_view recipientAddress = FieldText(request.recipientAddress);
    const std::string_view title = FieldText(request.title);
    const std::string attachName = multipart ? AttachmentNameOf(FieldText(request.attachFile)) : "";

    // Nothing that would end a command or header line early goes out: such a
    // value could smuggle in a command or a header of its own.
    if (FirstUnsafeValue({senderName, senderAddress, FieldText(sender.loginName), FieldText(sender.password),
                          recipientName, recipientAddress, title, attachName, transport_.authUser,
                          transport_.authPassword}) >= 0) {
        Note(kNote, "not sent: a value would break a command or header line");
        Fail(FailureKind::Final, 0, "改行を含む値があるため送信しませんでした");
        return MailSendResult::NotSentAtAll();
    }
    // The recipient must be one mailbox and nothing more: the address goes
    // into RCPT TO and the To: line as it stands.
    if (!IsSingleMailbox(recipientAddress)) {
        Note(kNote, "not sent: the recipient address is not one mailbox");
        Fail(FailureKind::Final, 0, NotOneMailboxText(recipientAddress));
        return MailSendResult::NotSentAtAll();
    }
    // A password goes over clear text only where the user allowed it; the
    // refusal comes before any connection, so nothing at all is sent.
    if (transport_.smtpAuth != SmtpAuthMethod::None && transport_.smtpMode == TransportMode::Plain &&
        !transport_.allowClearAuth) {
        Note(kNote, "not sent: SMTP AUTH over a connection without TLS is not allowed");
        failures_.push_back({0, ClearAuthRefusedText()});
        Fail(FailureKind::Final, 0, failures_.back().text, true);
        return MailSendResult::NotSentAtAll();
    }
    // The same holds where AUTH is encrypted but takes the POP3 password,
    // and the POP3 login before it puts that password on the wire in clear.
    // A password command gives both logins the same password; a token never
    // goes to the POP3 server.
    if (transport_.smtpAuth != SmtpAuthMethod::None && !UsesToken(transport_.smtpAuth) &&
        transport_.smtpMode != TransportMode::Plain && transport_.popBeforeSmtp &&
        transport_.pop3Mode == TransportMode::Plain && !transport_.allowClearAuth &&
        (transport_.authPassword.empty() || transport_.authPassword == FieldText(sender.password) ||
         !transport_.passwordCommand.empty())) {
        Note(kNote, "not sent: the SMTP AUTH password would cross in clear in the POP3 login first");
        failures_.push_back({0, ClearPop3PasswordRefusedText()});
        Fail(FailureKind::Final, 0, failures_.back().text, true);
        return MailSendResult::NotSentAtAll();
    }

    // The files are read before connecting, so a file that cannot be read
    // costs no connection. The body text stays empty until the envelope is through.
    common::SjisResult textPath = common::SjisToUtf8(FieldText(request.textFile));
    // The body is held in a local string, because bodyText is public evidence of how far the send
    // came and must stay empty until the envelope has been accepted.
    std::string fileBody;
    if (!textPath.ok || !ReadBodyTextFile(textPath.text, fileBody)) {
        Note(kNote, "not sent: the text file cannot be read");
        Fail(FailureKind::Final, 0, "本文ファイルを読めません");
        return MailSendResult::NotSentAtAll();
    }
    std::string attachBytes;
    if (multipart) {
        common::SjisResult attachPath = common::SjisToUtf8(FieldText(request.attachFile));
        if (!attachPath.ok || !ReadAttachmentFile(attachPath.text, attachBytes)) {
            Note(kNote, "not sent: the attachment cannot be read");
            Fail(FailureKind::Final, 0, "添付ファイルを読めません");
            return MailSendResult::NotSentAtAll();
        }
    }

    // Everything from here on, both connections included, ends by one deadline.
    deadline_ = std::chrono::steady_clock::now() + sessionLimit_;
    // deadline_ is a member that outlives this call. The destructor puts it back to no deadline on
    // each return, so a later use of the session does not start with one that has passed.
    struct DeadlineReset {
        platform::SteadyTime& d;
        ~DeadlineReset() { d = platform::SteadyTime::max(); }
    } reset{deadline_};

    // The mail is composed before the envelope, so that its size can go with
    // MAIL FROM; the body text stays empty until the envelope is through.
    const std::string body = ReplacePlaceholders(fileBody, recipientName, recipientAddress, timeStamp);
    // Built once and kept, since the same bytes are counted for the size and sent later; a second
    // call for a new Message-ID could give another text.
    const std::string identity =
        DateHeaderLine(timeStamp) + MessageIdHeaderLine(NewMessageId(timeStamp, senderAddress));
    const std::string layout =
        multipart ? ComposeMultipartLayout(body, attachName, attachBytes) : ComposePlainLayout(body);
    // Adds up all that follows DATA: the three header lines that SendEnvelope writes, the identity
    // lines, the layout and the end of the data. If a line is added to the mail it must be counted
    // here as well, or the size announced in MAIL FROM would be too small.
    messageSize_ = FromHeaderLine(senderName, senderAddress).size() +
                   ToHeaderLine(recipientName, recipientAddress).size() + SubjectHeaderLine(title).size() +
                   identity.size() + layout.size() + kEndOfData.size();

    platform::TcpClient socket;
    if (OpenSession(socket, sender) != OpenResult::Ready) return MailSendResult::NotSentAtAll();

    MailSendResult result;
    EnvelopeResult envelope =
        SendEnvelope(socket, senderAddress, recipientAddress, title, senderName, recipientName);
    // In these three cases DATA was already accepted, so the server is in the middle of reading a
    // mail.
    bool midData = envelope == EnvelopeResult::FromLineNotWritten ||
                   envelope == EnvelopeResult::ToLineNotWritten ||
                   envelope == EnvelopeResult::SubjectLineNotWritten;
    if (envelope != EnvelopeResult::Ok) {
        result = MailSendResult::Failed(envelope);
    } else {
        bodyText = body;
        // The message shows only by its size: a transcript is for the dialogue.
        Note(kSent, "(message of " + std::to_string(identity.size() + layout.size()) + " bytes)");
        const size_t identityWritten = SendAll(socket, identity);
        // If the identity lines were cut off, the layout is not attempted and counts as 0 bytes
        // written, which the comparison below then sees as incomplete.
        const size_t written = identityWritten == identity.size() ? SendAll(socket, layout) : 0;
        Note(kSent, ".");
        // The last moment before the end of the data is sent; once that has gone out, a missing
        // answer makes the outcome unknown.
        if (beforeEndOfData_) beforeEndOfData_();
        size_t end = SendAll(socket, kEndOfData);
        // For a multipart mail the count covers the identity lines, the layout and the end of the
        // data; for a plain mail it is the end of the data alone. It stands only if the server
        // accepts, since any other outcome replaces the result below.
        result = MailSendResult::SentWith(multipart ? identityWritten + written + end : end);
        // Only the server's 250 to the end of the data means it took the message.
        EndOfDataResult data = EndOfDataResult::NotWritten;
        if (identityWritten != identity.size() || written != layout.size() || end != kEndOfData.size()) {
            // The end of the data did not go out whole: the server drops what came.
            Fail(FailureKind::Temporary, 0, WriteReason(ServerName(true), "メール", socket.LastError()));
        } else {
            data = ReadDataReply(socket);
            // The callback runs straight after the 250 and before QUIT, so a slow or failing
            // goodbye cannot delay or prevent it.
            if (data == EndOfDataResult::Ok && onAccepted_) onAccepted_();
        }
        if (data != EndOfDataResult::Ok) result = MailSendResult::Failed(data);
        // An incomplete end of data leaves the server still reading the mail, so this case joins
        // the failed header lines and is closed without QUIT.
        if (data == EndOfDataResult::NotWritten) midData = true;
    }
    if (midData) {
        // Cut off inside the data: a QUIT now would be taken as part of the
        // mail, and its answer never comes. Closing drops what went out.
        socket.Close();
        Note(kNote, "closed in the middle of the data");
    } else {
        QuitSession(socket);
    }
    return result;
}

MailSendResult CMailSession::SendPlainMail(const SenderSettings& sender, const SendRequest& request) {
    return SendMail(sender, request, false);
}

MailSendResult CMailSession::SendMultipartMail(const SenderSettings& sender, const SendRequest& request) {
    return SendMail(sender, request, true);
}

}  // namespace wingtap
