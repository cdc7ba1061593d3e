// The running Chimko's side of "one Chimko per data folder": listens on the
// Unix socket of its data folder (a plain socket under the event loop, so the
// program needs no network library) and runs the command lines later starts
// hand over (StartCommands), replying with an exit code and the text to print.
#pragma once

#include <QObject>
#include <string>
#include <vector>

#include "chimko/ui/start_commands.h"

class QSocketNotifier;

namespace chimko {

class CChimkoApp;

// Runs commands on the running program. Prints --next/--list into *out;
// shows and raises the window for --show, --reload and a plain start; the
// reload (which may ask) and the exit run from the event loop after the
// caller has replied. Returns the exit code for the start that asked.
int RunStartCommands(CChimkoApp& app, const StartCommands& commands, std::string* out);

// Shows the window (also out of the tray or a minimised state) and raises it.
void ShowAndRaise(CChimkoApp& app);

class CInstanceServer : public QObject {
    Q_OBJECT
public:
    explicit CInstanceServer(QObject* parent = nullptr);
    ~CInstanceServer() override;

    // Listens on socketPath, removing what a crashed copy left there (the
    // caller holds the lock, so nobody else uses it). Only this user's
    // processes are served.
    bool Listen(const std::string& socketPath, std::string* error);
    // From now on requests run on app; the ones that came during start-up run now.
    void SetApp(CChimkoApp* app);
    // Stops taking requests (at the end of the program, before the files are written).
    void Close();

private:
    class Peer;
    void OnNewConnection();
    void OnReadyRead(Peer* peer);
    void Answer(Peer* peer, const std::vector<std::string>& args);
    static void Reply(Peer* peer, int exitCode, const std::string& text);

    int listenFd_ = -1;
    std::string path_;
    QSocketNotifier* listener_ = nullptr;
    CChimkoApp* app_ = nullptr;
    std::vector<std::pair<Peer*, std::vector<std::string>>> waiting_;
};

}  // namespace chimko
