#include "chimko/ui/main_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QShortcut>

#include "chimko/store/settings_report.h"
#include "chimko/ui/chimko_view.h"
#include "chimko/ui/version_dialog.h"
#include "common/fixed_text.h"

#ifndef CHIMKO_SUPPORT_URL
#define CHIMKO_SUPPORT_URL "https://chimko.example.org/support/"
#endif

namespace chimko {

const char kCloseQuestion[] =
    "Chimko を終了しますか？\n\n"
    "  　　　はい:  プログラムを終了します。\n"
    "  　　いいえ:  「ミニサイズ表示」「通常サイズ表示」を切り替えます。\n"
    "  キャンセル:  操作を取り消します。\n\n"
    "[ 参考 ] SHIFTキー併用で[X]をクリックすると確認無しで終了します。\n"
    "  　　   [F2] のキー入力で「ミニサイズ表示」「通常サイズ表示」を切り替えます。\n"
    "  　　   [F3] のキー入力で「コンパクトサイズ表示」「通常サイズ表示」を切り替えます。\n\n";

namespace {

constexpr char kMailSenderExe[] = "Wingtap";

bool IsMailSenderCommand(int id) { return id >= ID_SENDER_START && id <= ID_SENDER_FROM; }

}  // namespace

int MiniToggled(int mode) { return mode != 1 ? 1 : 0; }
int CompactToggled(int mode) { return mode != 2 ? 2 : 0; }

const char* CMainFrame::SupportPageAddress() { return CHIMKO_SUPPORT_URL; }

CMainFrame::CMainFrame(CChimkoDoc& doc)
    : doc_(doc),
      shell_(&platform::SystemShellOpener::Instance()),
      modifiers_([] { return QGuiApplication::queryKeyboardModifiers(); }) {
    setWindowTitle(QStringLiteral("Chimko"));
    // Caption, system menu and minimise only.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    view_ = new CChimkoView(doc, this);
    setCentralWidget(view_);
    BuildMenus();
    setFixedSize(kWidth, kHeight);

    // The program's own accelerators (the menu texts name them after a tab).
    const std::pair<QKeySequence, int> keys[] = {
        {QKeySequence(Qt::Key_F2), ID_MINI_SIZE},
        {QKeySequence(Qt::Key_F3), ID_COMPACT_SIZE},
        {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_X), ID_APP_EXIT},
        {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z), ID_OPEN_PROGRAM_FOLDER_QUIT},
    };
    for (const auto& [seq, id] : keys) {
        auto* sc = new QShortcut(seq, this);
        sc->setContext(Qt::WindowShortcut);
        const int cmd = id;
        connect(sc, &QShortcut::activated, this, [this, cmd] { OnCommand(cmd); });
    }
}

QAction* CMainFrame::AddCommand(QMenu* menu, int id, const QString& text) {
    QAction* a = menu->addAction(text);
    a->setData(id);
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    actions_[id] = a;
    return a;
}

