#include "chimko/ui/instance_server.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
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
const char kBufferProperty[] = "chimkoRequest";
// Set once the whole request is in (the reply may wait for the start-up).
const char kAnsweredProperty[] = "chimkoRequestComplete";

}  // namespace

void ShowAndRaise(CChimkoApp& app) {
    CMainFrame* frame = app.Frame();
    if (!frame) return;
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
        PrintScheduleRows(*doc, rows, c.list ? -1 : 1);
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

CInstanceServer::CInstanceServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
    connect(server_, &QLocalServer::newConnection, this, &CInstanceServer::OnNewConnection);
}

CInstanceServer::~CInstanceServer() { Close(); }

bool CInstanceServer::Listen(const std::string& socketPath, std::string* error) {
    const QString path = QString::fromStdString(socketPath);
    QLocalServer::removeServer(path);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        if (error) *error = socketPath + ": " + server_->errorString().toStdString();
        return false;
    }
    return true;
}

void CInstanceServer::Close() {
    if (server_->isListening()) server_->close();
}

void CInstanceServer::SetApp(CChimkoApp* app) {
    app_ = app;
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& [socket, args] : waiting) Answer(socket, args);
}

void CInstanceServer::OnNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!platform::PeerIsSameUser(static_cast<int>(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] {
            if (socket->property(kAnsweredProperty).isNull()) socket->abort();
        });
        if (socket->bytesAvailable() > 0) OnReadyRead(socket);
    }
}

void CInstanceServer::OnReadyRead(QLocalSocket* socket) {
    QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
    socket->setProperty(kBufferProperty, buffer);
    std::vector<std::string> args;
    switch (platform::DecodeRequest(std::string_view(buffer.constData(), static_cast<size_t>(buffer.size())),
                                    &args)) {
        case platform::DecodeState::Incomplete: return;
        case platform::DecodeState::Invalid:
            socket->setProperty(kAnsweredProperty, true);
            Reply(socket, 2, "不正な要求です\n");
            return;
        case platform::DecodeState::Complete: break;
    }
    socket->setProperty(kAnsweredProperty, true);
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    if (!app_) {
        // Still starting: answered once the window exists.
        waiting_.emplace_back(socket, std::move(args));
        connect(socket, &QObject::destroyed, this, [this, socket] {
            std::erase_if(waiting_, [socket](const auto& w) { return w.first == socket; });
        });
        return;
    }
    Answer(socket, args);
}

void CInstanceServer::Answer(QLocalSocket* socket, const std::vector<std::string>& args) {
    StartCommands commands;
    std::string error;
    if (!ParseStartCommands(args, &commands, &error)) {
        Reply(socket, 2, error + "\n");
        return;
    }
    std::string out;
    const int rc = RunStartCommands(*app_, commands, &out);
    Reply(socket, rc, out);
}

void CInstanceServer::Reply(QLocalSocket* socket, int exitCode, const std::string& text) {
    const std::string reply = platform::EncodeReply(exitCode, text);
    socket->write(reply.data(), static_cast<qint64>(reply.size()));
    socket->flush();
    socket->disconnectFromServer();
}

}  // namespace chimko
