// Fake POP3 and SMTP servers for tests and benchmarks, on 127.0.0.1 only.
//
// ScriptedServer plays a fixed script per accepted connection (send these
// bytes, send them one at a time, wait, read a line, close or reset the
// connection, stay silent), for the behaviours a real server does not show. MailResponder answers the POP3
// and SMTP dialogue by verb and keeps what was handed over, for whole deliveries. Every wait is bounded:
// accepting, reading and staying silent all end after a few seconds at most, and the destructor stops and
// joins the thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace peers {

constexpr int kPeerWaitMs = 5000;  // the longest any peer waits for its client

// A listening socket on 127.0.0.1 with a port chosen by the system.
class Listener {
public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) throw std::runtime_error("socket");
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 64) != 0)
            throw std::runtime_error("bind/listen");
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd_); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    uint16_t port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    // Waits up to waitMs for a connection; -1 when none came or stop was set.
    int Accept(const std::atomic<bool>& stop, int waitMs = kPeerWaitMs) const {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            // A connection already waiting is taken even after stop was set.
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, stop ? 0 : 20) <= 0) {
                if (stop || std::chrono::steady_clock::now() >= deadline) break;
                continue;
            }
            {
                int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) {
                    int one = 1;
                    ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    return c;
                }
                if (stop || std::chrono::steady_clock::now() >= deadline) break;
            }
        }
        return -1;
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// Buffered line reading from a connected socket, each wait bounded.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}
    // Reads up to and including the next LF. False when the peer closed, the
    // time ran out or stop was set (line then holds what came).
    bool ReadLine(std::string& line, const std::atomic<bool>& stop, int waitMs = kPeerWaitMs) {
        line.clear();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            size_t lf = buf_.find('\n');
            if (lf != std::string::npos) {
                line = buf_.substr(0, lf + 1);
                buf_.erase(0, lf + 1);
                return true;
            }
            // Bytes already on their way are read even after stop was set.
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, stop ? 0 : 20) <= 0) {
                if (stop || std::chrono::steady_clock::now() >= deadline) break;
                continue;
            }
            char tmp[4096];
            ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
            if (n <= 0) break;
            buf_.append(tmp, static_cast<size_t>(n));
        }
        line = buf_;
        buf_.clear();
        return false;
    }
    // Reads whatever comes next, at least one byte, line or not (a TLS
    // ClientHello). False when nothing came by the time limit.
    bool ReadSome(std::string& bytes, const std::atomic<bool>& stop, int waitMs = kPeerWaitMs) {
        bytes.clear();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (buf_.empty()) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, stop ? 0 : 20) <= 0) {
                if (stop || std::chrono::steady_clock::now() >= deadline) return false;
                continue;
            }
            char tmp[4096];
            ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
            if (n <= 0) return false;
            buf_.append(tmp, static_cast<size_t>(n));
        }
        bytes.swap(buf_);
        return true;
    }

private:
    int fd_;
    std::string buf_;
};

// The verb of each command line a server read ("MAIL FROM:<a>" -> "MAIL").
inline std::vector<std::string> Verbs(const std::vector<std::string>& lines) {
    std::vector<std::string> v;
    for (const auto& l : lines) v.push_back(l.substr(0, l.find_first_of(" :\r")));
    return v;
}

