// Chimko: alarm and timer program.
#include <pwd.h>
#include <unistd.h>
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>

#include "chimko/scheduler/print_schedule.h"
#include "chimko/store/desktop_settings.h"
#include "chimko/ui/chimko_app.h"
#include "chimko/ui/instance_server.h"
#include "chimko/ui/start_commands.h"
#include "common/build_info.h"
#include "common/data_folder.h"
#include "common/file_util.h"
#include "platform/process.h"
#include "platform/qt/qt_prompt.h"
#include "platform/qt/start_up_threads.h"
#include "platform/qt/unix_signals.h"
#include "platform/single_instance.h"

namespace {

// How long a start waits, in all, for a running Chimko (also one that is
// still starting) to take its command line and reply, and (--quit) for it to end.
constexpr int kHandOverDeadlineMs = 5000;
constexpr int kQuitWaitMs = 30000;

void PrintHelp() {
    std::printf(
        "使い方: Chimko [オプション]\n"
        "  --help            この説明を表示して終了します\n"
        "  --version         バージョンを表示して終了します\n"
        "  --minimized       ウィンドウを最小化して起動します(ログイン時の自動起動で使います)\n"
        "  --print-schedule  アラーム実行予定を表示して終了します(ファイルは書き込みません)\n"
        "                    1 行に 1 件、種別・日付・時刻・タイトル・拡張日付・拡張時刻をタブ区切りで\n"
        "                    出力します。各項目の制御文字は \\t \\r \\n \\\\ \\xNN の形で表示します\n"
        "\n"
        "Chimko は同じデータフォルダーに対して 1 つだけ動作します。動作中にもう一度起動すると、\n"
        "新しい Chimko は起動せず、コマンドラインを動作中の Chimko に渡してすぐに終了します\n"
        "(オプションなしの起動ではウィンドウを表示して前面に出します)。\n"
        "  --show            ウィンドウを表示して前面に出します\n"
        "  --kitchen 時間 [種類]\n"
        "                    キッチンタイマーを開始します。時間は 分.秒 (例 3.00、0.45)、種類は\n"
        "                    台所標準タイマー(standard、省略時)・本鈴イベントタイマー(main)・\n"
        "                    予鈴イベントタイマー(pre)。動作中でなければ Chimko を起動して開始します\n"
        "  --next            次のアラーム実行予定を 1 行表示します(--print-schedule と同じ形式)\n"
        "  --list            アラーム実行予定をすべて表示します(--print-schedule と同じ形式)\n"
        "                    動作中の Chimko があればその予定を、なければファイルから読んで表示します\n"
        "  --reload          アラーム設定ファイルを再読込みします(確認があります)\n"
        "  --quit            動作中の Chimko を終了し(ファイルを書き込みます)、終わるまで待ちます\n"
        "  --notifications on|off\n"
        "                    アラームとキッチンタイマーの終了をデスクトップにも通知するかどうか\n"
        "                    (設定メニューの「デスクトップにも通知する」)。動作中の Chimko があれば\n"
        "                    その設定を変え、なければ次の起動からの設定としてファイルに書き込みます\n");
    const std::string exePath = platform::ExecutablePath();
    const std::string folder = common::FolderOf(exePath);
    std::printf("                    (データフォルダーの %s%s、UTF-8 の notifications=on|off)\n",
                common::BaseNameOf(exePath).c_str(), chimko::kDesktopSettingsSuffix);
    std::fputs(common::FoldersHelpText(folder, common::DataFolderFor(folder),
                                       "Chimko.alm・Chimko.cfg (と鳴らす音のファイル)")
                   .c_str(),
               stdout);
}

// The lock and socket of a data folder, in the user's runtime folder, or in
// a private folder of the user's own under the cache folder when that one is
// missing, not private or its path too long for a socket. Empty paths with
// *error set when neither can be used.
platform::InstancePaths InstancePathsForUser(const std::string& dataFolder, std::string* error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* homeVar = std::getenv("HOME");
    std::string home = homeVar ? homeVar : "";
    if (home.empty() || home[0] != '/') {
        const passwd* pw = ::getpwuid(::geteuid());
        home = pw && pw->pw_dir ? pw->pw_dir : "";
    }
    const std::string own = platform::UserInstanceFolder(cache ? cache : "", home, "chimko");
    std::string folder = platform::PrivateRuntimeFolder(runtime ? runtime : "", own, ::geteuid(), error);
    platform::InstancePaths paths;
    if (!folder.empty()) paths = platform::InstancePathsFor(folder, "chimko", dataFolder);
    if (folder.empty() || paths.socket.size() > platform::MaxSocketPathLength()) {
        folder = platform::PrivateRuntimeFolder("", own, ::geteuid(), error);
        if (folder.empty()) return {};
        paths = platform::InstancePathsFor(folder, "chimko", dataFolder);
    }
    // A long home: the socket is reached through a descriptor of its folder.
    paths.socket = platform::SocketAddressPath(paths.socket);
    if (paths.socket.empty()) {
        if (error) *error = folder + ": the path is too long for a local socket";
        return {};
    }
    return paths;
}

// --notifications with nobody running: the option goes into the file that the
// next start reads. A damaged file is named on standard error and replaced.
int SetNotificationsForNextStart(const std::string& exePath, bool on) {
    const std::string folder = common::DataFolderFor(common::FolderOf(exePath));
    const std::string path = chimko::DesktopSettingsPath(folder, common::BaseNameOf(exePath));
    const chimko::DesktopSettingsLoad load = chimko::LoadDesktopSettings(path);
    if (load.state == chimko::DesktopSettingsState::Damaged) {
        std::fprintf(stderr, "Chimko: %s\n(ファイルを書き直します)\n", load.status.message().c_str());
    }
    common::EnsureDataFolder(folder);
    chimko::DesktopSettings settings = load.settings;
    settings.notifications = on;
    const common::Status saved = chimko::SaveDesktopSettings(path, settings);
    if (!saved.ok()) {
        std::fprintf(stderr, "Chimko: %s\n", saved.message().c_str());
        return 1;
    }
    std::printf("次の起動からデスクトップへの通知を%sにします (%s)\n", on ? "オン" : "オフ", path.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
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
    const std::vector<std::string> args(argv + 1, argv + argc);
    chimko::StartCommands commands;
    std::string error;
    if (!chimko::ParseStartCommands(args, &commands, &error)) {
        std::fprintf(stderr, "Chimko: %s\n", error.c_str());
        return 2;
    }

    // Before anything else (the autostart entry and a start by hand alike):
    // is a Chimko running for this data folder?
    const std::string exePath = platform::ExecutablePath();
    const platform::InstancePaths paths =
        InstancePathsForUser(common::DataFolderFor(common::FolderOf(exePath)), &error);
    platform::InstanceClaim claim;
    if (paths.lock.empty()) {
        claim.error = error;
    } else {
        claim = platform::ClaimOrForward(paths, args, kHandOverDeadlineMs);
    }
    switch (claim.role) {
        case platform::InstanceClaim::Role::Forwarded:
            std::fputs(claim.text.c_str(), claim.exitCode == 0 ? stdout : stderr);
            if (commands.quit && claim.exitCode == 0 &&
                !platform::WaitUntilUnlocked(paths.lock, kQuitWaitMs)) {
                std::fputs("Chimko: 動作中の Chimko が終了しません\n", stderr);
                return 1;
            }
            return claim.exitCode;
        case platform::InstanceClaim::Role::Busy:
            std::fprintf(stderr, "Chimko: 動作中の Chimko が応答しません (%d 秒待ちました: %s)\n",
                         kHandOverDeadlineMs / 1000, claim.error.c_str());
            return 1;
        case platform::InstanceClaim::Role::Failed:
            // Without a usable lock this start cannot tell; it runs as before.
            std::fprintf(stderr, "Chimko: 二重起動を確かめられません (%s)\n", claim.error.c_str());
            break;
        case platform::InstanceClaim::Role::Primary: break;
    }

    // Nobody runs for this data folder.
    if (commands.notifications) {
        const int rc = SetNotificationsForNextStart(exePath, *commands.notifications);
        if (rc != 0 || !commands.StartsProgram()) return rc;
    }
    if (commands.Prints()) {
        claim.lock.Release();
        std::fflush(stdout);
        return chimko::RunPrintSchedule(exePath, std::cout, std::cerr, std::time(nullptr),
                                        commands.list ? -1 : 1);
    }
    if (commands.quit) {
        std::fputs("Chimko は動作していません\n", stderr);
        return 0;
    }

    // While Qt connects to the display and the files load: see start_up_threads.h.
    platform::CFontConfigPreload fonts;
    QApplication app(argc, argv);
    const platform::CSessionBusPreconnect bus;
    // Installed before anything is loaded: a signal that arrives during start-up
    // waits in the event loop and then takes the normal exit path.
    platform::RouteTerminationSignalsToQuit();
    QApplication::setApplicationName(QStringLiteral("Chimko"));
    QApplication::setQuitOnLastWindowClosed(true);
    platform::InstallJapaneseQtTranslations();
    // Listening from the start: a start during a question of the start-up
    // waits for its answer instead of running a second copy.
    chimko::CInstanceServer server;
    if (claim.lock.Held() && !server.Listen(paths.socket, &error)) {
        std::fprintf(stderr, "Chimko: %s\n", error.c_str());
    }
    // Later starts are turned away once the program is on its way out.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &server, &chimko::CInstanceServer::Close);
    chimko::CChimkoApp chimkoApp;
    fonts.Join();
    chimkoApp.SetStartMinimized(commands.minimized && !commands.show);
    if (!chimkoApp.InitInstance(exePath)) return 0;
    server.SetApp(&chimkoApp);
    if (commands.kitchen) {
        chimko::StartCommands kitchen;
        kitchen.kitchen = true;
        kitchen.kitchenKind = commands.kitchenKind;
        kitchen.kitchenTenths = commands.kitchenTenths;
        kitchen.minimized = true;  // the window is up already
        std::string out;
        if (chimko::RunStartCommands(chimkoApp, kitchen, &out) != 0) std::fputs(out.c_str(), stderr);
    }
    return chimkoApp.Run(app);
}
