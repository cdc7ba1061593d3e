/*
 * Builds the options window and moves values between its controls and members, a working copy of
 * the options. The table kFields ties each edited value to its control and conversion, and both
 * ShowMembers and TakeValues walk it. The first show fills the controls, so LoadFrom has to run
 * before exec. OK checks a copy, commits it to members, then tests for the mail sender, and closes
 * the dialog only when both pass. The map shown_ records what the edits displayed, so that OK, the
 * previews and the browse buttons can use a member's own bytes while its text edit is unchanged.
 */
#include "chimko/ui/option_dlg.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <functional>

#include "chimko/actions/sound_player.h"
#include "chimko/store/chimko_doc.h"
#include "chimko/ui/dialog_font.h"
#include "chimko/ui/drop_edit.h"
#include "chimko/ui/spin_buttons.h"
#include "common/file_util.h"
#include "common/sjis.h"
#include "platform/prompt.h"
#include "platform/qt/dialog_checks.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/sjis_text.h"

namespace chimko {

namespace {

using C = OptionCtl;

constexpr char kCaption[] = "オプション";
// The mail sender carries no ".exe" here; the second entry lists every file.
constexpr char kMailSenderFilter[] = "Wingtap.exe を探し指定すること|Wingtap;*.exe|全て(*.*)|*|";
// Like the filter above, captions and patterns take turns and each piece ends with '|'. This one
// holds a single pair.
constexpr char kAlarmFileFilter[] = "アラーム設定ファイル名を指定|*.alm|";
constexpr char kAlarmFileExtension[] = "alm";
constexpr char kAlarmFileDefaultName[] = "Chimko.alm";

// For UTF-8 texts such as the paths the file dialog returns. The members hold Shift-JIS and go
// through QStringFromSjis instead.
QString Q(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The dialog's fields: the control, the member it edits and how the value goes
// in and back (a number checked against its range, a Shift-JIS text of at most
// maxBytes, a check box), in the order OK checks them.
struct OptionField {
    // Number and Check both use the pointer `number`, as a check box is stored as an int; Text
    // uses `text` and maxBytes. The pointer a row does not need stays null, so conv has to agree
    // with the one that is set.
    enum class Conv { Number, Text, Check };
    C id;
    Conv conv;
    int OptionMembers::*number = nullptr;
    std::string OptionMembers::*text = nullptr;
    IntRange range{};
    size_t maxBytes = 0;
};

using F = OptionField::Conv;
using OM = OptionMembers;
// A new option needs a row here and a control registered under the same id in CreateControls: a
// QLineEdit for Number and Text, a QCheckBox for Check. The loops over this table use the result
// of Ctl directly, and it is null for a missing id or another class.
constexpr OptionField kFields[] = {
    {C::DayStartHour, F::Number, &OM::dayStartHour, nullptr, kDayStartHourRange},
    {C::MainSound, F::Text, nullptr, &OM::defaultMainSound, {}, kOptionPathMaxBytes},
    {C::PreSound, F::Text, nullptr, &OM::defaultPreSound, {}, kOptionPathMaxBytes},
    {C::MainMessageSeconds, F::Number, &OM::mainMessageSeconds, nullptr, kMessageSecondsRange},
    {C::PreMessageSeconds, F::Number, &OM::preMessageSeconds, nullptr, kMessageSecondsRange},
    {C::Nec98Workaround, F::Check, &OM::nec98Workaround},
    {C::KitchenMessageSeconds, F::Number, &OM::kitchenMessageSeconds, nullptr, kMessageSecondsRange},
    {C::KitchenSound, F::Text, nullptr, &OM::kitchenSound, {}, kOptionPathMaxBytes},
    {C::KitchenTimes, F::Text, nullptr, &OM::kitchenTimes, {}, kKitchenTimesMaxBytes},
    {C::UseMailSender, F::Check, &OM::useMailSender},
    {C::MailSenderFolder, F::Text, nullptr, &OM::mailSenderFolder, {}, kOptionPathMaxBytes},
    {C::TitleAlwaysClock, F::Check, &OM::titleAlwaysClock},
    {C::StartMinimized, F::Check, &OM::startMinimized},
    {C::KitchenSettingNo, F::Number, &OM::kitchenSettingNo, nullptr, kKitchenSettingNoRange},
    {C::AlarmFilePath, F::Text, nullptr, &OM::alarmFilePath, {}, kOptionPathMaxBytes},
    {C::SaveAlarmFile, F::Check, &OM::saveAlarmFile},
    {C::ExtendedViewAtStart, F::Check, &OM::extendedViewAtStart},
};

}  // namespace

// The window hints leave a title bar with just the close button. The controls are created empty,
// because the members are loaded only after construction; showEvent fills them.
COptionDlg::COptionDlg(platform::IPrompt& prompt, std::string programFolder, std::string dataFolder,
                       CSoundPlayer* player, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      prompt_(prompt),
      programFolder_(std::move(programFolder)),
      dataFolder_(std::move(dataFolder)),
      player_(player) {
    setWindowTitle(QString::fromUtf8(kCaption));
    CreateControls();
}

void COptionDlg::CreateControls() {
    platform::DialogTemplate t(this, ChimkoDialogFont(), 320, 388);

    // Control and Ctl find only what was entered here. The result is a plain QWidget pointer, so
    // the helpers below cast it back to the class they have just created.
    auto reg = [this](QWidget* w, C id) {
        controls_[id] = w;
        w->setObjectName(QString::number(static_cast<int>(id)));
        return w;
    };
    // Boxes and controls are all children of the dialog itself. Lowering a box puts it behind its
    // siblings, so it cannot cover the controls drawn inside its frame.
    auto group = [&](const char* text, int y, int h) {
        t.Place(new QGroupBox(QString::fromUtf8(text), this), 7, y, 306, h)->lower();
    };
    auto label = [&](const char* text, int x, int y, int w) {
        t.Place(new QLabel(QString::fromUtf8(text), this), x, y, w, 8);
    };
    auto check = [&](const char* text, int x, int y, int w, C id) {
        reg(t.Place(new QCheckBox(QString::fromUtf8(text), this), x, y, w, 10), id);
    };
    auto edit = [&](int x, int y, int w, C id) {
        return static_cast<QLineEdit*>(reg(t.Place(new QLineEdit(this), x, y, w, 12), id));
    };
    // The arrows sit directly at the edit's right end: for the day start hour at 72 + 20 = 92,
    // ending at 101, before the label at 104. The range here bounds the arrows only; typed numbers
    // are checked by TakeValues against the range in kFields, so both places must name the same
    // constant.
    auto intEdit = [&](int x, int y, int w, C id, C spinId, IntRange range) {
        QLineEdit* e = edit(x, y, w, id);
        reg(t.Place(new CSpinButtons(e, range.min, range.max, this), x + w, y, 9, 12), spinId);
    };
    auto button = [&](const char* text, int x, int y, int w, C id) {
        auto* b = static_cast<QPushButton*>(
            reg(t.Place(new QPushButton(QString::fromUtf8(text), this), x, y, w, 14), id));
        // An auto-default button takes Enter while it has the focus. With this off, Enter stays
        // with OK.
        b->setAutoDefault(false);
        return b;
    };
    // The buttons have fixed places, so x + w should come to 254 as in the present rows (44 + 210
    // and 72 + 182), which leaves 4 units before the stop button at 258. The buttons are 14 high
    // against the edit's 12, hence y - 1.
    auto soundRow = [&](int x, int y, int w, C id, C stopId, C playId, OptionSound which) {
        auto* e = new CDropEdit(this, [this, which](const QString& path) { OnDropSound(which, path); });
        reg(t.Place(e, x, y, w, 12), id);
        // OnStop takes no sound argument: the previews share one player, so any of the stop
        // buttons ends whichever sound is playing.
        connect(button("□", 258, y - 1, 20, stopId), &QPushButton::clicked, this, &COptionDlg::OnStop);
        connect(button("＞", 282, y - 1, 24, playId), &QPushButton::clicked, this,
                [this, which] { OnPlay(which); });
    };

    group("■表示に関するオプション", 4, 56);
    label("一日の開始時刻", 14, 18, 56);
    intEdit(72, 16, 20, C::DayStartHour, C::DayStartHourSpin, kDayStartHourRange);
    label("時", 104, 18, 10);
    label("(要再起動)", 116, 18, 50);
    check("タイトルバーは常に時計表示", 14, 31, 140, C::TitleAlwaysClock);
    check("起動時のウィンドウは最小化", 160, 31, 140, C::StartMinimized);
    check("アラーム実行予定初期表示は拡張モードを使う", 14, 44, 240, C::ExtendedViewAtStart);

    group("■アラームディフォルト値オプション", 64, 90);
    label("★アラームサウンド用デフォルトファイル名(パス名)", 14, 77, 240);
    label("本鈴用", 14, 91, 28);
    soundRow(44, 89, 210, C::MainSound, C::MainSoundStop, C::MainSoundPlay, OptionSound::Main);
    label("予鈴用", 14, 107, 28);
    soundRow(44, 105, 210, C::PreSound, C::PreSoundStop, C::PreSoundPlay, OptionSound::Pre);
    label("★アラームメッセージ表示時間(秒) 10秒以上", 14, 124, 240);
    label("本鈴用", 14, 138, 28);
    intEdit(44, 136, 36, C::MainMessageSeconds, C::MainMessageSecondsSpin, kMessageSecondsRange);
    label("予鈴用", 100, 138, 28);
    intEdit(130, 136, 36, C::PreMessageSeconds, C::PreMessageSecondsSpin, kMessageSecondsRange);

    group("■アラームメールオプション", 158, 54);
    check("ウィングタップを使用する (※常時接続環境が前提です)", 14, 171, 260, C::UseMailSender);
    label("ウィングタップインストールフォルダ (最後は\\で締める)", 14, 184, 240);
    edit(14, 195, 240, C::MailSenderFolder);
    connect(button("参照", 258, 194, 48, C::MailSenderBrowse), &QPushButton::clicked, this,
            &COptionDlg::OnBrowseMailSender);

    group("■キッチンタイマー オプション", 216, 86);
    label("★台所標準メッセージ表示時間(秒) 10秒以上", 14, 230, 180);
    intEdit(196, 228, 36, C::KitchenMessageSeconds, C::KitchenMessageSecondsSpin, kMessageSecondsRange);
    label("★同上サウンド", 14, 246, 56);
    soundRow(72, 244, 182, C::KitchenSound, C::KitchenSoundStop, C::KitchenSoundPlay, OptionSound::Kitchen);
    label("★タイマ用時間 登録書式: ｍｍ．ｓｓ(半角文字)   区切り文字: /", 14, 261, 292);
    edit(14, 271, 292, C::KitchenTimes);
    label("★キッチン・アラーム用に リザーブされた アラーム設定番号", 14, 288, 230);
    intEdit(250, 286, 24, C::KitchenSettingNo, C::KitchenSettingNoSpin, kKitchenSettingNoRange);

    group("■その他", 306, 56);
    check("NEC製 Windows98を使用", 14, 319, 120, C::Nec98Workaround);
    check("アラーム設定の変更を反映する", 140, 319, 160, C::SaveAlarmFile);
    label("★アラーム設定ファイルパス名", 14, 333, 200);
    edit(14, 343, 240, C::AlarmFilePath);
    connect(button("参照", 258, 342, 48, C::AlarmFileBrowse), &QPushButton::clicked, this,
            &COptionDlg::OnBrowseAlarmFile);

    ok_ = t.Place(new QPushButton(QStringLiteral("OK"), this), 200, 368, 50, 14);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &COptionDlg::accept);
    cancel_ = t.Place(new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this), 256, 368, 50, 14);
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // The edits take no more characters than their fields hold bytes (a
    // character takes one byte or more); the bytes are counted on OK.
    for (const OptionField& f : kFields) {
        if (f.conv == F::Text) Ctl<QLineEdit>(f.id)->setMaxLength(static_cast<int>(f.maxBytes));
    }

