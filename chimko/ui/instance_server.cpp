#include "chimko/ui/instance_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "chimko/scheduler/print_schedule.h"
#include "chimko/ui/bell_ringer.h"
#include "chimko/ui/chimko_app.h"
#include "chimko/ui/chimko_view.h"
#include "chimko/ui/main_frame.h"
#include "platform/single_instance.h"

namespace chimko {

namespace {

// A peer that does not finish its request in this time is dropped.
constexpr int kRequestTimeoutMs = 5000;
// Out of descriptors: the waiting connections stay queued and the listener
// rests this long, instead of waking at once again and again.
constexpr int kAcceptRestMs = 250;

// Whether the start at the other end has given up (closed its side).
bool PeerHungUp(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace

void ShowAndRaise(CChimkoApp& app) {
    CMainFrame* frame = app.Frame();
    if (!frame) return;
    // show() alone would leave a minimized window minimized; showNormal() clears that state.
    if (frame->isMinimized()) {
        frame->showNormal();
    } else {
        frame->show();
    }
    frame->raise();
    frame->activateWindow();
}

int RunStartCommands(CChimkoApp& app, const StartCommands& c, std::string* out) {
    CMainFrame* frame = app.Frame();
    CChimkoDoc* doc = app.Document();
    if (!frame || !doc) return 1;
    int rc = 0;
    if (c.kitchen) {
        CBellRinger* ringer = frame->View()->Ringer();
        if (!ringer || !ringer->Kitchen().StartFromDialog(c.kitchenKind, c.kitchenTenths)) {
            *out += "キッチンタイマー「" + KitchenKindName(c.kitchenKind) +
                    "」は動作中のため開始しませんでした\n";
            rc = 1;
        }
    }
    if (c.notifications) {
        const bool on = *c.notifications;
        std::string error;
        if (frame->SetDesktopNotifications(on, &error)) {
            *out += on ? "デスクトップへの通知をオンにしました\n" : "デスクトップへの通知をオフにしました\n";
        } else {
            *out += (error.empty() ? std::string("デスクトップへの通知を切り替えられませんでした") : error) +
                    "\n";
            rc = 1;
        }
    }
    if (c.Prints()) {
        std::ostringstream rows;
        PrintScheduleRows(frame->View()->Queue().Table(), rows, c.list ? -1 : 1);
        *out += rows.str();
    }
    if (c.show || c.reload || (c.Plain() && !c.minimized)) ShowAndRaise(app);
    if (c.reload) {
        QTimer::singleShot(0, frame, [frame] { frame->OnCommand(FrameCommand::AlarmFileReload); });
    }
    // The way a termination signal ends the program: every loop ends and the
    // files are written on the way out.
    if (c.quit) QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    return rc;
}

// One start's connection: its request as it comes in, then the reply.
class CInstanceServer::Peer : public QObject {
public:
    Peer(int fd, QObject* parent) : QObject(parent), fd_(fd), notifier_(fd, QSocketNotifier::Read, this) {}
    ~Peer() override { ::close(fd_); }
    int fd_;
    QSocketNotifier notifier_;
    std::string buffer_;
    bool complete_ = false;  // the whole request is in (the reply may wait for the start-up)
};

CInstanceServer::CInstanceServer(QObject* parent) : QObject(parent) {}

CInstanceServer::~CInstanceServer() { Close(); }

bool CInstanceServer::Listen(const std::string& socketPath, std::string* error) {
    // The message is built before the close, which could overwrite errno. Resetting listenFd_ to
    // -1 makes Close() treat the server as not listening.
    auto fail = [&](const char* what) {
        if (error) *error = socketPath + ": " + what + " (" + std::strerror(errno) + ")";
        if (listenFd_ >= 0) ::close(listenFd_);
        listenFd_ = -1;
        return false;
    };
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The comparison leaves room for the terminating zero that the copy below includes: with
    // Linux's 108-byte sun_path the longest path is 107 bytes.
    if (socketPath.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return fail("bind");
    }
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0) return fail("socket");
    // What a crashed copy left there (the caller holds the lock).
    ::unlink(socketPath.c_str());
    // Only this user may connect (the folder is private as well).
    const mode_t old = ::umask(0077);
    // The mask belongs to the whole process, so it is restored before the result is tested and the
    // failure return cannot leave it changed.
    const int bound = ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    ::umask(old);
    if (bound != 0) return fail("bind");
    if (::listen(listenFd_, 16) != 0) return fail("listen");
    path_ = socketPath;
    listener_ = new QSocketNotifier(listenFd_, QSocketNotifier::Read, this);
    connect(listener_, &QSocketNotifier::activated, this, &CInstanceServer::OnNewConnection);
    return true;
}

void CInstanceServer::Close() {
    // A second call, such as the destructor's after an explicit one, must stop here: by then the
    // path may belong to another process's socket, which the unlink would remove.
    if (listenFd_ < 0) return;
    // The notifier goes before its descriptor is closed, so the event loop never watches a closed
    // or reused number.
    delete listener_;
    listener_ = nullptr;
    ::close(listenFd_);
    listenFd_ = -1;
    ::unlink(path_.c_str());
}

void CInstanceServer::SetApp(CChimkoApp* app) {
    app_ = app;
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& [peer, args] : waiting) {
        // A start that stopped waiting has said it failed: its commands do not run.
        if (PeerHungUp(peer->fd_)) {
            peer->deleteLater();
            continue;
        }
        Answer(peer, args);
    }
}

void CInstanceServer::OnNewConnection() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                listener_->setEnabled(false);
                QTimer::singleShot(kAcceptRestMs, this, [this] {
                    if (listener_) listener_->setEnabled(true);
                });
            }
            return;  // EAGAIN: all taken
        }
        if (!platform::PeerIsSameUser(fd)) {
            ::close(fd);
            continue;
        }
        auto* peer = new Peer(fd, this);
        connect(&peer->notifier_, &QSocketNotifier::activated, this, [this, peer] { OnReadyRead(peer); });
        QTimer::singleShot(kRequestTimeoutMs, peer, [peer] {
            if (!peer->complete_) peer->deleteLater();
        });
        OnReadyRead(peer);
    }
}

