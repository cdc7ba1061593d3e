// A notice receiver for tests: listens on 127.0.0.1 at a port the system picks
// and keeps, for each connection, everything received up to the sender's close.
// Every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A socket bound to a port of 127.0.0.1 with optional listening. Without
// listen() a connect to the port is refused, and the port cannot be taken by
// anyone else while this lives.
class LoopbackSocket {
public:
    explicit LoopbackSocket(bool listening, int backlog = 16) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        if (listening) ::listen(fd_, backlog);
    }
    ~LoopbackSocket() { ::close(fd_); }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    uint16_t port() const { return port_; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

class LoopbackReceiver {
public:
    struct Options {
        int backlog = 16;
        int acceptDelayMs = 0;  // the first accept waits this long
        int readDelayMs = 0;    // each connection is read only after this long
    };

    LoopbackReceiver() : LoopbackReceiver(Options{}) {}
    explicit LoopbackReceiver(Options o) : options_(o), socket_(true, o.backlog) {
        thread_ = std::thread([this] { Run(); });
    }
    ~LoopbackReceiver() {
        stop_ = true;
        thread_.join();
    }

    uint16_t port() const { return socket_.port(); }

    // The messages of the first count connections, in order; fewer when they
    // do not all arrive within timeoutMs.
    std::vector<std::string> WaitForMessages(size_t count, int timeoutMs = 20000) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [&] { return messages_.size() >= count; });
        return messages_;
    }
    // Connections accepted so far.
    size_t Connections() {
        std::lock_guard<std::mutex> lock(mutex_);
        return accepted_;
    }

private:
    void Run() {
        Sleep(options_.acceptDelayMs);
        while (!stop_) {
            pollfd p{socket_.fd(), POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int c = ::accept4(socket_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ++accepted_;
            }
            Sleep(options_.readDelayMs);
            std::string message = ReadToClose(c);
            ::close(c);
            std::lock_guard<std::mutex> lock(mutex_);
            messages_.push_back(std::move(message));
            changed_.notify_all();
        }
    }

    // Everything up to the peer's close, or up to 20 s of silence.
    std::string ReadToClose(int c) {
        std::string data;
        char buf[65536];
        while (!stop_) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 20000) <= 0) break;
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            data.append(buf, static_cast<size_t>(n));
        }
        return data;
    }

    void Sleep(int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!stop_ && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    Options options_;
    LoopbackSocket socket_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> messages_;
    size_t accepted_ = 0;
    std::thread thread_;
};

}  // namespace testsupport