    // A font whose line is taller than the template's gets room for its texts.
    t.FitToText();
}

// Gives null for an id that was not registered, and Ctl passes that null on.
QWidget* COptionDlg::Control(OptionCtl id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

void COptionDlg::showEvent(QShowEvent* event) {
    // Only the first show fills the controls. A show event can come again, for example after the
    // window was hidden, and filling then would discard what the user has typed.
    if (!initialised_) {
        initialised_ = true;
        PrepareForDisplay(members);
        ShowMembers();
    }
    // Centred on the work area.
    if (QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        const QSize size = frameGeometry().size();
        // The work area need not start at 0, so its origin is added: a window 600 wide in an area
        // from x = 100 with width 1000 goes to 100 + 400 / 2 = 300.
        move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
    }
    QDialog::showEvent(event);
}

// Overwrites every control and starts shown_ afresh, so text not yet taken into members is lost.
// It is called on the first show and after accept has committed the values.
void COptionDlg::ShowMembers() {
    const OptionMembers& m = members;
    shown_.clear();
    auto text = [this](C id, const QString& value) {
        QLineEdit* e = Ctl<QLineEdit>(id);
        e->setText(value);
        // The text is read back from the edit rather than copied from value, because the edit may
        // cut it to its maximum length. A later comparison has to be with what the edit really
        // held.
        shown_[e] = e->text();
    };
    for (const OptionField& f : kFields) {
        switch (f.conv) {
            case F::Number: text(f.id, QString::number(m.*f.number)); break;
            case F::Text: text(f.id, platform::QStringFromSjis(m.*f.text)); break;
            // Only 1 shows as checked; any other stored number appears unchecked. TakeValues
            // therefore gives CheckValue the old number together with the box's state.
            case F::Check: Ctl<QCheckBox>(f.id)->setChecked(m.*f.number == 1); break;
        }
    }
}

bool COptionDlg::TakeValues() {
    platform::DialogExchange dx(prompt_);
    // Into a copy: a failed check leaves the members as they were. The
    // exchange itself shows the message and focuses the edit.
    OptionMembers m = members;

    for (const OptionField& f : kFields) {
        switch (f.conv) {
            // Numbers have no shortcut for unchanged edits, unlike the texts below: a loaded
            // number the user never touched must pass its range too.
            case F::Number: dx.IntInRange(Ctl<QLineEdit>(f.id), m.*f.number, f.range.min, f.range.max); break;
            case F::Text: {
                // An edit that still shows its member keeps the member's bytes.
                QLineEdit* e = Ctl<QLineEdit>(f.id);
                const auto it = shown_.find(e);
                // This leaves the switch, not the loop. The copy m already holds the member's
                // bytes, and converting the displayed text back could alter those the display
                // could not render exactly.
                if (it != shown_.end() && e->text() == it->second) break;
                dx.SjisText(e, m.*f.text, f.maxBytes);
                break;
            }
            case F::Check: m.*f.number = CheckValue(m.*f.number, Ctl<QCheckBox>(f.id)->isChecked()); break;
        }
    }

    if (!dx.Ok()) return false;
    members = std::move(m);
    return true;
}

// TakeValues runs first, so the mail sender is looked for with the values just entered. When it is
// missing, the other new values stay in members, only its use is switched off, and the user can
// press OK again. A Cancel after that still leaves the caller's options alone, since Edit copies
// back only on acceptance.
void COptionDlg::accept() {
    if (!TakeValues()) return;
    if (MailSenderMissing(members, programFolder_)) {
        prompt_.Show(kMailSenderMissingText, platform::PromptButtons::Ok, platform::PromptIcon::Warning);
        members.useMailSender = 0;
        // Clears the check box and also brings shown_ in line with the committed members. Without
        // this, an edit changed from A to B and then typed back to A would match the old record,
        // count as unchanged and keep B.
        ShowMembers();
        return;
    }
    QDialog::accept();
}

// Main leaves the switch and shares the final return, so the function gives the main sound's edit
// for any value not handled above.
QLineEdit* COptionDlg::SoundEdit(OptionSound which) const {
    switch (which) {
        case OptionSound::Pre: return Ctl<QLineEdit>(C::PreSound);
        case OptionSound::Kitchen: return Ctl<QLineEdit>(C::KitchenSound);
        case OptionSound::Main: break;
    }
    return Ctl<QLineEdit>(C::MainSound);
}

// Returns the member's own bytes while the edit is unchanged, so a name the display cannot render
// exactly still reaches the right file. Otherwise the typed text is converted, and an empty result
// makes OnPlay do nothing.
std::optional<std::string> COptionDlg::SoundText(OptionSound which) const {
    const QLineEdit* e = SoundEdit(which);
    const auto it = shown_.find(e);
    if (it != shown_.end() && e->text() == it->second) return SoundMember(members, which);
    // As typed; a name Shift-JIS cannot hold names no file the options could keep.
    const common::SjisResult r = common::Utf8ToSjis(e->text().toStdString());
    if (!r.ok) return std::nullopt;
    return r.text;
}

// Plays what the edit names at this moment, so a sound can be tried before OK takes it over.
void COptionDlg::OnPlay(OptionSound which) {
    if (!player_) return;
    const std::optional<std::string> text = SoundText(which);
    if (text) PreviewOptionSound(*text, dataFolder_, *player_);
}

void COptionDlg::OnStop() {
    if (player_) player_->Stop();
}

// Only the edit changes here; the member follows when OK takes the values over.
void COptionDlg::OnDropSound(OptionSound which, const QString& path) { SoundEdit(which)->setText(path); }

void COptionDlg::OnBrowseMailSender() {
    QLineEdit* folderEdit = Ctl<QLineEdit>(C::MailSenderFolder);
    platform::FileDialogRequest req;
    req.filter = kMailSenderFilter;
    req.mustExist = true;
    const auto it = shown_.find(folderEdit);
    // A lossy conversion is enough for a typed folder, because the result only decides where the
    // file dialog opens and is never stored.
    const std::string folderText = it != shown_.end() && folderEdit->text() == it->second
                                       ? members.mailSenderFolder
                                       : common::Utf8ToSjisLossy(folderEdit->text().toStdString());
    req.initialFolder = PathFromField(folderText, programFolder_);
    const std::optional<std::string> chosen = prompt_.ChooseFile(req);
    if (!chosen) return;
    // The filter's second entry lets the user pick any file, so the choice is tested here. A
    // refused one brings a message and leaves the edit as it was.
    const std::optional<std::string> folder = MailSenderFolderOfChoice(*chosen);
    if (!folder) {
        prompt_.Show(kNotMailSenderText, platform::PromptButtons::Ok, platform::PromptIcon::Warning);
        return;
    }
    folderEdit->setText(Q(*folder));
}

void COptionDlg::OnBrowseAlarmFile() {
    QLineEdit* pathEdit = Ctl<QLineEdit>(C::AlarmFilePath);
    platform::FileDialogRequest req;
    req.defaultExtension = kAlarmFileExtension;
    req.defaultName = kAlarmFileDefaultName;
    req.filter = kAlarmFileFilter;
    req.mustExist = false;  // a new file may be named
    const auto it = shown_.find(pathEdit);
    const std::string pathText = it != shown_.end() && pathEdit->text() == it->second
                                     ? members.alarmFilePath
                                     : common::Utf8ToSjisLossy(pathEdit->text().toStdString());
    // This field names a file, not a folder as the mail sender's does, so the file name is taken
    // off to get the folder to open in.
    req.initialFolder = common::FolderOf(PathFromField(pathText, dataFolder_));
    const std::optional<std::string> chosen = prompt_.ChooseFile(req);
    if (chosen) pathEdit->setText(Q(*chosen));
}

bool COptionDlg::Edit(QWidget* parent, AlarmOptions& options, platform::IPrompt& prompt,
                      const std::string& programFolder, const std::string& dataFolder, CSoundPlayer& player) {
    COptionDlg dlg(prompt, programFolder, dataFolder, &player, parent);
    dlg.LoadFrom(options);
    // The dialog works on its own members, so returning here leaves options unchanged even after
    // previews, browsing or a refused OK.
    if (dlg.exec() != QDialog::Accepted) return false;
    dlg.SaveTo(options);
    return true;
}

}  // namespace chimko
