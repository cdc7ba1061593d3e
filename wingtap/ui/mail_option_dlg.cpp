/*
 * Lets the user edit three paths of the mail options and hands them back only after OK. LoadFrom
 * keeps each path twice, as bytes in values_ and as the text put into its edit in shown_.
 * TakeValues compares the edits with shown_ and converts only those that differ, and SaveTo then
 * writes values_ into the caller's record. The chooser buttons run TakeValues first and then
 * change just their own edit, so a chosen path reaches values_ with the next TakeValues. Edit ties
 * this together in the order LoadFrom, exec, SaveTo.
 */
#include "wingtap/ui/mail_option_dlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/file_util.h"
#include "common/fixed_text.h"
#include "platform/prompt.h"
#include "platform/qt/dialog_checks.h"
#include "platform/qt/dialog_font.h"
#include "platform/qt/dialog_units.h"
#include "wingtap/ui/ui_text.h"

namespace wingtap {

namespace {

// Returns the array inside the record, not a copy, so the same loop can read and write the three
// paths by index. The reference is valid only as long as the record is.
char (&FieldOf(MailOptions& o, CMailOptionDlg::Field f))[256] {
    switch (f) {
        case CMailOptionDlg::kBodyFolder: return o.bodyFolder;
        case CMailOptionDlg::kAttachFolder: return o.attachFolder;
        default: return o.editorPath;
    }
}

}  // namespace

std::string FolderOfChooserAnswer(const std::string& chosen) {
    const std::string name = common::FileNameOf(chosen);
    // Only the placeholder is cut off, so the separator before it stays: "/data/(現在開いているフォルダを選択)"
    // gives "/data/".
    if (name == kCurrentFolderName) return chosen.substr(0, chosen.size() - name.size());
    return common::FolderOf(chosen);
}

CMailOptionDlg::CMailOptionDlg(platform::IPrompt& prompt, std::string dataFolder, QWidget* parent)
    : QDialog(parent), prompt_(prompt), dataFolder_(std::move(dataFolder)) {
    setWindowTitle(QStringLiteral("オプション"));
    CreateControls();
}

void CMailOptionDlg::CreateControls() {
    platform::DialogTemplate t(this, platform::TemplateDialogFont(), 300, 92);
    static const char* const kButtons[kFieldCount] = {"本文ファイルフォルダ", "添付ファイルフォルダ",
                                                      "テキストエディタ"};
    static const char* const kNames[kFieldCount] = {"bodyFolder", "attachFolder", "editorPath"};
    for (int i = 0; i < kFieldCount; ++i) {
        // Rows start at 8, 28 and 48 units; the last button ends at 62, above the OK row at 70.
        const int y = 8 + 20 * i;
        choose_[i] = t.Place(new QPushButton(QString::fromUtf8(kButtons[i]), this), 8, y, 84, 14);
        edits_[i] = t.Place(new QLineEdit(this), 96, y + 1, 196, 12);
        edits_[i]->setObjectName(QString::fromLatin1(kNames[i]));
        // The button on the edit's left says what it holds; it is no label,
        // so a screen reader is given the name here.
        edits_[i]->setAccessibleName(QString::fromUtf8(kButtons[i]));
        // This limit counts characters, not bytes: 255 kanji pass it but need 510 bytes in
        // Shift-JIS. The byte limit is applied in TakeValues.
        edits_[i]->setMaxLength(static_cast<int>(kMaxBytes));
    }
    connect(choose_[kBodyFolder], &QPushButton::clicked, this, &CMailOptionDlg::OnChooseBodyFolder);
    connect(choose_[kAttachFolder], &QPushButton::clicked, this, &CMailOptionDlg::OnChooseAttachFolder);
    connect(choose_[kEditorPath], &QPushButton::clicked, this, &CMailOptionDlg::OnChooseEditor);

    ok_ = t.Place(new QPushButton(QStringLiteral("OK"), this), 186, 70, 50, 14);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &CMailOptionDlg::accept);
    cancel_ = t.Place(new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this), 242, 70, 50, 14);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void CMailOptionDlg::LoadFrom(const MailOptions& options) {
    // FieldOf needs a record it may write to, so the const argument is copied first.
    MailOptions o = options;
    for (int i = 0; i < kFieldCount; ++i) {
        values_[i] = std::string(common::FieldText(FieldOf(o, static_cast<Field>(i))));
        shown_[i] = ShownText(values_[i]);
        edits_[i]->setText(shown_[i]);
    }
}