inline bool SendText(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Sends s one byte every ms milliseconds. Ends early when stop is set or the
// client has gone (a write fails or the client closed its side).
inline bool TrickleText(int fd, const std::string& s, int ms, const std::atomic<bool>& stop) {
    for (char c : s) {
        if (stop) return false;
        if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) return false;
        pollfd p{fd, POLLRDHUP, 0};
        if (::poll(&p, 1, ms) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return false;
    }
    return true;
}

// Closes with a reset instead of an orderly end.
inline void ResetConnection(int fd) {
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

struct Step {
    enum Kind { Send, Trickle, ReadLine, ReadAny, Pause, Reset, Close, Silent } kind;
    std::string text;
    int ms = 0;
};
inline Step Say(std::string text) { return {Step::Send, std::move(text), 0}; }
// Says text one byte every ms milliseconds (until the client goes).
inline Step Trickle(std::string text, int ms) { return {Step::Trickle, std::move(text), ms}; }
inline Step Read() { return {Step::ReadLine, {}, 0}; }
// Reads whatever bytes come next (at least one), kept as one entry of Lines().
inline Step ReadBytes() { return {Step::ReadAny, {}, 0}; }
inline Step Wait(int ms) { return {Step::Pause, {}, ms}; }
inline Step ResetNow() { return {Step::Reset, {}, 0}; }
// Ends the connection in order (the client reads the end of the stream).
inline Step CloseNow() { return {Step::Close, {}, 0}; }
// Says nothing more until the client closes (at most kPeerWaitMs).
inline Step Silence() { return {Step::Silent, {}, 0}; }

// One script per connection, in the order the connections arrive. After its
// script a connection reads whatever else comes until the client closes.
class ScriptedServer {
public:
    explicit ScriptedServer(std::vector<std::vector<Step>> scripts)
        : scripts_(std::move(scripts)), lines_(scripts_.size()) {
        thread_ = std::thread([this] { Run(); });
    }
    ~ScriptedServer() { Stop(); }

    std::string address() const { return listener_.address(); }
    uint16_t port() const { return listener_.port(); }

    // Stops, waits for the thread, and returns the lines read on each connection
    // (including any read after the script ended).
    std::vector<std::vector<std::string>> Lines() {
        Stop();
        return lines_;
    }
    int Accepted() {
        Stop();
        return accepted_;
    }

private:
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    void Run() {
        for (size_t i = 0; i < scripts_.size(); ++i) {
            int fd = listener_.Accept(stop_);
            if (fd < 0) return;
            ++accepted_;
            LineReader reader(fd);
            bool open = true;
            for (const Step& s : scripts_[i]) {
                if (!open) break;
                switch (s.kind) {
                    case Step::Send: SendText(fd, s.text); break;
                    case Step::Trickle: open = TrickleText(fd, s.text, s.ms, stop_); break;
                    case Step::Pause: std::this_thread::sleep_for(std::chrono::milliseconds(s.ms)); break;
                    case Step::ReadLine: {
                        std::string line;
                        bool ok = reader.ReadLine(line, stop_);
                        if (!line.empty()) lines_[i].push_back(line);
                        open = ok;
                        break;
                    }
                    case Step::ReadAny: {
                        std::string bytes;
                        open = reader.ReadSome(bytes, stop_);
                        if (!bytes.empty()) lines_[i].push_back(bytes);
                        break;
                    }
                    case Step::Reset:
                        ResetConnection(fd);
                        fd = -1;
                        open = false;
                        break;
                    case Step::Close:
                        ::close(fd);
                        fd = -1;
                        open = false;
                        break;
                    case Step::Silent: {
                        std::string line;
                        while (reader.ReadLine(line, stop_)) lines_[i].push_back(line);
                        if (!line.empty()) lines_[i].push_back(line);
                        open = false;
                        break;
                    }
                }
            }
            if (fd >= 0) {
                std::string line;
                while (open && reader.ReadLine(line, stop_, 1000)) lines_[i].push_back(line);
                if (open && !line.empty()) lines_[i].push_back(line);
                ::close(fd);
            }
        }
    }

    Listener listener_;
    std::vector<std::vector<Step>> scripts_;
    std::vector<std::vector<std::string>> lines_;
    std::atomic<bool> stop_{false};
    int accepted_ = 0;
    std::thread thread_;
};

// Answers POP3 (on pop3) and SMTP (on smtp) by verb, one connection at a time
// on each, until stopped. Replies can be replaced per verb ("USER", "PASS",
// "HELO", "EHLO", "AUTH", "MAIL", "RCPT", "DATA", "." for the end of the data,
// "greeting"), or for one whole line (its text without the line end, such as
// "RCPT TO:<bad@example.jp>"). "AUTH LOGIN" is answered with the two 334 prompts, whose
// answers are kept among the commands, then with the reply for "AUTH"; any
// other AUTH gets that reply at once (235 unless replaced), or, when
// "AUTH challenge" is given, that challenge first, whose answer is kept among
// the commands, then the reply for "AUTH".
class MailResponder {
public:
    struct Mail {
        std::vector<std::string> commands;  // every SMTP line before the message
        std::string data;                   // the bytes after DATA up to "\r\n.\r\n" (excluded)
    };

    explicit MailResponder(std::map<std::string, std::string> smtpReplies = {},
                           std::map<std::string, std::string> pop3Replies = {}, bool keep = true)
        : smtpReplies_(std::move(smtpReplies)), pop3Replies_(std::move(pop3Replies)), keep_(keep) {
        pop3Thread_ = std::thread([this] { Serve(pop3_, false); });
        smtpThread_ = std::thread([this] { Serve(smtp_, true); });
    }
    ~MailResponder() { Stop(); }

    std::string pop3Address() const { return pop3_.address(); }
    std::string smtpAddress() const { return smtp_.address(); }

    void Stop() {
        stop_ = true;
        if (pop3Thread_.joinable()) pop3Thread_.join();
        if (smtpThread_.joinable()) smtpThread_.join();
    }
    std::vector<Mail> Mails() {
        std::lock_guard<std::mutex> g(mu_);
        return mails_;
    }
    std::vector<std::string> Pop3Lines() {
        std::lock_guard<std::mutex> g(mu_);
        return pop3Lines_;
    }
    long mailsAccepted() const { return mailCount_; }
    int pop3Connections() const { return pop3Connections_; }
    int smtpConnections() const { return smtpConnections_; }

private:
    std::string Reply(bool smtp, const std::string& verb, const std::string& normal) const {
        const auto& m = smtp ? smtpReplies_ : pop3Replies_;
        auto it = m.find(verb);
        return it != m.end() ? it->second : normal;
    }
    void Serve(const Listener& l, bool smtp) {
        while (!stop_) {
            int fd = l.Accept(stop_, 100);
            if (fd < 0) continue;
            ++(smtp ? smtpConnections_ : pop3Connections_);
            if (smtp)
                SmtpConnection(fd);
            else
                Pop3Connection(fd);
            ::close(fd);
        }
    }
    void Pop3Connection(int fd) {
        LineReader r(fd);
        SendText(fd, Reply(false, "greeting", "+OK fake pop3 ready\r\n"));
        std::string line;
        while (r.ReadLine(line, stop_)) {
            if (keep_) {
                std::lock_guard<std::mutex> g(mu_);
                pop3Lines_.push_back(line);
            }
            std::string verb = line.substr(0, line.find_first_of(" \r\n"));
            if (verb == "QUIT") {
                SendText(fd, Reply(false, "QUIT", "+OK bye\r\n"));
                return;
            }
            SendText(fd, Reply(false, verb, "+OK\r\n"));
        }
    }
    void SmtpConnection(int fd) {
        LineReader r(fd);
        SendText(fd, Reply(true, "greeting", "220 fake smtp ready\r\n"));
        Mail mail;
        std::string line;
        while (r.ReadLine(line, stop_)) {
            if (keep_) mail.commands.push_back(line);
            std::string verb = line.substr(0, line.find_first_of(" :\r\n"));
            if (verb == "QUIT") {
                SendText(fd, Reply(true, "QUIT", "221 bye\r\n"));
                break;
            }
            if (verb == "AUTH" && line.compare(0, 10, "AUTH LOGIN") == 0) {
                bool answered = true;
                for (const char* prompt : {"334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n"}) {
                    SendText(fd, prompt);
                    answered = r.ReadLine(line, stop_);
                    if (!answered) break;
                    if (keep_) mail.commands.push_back(line);
                }
                if (!answered) break;
                SendText(fd, Reply(true, "AUTH", "235 2.7.0 accepted\r\n"));
                continue;
            }
            if (verb == "AUTH") {
                // A server that refuses a token sends its error challenge
                // first and gives its final reply to the client's answer.
                const auto challenge = smtpReplies_.find("AUTH challenge");
                if (challenge != smtpReplies_.end()) {
                    SendText(fd, challenge->second);
                    if (!r.ReadLine(line, stop_)) break;
                    if (keep_) mail.commands.push_back(line);
                }
                SendText(fd, Reply(true, "AUTH", "235 2.7.0 accepted\r\n"));
                continue;
            }
            if (verb == "DATA") {
                std::string reply = Reply(true, "DATA", "354 go ahead\r\n");
                SendText(fd, reply);
                if (reply.compare(0, 3, "354") != 0) continue;
                std::string data;
                bool ended = false;
                while (r.ReadLine(line, stop_)) {
                    if (line == ".\r\n" && (data.empty() || data.back() == '\n')) {
                        ended = true;
                        break;
                    }
                    data += line;
                }
                if (!ended) break;
                if (data.size() >= 2) data.resize(data.size() - 2);  // the CR LF before "."
                ++mailCount_;
                if (keep_) mail.data = data;
                SendText(fd, Reply(true, ".", "250 queued\r\n"));
                continue;
            }
            // A reply for one line alone ("RCPT TO:<bad@example.jp>") before the verb's.
            const std::string whole = line.substr(0, line.find_first_of("\r\n"));
            SendText(fd,
                     smtpReplies_.count(whole) ? smtpReplies_.at(whole) : Reply(true, verb, "250 ok\r\n"));
        }
        if (keep_) {
            std::lock_guard<std::mutex> g(mu_);
            mails_.push_back(std::move(mail));
        }
    }

    Listener pop3_, smtp_;
    std::map<std::string, std::string> smtpReplies_, pop3Replies_;
    bool keep_;
    std::atomic<bool> stop_{false};
    std::atomic<long> mailCount_{0};
    std::atomic<int> pop3Connections_{0}, smtpConnections_{0};
    std::mutex mu_;
    std::vector<Mail> mails_;
    std::vector<std::string> pop3Lines_;
    std::thread pop3Thread_, smtpThread_;
};

}  // namespace peers
