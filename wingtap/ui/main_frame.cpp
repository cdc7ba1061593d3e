/*
 * Builds the main window around the send form and carries out the program-wide commands. Menu
 * items and the form's frameCommand signal meet in OnCommand, which runs the frame's own commands
 * and hands the rest to the view. Commands that can also be a start step report their end through
 * EndStartStep, whether the user accepted or cancelled. The document and the prompt are held by
 * reference and must outlive the frame. closeEvent decides whether the window may go, and waits
 * for a running send if the user agrees to stop it.
 */
#include "wingtap/ui/main_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <ctime>

#include "common/build_info.h"
#include "common/file_util.h"
#include "platform/prompt.h"
#include "platform/qt/dialog_font.h"
#include "wingtap/engine/command_line.h"
#include "wingtap/ui/about_dlg.h"
#include "wingtap/ui/address_book_dlg.h"
#include "wingtap/ui/mail_option_dlg.h"
#include "wingtap/ui/sender_dlg.h"
#include "wingtap/ui/wingtap_view.h"

namespace wingtap {

const char kCloseDuringSendText[] =
    "送信中です。\n送信中のメールを送り終えたところで送信を中止して終了しますか？";

namespace {

// The local year and month as six digits, for example "202403" in March 2024. OnViewRecord builds
// the offered log file name from it.
std::string CurrentMonth() {
    const time_t now = std::time(nullptr);
    struct tm tm {};
    localtime_r(&now, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m", &tm);
    return buf;
}

}  // namespace

QString FrameCaption() { return QStringLiteral("無題 - Wingtap"); }

CMainFrame::CMainFrame(CWingtapDoc& doc, platform::IPrompt& prompt)
    : QMainWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      doc_(doc),
      prompt_(prompt),
      shell_(&platform::SystemShellOpener::Instance()) {
    // What the document's files said when they were read (a version that
    // does not fit, a transport settings file that cannot be used), before
    // the window is shown.
    for (const common::Status& problem : doc_.LoadProblems()) platform::ShowStatus(prompt_, problem);
    setWindowTitle(FrameCaption());
    setWindowIcon(WingtapIcon());
    view_ = new CWingtapView(doc_, prompt_, this);
    // The main window takes ownership of the view here, so nothing in this class deletes it.
    setCentralWidget(view_);
    connect(view_, &CWingtapView::frameCommand, this, &CMainFrame::OnCommand);
    BuildMenus();
    // Sized to fit the form, and no bigger or smaller.
    setFixedSize(sizeHint());
}

CMainFrame::~CMainFrame() = default;

// Frame and view each keep this pointer, so both are changed together. It is not owned and is used
// without a null check: it must be valid and outlive its use.
void CMainFrame::SetShellOpener(platform::IShellOpener* shell) {
    shell_ = shell;
    view_->SetShellOpener(shell);
}

QAction* CMainFrame::AddCommand(QMenu* menu, WingtapCommand id, const QString& text) {
    QAction* a = menu->addAction(text);
    a->setFont(platform::TemplateDialogFont());
    // The id is captured by value, so each item sends its own number. With the frame as context
    // object, Qt drops the connection when the frame is destroyed.
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    // One action is kept per command. A second menu item with the same id would still work, but
    // Action would return only the later one.
    actions_[id] = a;
    return a;
}

QAction* CMainFrame::Action(WingtapCommand id) const {
    auto it = actions_.find(id);
    // Null for a command without a menu item, such as SendButton, which exists only on the form.
    return it == actions_.end() ? nullptr : it->second;
}

void CMainFrame::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setFont(platform::TemplateDialogFont());
    QMenu* file = bar->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    file->addSeparator();
    AddCommand(file, WingtapCommand::ViewLogFile, QStringLiteral("ログファイルを閲覧(&L)"));
    AddCommand(file, WingtapCommand::ViewKeptCopy, QStringLiteral("保存ファイルを閲覧(&K)"));
    AddCommand(file, WingtapCommand::OpenDataFolder, QStringLiteral("インストール先フォルダを開く(&D)"));
    file->addSeparator();
    AddCommand(file, WingtapCommand::Exit, QStringLiteral("ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)"));