bool CMailOptionDlg::TakeValues() {
    platform::DialogExchange dx(prompt_);
    // Starts from the current values, so skipped edits keep theirs, and a failed check returns
    // before values_ has been touched.
    std::array<std::string, kFieldCount> taken = values_;
    for (int i = 0; i < kFieldCount; ++i) {
        // Text that still equals shown_ is not converted back, so stored bytes that would not
        // survive the trip through QString are neither altered nor refused.
        if (edits_[i]->text() != shown_[i]) dx.SjisText(edits_[i], taken[i], kMaxBytes);
    }
    if (!dx.Ok()) return false;
    values_ = std::move(taken);
    // What the edits show now is what the values hold.
    for (int i = 0; i < kFieldCount; ++i) shown_[i] = edits_[i]->text();
    return true;
}

void CMailOptionDlg::accept() {
    // When a check fails the dialog stays open with the edits as typed.
    if (TakeValues()) QDialog::accept();
}

void CMailOptionDlg::SaveTo(MailOptions& options) const {
    for (int i = 0; i < kFieldCount; ++i) {
        auto& field = FieldOf(options, static_cast<Field>(i));
        if (common::FieldText(field) != values_[i]) common::SetFieldText(field, values_[i]);
    }
}

void CMailOptionDlg::ChooseFolder(Field f, const char* title) {
    // The fields are read first and shown afterwards, so a chooser keeps what
    // was typed into the other edits.
    if (!TakeValues()) return;
    platform::FileDialogRequest req;
    req.title = title;
    // Must be the same constant that FolderOfChooserAnswer strips, otherwise the placeholder would
    // be taken for a picked file.
    req.defaultName = kCurrentFolderName;
    req.initialFolder = dataFolder_;
    // The offered name stands for a folder and is not an existing file, so existence must not be
    // demanded.
    req.mustExist = false;
    std::optional<std::string> chosen = prompt_.ChooseFile(req);
    if (!chosen) return;
    // Only the edit changes here. Its text now differs from shown_, which makes the next
    // TakeValues convert it and check its length; a Cancel of the dialog still drops it.
    edits_[f]->setText(QString::fromStdString(FolderOfChooserAnswer(*chosen)));
}

void CMailOptionDlg::OnChooseBodyFolder() { ChooseFolder(kBodyFolder, "本文ファイルの選択用フォルダ"); }

void CMailOptionDlg::OnChooseAttachFolder() { ChooseFolder(kAttachFolder, "添付ファイルの選択用フォルダ"); }

void CMailOptionDlg::OnChooseEditor() {
    // As in ChooseFolder, a failed check on any edit stops here, before the chooser opens.
    if (!TakeValues()) return;
    platform::FileDialogRequest req;
    req.title = "メール編集で使用するテキストエディタの選択";
    // Programs on this system carry no ".exe": the second entry lists every
    // file, and no extension is added to a typed name.
    req.filter = "実行ファイル(*.exe)|*.exe;|全て(*.*)|*|";
    req.initialFolder = "/usr/bin/";
    req.mustExist = true;
    req.readOnlyCheck = true;
    std::optional<std::string> chosen = prompt_.ChooseFile(req);
    if (!chosen) return;
    edits_[kEditorPath]->setText(QString::fromStdString(*chosen));
}

bool CMailOptionDlg::Edit(QWidget* parent, MailOptions& options, const std::string& dataFolder,
                          platform::IPrompt& prompt) {
    CMailOptionDlg dlg(prompt, dataFolder, parent);
    dlg.LoadFrom(options);
    // On Cancel the caller's options have not been touched. True means OK was pressed, not that
    // something changed.
    if (dlg.exec() != QDialog::Accepted) return false;
    dlg.SaveTo(options);
    return true;
}

}  // namespace wingtap
