/*
 * Asks for a time and a timer kind in a modal dialog and starts a kitchen timer from the answer.
 * The caller fills timeList, timeTenths and timerKind before exec(); the first show turns them
 * into combo box contents, and accept() writes the answer back once the time text has passed its
 * checks.
 */
#include "chimko/ui/kitchen_timer_dlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "chimko/ui/dialog_font.h"
#include "common/fixed_text.h"
#include "common/sjis.h"
#include "platform/qt/dialog_units.h"

namespace chimko {

namespace {

constexpr char kCaption[] = "キッチンタイマー動作準備";

QString FromUtf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

CKitchenTimerDlg::CKitchenTimerDlg(platform::IPrompt& prompt, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      prompt_(&prompt) {
    setWindowTitle(QString::fromUtf8(kCaption));
    platform::DialogTemplate t(this, ChimkoDialogFont(), 154, 73);

    QLabel* timeLabel = t.Place(new QLabel(QStringLiteral("設定時間"), this), 7, 7, 50, 8);
    time_ = t.Place(new QComboBox(this), 7, 17, 50, 14);
    timeLabel->setBuddy(time_);
    time_->setEditable(true);
    // Without NoInsert, Enter in the edit line would add the typed text to the presets.
    time_->setInsertPolicy(QComboBox::NoInsert);
    time_->setObjectName(QStringLiteral("time"));  // 1175

    QLabel* kindLabel = t.Place(new QLabel(QStringLiteral("タイマー種類"), this), 62, 7, 85, 8);
    kind_ = t.Place(new QComboBox(this), 62, 17, 85, 14);
    kindLabel->setBuddy(kind_);
    kind_->setEditable(true);
    kind_->setInsertPolicy(QComboBox::NoInsert);
    kind_->setObjectName(QStringLiteral("kind"));  // 1176

    start_ = t.Place(new QPushButton(QStringLiteral("タイマー・スタート"), this), 7, 52, 80, 14);
    start_->setDefault(true);
    connect(start_, &QPushButton::clicked, this, &CKitchenTimerDlg::accept);
    cancel_ = t.Place(new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this), 97, 52, 50, 14);
    // Keeps Enter on the start button even while this one has the focus.
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // A font whose line is taller than the template's gets room for its texts.
    t.FitToText();
}

void CKitchenTimerDlg::showEvent(QShowEvent* event) {
    // Filled here, not in the constructor, because the caller sets the fields after construction;
    // a later show keeps what was typed.
    if (!initialised_) OnInitDialog();
    QDialog::showEvent(event);
}

void CKitchenTimerDlg::OnInitDialog() {
    initialised_ = true;
    time_->clear();
    for (const std::string& item : KitchenPresetItems(timeList.toStdString())) time_->addItem(FromUtf8(item));
    // Must follow the items: the first one added to an empty combo box becomes current and
    // overwrites the edit text.
    time_->setEditText(FromUtf8(KitchenTimeText(timeTenths)));

    kind_->clear();
    for (const std::string& name : KitchenKindNames()) kind_->addItem(FromUtf8(name));
    kind_->setEditText(FromUtf8(KitchenKindName(timerKind)));
}

// A refused text leaves the dialog open and the result fields untouched.
void CKitchenTimerDlg::accept() {
    const QString text = time_->currentText();
    const common::SjisResult sjis = common::Utf8ToSjis(text.toStdString());
    if (!sjis.ok) {
        prompt_->Show(sjis.error, platform::PromptButtons::Ok, platform::PromptIcon::Warning);
        time_->setFocus();
        return;
    }
    // The limit counts Shift_JIS bytes, so a full-width digit uses two: "１０" takes 4, "10" takes
    // 2.
    if (sjis.text.size() > static_cast<size_t>(kTimeTextMaxBytes)) {
        prompt_->Show(std::to_string(kTimeTextMaxBytes) + " 文字以内で入力してください。",
                      platform::PromptButtons::Ok, platform::PromptIcon::Warning);
        time_->setFocus();
        time_->lineEdit()->selectAll();
        return;
    }
    timeText = text;
    timeTenths = ParseKitchenTime(sjis.text);
    // The kind is free text too, but goes to the lookup without a check here.
    timerKind = KitchenKindFromName(kind_->currentText().toStdString());
    QDialog::accept();
}

// False means either that the user cancelled or that StartFromDialog did not start the timer.
bool RunKitchenTimerCommand(CKitchenTimers& timers, const AlarmOptions& options, platform::IPrompt& prompt,
                            QWidget* parent) {
    CKitchenTimerDlg dlg(prompt, parent);
    dlg.timeList = FromUtf8(common::SjisToUtf8Lossy(common::FieldText(options.kitchenTimes)));
    dlg.timerKind = timers.rememberedKind;
    dlg.timeTenths = timers.rememberedTenths;
    if (dlg.exec() != QDialog::Accepted) return false;
    return timers.StartFromDialog(dlg.timerKind, dlg.timeTenths);
}

}  // namespace chimko
