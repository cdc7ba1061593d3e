// Chimko: alarm and timer program.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>

#include "chimko/scheduler/print_schedule.h"
#include "chimko/ui/chimko_app.h"
#include "common/build_info.h"
#include "common/data_folder.h"
#include "common/file_util.h"
#include "platform/process.h"
#include "platform/qt/qt_prompt.h"
#include "platform/qt/unix_signals.h"

namespace {

void PrintHelp() {
    std::printf(
        "使い方: Chimko [オプション]\n"
        "  --help            この説明を表示して終了します\n"
        "  --version         バージョンを表示して終了します\n"
        "  --minimized       ウィンドウを最小化して起動します(ログイン時の自動起動で使います)\n"
        "  --print-schedule  アラーム実行予定を表示して終了します(ファイルは書き込みません)\n"
        "                    1 行に 1 件、種別・日付・時刻・タイトル・拡張日付・拡張時刻をタブ区切りで\n"
        "                    出力します。各項目の制御文字は \\t \\r \\n \\\\ \\xNN の形で表示します\n");
    const std::string folder = common::FolderOf(platform::ExecutablePath());
    std::fputs(common::FoldersHelpText(folder, common::DataFolderFor(folder),
                                       "Chimko.alm・Chimko.cfg (と鳴らす音のファイル)")
                   .c_str(),
               stdout);
}

}  // namespace

int main(int argc, char** argv) {
    bool startMinimized = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--minimized") == 0) startMinimized = true;
        if (std::strcmp(argv[i], "--help") == 0) {
            PrintHelp();
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Chimko Version %s\n", buildinfo::kChimkoVersion);
            return 0;
        }
        if (std::strcmp(argv[i], "--print-schedule") == 0) {
            std::fflush(stdout);
            return chimko::RunPrintSchedule(platform::ExecutablePath(), std::cout, std::cerr,
                                            std::time(nullptr));
        }
    }
    QApplication app(argc, argv);
    // Installed before anything is loaded: a signal that arrives during start-up
    // waits in the event loop and then takes the normal exit path.
    platform::RouteTerminationSignalsToQuit();
    QApplication::setApplicationName(QStringLiteral("Chimko"));
    QApplication::setQuitOnLastWindowClosed(true);
    platform::InstallJapaneseQtTranslations();
    chimko::CChimkoApp chimkoApp;
    chimkoApp.SetStartMinimized(startMinimized);
    if (!chimkoApp.InitInstance(platform::ExecutablePath())) return 0;
    return chimkoApp.Run(app);
}
