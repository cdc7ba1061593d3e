/*
 * Lets the user edit two Shift-JIS texts as Unicode and hands them back only when both pass. Edit
 * copies the caller's texts into a dialog and runs it; the first showEvent fills the edits from
 * those copies, so they must be set before the dialog is shown. OK goes through accept to
 * TakeValues, which converts and checks the changed edits.
 */
#include "chimko/ui/tool_settings_dlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "chimko/ui/dialog_font.h"
#include "common/file_util.h"
#include "common/sjis.h"
#include "platform/launch.h"
#include "platform/prompt.h"
#include "platform/qt/dialog_checks.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/sjis_text.h"

namespace chimko {

namespace {

constexpr char kCaption[] = "ツール設定";
// Programs here carry no ".exe": the second entry lists every file.
constexpr char kToolFilter[] = "シャットダウンソフト|*.exe|全て(*.*)|*|";

}  // namespace

CToolSetDlg::CToolSetDlg(platform::IPrompt& prompt, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      prompt_(prompt) {
    setWindowTitle(QString::fromUtf8(kCaption));
    platform::DialogTemplate t(this, ChimkoDialogFont(), 260, 84);

    // The controls are siblings of the group box, not its children, so it goes to the bottom of
    // the stacking order to keep from covering them.
    t.Place(new QGroupBox(QStringLiteral("■シャットダウン ツール"), this), 7, 4, 246, 54)->lower();
    t.Place(new QLabel(QStringLiteral("ソフトパス名"), this), 14, 19, 50, 8);
    pathEdit_ = t.Place(new QLineEdit(this), 66, 17, 136, 12);
    pathEdit_->setObjectName(QStringLiteral("1181"));
    browse_ = t.Place(new QPushButton(QStringLiteral("参照"), this), 206, 16, 40, 14);
    browse_->setObjectName(QStringLiteral("1183"));
    // Push buttons in a dialog are auto-default: with the focus here, Enter would open the file
    // chooser instead of pressing OK.
    browse_->setAutoDefault(false);
    connect(browse_, &QPushButton::clicked, this, &CToolSetDlg::OnBrowse);
    t.Place(new QLabel(QStringLiteral("パラメータ"), this), 14, 39, 50, 8);
    paramsEdit_ = t.Place(new QLineEdit(this), 66, 37, 136, 12);
    paramsEdit_->setObjectName(QStringLiteral("1182"));
    // The tool's parameters come first, then the bell's, split as one text.
    paramsEdit_->setToolTip(QString::fromUtf8(platform::kShellWordsRule));

    ok_ = t.Place(new QPushButton(QStringLiteral("OK"), this), 146, 64, 50, 14);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &CToolSetDlg::accept);
    cancel_ = t.Place(new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this), 203, 64, 50, 14);
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // A first bound while typing (a character takes one byte or more); the
    // bytes are counted on OK.
    pathEdit_->setMaxLength(static_cast<int>(kPathMaxBytes));
    paramsEdit_->setMaxLength(static_cast<int>(kParamsMaxBytes));

    // A font whose line is taller than the template's gets room for its texts.
    t.FitToText();
}

void CToolSetDlg::showEvent(QShowEvent* event) {
    // Filled once: showing the same dialog again would otherwise overwrite what has been typed.
    if (!initialised_) {
        initialised_ = true;
        ShowMembers();
    }
    QDialog::showEvent(event);
}

void CToolSetDlg::ShowMembers() {
    pathEdit_->setText(platform::QStringFromSjis(toolPath));
    paramsEdit_->setText(platform::QStringFromSjis(toolParams));
    // Read back from the edits, because setText cuts a text at the maximum length; a text
    // shortened that way still counts as untouched.
    shownPath_ = pathEdit_->text();
    shownParams_ = paramsEdit_->text();
}

bool CToolSetDlg::TakeValues() {
    // Into copies: a failed check leaves both as they were.
    platform::DialogExchange dx(prompt_);
    std::string path = toolPath;
    std::string params = toolParams;
    if (pathEdit_->text() != shownPath_) dx.SjisText(pathEdit_, path, kPathMaxBytes);
    // The edit's own limit counts characters: 32 full-width kana can be typed, but at two bytes
    // each they make 64 bytes, one more than kParamsMaxBytes.
    if (paramsEdit_->text() != shownParams_) dx.SjisText(paramsEdit_, params, kParamsMaxBytes);
    if (!dx.Ok()) return false;
    toolPath = std::move(path);
    toolParams = std::move(params);
    return true;
}

void CToolSetDlg::accept() {
    if (TakeValues()) QDialog::accept();
}

void CToolSetDlg::OnBrowse() {
    platform::FileDialogRequest req;
    req.filter = kToolFilter;
    req.mustExist = true;
    req.readOnlyCheck = true;
    // Takes the edit's current text, so a path just typed counts too. Only an absolute path gives
    // a starting folder; a bare name or an empty edit leaves the request's default.
    const std::string shown = pathEdit_->text().toStdString();
    if (shown.starts_with('/')) req.initialFolder = common::FolderOf(shown);
    const std::optional<std::string> chosen = prompt_.ChooseFile(req);
    if (chosen) pathEdit_->setText(QString::fromStdString(*chosen));
}

bool CToolSetDlg::Edit(QWidget* parent, std::string& toolPath, std::string& toolParams,
                       platform::IPrompt& prompt) {
    CToolSetDlg dlg(prompt, parent);
    dlg.toolPath = toolPath;
    dlg.toolParams = toolParams;
    if (dlg.exec() != QDialog::Accepted) return false;
    toolPath = dlg.toolPath;
    toolParams = dlg.toolParams;
    return true;
}

}  // namespace chimko
