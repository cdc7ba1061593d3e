#include "chimko/ui/main_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QShortcut>

#include "chimko/actions/mail_handoff.h"
#include "chimko/store/desktop_settings.h"
#include "chimko/store/settings_report.h"
#include "chimko/ui/chimko_view.h"
#include "chimko/ui/desktop_notifier.h"
#include "chimko/ui/user_guide.h"
#include "chimko/ui/version_dialog.h"
#include "common/build_info.h"
#include "common/fixed_text.h"
#include "platform/autostart.h"
#include "platform/process.h"

#include <cstring>

namespace chimko {

// The answers described here must agree with the switch in closeEvent, and the F2 and F3 lines
// with the key table in the constructor.
const char kCloseQuestion[] =
    "Chimko を終了しますか？\n\n"
    "  　　　はい:  プログラムを終了します。\n"
    "  　　いいえ:  「ミニサイズ表示」「通常サイズ表示」を切り替えます。\n"
    "  キャンセル:  操作を取り消します。\n\n"
    "[ 参考 ] SHIFTキー併用で[X]をクリックすると確認無しで終了します。\n"
    "  　　   [F2] のキー入力で「ミニサイズ表示」「通常サイズ表示」を切り替えます。\n"
    "  　　   [F3] のキー入力で「コンパクトサイズ表示」「通常サイズ表示」を切り替えます。\n\n";

const char kChimkoAutostartFile[] = "chimko.desktop";
// "&D": "&N" is the new setting's item in the same menu.
const char kDesktopNotificationsCaption[] = "デスクトップにも通知する(&D)";

namespace {

const char kAutostartWriteFailed[] = "ログイン時の自動起動を設定できませんでした。";
const char kAutostartRemoveFailed[] = "ログイン時の自動起動を解除できませんでした。";
const char kUserGuideOpenFailed[] =
    "ユーザーガイドを開けませんでした。ブラウザーで次のファイルを開いてください。";
const char kSupportPageOpenFailed[] =
    "サポート ページを開けませんでした。ブラウザーで次のアドレスを開いてください。";
const char kDesktopSettingsWriteFailed[] = "デスクトップへの通知の設定を保存できませんでした。";

}  // namespace

// Mode 0 is normal, 1 mini and 2 compact. F2 in compact mode gives 2 -> 1 and a second press 1 ->
// 0, so compact mode is not restored.
int MiniToggled(int mode) { return mode != 1 ? 1 : 0; }
int CompactToggled(int mode) { return mode != 2 ? 2 : 0; }

const char* CMainFrame::SupportPageAddress() { return buildinfo::kSupportUrl; }

CMainFrame::CMainFrame(CChimkoDoc& doc, platform::IPrompt& prompt)
    : doc_(doc),
      prompt_(prompt),
      shell_(&platform::SystemShellOpener::Instance()),
      modifiers_([] { return QGuiApplication::queryKeyboardModifiers(); }) {
    setWindowTitle(QStringLiteral("Chimko"));
    // Caption, system menu and minimise only.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    view_ = new CChimkoView(doc, prompt, this);
    setCentralWidget(view_);
    BuildMenus();
    setFixedSize(kWidth, kHeight);

    // The program's own accelerators (the menu texts name them after a tab).
    const std::pair<QKeySequence, FrameCommand> keys[] = {
        {QKeySequence(Qt::Key_F2), FrameCommand::MiniSize},
        {QKeySequence(Qt::Key_F3), FrameCommand::CompactSize},
        {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_X), FrameCommand::AppExit},
        {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z), FrameCommand::OpenProgramFolderQuit},
    };
    for (const auto& [seq, id] : keys) {
        auto* sc = new QShortcut(seq, this);
        sc->setContext(Qt::WindowShortcut);
        const FrameCommand cmd = id;
        connect(sc, &QShortcut::activated, this, [this, cmd] { OnCommand(cmd); });
    }
}

// Add an id only once: a second item with the same id would replace the first in actions_, and the
// first would then miss later changes of state. The menu owns the action.
QAction* CMainFrame::AddCommand(QMenu* menu, FrameCommand id, const QString& text) {
    QAction* a = menu->addAction(text);
    a->setData(CommandNumber(id));
    // Qt flips a checkable item before it emits triggered, so a command that can fail has to set
    // the mark again from the real state, as OnAutostart and SetDesktopNotifications do.
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    actions_[id] = a;
    return a;
}

