/*
 * Edits the alarm options' notification port, title and four computer names on a working copy.
 * Edit loads the options, runs the dialog modally and writes back only after an accepted OK. On
 * OK, TakeValues compares each edit with the text LoadFrom put there and converts only those that
 * differ. LoadFrom therefore comes before exec: it sets both the values and the shown texts that
 * this comparison rests on.
 */
#include "chimko/ui/notify_dest_dlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "chimko/ui/dialog_font.h"
#include "common/fixed_text.h"
#include "common/sjis.h"
#include "platform/prompt.h"
#include "platform/qt/dialog_checks.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/sjis_text.h"

namespace chimko {

namespace {}  // namespace

CNotifyDestDlg::CNotifyDestDlg(platform::IPrompt& prompt, QWidget* parent)
    : QDialog(parent), prompt_(prompt) {
    setWindowTitle(QStringLiteral("アラーム通知先設定"));
    CreateControls();
}

void CNotifyDestDlg::CreateControls() {
    platform::DialogTemplate t(this, ChimkoDialogFont(), 187, 179);

    t.Place(new QLabel(QStringLiteral("ポート番号"), this), 10, 12, 50, 8);
    portEdit_ = t.Place(new QLineEdit(this), 65, 10, 40, 14);
    portEdit_->setObjectName(QStringLiteral("port"));

    t.Place(new QLabel(QStringLiteral("通知タイトル"), this), 10, 32, 50, 8);
    titleEdit_ = t.Place(new QLineEdit(this), 65, 30, 112, 14);
    titleEdit_->setObjectName(QStringLiteral("title"));
    // A first bound while typing (a character takes one byte or more); the
    // byte count is checked on OK.
    titleEdit_->setMaxLength(static_cast<int>(kTitleMaxBytes));

    t.Place(new QLabel(QStringLiteral("通知先コンピュータ名の登録"), this), 10, 54, 120, 8);
    for (int i = 0; i < 4; ++i) {
        // Rows lie 18 template units apart: No0 is at y = 68 and No3 at 68 + 54 = 122. The last
        // edit ends at 136, just above the note at 142.
        const int y = 68 + 18 * i;
        t.Place(new QLabel(QStringLiteral("No%1").arg(i), this), 20, y + 2, 18, 8);
        nameEdits_[i] = t.Place(new QLineEdit(this), 40, y, 137, 14);
        nameEdits_[i]->setObjectName(QStringLiteral("name%1").arg(i));
        nameEdits_[i]->setMaxLength(static_cast<int>(kNameMaxBytes));
    }
    t.Place(new QLabel(QStringLiteral("(※必須ではありませんがアラーム設定で楽できます)"), this), 10, 142, 167,
            8);

    ok_ = t.Place(new QPushButton(QStringLiteral("OK"), this), 72, 158, 50, 14);
    // As the default button, OK answers Enter typed in any of the edits.
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &CNotifyDestDlg::accept);
    cancel_ = t.Place(new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this), 127, 158, 50, 14);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // A font whose line is taller than the template's gets room for its texts.
    t.FitToText();
}

void CNotifyDestDlg::LoadFrom(const AlarmOptions& options) {
    port = options.notifyPort;
    title = std::string(common::FieldText(options.notifyTitle));
    for (int i = 0; i < 4; ++i) names[i] = std::string(common::FieldText(options.notifyComputers[i]));

    shownPort_ = QString::number(port);
    shownTitle_ = platform::QStringFromSjis(title);
    portEdit_->setText(shownPort_);
    titleEdit_->setText(shownTitle_);
    for (int i = 0; i < 4; ++i) {
        shownNames_[i] = platform::QStringFromSjis(names[i]);
        nameEdits_[i]->setText(shownNames_[i]);
    }
}

bool CNotifyDestDlg::TakeValues() {
    // Into copies first: a failed check leaves the values as they were. An edit
    // that still shows what LoadFrom put there keeps its value, so a stored text
    // the display could not render exactly goes back unchanged.
    platform::DialogExchange dx(prompt_);
    int newPort = port;
    std::string newTitle = title;
    std::array<std::string, 4> newNames = names;
    if (portEdit_->text() != shownPort_) dx.Int(portEdit_, newPort);
    if (titleEdit_->text() != shownTitle_) dx.SjisText(titleEdit_, newTitle, kTitleMaxBytes);
    for (int i = 0; i < 4; ++i) {
        if (nameEdits_[i]->text() != shownNames_[i]) dx.SjisText(nameEdits_[i], newNames[i], kNameMaxBytes);
    }
    // One result stands for all the exchanges above. The members are assigned only past this
    // point, so they change together or not at all.
    if (!dx.Ok()) return false;
    port = newPort;
    title = std::move(newTitle);
    names = std::move(newNames);
    return true;
}

// Without the call to QDialog::accept the modal loop goes on, which keeps the dialog open after a
// failed check.
void CNotifyDestDlg::accept() {
    if (TakeValues()) QDialog::accept();
}

void CNotifyDestDlg::SaveTo(AlarmOptions& options) const {
    options.notifyPort = port;
    // An equal text is not written again, so the field keeps its bytes, including those behind the
    // terminator. Taking the field by reference keeps its array type, and with it the size, for
    // title and names alike.
    auto store = [](auto& field, const std::string& text) {
        if (common::FieldText(field) != text) common::SetFieldText(field, text);
    };
    store(options.notifyTitle, title);
    for (int i = 0; i < 4; ++i) store(options.notifyComputers[i], names[i]);
}

bool CNotifyDestDlg::Edit(QWidget* parent, AlarmOptions& options, platform::IPrompt& prompt) {
    CNotifyDestDlg dlg(prompt, parent);
    dlg.LoadFrom(options);
    // Cancel, Esc and the window's close button all end here, before anything is written to
    // options.
    if (dlg.exec() != QDialog::Accepted) return false;
    dlg.SaveTo(options);
    return true;
}

}  // namespace chimko