    QMenu* tools = bar->addMenu(QStringLiteral("ツール(&T)"));
    AddCommand(tools, WingtapCommand::EditMainBook, QStringLiteral(" 　メインアドレス帳の編集(&M)"));
    AddCommand(tools, WingtapCommand::EditGroupBook, QStringLiteral("グループアドレス帳の編集(&G)"));
    tools->addSeparator();
    // Not one of the frame's own commands: OnCommand passes it on to the view through its default
    // case.
    AddCommand(tools, WingtapCommand::ChooseFromGroupBook, QStringLiteral("グループアドレス帳から選択(&S)"));

    QMenu* settings = bar->addMenu(QStringLiteral("設定(&S)"));
    AddCommand(settings, WingtapCommand::Options, QStringLiteral("オプション(&O)"));
    AddCommand(settings, WingtapCommand::SenderSettings, QStringLiteral("発送元設定(&S)"));

    QMenu* help = bar->addMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    AddCommand(help, WingtapCommand::About, QStringLiteral("Wingtap のﾊﾞｰｼﾞｮﾝ情報(&A)..."));
    AddCommand(help, WingtapCommand::SupportPage, QStringLiteral("サポートページへ"));
    for (QMenu* m : {file, tools, settings, help}) m->setFont(platform::TemplateDialogFont());
}

void CMainFrame::OnCommand(WingtapCommand id) {
    switch (id) {
        // Queued, so that the click or menu handler that sent the command has returned before
        // closeEvent runs, which may ask a question and wait for a send.
        case WingtapCommand::Exit:
            // A posted close request, as the button and the menu item make it.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
            break;
        case WingtapCommand::Options: OnOptions(); break;
        case WingtapCommand::SenderSettings: OnSenderSettings(); break;
        case WingtapCommand::EditMainBook: OnEditMainBook(); break;
        case WingtapCommand::EditGroupBook: OnEditGroupBook(); break;
        case WingtapCommand::ViewLogFile: OnViewRecord(true); break;
        case WingtapCommand::ViewKeptCopy: OnViewRecord(false); break;
        case WingtapCommand::OpenDataFolder: OnOpenDataFolder(); break;
        case WingtapCommand::SupportPage: OnSupportPage(); break;
        case WingtapCommand::About: OnAbout(); break;
        // A new command of the frame needs its own case above, or it ends up in the view.
        default: view_->OnCommand(id); break;
    }
}

// Called after the dialog has closed, on OK and Cancel alike, and also when the command came from
// the menu. A command that returned without this call would leave the sequence uninformed that its
// step is over.
void CMainFrame::EndStartStep(StartMode mode) { view_->Sequence().StartStepEnded(mode); }

void CMainFrame::OnOptions() {
    // The result is not needed: Edit has already written accepted values into doc_.options, and
    // the start step ends either way.
    CMailOptionDlg::Edit(this, doc_.options, doc_.DataFolder(), prompt_);
    EndStartStep(StartMode::Options);
}

void CMainFrame::OnSenderSettings() {
    // The sender settings reach their file at the program's end; the
    // transport settings are written as soon as OK changes them, and only
    // then, so that a file this program could not use stays as it is until
    // the user has set them anew.
    MailTransportSettings transport = doc_.transport;
    // Separate from Edit's result, because the user can press OK here without having accepted
    // anything in the transport dialog. Accepted but identical settings are written only if the
    // present file is unusable.
    bool transportAccepted = false;
    if (CSenderDlg::Edit(this, doc_.sender, transport, prompt_, &transportAccepted) && transportAccepted &&
        (!SameTransport(transport, doc_.transport) || doc_.TransportFileUnusable())) {
        // Assigned before saving, since SaveTransportSettings takes no argument and works from the
        // document.
        doc_.transport = transport;
        platform::ShowStatus(prompt_, doc_.SaveTransportSettings());
    }
    std::fill(transport.authPassword.begin(), transport.authPassword.end(), '\0');
    EndStartStep(StartMode::SenderSettings);
}

void CMainFrame::OnEditMainBook() {
    // The dialog loads and saves the book itself, so nothing has to be taken back from it. The
    // file name stays empty because this mode has a fixed one.
    CAddressBookDlg dlg(prompt_, BookMode::EditMain, doc_.DataFolder(), {}, {}, {}, this);
    dlg.exec();
    EndStartStep(StartMode::EditMainBook);
}

void CMainFrame::OnEditGroupBook() {
    platform::FileDialogRequest req;
    req.defaultExtension = "wtp";
    req.defaultName = "@新規";
    req.filter = kGroupBookFilter;
    req.initialFolder = doc_.DataFolder();
    req.mustExist = false;  // a new group book is made by saving it
    // Picking "/tmp/@A.wtp" therefore edits "@A.wtp" in the data folder, not the file in /tmp.
    if (std::optional<std::string> chosen = prompt_.ChooseFile(req)) {
        // Only the name counts: the book is the one of that name in the data folder.
        const std::string name = common::FileNameOf(*chosen);
        // With an empty name the book's path would be the data folder itself, so no dialog is
        // opened.
        if (!name.empty()) {
            CAddressBookDlg dlg(prompt_, BookMode::EditGroup, doc_.DataFolder(), name, {}, {}, this);
            dlg.exec();
        }
    }
    // Also reached when the chooser was cancelled, so a start step ends without a book having been
    // edited.
    EndStartStep(StartMode::EditGroupBook);
}

// One chooser serves both kinds of record. For logs it offers the current month's file, while for
// kept copies no name is offered. Unlike a group book, the file is opened by the full path chosen,
// so it may lie outside the initial folder.
void CMainFrame::OnViewRecord(bool log) {
    platform::FileDialogRequest req;
    req.defaultExtension = "txt";
    if (log) {
        req.defaultName = "Wingtap_" + CurrentMonth();
        req.filter = "ログファイル(*.txt)|*.txt||";
        req.initialFolder = doc_.LogFolder();
    } else {
        req.filter = "保存ファイル(*.txt)|*.txt||";
        req.initialFolder = doc_.KeepFolder();
    }
    req.mustExist = true;
    if (std::optional<std::string> chosen = prompt_.ChooseFile(req))
        view_->OpenWithEditorOrAssociation(*chosen);
}

void CMainFrame::OnOpenDataFolder() {
    if (!platform::ShellOpenSucceeded(shell_->Open(doc_.DataFolder(), {}, platform::ShowMode::Normal))) {
        prompt_.Show(kExploreFailedText, platform::PromptButtons::Ok, platform::PromptIcon::Warning);
    }
}

void CMainFrame::OnSupportPage() {
    if (!platform::ShellOpenSucceeded(shell_->Open(buildinfo::kSupportUrl, {}, platform::ShowMode::Normal))) {
        prompt_.Show(kCannotOpenText, platform::PromptButtons::Ok, platform::PromptIcon::Warning);
    }
}

void CMainFrame::OnAbout() {
    CAboutDlg dlg(this);
    dlg.exec();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // closing_ is true only while CancelSendAndWait runs below. A further close request in that
    // time is dropped; otherwise it would ask the question again and start a second wait inside
    // the first.
    if (closing_) {
        // Already waiting for the mail in progress.
        event->ignore();
        return;
    }
    if (view_->Sending()) {
        if (prompt_.Show(kCloseDuringSendText, platform::PromptButtons::YesNo,
                         platform::PromptIcon::Question) != platform::PromptAnswer::Yes) {
            event->ignore();
            return;
        }
        // Set before the wait and cleared after it. Control then falls through to accept, so the
        // close request that raised the question is the one that closes the window, with no second
        // request needed.
        closing_ = true;
        view_->CancelSendAndWait();
        closing_ = false;
    }
    event->accept();
}

}  // namespace wingtap
