// Wingtap: the mail sender.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "common/build_info.h"
#include "common/data_folder.h"
#include "common/file_util.h"
#include "platform/process.h"
#include "platform/qt/qt_prompt.h"
#include "platform/qt/start_up_threads.h"
#include "platform/qt/unix_signals.h"
#include "wingtap/engine/command_line.h"
#include "wingtap/ui/wingtap_app.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(wingtap::CommandLineHelpText().c_str(), stdout);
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
    // The switches are read from the arguments as given, before Qt takes its own.
    const std::string commandLine = wingtap::JoinArguments(argc, argv);
    // While Qt connects to the display and the files load: see start_up_threads.h.
    platform::CFontConfigPreload fonts;
    QApplication app(argc, argv);
    const platform::CSessionBusPreconnect bus;
    // Installed before anything is loaded: a signal that arrives during start-up
    // waits in the event loop and then takes the normal exit path.
    platform::RouteTerminationSignalsToQuit();
    QApplication::setApplicationName(QStringLiteral("Wingtap"));
    QApplication::setQuitOnLastWindowClosed(true);
    platform::InstallJapaneseQtTranslations();
    wingtap::CWingtapApp wingtapApp;
    fonts.Join();
    wingtapApp.InitInstance(platform::ExecutablePath(), commandLine);
    return wingtapApp.Run(app);
}
