// Wingtap: the mail sender.
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/build_info.h"
#include "common/data_folder.h"
#include "common/file_util.h"
#include "platform/process.h"
#include "platform/qt/qt_prompt.h"
#include "platform/qt/start_up_threads.h"
#include "platform/qt/unix_signals.h"
#include "wingtap/engine/command_line.h"
#include "wingtap/engine/transport_cli.h"
#include "wingtap/engine/vault_passwords.h"
#include "wingtap/store/send_info_format.h"
#include "wingtap/store/wingtap_doc.h"
#include "wingtap/ui/wingtap_app.h"

namespace {

// One line of standard input; at a terminal it asks on standard error and
// does not echo what is typed.
std::optional<std::string> ReadPasswordLine(std::string_view what) {
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    termios saved{};
    if (terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        std::cerr << what << ": " << std::flush;
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::cerr << "\n";
    }
    if (!got) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// "Wingtap --transport [key=value ...]": no window; the files of the data folder.
int RunTransportSwitch(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 2; i < argc; ++i) args.emplace_back(argv[i]);
    wingtap::CWingtapDoc doc(platform::ExecutablePath());
    // keyring=on moves the passwords there, as the dialog's check box does.
    doc.SetPasswordVault(&wingtap::DesktopKeyringVault());
    return wingtap::RunTransportCommand(doc, args, ReadPasswordLine, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], wingtap::kTransportSwitch) == 0)
        return RunTransportSwitch(argc, argv);
    // The switches are read from the arguments as given, before Qt takes its own.
    const std::string commandLine = wingtap::JoinArguments(argc, argv);
    // A switch Wingtap does not take ends the start (--help and --version
    // too) before any window or file, with no box to wait at: nobody may be
    // watching.
    if (const std::vector<std::string> unknown = wingtap::UnknownSwitches(commandLine); !unknown.empty()) {
        for (const std::string& word : unknown)
            std::fprintf(stderr, "%s: %s\n", wingtap::kSenderExeName,
                         wingtap::UnknownSwitchMessage(word).c_str());
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(wingtap::CommandLineHelpText().c_str(), stdout);
            std::fputs(wingtap::TransportHelpText().c_str(), stdout);
            const std::string folder = common::FolderOf(platform::ExecutablePath());
            std::fputs(common::FoldersHelpText(folder, common::DataFolderFor(folder),
                                               "SenderInf.wtp・Wingtap.cfg・アドレス帳 (*.wtp)・log・keep")
                           .c_str(),
                       stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Wingtap Version %s\n", buildinfo::kWingtapVersion);
            return 0;
        }
    }
    // While Qt connects to the display and the files load: see start_up_threads.h.
    platform::CFontConfigPreload fonts;
    QApplication app(argc, argv);
    const platform::CSessionBusPreconnect bus;
    // Installed before anything is loaded: a signal that arrives during start-up
    // waits in the event loop and then takes the normal exit path.
    platform::RouteTerminationSignalsToQuit();
    QApplication::setApplicationName(QString::fromUtf8(wingtap::kSenderExeName));
    QApplication::setQuitOnLastWindowClosed(true);
    platform::InstallJapaneseQtTranslations();
    wingtap::CWingtapApp wingtapApp;
    fonts.Join();
    wingtapApp.InitInstance(platform::ExecutablePath(), commandLine);
    return wingtapApp.Run(app);
}