QAction* CMainFrame::Action(int id) const {
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

void CMainFrame::BuildMenus() {
    QMenuBar* bar = menuBar();
    // The menu font of the desktop the program comes from (9 pt), so that the
    // five menus fit the fixed width on one line.
    QFont menuFont = bar->font();
    menuFont.setPixelSize(12);
    bar->setFont(menuFont);
    bar->setStyleSheet(QStringLiteral("QMenuBar { spacing: 0px; } QMenuBar::item { padding: 2px 3px; }"));

    QMenu* file = bar->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    AddCommand(file, ID_REPORT_STANDARD, QStringLiteral("アラーム設定情報書出(標準)"));
    QMenu* all = file->addMenu(QStringLiteral("アラーム設定情報書出 全て"));
    AddCommand(all, ID_REPORT_ALL_STANDARD, QStringLiteral("標準レイアウト"));
    AddCommand(all, ID_REPORT_ALL_COMPACT, QStringLiteral("コンパクトレイアウト"));
    QMenu* enabled = file->addMenu(QStringLiteral("アラーム設定情報書出 有効のみ"));
    AddCommand(enabled, ID_REPORT_ENABLED_STANDARD, QStringLiteral("標準レイアウト"));
    AddCommand(enabled, ID_REPORT_ENABLED_COMPACT, QStringLiteral("コンパクトレイアウト"));
    QMenu* standard = file->addMenu(QStringLiteral("アラーム設定情報書出 標準"));
    AddCommand(standard, ID_REPORT_DEFAULT_STANDARD, QStringLiteral("標準レイアウト"));
    AddCommand(standard, ID_REPORT_DEFAULT_COMPACT, QStringLiteral("コンパクトレイアウト"));
    file->addSeparator();
    AddCommand(file, ID_ALARM_FILE_RELOAD, QStringLiteral("アラーム設定ファイル再読込み"));
    AddCommand(file, ID_ALARM_FILE_FORCE_WRITE, QStringLiteral("アラーム設定ファイル強制書込み"));
    AddCommand(file, ID_ALARM_FILE_IMPORT, QStringLiteral("アラーム設定ファイルのインポート"));
    AddCommand(file, ID_ALARM_FILE_EXPORT, QStringLiteral("アラーム設定ファイルのエクスポート"));
    file->addSeparator();
    AddCommand(file, ID_MINI_SIZE, QStringLiteral("ミニサイズ切替(&M)\tF2"));
    AddCommand(file, ID_COMPACT_SIZE, QStringLiteral("コンパクトサイズ切替(&C)\tF3"));
    file->addSeparator();
    AddCommand(file, ID_OPEN_PROGRAM_FOLDER, QStringLiteral("インストール先フォルダを開く(&F)"));
    AddCommand(file, ID_OPEN_PROGRAM_FOLDER_QUIT,
               QStringLiteral("インストール先フォルダを開き終了(&Z)\tCtl+Alt+Z"));
    file->addSeparator();
    AddCommand(file, ID_APP_EXIT, QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)\tCtl+Alt+X"));

    QMenu* sender = bar->addMenu(QStringLiteral("ウィングタップ＆ツール(&T)"));
    AddCommand(sender, ID_SENDER_START, QStringLiteral("ウィングタップの起動(&P)"));
    AddCommand(sender, ID_SENDER_OPTIONS, QStringLiteral("ウィングタップオプション(&O)"));
    AddCommand(sender, ID_SENDER_FROM, QStringLiteral("ウィングタップ発送元設定(&S)"));
    AddCommand(sender, ID_SENDER_MAIN_ADDRESSES, QStringLiteral("   メインアドレス帳の編集(&M)"));
    AddCommand(sender, ID_SENDER_GROUP_ADDRESSES, QStringLiteral("グループアドレス帳の編集(&G)"));
    // The states follow the option whenever the menu opens.
    connect(sender, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);

    QAction* kitchen = bar->addAction(QStringLiteral("キッチンタイマー(&K)"));
    kitchen->setData(static_cast<int>(ID_KITCHEN_TIMER));
    connect(kitchen, &QAction::triggered, this, [this] { OnCommand(ID_KITCHEN_TIMER); });
    actions_[ID_KITCHEN_TIMER] = kitchen;

    QMenu* settings = bar->addMenu(QStringLiteral("設定(&S)"));
    AddCommand(settings, ID_OPTIONS, QStringLiteral("オプション(&O)"));
    AddCommand(settings, ID_TOOL_SETTINGS, QStringLiteral("ツール設定(&T)"));
    AddCommand(settings, ID_NOTIFY_DESTINATIONS, QStringLiteral("アラーム通知先の設定(&C)"));
    settings->addSeparator();
    AddCommand(settings, ID_KITCHEN_SETTING, QStringLiteral("キッチンアラームの設定(&K)"));
    AddCommand(settings, ID_NEW_SETTING, QStringLiteral("新規アラーム設定(&N)"));

    QMenu* help = bar->addMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    AddCommand(help, ID_APP_ABOUT, QStringLiteral("Chimko のﾊﾞｰｼﾞｮﾝ情報(&A)..."));
    AddCommand(help, ID_SUPPORT_PAGE, QStringLiteral("サポート ページへ"));

    UpdateCommandStates();
}

void CMainFrame::UpdateCommandStates() {
    const bool on = doc_.options.useMailSender == 1;
    for (int id = ID_SENDER_START; id <= ID_SENDER_FROM; ++id) {
        if (QAction* a = Action(id)) a->setEnabled(on);
    }
}

void CMainFrame::OnCommand(int id) {
    // A disabled item cannot be chosen; an accelerator or a caller must not
    // get round that.
    if (IsMailSenderCommand(id) && doc_.options.useMailSender != 1) return;
    switch (id) {
        case ID_REPORT_STANDARD: WriteReport(kReportEnabledOrTitled, kReportStandard); return;
        case ID_REPORT_ALL_STANDARD: WriteReport(kReportAll, kReportStandard); return;
        case ID_REPORT_ALL_COMPACT: WriteReport(kReportAll, kReportCompact); return;
        case ID_REPORT_ENABLED_STANDARD: WriteReport(kReportEnabled, kReportStandard); return;
        case ID_REPORT_ENABLED_COMPACT: WriteReport(kReportEnabled, kReportCompact); return;
        case ID_REPORT_DEFAULT_STANDARD: WriteReport(kReportEnabledOrTitled, kReportStandard); return;
        case ID_REPORT_DEFAULT_COMPACT: WriteReport(kReportEnabledOrTitled, kReportCompact); return;
        case ID_MINI_SIZE: OnMiniSize(); return;
        case ID_COMPACT_SIZE: OnCompactSize(); return;
        case ID_APP_EXIT: PostCloseWithoutQuestion(); return;
        case ID_SENDER_START: StartMailSender("", platform::ShowMode::Normal); return;
        case ID_SENDER_OPTIONS: StartMailSender("/option /quit", platform::ShowMode::Minimized); return;
        case ID_SENDER_FROM: StartMailSender("/sender /quit", platform::ShowMode::Minimized); return;
        case ID_SENDER_MAIN_ADDRESSES:
            StartMailSender("/maddropen /quit", platform::ShowMode::Minimized);
            return;
        case ID_SENDER_GROUP_ADDRESSES:
            StartMailSender("/gaddropen /quit", platform::ShowMode::Minimized);
            return;
        case ID_APP_ABOUT: {
            CVersionDialog dlg(this);
            dlg.exec();
            return;
        }
        case ID_SUPPORT_PAGE:
            shell_->Open(SupportPageAddress(), std::string(), platform::ShowMode::Normal);
            return;
        default: view_->OnCommand(id); return;
    }
}

void CMainFrame::OnMiniSize() {
    doc_.sizeMode = MiniToggled(doc_.sizeMode);
    doc_.sizeChangePending = 1;
}

void CMainFrame::OnCompactSize() {
    doc_.sizeMode = CompactToggled(doc_.sizeMode);
    doc_.sizeChangePending = 1;
}

void CMainFrame::PostCloseWithoutQuestion() {
    doc_.confirmOnClose = 0;
    QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
}

void CMainFrame::StartMailSender(const char* params, platform::ShowMode show) {
    // The folder is expected to end with a separator; nothing is added.
    const std::string exe =
        PathFromField(common::FieldText(doc_.options.mailSenderFolder), doc_.ProgramFolder()) +
        kMailSenderExe;
    shell_->Open(exe, params, show);  // a missing sender is silently ignored
}

void CMainFrame::WriteReport(int filter, int layout) { WriteSettingsReport(doc_, filter, layout); }

void CMainFrame::closeEvent(QCloseEvent* event) {
    const bool shift = modifiers_ && (modifiers_() & Qt::ShiftModifier);
    if (doc_.confirmOnClose == 0 || shift) {
        event->accept();
        return;
    }
    switch (doc_.Prompt().Show(kCloseQuestion, platform::PromptButtons::YesNoCancel,
                               platform::PromptIcon::Question)) {
        case platform::PromptAnswer::Yes: event->accept(); return;
        case platform::PromptAnswer::No:
            OnMiniSize();
            event->ignore();
            return;
        default: event->ignore(); return;
    }
}

}  // namespace chimko
