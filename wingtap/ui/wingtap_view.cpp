#include "wingtap/ui/wingtap_view.h"

#include <unistd.h>
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "common/file_util.h"
#include "common/fixed_text.h"
#include "common/sjis.h"
#include "platform/prompt.h"
#include "platform/qt/accessible_names.h"
#include "platform/qt/dialog_checks.h"
#include "platform/qt/dialog_font.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/wait_off_thread.h"
#include "platform/unattended.h"
#include "wingtap/engine/command_line.h"
#include "wingtap/engine/form_refusal.h"
#include "wingtap/engine/vault_passwords.h"
#include "wingtap/store/send_info_format.h"
#include "wingtap/ui/address_book_dlg.h"
#include "wingtap/ui/ui_text.h"

namespace wingtap {

const char kFileMissingText[] = "指定ファイルが存在しません。";

namespace {

const char kTransportUnusableStatus[] =
    "送信失敗-"
    "暗号化と認証の設定ファイルを使用できません。発送元設定の「暗号化と認証」で設定し直してください。";

// The command each start mode of the command line runs; the frame's commands
// go out through frameCommand, the form's run here.
struct StartStep {
    StartMode mode;
    WingtapCommand command;
};
constexpr StartStep kStartSteps[] = {
    {StartMode::EditMainBook, WingtapCommand::EditMainBook},
    {StartMode::EditGroupBook, WingtapCommand::EditGroupBook},
    {StartMode::ChooseFromMainBook, WingtapCommand::ChooseFromMainBook},
    {StartMode::ChooseFromGroupBook, WingtapCommand::ChooseFromGroupBook},
    {StartMode::Options, WingtapCommand::Options},
    {StartMode::SenderSettings, WingtapCommand::SenderSettings},
};

std::optional<WingtapCommand> StartStepCommand(StartMode mode) {
    for (const StartStep& step : kStartSteps) {
        if (step.mode == mode) return step.command;
    }
    return std::nullopt;
}

// Places the form's controls from dialog units, as DialogTemplate does for a
// dialog: the font on every control, the tab order of the template.
class FormTemplate {
public:
    FormTemplate(QWidget* form, const QFont& font, int widthDu, int heightDu)
        : form_(form), font_(font), base_(platform::BaseUnitsOf(font)) {
        form_->setFont(font_);
        form_->setFixedSize(platform::DialogUnitsToPixels(QRect(0, 0, widthDu, heightDu), base_).size());
    }
    template <class W>
    W* Place(W* control, int x, int y, int w, int h) {
        control->setParent(form_);
        control->setFont(font_);
        control->setGeometry(platform::DialogUnitsToPixels(QRect(x, y, w, h), base_));
        if (control->focusPolicy() & Qt::TabFocus) {
            if (last_) QWidget::setTabOrder(last_, control);
            last_ = control;
        }
        return control;
    }

private:
    QWidget* form_;
    QFont font_;
    platform::DialogBaseUnits base_;
    QWidget* last_ = nullptr;
};

// The form's five edits with the fields they show and the fields' byte
// limits, in the order of the controls.
struct FormField {
    QLineEdit* (CWingtapView::*edit)() const;
    std::string SendForm::*field;
    size_t maxBytes;
};
constexpr FormField kFormFields[] = {
    {&CWingtapView::NameEdit, &SendForm::recipientName, kRecipientNameMax},
    {&CWingtapView::AddressEdit, &SendForm::recipientAddress, kPathFieldMax},
    {&CWingtapView::TitleEdit, &SendForm::title, kPathFieldMax},
    {&CWingtapView::TextFileEdit, &SendForm::textFile, kPathFieldMax},
    {&CWingtapView::AttachFileEdit, &SendForm::attachFile, kPathFieldMax},
};

bool IsExecutable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// The prompt of a run that nobody watches: each message is reported, a
// question gets the answer of a box closed without a choice, a chooser is
// cancelled.
class ReportingPrompt final : public platform::IPrompt {
public:
    platform::PromptAnswer Show(const std::string& text, platform::PromptButtons buttons,
                                platform::PromptIcon) override {
        platform::ReportUnattended(kSenderExeName, text);
        switch (buttons) {
            case platform::PromptButtons::Ok: return platform::PromptAnswer::Ok;
            case platform::PromptButtons::YesNo: return platform::PromptAnswer::No;
            case platform::PromptButtons::OkCancel:
            case platform::PromptButtons::YesNoCancel: break;
        }
        return platform::PromptAnswer::Cancel;
    }
    std::optional<std::string> ChooseFile(const platform::FileDialogRequest&) override {
        return std::nullopt;
    }
};

}  // namespace

bool UnattendedRun(const CommandLineRequest& request) {
    return request.sendOnGiven && request.quitAfter && request.startMode == StartMode::None;
}

std::string QuotedArgument(const std::string& path) {
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

CWingtapView::CWingtapView(CWingtapDoc& doc, platform::IPrompt& prompt, QWidget* parent)
    : QWidget(parent),
      doc_(doc),
      prompt_(prompt),
      reporter_(std::make_unique<ReportingPrompt>()),
      shell_(&platform::SystemShellOpener::Instance()) {
    // With useKeyring the passwords are saved into the desktop keyring; a
    // save from a window waits for it (and its unlock prompt) with the
    // window's events going on.
    SetKeyringCallRunner(platform::WaitOffThread);
    doc_.SetPasswordVault(&DesktopKeyringVault());
    CreateControls();
    // Every dialog Wingtap opens names its controls from their labels when shown.
    platform::InstallAccessibleNames(qApp);
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &CWingtapView::OnTimer);
    // WINGTAP_TRANSCRIPT=<file>: every session's dialogue (password masked)
    // goes to that file, for a failure against a real server to be readable.
    if (const char* t = std::getenv("WINGTAP_TRANSCRIPT"); t && *t) {
        transcript_ = std::make_unique<std::ofstream>(t, std::ios::app | std::ios::binary);
        if (!*transcript_) transcript_.reset();
    }
}

CWingtapView::~CWingtapView() {
    timer_.stop();
    if (action_) action_->Cancel();
    // The mail in progress is finished, never cut; its queued report is
    // dropped together with this object.
    if (worker_.joinable()) worker_.join();
}

void CWingtapView::CreateControls() {
    FormTemplate t(this, platform::TemplateDialogFont(), kWidthDu, kHeightDu);
    auto button = [&](const char* text, WingtapCommand id, int x, int y, int w) {
        auto* b = t.Place(new QPushButton(QString::fromUtf8(text)), x, y, w, 14);
        b->setObjectName(QStringLiteral("b%1").arg(static_cast<int>(id)));
        connect(b, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
        return b;
    };
    // The edits have no label of their own (the button on their left names
    // what they hold), so a screen reader is given their names here.
    auto edit = [&](const char* name, const char* spoken, int x, int y, int w) {
        auto* e = t.Place(new QLineEdit, x, y, w, 13);
        e->setObjectName(QString::fromLatin1(name));
        e->setAccessibleName(QString::fromUtf8(spoken));
        return e;
    };

    button("宛先・メインアドレス帳", WingtapCommand::ChooseFromMainBook, 7, 7, 90);
    nameEdit_ = edit("recipientName", "宛先名", 101, 7, 62);
    addressEdit_ = edit("recipientAddress", "宛先アドレス", 167, 7, 88);
    button("終了", WingtapCommand::CloseButton, 261, 7, 45);

    auto* titleLabel = t.Place(new QLabel(QStringLiteral("タイトル")), 7, 29, 40, 9);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleEdit_ = edit("title", "タイトル", 50, 27, 205);
    sendButton_ = button("送信", WingtapCommand::SendButton, 261, 26, 45);

    button("送信テキストファイル名", WingtapCommand::ChooseTextFile, 7, 46, 90);
    textFileEdit_ = edit("textFile", "送信テキストファイル名", 101, 46, 154);
    button("閲覧/編集", WingtapCommand::OpenTextFile, 261, 46, 45);

    button("送信添付ファイル名", WingtapCommand::ChooseAttachment, 7, 65, 90);
    attachFileEdit_ = edit("attachFile", "送信添付ファイル名", 101, 65, 154);
    button("閲覧/編集", WingtapCommand::OpenAttachment, 261, 65, 45);

    statusEdit_ = edit("statusText", "送信状況", 7, 86, 299);
    statusEdit_->setReadOnly(true);
    statusEdit_->setAlignment(Qt::AlignCenter);
    statusEdit_->setFocusPolicy(Qt::ClickFocus);

    // Which member of how many is being sent; empty while nothing is sent.
    progress_ = t.Place(new QLabel, 7, 104, 299, 10);
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setAlignment(Qt::AlignCenter);
    progress_->setAccessibleName(QStringLiteral("送信の進み具合"));
}

void CWingtapView::OnInitialUpdate() {
    const CommandLineRequest& request = doc_.commandLine;
    unattended_ = UnattendedRun(request);
    if (QWidget* w = window()) w->move(doc_.options.windowLeft, doc_.options.windowTop);
    form_ = SendForm{};
    statusText_.clear();
    auto note = [this](const std::string& utf8) {
        if (!statusText_.empty()) statusText_ += "  ";
        statusText_ += common::Utf8ToSjisLossy(utf8);
        // Nobody reads the status line of an unattended run.
        if (unattended_) platform::ReportUnattended(kSenderExeName, utf8);
    };
    for (const std::string& n : doc_.startupNotes) note(n);
    const std::string& infoPath = request.sendInfoPath;
    if (!infoPath.empty() && common::FileExists(infoPath)) {
        const SendInfoReadout readout = ReadSendInfoFile(infoPath, form_);
        const std::string refusal = SendInfoRefusalText(readout, infoPath);
        if (!refusal.empty()) {
            note(refusal);
        } else if (unattended_ && request.sendOn && readout.result == SendInfoResult::Ignored) {
            // Empty, too large or unreadable: the armed send finds nothing to send.
            platform::ReportUnattended(kSenderExeName, infoPath + " を読み込めませんでした (空のファイル、" +
                                                           std::to_string(kSendInfoMaxBytes + 1) +
                                                           " バイト以上、または読み取れないファイル)。"
                                                           "送信しませんでした。");
        }
    }
    sequence_ = CAutoSequence(request.startMode, request.quitAfter, request.sendOn);
    if (sequence_.SendArmedAtStart()) sendButton_->setEnabled(false);
    timer_.start();
    if (!timer_.isActive())
        Prompt().Show(kTimerFailedText, platform::PromptButtons::Ok, platform::PromptIcon::Error);
    ShowForm();
}

void CWingtapView::OnTimer() {
    switch (sequence_.Tick()) {
        case AutoAction::RunStartStep:
            // The step's dialog is modal: it runs inside this tick.
            if (const std::optional<WingtapCommand> command = StartStepCommand(sequence_.StartStep()))
                OnCommand(*command);
            break;
        case AutoAction::PressSend: OnCommand(WingtapCommand::SendButton); break;
        case AutoAction::PressClose: OnCommand(WingtapCommand::CloseButton); break;
        case AutoAction::None: break;
    }
}

void CWingtapView::OnCommand(WingtapCommand id) {
    switch (id) {
        case WingtapCommand::CloseButton: emit frameCommand(WingtapCommand::Exit); break;
        case WingtapCommand::ChooseFromMainBook: OnChooseFromMainBook(); break;
        case WingtapCommand::ChooseFromGroupBook: OnChooseFromGroupBook(); break;
        case WingtapCommand::SendButton: OnSend(); break;
        case WingtapCommand::ChooseTextFile: OnChooseTextFile(); break;
        case WingtapCommand::ChooseAttachment: OnChooseAttachment(); break;
        case WingtapCommand::OpenTextFile: OnOpenTextFile(); break;
        case WingtapCommand::OpenAttachment: OnOpenAttachment(); break;
        default: emit frameCommand(id); break;
    }
}

bool CWingtapView::ReadForm() {
    // The bytes of a value pass through the edit's Unicode text only when the
    // user changed it: CP932 codes with a twin (0xEE 0xE0 and 0xFB 0xFC) and
    // bytes that do not decode reach the mail and the log as they came.
    platform::DialogExchange dx(Prompt());
    SendForm taken;
    for (size_t i = 0; i < std::size(kFormFields); ++i) {
        const FormField& f = kFormFields[i];
        taken.*f.field = shown_[i].bytes;
        dx.KeptSjisText((this->*f.edit)(), shown_[i].text, taken.*f.field, f.maxBytes);
    }
    if (!dx.Ok()) return false;
    form_ = std::move(taken);
    return true;
}

platform::IPrompt& CWingtapView::Prompt() { return unattended_ ? *reporter_ : prompt_; }

void CWingtapView::ShowForm() {
    for (size_t i = 0; i < std::size(kFormFields); ++i) {
        const FormField& f = kFormFields[i];
        QLineEdit* edit = (this->*f.edit)();
        edit->setText(ShownText(form_.*f.field));
        shown_[i] = {edit->text(), form_.*f.field};
    }
    ShowStatus();
}

void CWingtapView::ShowStatus() { statusEdit_->setText(ShownText(statusText_)); }

// --- send action -------------------------------------------------------------

void CWingtapView::OnSend() {
    if (Sending()) return;
    // The send the command line armed, pressed by the sequence, sends the
    // form's data as the send-info file filled it in (the edits are not read
    // back); a value too long for the form is refused and logged, since
    // nobody may be there to shorten it. A send by hand takes the edits.
    const bool armed = sequence_.SendState() == AutoSendState::Running;
    if (!armed && !ReadForm()) {
        FinishSendAction();
        return;
    }
    if (armed) {
        if (const std::optional<TooLongValue> tooLong = FindTooLongValue(form_)) {
            statusText_ = RecordTooLongRefusal(form_, *tooLong, doc_.DataFolder(), std::time(nullptr));
            ShowStatus();
            Prompt().Show(TooLongReason(*tooLong), platform::PromptButtons::Ok,
                          platform::PromptIcon::Warning);
            FinishSendAction();
            return;
        }
    }
    // A transport settings file that is there but could not be used: the
    // defaults could send a password in clear text where the user chose
    // encryption, so nothing is sent until the settings are saved again.
    if (doc_.TransportFileUnusable()) {
        statusText_ = common::Utf8ToSjisLossy(kTransportUnusableStatus);
        ShowStatus();
        if (unattended_) platform::ReportUnattended(kSenderExeName, kTransportUnusableStatus);
        FinishSendAction();
        return;
    }
    SendPlan plan = PlanSend(form_, doc_.DataFolder());
    if (plan.status != SendPlanStatus::Ready) {
        // An empty recipient, a missing group book or a group without members
        // sends nothing and shows nothing to a person, who sees the form;
        // an unattended run says why it sent nothing.
        if (plan.status == SendPlanStatus::FieldTooLong) {
            Prompt().Show(plan.RefusalText(), platform::PromptButtons::Ok, platform::PromptIcon::Warning);
        } else if (plan.status == SendPlanStatus::BadGroupName) {
            // A book outside the data folder: said in the status line and the log.
            statusText_ = RecordGroupRefusal(form_, doc_.DataFolder(), std::time(nullptr));
            ShowStatus();
            if (unattended_) platform::ReportUnattended(kSenderExeName, common::SjisToUtf8Lossy(statusText_));
        } else if (unattended_) {
            const std::string book = common::SjisToUtf8Lossy(form_.recipientAddress);
            platform::ReportUnattended(
                kSenderExeName,
                plan.status == SendPlanStatus::NoRecipient
                    ? std::string("宛先名か宛先アドレスが空のため、送信しませんでした。")
                : plan.status == SendPlanStatus::GroupBookMissing
                    ? "グループアドレス帳「" + book + "」が見つからないか壊れているため、送信しませんでした。"
                    : "グループアドレス帳「" + book + "」に送信先がないため、送信しませんでした。");
        }
        FinishSendAction();
        return;
    }
    sequence_.SendActionStarted();
    sendButton_->setEnabled(false);
    progress_->setText(QStringLiteral("送信中 1 / %1").arg(plan.attempts.size()));
    action_ = std::make_shared<CSendAction>(doc_.sender, doc_.DataFolder(), std::move(plan));
    action_->SetTransport(doc_.transport);
    action_->SetTimeLimits(limits_);
    action_->SetTranscript(transcript_.get());
    // Looked up on the worker, before the first mail: the keyring may take
    // up to its time limit to answer.
    action_->SetPasswordVault(&DesktopKeyringVault());

    std::shared_ptr<CSendAction> action = action_;
    worker_ = std::thread([this, action] {
        // Runs on the worker: only queued calls reach the window.
        auto progress = [this](const SendProgress& p) {
            QMetaObject::invokeMethod(
                this,
                [this, p] {
                    statusText_ = p.statusText;
                    ShowStatus();
                    progress_->setText(QStringLiteral("送信中 %1 / %2").arg(p.member).arg(p.members));
                    emit sendProgress(p.member, p.members);
                },
                Qt::QueuedConnection);
        };
        SendActionReport report = action->Run(progress);
        QMetaObject::invokeMethod(
            this, [this, report = std::move(report)] { OnSendFinished(report); }, Qt::QueuedConnection);
    });
}

void CWingtapView::OnSendFinished(const SendActionReport& report) {
    if (worker_.joinable()) worker_.join();
    action_.reset();
    if (report.statusChanged) statusText_ = report.statusLine;
    ShowStatus();
    progress_->clear();
    // Receive failures the sessions reported: a box for a person, who
    // dismisses each before the sequence goes on. An unattended run reports
    // the status line of every member that failed instead, with each message
    // the line does not hold already, and the sequence runs on to the close.
    for (const AttemptReport& a : report.attempts) {
        const std::string line = unattended_ && a.result == AttemptResult::Failed
                                     ? common::SjisToUtf8Lossy(StatusLine(a))
                                     : std::string();
        for (const std::string& m : a.sessionMessages) {
            if (line.find(m) == std::string::npos)
                Prompt().Show(m, platform::PromptButtons::Ok, platform::PromptIcon::Error);
        }
        if (!line.empty()) platform::ReportUnattended(kSenderExeName, line);
    }
    if (!sequence_.SendArmedAtStart()) sendButton_->setEnabled(true);
    FinishSendAction();
    emit sendFinished();
}

void CWingtapView::FinishSendAction() { sequence_.SendActionEnded(); }

void CWingtapView::CancelSendAndWait() {
    if (!Sending()) return;
    if (action_) action_->Cancel();
    QEventLoop loop;
    connect(this, &CWingtapView::sendFinished, &loop, &QEventLoop::quit);
    if (Sending()) loop.exec();
}

// --- address books -------------------------------------------------------------

void CWingtapView::OnChooseFromMainBook() {
    if (ReadForm()) {
        CAddressBookDlg dlg(Prompt(), BookMode::ChooseMain, doc_.DataFolder(), {}, form_.recipientName,
                            form_.recipientAddress, window());
        if (dlg.exec() == QDialog::Accepted && !dlg.Name().empty() && !dlg.Address().empty()) {
            form_.recipientName = dlg.Name();
            form_.recipientAddress = dlg.Address();
            ShowForm();
        }
    }
    sequence_.StartStepEnded(StartMode::ChooseFromMainBook);
}

void CWingtapView::OnChooseFromGroupBook() {
    if (ReadForm()) {
        platform::FileDialogRequest req;
        req.defaultExtension = "wtp";
        req.filter = kGroupBookFilter;
        req.initialFolder = doc_.DataFolder();
        req.mustExist = true;
        if (std::optional<std::string> chosen = Prompt().ChooseFile(req)) {
            // Only the name counts: the book is the one of that name in the data folder.
            CAddressBookDlg dlg(Prompt(), BookMode::ChooseGroup, doc_.DataFolder(),
                                common::FileNameOf(*chosen), form_.recipientName, form_.recipientAddress,
                                window());
            if (dlg.exec() == QDialog::Accepted && !dlg.Name().empty() && !dlg.Address().empty()) {
                form_.recipientName = dlg.Name();
                form_.recipientAddress = dlg.Address();
                ShowForm();
            }
        }
    }
    sequence_.StartStepEnded(StartMode::ChooseFromGroupBook);
}

// --- files ---------------------------------------------------------------------

void CWingtapView::OnChooseTextFile() {
    if (!ReadForm()) return;
    platform::FileDialogRequest req;
    req.defaultExtension = "txt";
    req.filter = "テキスト(*.txt)|*.txt||";
    req.initialFolder = PathOfSjis(common::FieldText(doc_.options.bodyFolder));
    req.mustExist = true;
    req.readOnlyCheck = true;
    if (std::optional<std::string> chosen = Prompt().ChooseFile(req)) {
        form_.textFile = SjisOfPath(*chosen);
        ShowForm();
    }
}

void CWingtapView::OnChooseAttachment() {
    if (!ReadForm()) return;
    platform::FileDialogRequest req;
    // Every file, with or without an extension.
    req.filter = "全て(*.*)|*|";
    req.initialFolder = PathOfSjis(common::FieldText(doc_.options.attachFolder));
    req.mustExist = true;
    req.readOnlyCheck = true;
    if (std::optional<std::string> chosen = Prompt().ChooseFile(req)) {
        form_.attachFile = SjisOfPath(*chosen);
        ShowForm();
    }
}

void CWingtapView::OnOpenTextFile() {
    if (!ReadForm()) return;
    const std::string path = PathOfSjis(form_.textFile);
    if (path.empty() || !common::FileExists(path)) {
        Prompt().Show(kFileMissingText, platform::PromptButtons::Ok, platform::PromptIcon::Warning);
        return;
    }
    OpenWithEditorOrAssociation(path);
}

void CWingtapView::OnOpenAttachment() {
    if (!ReadForm()) return;
    const std::string path = PathOfSjis(form_.attachFile);
    if (path.empty() || !common::FileExists(path)) {
        Prompt().Show(kFileMissingText, platform::PromptButtons::Ok, platform::PromptIcon::Warning);
        return;
    }
    OpenDocument(path);
}

void CWingtapView::OpenWithEditorOrAssociation(const std::string& path) {
    const std::string editor = PathOfSjis(common::FieldText(doc_.options.editorPath));
    if (!editor.empty() && common::FileExists(editor)) {
        if (!platform::ShellOpenSucceeded(
                shell_->Open(editor, QuotedArgument(path), platform::ShowMode::Normal))) {
            Prompt().Show(kCannotOpenText, platform::PromptButtons::Ok, platform::PromptIcon::Warning);
        }
        return;
    }
    OpenDocument(path);
}

void CWingtapView::OpenDocument(const std::string& path) {
    // A document is opened, never run: one that carries the execute bit (as
    // every file on a FAT or NTFS mount does) goes to its associated program
    // through xdg-open as well.
    const int rc = IsExecutable(path)
                       ? shell_->Open("/usr/bin/xdg-open", QuotedArgument(path), platform::ShowMode::Normal)
                       : shell_->Open(path, std::string(), platform::ShowMode::Normal);
    if (!platform::ShellOpenSucceeded(rc)) {
        Prompt().Show(kCannotOpenText, platform::PromptButtons::Ok, platform::PromptIcon::Warning);
    }
}

void CWingtapView::StoreWindowPosition() {
    QWidget* w = window();
    if (!w) return;
    QPoint pos = w->pos();
    if (w->isMinimized() && w->normalGeometry().isValid()) {
        // The restored place: normalGeometry is the client area; keep the
        // frame's offset to it.
        pos = w->normalGeometry().topLeft() - (w->geometry().topLeft() - w->pos());
    }
    doc_.options.windowLeft = pos.x();
    doc_.options.windowTop = pos.y();
}

}  // namespace wingtap