void CInstanceServer::OnReadyRead(Peer* peer) {
    char chunk[4096];
    // Reads until EAGAIN before decoding: 5000 bytes already there arrive as 4096 and 904. What is
    // still incomplete stays in buffer_ for the next activation.
    for (;;) {
        const ssize_t n = ::read(peer->fd_, chunk, sizeof chunk);
        if (n > 0) {
            peer->buffer_.append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        // The end (or an error) before a whole request: nothing to answer.
        peer->notifier_.setEnabled(false);
        if (!peer->complete_) peer->deleteLater();
        return;
    }
    std::vector<std::string> args;
    switch (platform::DecodeRequest(peer->buffer_, &args)) {
        case platform::DecodeState::Incomplete: return;
        case platform::DecodeState::Invalid:
            peer->complete_ = true;
            Reply(peer, 2, "不正な要求です\n");
            return;
        case platform::DecodeState::Complete: break;
    }
    peer->complete_ = true;
    // Stops further reads, so that later bytes cannot queue or run the same request twice.
    peer->notifier_.setEnabled(false);
    if (!app_) {
        // Still starting: answered once the window exists.
        waiting_.emplace_back(peer, std::move(args));
        // Takes a destroyed peer out of the queue, so SetApp() does not answer through a dangling
        // pointer.
        connect(peer, &QObject::destroyed, this,
                [this, peer] { std::erase_if(waiting_, [peer](const auto& w) { return w.first == peer; }); });
        return;
    }
    Answer(peer, args);
}

void CInstanceServer::Answer(Peer* peer, const std::vector<std::string>& args) {
    StartCommands commands;
    std::string error;
    // Code 2 marks a command line that does not parse, as in main(); 1 from RunStartCommands()
    // means that a command was not carried out.
    if (!ParseStartCommands(args, &commands, &error)) {
        Reply(peer, 2, error + "\n");
        return;
    }
    std::string out;
    const int rc = RunStartCommands(*app_, commands, &out);
    Reply(peer, rc, out);
}

void CInstanceServer::Reply(Peer* peer, int exitCode, const std::string& text) {
    // A short reply to a start that waits for it; a peer that stops reading
    // is given a second, not more.
    const std::string reply = platform::EncodeReply(exitCode, text);
    size_t sent = 0;
    while (sent < reply.size()) {
        // May take only part of the reply, so sent tracks the progress. MSG_NOSIGNAL turns a peer
        // that has hung up into an error instead of a SIGPIPE that would end the program.
        const ssize_t n = ::send(peer->fd_, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        pollfd p{peer->fd_, POLLOUT, 0};
        if (n < 0 && errno == EAGAIN && ::poll(&p, 1, 1000) == 1) continue;
        break;
    }
    ::shutdown(peer->fd_, SHUT_WR);
    // Deferred because this can run inside the activation of the peer's own notifier, which must
    // not be destroyed while it is emitting.
    peer->deleteLater();
}

}  // namespace chimko