QAction* CMainFrame::Action(FrameCommand id) const {
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

void CMainFrame::BuildMenus() {
    QMenuBar* bar = menuBar();
    // The menu font of the desktop the program comes from (9 pt), so that the
    // five menus fit the fixed width on one line.
    QFont menuFont = bar->font();
    // 9 pt at 96 dots per inch is 9 / 72 * 96 = 12 pixels. A size in points would vary with the
    // screen's font resolution while the window stays 444 wide.
    menuFont.setPixelSize(12);
    bar->setFont(menuFont);
    bar->setStyleSheet(QStringLiteral("QMenuBar { spacing: 0px; } QMenuBar::item { padding: 2px 3px; }"));

    QMenu* file = bar->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    AddCommand(file, FrameCommand::ReportStandard, QStringLiteral("アラーム設定情報書出(標準)"));
    QMenu* all = file->addMenu(QStringLiteral("アラーム設定情報書出 全て"));
    AddCommand(all, FrameCommand::ReportAllStandard, QStringLiteral("標準レイアウト"));
    AddCommand(all, FrameCommand::ReportAllCompact, QStringLiteral("コンパクトレイアウト"));
    QMenu* enabled = file->addMenu(QStringLiteral("アラーム設定情報書出 有効のみ"));
    AddCommand(enabled, FrameCommand::ReportEnabledStandard, QStringLiteral("標準レイアウト"));
    AddCommand(enabled, FrameCommand::ReportEnabledCompact, QStringLiteral("コンパクトレイアウト"));
    QMenu* standard = file->addMenu(QStringLiteral("アラーム設定情報書出 標準"));
    AddCommand(standard, FrameCommand::ReportDefaultStandard, QStringLiteral("標準レイアウト"));
    AddCommand(standard, FrameCommand::ReportDefaultCompact, QStringLiteral("コンパクトレイアウト"));
    file->addSeparator();
    AddCommand(file, FrameCommand::AlarmFileReload, QStringLiteral("アラーム設定ファイル再読込み"));
    AddCommand(file, FrameCommand::AlarmFileForceWrite, QStringLiteral("アラーム設定ファイル強制書込み"));
    AddCommand(file, FrameCommand::AlarmFileImport, QStringLiteral("アラーム設定ファイルのインポート"));
    AddCommand(file, FrameCommand::AlarmFileExport, QStringLiteral("アラーム設定ファイルのエクスポート"));
    file->addSeparator();
    AddCommand(file, FrameCommand::MiniSize, QStringLiteral("ミニサイズ切替(&M)\tF2"));
    AddCommand(file, FrameCommand::CompactSize, QStringLiteral("コンパクトサイズ切替(&C)\tF3"));
    file->addSeparator();
    AddCommand(file, FrameCommand::OpenProgramFolder, QStringLiteral("インストール先フォルダを開く(&F)"));
    AddCommand(file, FrameCommand::OpenProgramFolderQuit,
               QStringLiteral("インストール先フォルダを開き終了(&Z)\tCtl+Alt+Z"));
    file->addSeparator();
    AddCommand(file, FrameCommand::AppExit, QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)\tCtl+Alt+X"));

    QMenu* sender = bar->addMenu(QStringLiteral("ウィングタップ＆ツール(&T)"));
    AddCommand(sender, FrameCommand::SenderStart, QStringLiteral("ウィングタップの起動(&P)"));
    AddCommand(sender, FrameCommand::SenderOptions, QStringLiteral("ウィングタップオプション(&O)"));
    AddCommand(sender, FrameCommand::SenderFrom, QStringLiteral("ウィングタップ発送元設定(&S)"));
    AddCommand(sender, FrameCommand::SenderMainAddresses, QStringLiteral("   メインアドレス帳の編集(&M)"));
    AddCommand(sender, FrameCommand::SenderGroupAddresses, QStringLiteral("グループアドレス帳の編集(&G)"));
    // The states follow the option whenever the menu opens.
    connect(sender, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);

    // This entry sits on the bar itself, with no menu to pass to AddCommand, so the steps of
    // AddCommand are repeated here and must be kept in line with it.
    QAction* kitchen = bar->addAction(QStringLiteral("キッチンタイマー(&K)"));
    kitchen->setData(CommandNumber(FrameCommand::KitchenTimer));
    connect(kitchen, &QAction::triggered, this, [this] { OnCommand(FrameCommand::KitchenTimer); });
    actions_[FrameCommand::KitchenTimer] = kitchen;

    QMenu* settings = bar->addMenu(QStringLiteral("設定(&S)"));
    AddCommand(settings, FrameCommand::Options, QStringLiteral("オプション(&O)"));
    AddCommand(settings, FrameCommand::ToolSettings, QStringLiteral("ツール設定(&T)"));
    AddCommand(settings, FrameCommand::NotifyDestinations, QStringLiteral("アラーム通知先の設定(&C)"));
    settings->addSeparator();
    AddCommand(settings, FrameCommand::KitchenSetting, QStringLiteral("キッチンアラームの設定(&K)"));
    AddCommand(settings, FrameCommand::NewSetting, QStringLiteral("新規アラーム設定(&N)"));
    settings->addSeparator();
    QAction* autostart =
        AddCommand(settings, FrameCommand::Autostart, QStringLiteral("ログイン時に自動起動(&L)"));
    autostart->setCheckable(true);
    QAction* notifications = AddCommand(settings, FrameCommand::DesktopNotifications,
                                        QString::fromUtf8(kDesktopNotificationsCaption));
    notifications->setCheckable(true);
    // notifier_ is still null here, so the item starts disabled and unchecked until
    // SetDesktopNotifier refreshes it.
    UpdateDesktopNotificationsItem();
    // The entry may have been added or removed outside the program.
    connect(settings, &QMenu::aboutToShow, this, [this, autostart] {
        // setChecked emits toggled but not triggered, so refreshing the mark does not run the
        // command.
        autostart->setChecked(platform::AutostartEnabled(kChimkoAutostartFile));
        UpdateDesktopNotificationsItem();
    });

    QMenu* help = bar->addMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    AddCommand(help, FrameCommand::AppAbout, QStringLiteral("Chimko のﾊﾞｰｼﾞｮﾝ情報(&A)..."));
    AddCommand(help, FrameCommand::SupportPage, QStringLiteral("サポート ページへ"));

    UpdateCommandStates();
}

// Only the value 1 counts as on. OnCommand tests the same condition for commands that do not come
// from a menu, so the two must change together.
void CMainFrame::UpdateCommandStates() {
    const bool on = doc_.options.useMailSender == 1;
    for (const auto& [id, action] : actions_) {
        if (IsMailSenderCommand(id)) action->setEnabled(on);
    }
}

void CMainFrame::OnCommand(FrameCommand id) {
    // A disabled item cannot be chosen; an accelerator or a caller must not
    // get round that.
    if (IsMailSenderCommand(id) && doc_.options.useMailSender != 1) return;
    switch (id) {
        case FrameCommand::ReportStandard: WriteReport(kReportEnabledOrTitled, kReportStandard); return;
        case FrameCommand::ReportAllStandard: WriteReport(kReportAll, kReportStandard); return;
        case FrameCommand::ReportAllCompact: WriteReport(kReportAll, kReportCompact); return;
        case FrameCommand::ReportEnabledStandard: WriteReport(kReportEnabled, kReportStandard); return;
        case FrameCommand::ReportEnabledCompact: WriteReport(kReportEnabled, kReportCompact); return;
        case FrameCommand::ReportDefaultStandard:
            WriteReport(kReportEnabledOrTitled, kReportStandard);
            return;
        case FrameCommand::ReportDefaultCompact: WriteReport(kReportEnabledOrTitled, kReportCompact); return;
        case FrameCommand::MiniSize: OnMiniSize(); return;
        case FrameCommand::CompactSize: OnCompactSize(); return;
        case FrameCommand::AppExit: PostCloseWithoutQuestion(); return;
        case FrameCommand::Autostart: OnAutostart(!platform::AutostartEnabled(kChimkoAutostartFile)); return;
        case FrameCommand::DesktopNotifications: {
            if (!notifier_) return;
            std::string error;
            if (!SetDesktopNotifications(!notifier_->Enabled(), &error)) {
                prompt_.Show(error, platform::PromptButtons::Ok, platform::PromptIcon::Error);
            }
            return;
        }
        case FrameCommand::SenderStart: StartMailSender("", platform::ShowMode::Normal); return;
        case FrameCommand::SenderOptions:
            StartMailSender("/option /quit", platform::ShowMode::Minimized);
            return;
        case FrameCommand::SenderFrom:
            StartMailSender("/sender /quit", platform::ShowMode::Minimized);
            return;
        case FrameCommand::SenderMainAddresses:
            StartMailSender("/maddropen /quit", platform::ShowMode::Minimized);
            return;
        case FrameCommand::SenderGroupAddresses:
            StartMailSender("/gaddropen /quit", platform::ShowMode::Minimized);
            return;
        case FrameCommand::AppAbout: {
            CVersionDialog dlg(this);
            dlg.exec();
            return;
        }
        case FrameCommand::SupportPage: OpenSupportPage(); return;
        default: view_->OnCommand(id); return;
    }
}

void CMainFrame::OnMiniSize() {
    FrameState& f = view_->Frame();
    f.sizeMode = MiniToggled(f.sizeMode);
    f.sizeChangePending = 1;
}

void CMainFrame::OnCompactSize() {
    FrameState& f = view_->Frame();
    f.sizeMode = CompactToggled(f.sizeMode);
    f.sizeChangePending = 1;
}

void CMainFrame::PostCloseWithoutQuestion() {
    view_->Frame().confirmOnClose = 0;
    QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
}

void CMainFrame::StartMailSender(const char* params, platform::ShowMode show) {
    const std::string exe =
        SenderExePath(PathFromField(common::FieldText(doc_.options.mailSenderFolder), doc_.ProgramFolder()));
    shell_->Open(exe, params, show);  // a missing sender is silently ignored
}

void CMainFrame::OpenSupportPage() {
    // The user guide installed with the programs; the web page where there is none.
    const std::string guide = FindUserGuide(doc_.ProgramFolder());
    const std::string address =
        guide.empty() ? std::string(SupportPageAddress()) : platform::FileUrlFromPath(guide);
    if (platform::ShellOpenSucceeded(shell_->Open(address, std::string(), platform::ShowMode::Normal)))
        return;
    // Nothing to open it with (xdg-open missing): say where it is.
    const std::string text = (guide.empty() ? kSupportPageOpenFailed : kUserGuideOpenFailed) +
                             std::string("\n") + (guide.empty() ? address : guide);
    prompt_.Show(text);
}

void CMainFrame::WriteReport(int filter, int layout) { WriteSettingsReport(doc_, prompt_, filter, layout); }

// Only fills in a description and touches no file. The menu's check mark asks about the same file
// name, so the two must stay equal.
platform::AutostartEntry ChimkoAutostartEntry(const std::string& executable) {
    platform::AutostartEntry e;
    e.fileName = kChimkoAutostartFile;
    e.name = "Chimko";
    e.nameJa = "Chimko";
    e.commentJa = "ログイン時にアラームとタイマーを最小化して起動します";
    e.executable = executable;
    e.arguments = {"--minimized"};
    e.icon = "chimko";
    return e;
}

void CMainFrame::OnAutostart(bool on) {
    int err = 0;
    if (!platform::SetAutostart(ChimkoAutostartEntry(platform::ExecutablePath()), on, &err)) {
        const std::string text = std::string(on ? kAutostartWriteFailed : kAutostartRemoveFailed) + "\n" +
                                 platform::AutostartFolder() + kChimkoAutostartFile + "\n" +
                                 std::strerror(err);
        prompt_.Show(text.c_str());
    }
    if (QAction* a = Action(FrameCommand::Autostart))
        a->setChecked(platform::AutostartEnabled(kChimkoAutostartFile));
}

// The pointer is stored, not owned: the notifier must stay alive while the frame can use it, or be
// replaced by null, which disables the item.
void CMainFrame::SetDesktopNotifier(CDesktopNotifier* notifier) {
    notifier_ = notifier;
    UpdateDesktopNotificationsItem();
}

// Without a notifier this returns false and leaves *error as it was. error may be null when the
// caller does not want the reason.
bool CMainFrame::SetDesktopNotifications(bool on, std::string* error) {
    if (!notifier_) return false;
    DesktopSettings settings;
    settings.notifications = on;
    const common::Status saved =
        SaveDesktopSettings(DesktopSettingsPath(doc_.DataFolder(), doc_.BaseName()), settings);
    if (saved.ok()) notifier_->SetEnabled(on);
    // Needed after a failed save too, because a click has already flipped the mark and it must go
    // back.
    UpdateDesktopNotificationsItem();
    if (!saved.ok() && error) *error = std::string(kDesktopSettingsWriteFailed) + "\n" + saved.message();
    return saved.ok();
}

void CMainFrame::UpdateDesktopNotificationsItem() {
    if (QAction* a = Action(FrameCommand::DesktopNotifications)) {
        a->setEnabled(notifier_ != nullptr);
        a->setChecked(notifier_ && notifier_->Enabled());
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    const bool shift = modifiers_ && (modifiers_() & Qt::ShiftModifier);
    if (view_->Frame().confirmOnClose == 0 || shift) {
        event->accept();
        emit closed();
        return;
    }
    switch (
        prompt_.Show(kCloseQuestion, platform::PromptButtons::YesNoCancel, platform::PromptIcon::Question)) {
        case platform::PromptAnswer::Yes:
            event->accept();
            emit closed();
            return;
        case platform::PromptAnswer::No:
            OnMiniSize();
            event->ignore();
            return;
        default: event->ignore(); return;
    }
}

}  // namespace chimko
