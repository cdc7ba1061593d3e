#include "chimko/ui/alarm_set_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <algorithm>
#include <optional>
#include <type_traits>

#include "chimko/actions/sound_player.h"
#include "chimko/store/bell_fields.h"
#include "chimko/store/chimko_doc.h"
#include "chimko/ui/choice_buttons.h"
#include "chimko/ui/date_picker.h"
#include "chimko/ui/dialog_font.h"
#include "chimko/ui/drop_edit.h"
#include "chimko/ui/spin_buttons.h"
#include "common/data_folder.h"
#include "common/file_util.h"
#include "common/fixed_text.h"
#include "platform/launch.h"
#include "platform/qt/accessible_names.h"
#include "platform/qt/dialog_checks.h"
#include "platform/qt/sjis_text.h"
#include "platform/qt/text_fit.h"
#include "wingtap/store/address_book.h"

namespace chimko {

namespace {

using C = AlarmSetCtl;
using S = AlarmSetting;
using M = AlarmSetMembers;

constexpr int kRowHeight = 20;  // every control of the pages
constexpr int kUpper = -1;      // "page" of the controls above the tab
constexpr char kDateFormat[] = "yyyy年M月d日";
// The limit of a combo that OK reads a number from (a tool, a kitchen slot or
// time): none, since nothing of its text is stored.
constexpr size_t kNumberComboText = 0;
// The side of a combo text that is not one of a pair.
constexpr size_t kNoSide = static_cast<size_t>(-1);

constexpr char kSoundFilter[] = "音源(wave/midi)|*.wav; *.mid|全て(*.*)|*.*||";
constexpr char kProgramFilter[] =
    "プログラム(*.exe *.scr)|*.exe;*.scr|"
    "音源(*.mp3)|*.mp3|"
    "静止画(*.bmp *.jpg *.png *.gif)|*.bmp;*.jpg;*.png;*.gif|"
    "動画(*.mpeg *.mpg *.mov)|*.mpeg;*.mpg;*.mov|"
    "文書(*.txt *.html *.htm *.pdf *.doc)|*.txt;*.html;*.htm;*.pdf;*.doc|"
    "全て(*.*)|*.*||";
constexpr char kAnyFilter[] = "全て(*.*)|*.*||";

QString Q(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
std::string U(const QString& s) { return s.toStdString(); }

QComboBox* EditableCombo(QWidget* parent, const std::vector<std::string>& items) {
    auto* c = new QComboBox(parent);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string& item : items) c->addItem(Q(item));
    return c;
}

QDateEdit* DatePicker(QWidget* parent) {
    auto* d = new CDatePicker(parent);
    d->setDisplayFormat(QString::fromUtf8(kDateFormat));
    d->setCalendarPopup(true);
    d->setDateRange(QDate(1601, 1, 1), QDate(9999, 12, 31));
    return d;
}

void SetDate(QDateEdit* picker, int year, int month, int day) {
    const QDate date(year, month, day);
    if (date.isValid()) picker->setDate(date);
}

// --- where a control's value lives --------------------------------------------

template <class T>
struct MemberOf;
template <class Class, class Value>
struct MemberOf<Value Class::*> {
    using type = Class;
};

// A number of the record or of the members.
using NumberRef = int32_t& (*)(M&);
template <auto F>
int32_t& Number(M& m) {
    if constexpr (std::is_same_v<typename MemberOf<decltype(F)>::type, S>) {
        return m.setting.*F;
    } else {
        return m.*F;
    }
}

// A Shift-JIS text field of the record.
struct SjisRef {
    std::string_view (*get)(const M&) = nullptr;
    void (*set)(M&, std::string_view) = nullptr;
    size_t size = 0;  // the field's bytes, terminator included
};
template <auto F>
SjisRef Sjis() {
    return {[](const M& m) { return common::FieldText(m.setting.*F); },
            [](M& m, std::string_view sjis) { common::SetFieldText(m.setting.*F, sjis); }, sizeof(S{}.*F)};
}

// A combo text of the members (UTF-8); I is the side of a pair (ComboSide).
using TextRef = std::string& (*)(M&);
template <auto F, size_t I = kNoSide>
std::string& Text(M& m) {
    if constexpr (I == kNoSide) {
        return m.*F;
    } else {
        return (m.*F)[I];
    }
}

// --- when a control is enabled ----------------------------------------------------

using Flag = int32_t S::*;

// A rule holds when every condition it names holds: the mode, the mail sender
// in use, the pre-bell on, each box of `all` checked and (when `any` names
// boxes) one of those checked. A control without a rule is always enabled.
struct Rule {
    int mode = 0;
    bool sender = false;
    bool pre = false;
    Flag all[2] = {};
    Flag any[2] = {};

    bool Governs() const { return mode != 0 || sender || pre || all[0] || any[0]; }
    bool Holds(const S& s, const AlarmOptions& options) const {
        const int shownMode = (s.mode >= 2 && s.mode <= 4) ? s.mode : 1;
        if (mode != 0 && shownMode != mode) return false;
        if (sender && options.useMailSender == 0) return false;
        if (pre && s.preEnabled != 1) return false;
        for (Flag f : all) {
            if (f && s.*f != 1) return false;
        }
        if (any[0] && s.*any[0] != 1 && !(any[1] && s.*any[1] == 1)) return false;
        return true;
    }
};

Rule InMode(int mode) { return {.mode = mode}; }
// Main bell side: the boxes checked; pre-bell side (pre): also the pre-bell on.
Rule When(bool pre, Flag a, Flag b = nullptr) { return {.pre = pre, .all = {a, b}}; }
Rule PreBell() { return {.pre = true}; }
Rule EitherOf(bool pre, Flag a, Flag b) { return {.pre = pre, .any = {a, b}}; }
// A side's alarm mail: the mail sender in use, the side's mail on, and extra.
Rule Mail(bool pre, Flag mail, Flag extra = nullptr) {
    return {.sender = true, .pre = pre, .all = {mail, extra}};
}

// --- the binding table ---------------------------------------------------------

// The kind of control a row makes.
enum class Kind {
    Group,
    Label,
    ReadOnly,
    Edit,
    DropEdit,
    Check,
    Radio,
    Combo,
    Date,
    Button,
    Ok,
    Cancel,
    Tab,
    Frame
};

// How a row's value goes into its control and back.
enum class Conv {
    None,
    Check,      // check box: checked as the bell reads the value (Binding::on); back CheckBack()
    Choice,     // one box of a group on one number: checked for `value`; back `value` when checked
    Int,        // integer edit, checked against `range` on OK
    AnyInt,     // integer edit, any int
    Text,       // Shift-JIS text of at most maxBytes (0: the field's size); unedited text keeps its bytes
    ComboText,  // combo text (UTF-8), at most maxBytes in Shift-JIS (0: a number is read from it)
    Date,       // date picker on year, month and day
};

// One control of the dialog: what it is, where it sits, the value it edits and
// when it is enabled. The rows are in the order of creation (the tab order)
// and of the checks on OK.
struct Binding {
    Kind kind = Kind::Label;
    C id{};
    int page = kUpper;
    int x = 0, y = 0, w = 0, h = 0;  // h 0: the row height
    const char* text = "";           // captions of labels, boxes and buttons
    Qt::Alignment align{};           // a label's text, when not the label's default
    Conv conv = Conv::None;
    NumberRef number = nullptr;  // Check, Choice, Int, AnyInt; the year of a Date
    NumberRef month = nullptr, day = nullptr;
    SjisRef sjis{};
    TextRef combo = nullptr;
    int value = 0;
    IntRange range{};  // Int: the check of OK; Int and AnyInt: the spin buttons' steps
    C spinId{};        // the spin buttons of a page's integer edit
    size_t maxBytes = 0;
    bool typingBound = false;  // the edit takes no more characters than its field has bytes
    std::vector<std::string> (*items)() = nullptr;
    std::vector<std::string> (*optionItems)(const AlarmOptions&) = nullptr;
    Rule rule{};
    // Check: the values the box shows checked, as the program reads the field
    // when the bell rings: 1 only (most), or any value but 0 (the day off and
    // the message's closing by itself).
    FlagReading on = FlagReading::One;
};

// Whether a check box shows the stored value v checked.
bool CheckShown(const Binding& b, int32_t v) { return IsOn(v, b.on); }

// The value OK stores for a check box: the stored value, byte for byte, while
// the box shows what the start showed for it (a file may hold any int there),
// else 1 or 0 as the box is now.
int32_t CheckBack(const Binding& b, int32_t stored, bool checkedNow) {
    if (checkedNow == CheckShown(b, stored)) return stored;
    return checkedNow ? 1 : 0;
}

// A row's control and place; the builders below add the value and the rule.
Binding At(Kind kind, C id, int page, int x, int y, int w, const char* text = "") {
    Binding b;
    b.kind = kind;
    b.id = id;
    b.page = page;
    b.x = x;
    b.y = y;
    b.w = w;
    b.text = text;
    return b;
}
Binding Group(const char* text, int x, int y, int w, int h) {
    Binding b = At(Kind::Group, C{}, kUpper, x, y, w, text);
    b.h = h;
    return b;
}
Binding Label(int page, const char* text, int x, int y, int w) {
    Binding b = At(Kind::Label, C{}, page, x, y, w, text);
    if (page == kUpper) b.h = 16;
    return b;
}
// A label over the control below it: no higher than the labels above the tab,
// so that it ends above that control, its text at its foot (where a row's
// height would have centred it).
Binding LabelAbove(int page, const char* text, int x, int y, int w) {
    Binding b = Label(page, text, x, y, w);
    b.h = 16;
    b.align = Qt::AlignLeft | Qt::AlignBottom;
    return b;
}
Binding Fixed(Kind kind, C id, int x, int y, int w, int h = 0, const char* text = "") {
    Binding b = At(kind, id, kUpper, x, y, w, text);
    b.h = h;
    return b;
}
Binding Box(C id, int page, int x, int y, int w, const char* text, NumberRef n, Rule rule = {}) {
    Binding b = At(Kind::Check, id, page, x, y, w, text);
    b.conv = Conv::Check;
    b.number = n;
    b.rule = rule;
    return b;
}
// A check box whose field is on at any value but 0.
Binding NonZeroOn(Binding b) {
    b.on = FlagReading::NonZero;
    return b;
}
Binding ChoiceBox(Kind kind, C id, int page, int x, int y, int w, const char* text, NumberRef n, int value,
                  Rule rule = {}) {
    Binding b = At(kind, id, page, x, y, w, text);
    b.conv = Conv::Choice;
    b.number = n;
    b.value = value;
    b.rule = rule;
    return b;
}
Binding IntEdit(C id, int page, int x, int y, int w, NumberRef n, IntRange range, Rule rule = {},
                C spin = {}) {
    Binding b = At(Kind::Edit, id, page, x, y, w);
    b.conv = Conv::Int;
    b.number = n;
    b.range = range;
    b.spinId = spin;
    b.rule = rule;
    return b;
}
Binding AnyIntEdit(C id, int page, int x, int y, int w, NumberRef n, IntRange spinRange, C spin, Rule rule) {
    Binding b = IntEdit(id, page, x, y, w, n, spinRange, rule, spin);
    b.conv = Conv::AnyInt;
    return b;
}
Binding TextEdit(Kind kind, C id, int page, int x, int y, int w, SjisRef f, size_t maxBytes, bool typingBound,
                 Rule rule = {}) {
    Binding b = At(kind, id, page, x, y, w);
    b.conv = Conv::Text;
    b.sjis = f;
    b.maxBytes = maxBytes;
    b.typingBound = typingBound;
    b.rule = rule;
    return b;
}
Binding ComboEdit(C id, int page, int x, int y, int w, TextRef t, std::vector<std::string> (*items)(),
                  size_t maxBytes, Rule rule = {}) {
    Binding b = At(Kind::Combo, id, page, x, y, w);
    b.conv = Conv::ComboText;
    b.combo = t;
    b.maxBytes = maxBytes;
    b.items = items;
    b.rule = rule;
    return b;
}
Binding DatePick(C id, int x, int y, int w, NumberRef year, NumberRef month, NumberRef day, Rule rule) {
    Binding b = At(Kind::Date, id, kUpper, x, y, w);
    b.conv = Conv::Date;
    b.number = year;
    b.month = month;
    b.day = day;
    b.rule = rule;
    return b;
}
Binding Button(C id, int page, const char* text, int x, int y, int w, Rule rule = {}) {
    Binding b = At(Kind::Button, id, page, x, y, w, text);
    b.rule = rule;
    return b;
}

std::vector<std::string> KitchenTimes(const AlarmOptions& options) { return KitchenTimeItems(options); }
std::vector<std::string> ComputerNames(const AlarmOptions& options) { return ComputerNameItems(options); }

// The controls of one side of the pages (the left one the main bell's, the
// right one the pre-bell's) and the words in which the sides differ.
struct SideControls {
    int dx;                 // the side's offset from the left side
    const char* nameFront;  // in front of the accessible names of its controls
    const char* soundCaption;
    const char* soundBrowseCaption;
    const char* messageCaption;
    const char* programCaption;
    const char* mailCaption;
    C soundEnabled, soundBrowse, soundFile, soundStop, soundPlay;
    C messageEnabled, messageAutoClose, notifyEnabled, notifyTool, notifyComputer, notifyLevel,
        notifyLevelSpin, message;
    C programEnabled, programTest, programBrowse, programFile, paramsBrowse, programParams, showNormal,
        showMinimized, showMaximized;
    C mailEnabled, addressBook, mailTo, mailAddress, mailHeader, mailFooter, attachEnabled, attachBrowse,
        attachFile, appendBody, bodyEdit, mailTest;
    C switchEnabled, switchTarget, switchTargetSpin, switchAction, kitchenEnabled, kitchenSlot, kitchenTime;
};

constexpr SideControls kMainSide{
    .dx = 0,
    .nameFront = "本鈴 ",
    .soundCaption = "★本鈴音 有効 ... ファイ名無記入の場合はデフォルト使用",
    .soundBrowseCaption = "本鈴音ファイル",
    .messageCaption = "★本鈴確認ダイアログ 有効",
    .programCaption = "★本鈴プログラム起動 有効",
    .mailCaption = "★本鈴アラームメール送信 有効",
    .soundEnabled = C::MainSoundEnabled,
    .soundBrowse = C::MainSoundBrowse,
    .soundFile = C::MainSoundFile,
    .soundStop = C::MainSoundStop,
    .soundPlay = C::MainSoundPlay,
    .messageEnabled = C::MainMessageEnabled,
    .messageAutoClose = C::MainMessageAutoClose,
    .notifyEnabled = C::MainNotifyEnabled,
    .notifyTool = C::MainNotifyTool,
    .notifyComputer = C::MainNotifyComputer,
    .notifyLevel = C::MainNotifyLevel,
    .notifyLevelSpin = C::MainNotifyLevelSpin,
    .message = C::MainMessage,
    .programEnabled = C::MainProgramEnabled,
    .programTest = C::MainProgramTest,
    .programBrowse = C::MainProgramBrowse,
    .programFile = C::MainProgramFile,
    .paramsBrowse = C::MainParamsBrowse,
    .programParams = C::MainProgramParams,
    .showNormal = C::MainShowNormal,
    .showMinimized = C::MainShowMinimized,
    .showMaximized = C::MainShowMaximized,
    .mailEnabled = C::MainMailEnabled,
    .addressBook = C::MainAddressBook,
    .mailTo = C::MainMailTo,
    .mailAddress = C::MainMailAddress,
    .mailHeader = C::MainMailHeader,
    .mailFooter = C::MainMailFooter,
    .attachEnabled = C::MainAttachEnabled,
    .attachBrowse = C::MainAttachBrowse,
    .attachFile = C::MainAttachFile,
    .appendBody = C::MainAppendBody,
    .bodyEdit = C::MainBodyEdit,
    .mailTest = C::MainMailTest,
    .switchEnabled = C::MainSwitchEnabled,
    .switchTarget = C::MainSwitchTarget,
    .switchTargetSpin = C::MainSwitchTargetSpin,
    .switchAction = C::MainSwitchAction,
    .kitchenEnabled = C::MainKitchenEnabled,
    .kitchenSlot = C::MainKitchenSlot,
    .kitchenTime = C::MainKitchenTime,
};

constexpr SideControls kPreSide{
    .dx = 375,
    .nameFront = "予鈴 ",
    .soundCaption = "★予鈴音 有効 ... ファイ名無記入の場合はデフォルト使用",
    .soundBrowseCaption = "予鈴音ファイル",
    .messageCaption = "★予鈴確認ダイアログ 有効",
    .programCaption = "★予鈴プログラム起動 有効",
    .mailCaption = "★予鈴アラームメール送信 有効",
    .soundEnabled = C::PreSoundEnabled,
    .soundBrowse = C::PreSoundBrowse,
    .soundFile = C::PreSoundFile,
    .soundStop = C::PreSoundStop,
    .soundPlay = C::PreSoundPlay,
    .messageEnabled = C::PreMessageEnabled,
    .messageAutoClose = C::PreMessageAutoClose,
    .notifyEnabled = C::PreNotifyEnabled,
    .notifyTool = C::PreNotifyTool,
    .notifyComputer = C::PreNotifyComputer,
    .notifyLevel = C::PreNotifyLevel,
    .notifyLevelSpin = C::PreNotifyLevelSpin,
    .message = C::PreMessage,
    .programEnabled = C::PreProgramEnabled,
    .programTest = C::PreProgramTest,
    .programBrowse = C::PreProgramBrowse,
    .programFile = C::PreProgramFile,
    .paramsBrowse = C::PreParamsBrowse,
    .programParams = C::PreProgramParams,
    .showNormal = C::PreShowNormal,
    .showMinimized = C::PreShowMinimized,
    .showMaximized = C::PreShowMaximized,
    .mailEnabled = C::PreMailEnabled,
    .addressBook = C::PreAddressBook,
    .mailTo = C::PreMailTo,
    .mailAddress = C::PreMailAddress,
    .mailHeader = C::PreMailHeader,
    .mailFooter = C::PreMailFooter,
    .attachEnabled = C::PreAttachEnabled,
    .attachBrowse = C::PreAttachBrowse,
    .attachFile = C::PreAttachFile,
    .appendBody = C::PreAppendBody,
    .bodyEdit = C::PreBodyEdit,
    .mailTest = C::PreMailTest,
    .switchEnabled = C::PreSwitchEnabled,
    .switchTarget = C::PreSwitchTarget,
    .switchTargetSpin = C::PreSwitchTargetSpin,
    .switchAction = C::PreSwitchAction,
    .kitchenEnabled = C::PreKitchenEnabled,
    .kitchenSlot = C::PreKitchenSlot,
    .kitchenTime = C::PreKitchenTime,
};

constexpr const SideControls& ControlsOf(BellKind kind) {
    return kind == BellKind::Pre ? kPreSide : kMainSide;
}

// One side of the pages, made for both kinds: its controls from ControlsOf,
// its values from the record's fields of its bell (FieldMembersOf) and the
// members' combo texts of its side.
template <BellKind K>
std::vector<Binding> SideBindings() {
    constexpr bool pre = K == BellKind::Pre;
    constexpr BellFieldMembers f = FieldMembersOf(K);
    constexpr size_t i = ComboSide(K);
    const SideControls& c = ControlsOf(K);
    const int dx = c.dx;
    // The side's own switch: always enabled on the main side, only with the pre-bell on the other.
    const Rule side{.pre = pre};
    return {
        // Page 0, sound.
        Box(c.soundEnabled, kPageSound, 14 + dx, 250, 350, c.soundCaption, Number<f.soundEnabled>, side),
        Button(c.soundBrowse, kPageSound, c.soundBrowseCaption, 14 + dx, 274, 100, When(pre, f.soundEnabled)),
        TextEdit(Kind::DropEdit, c.soundFile, kPageSound, 118 + dx, 274, 250, Sjis<f.soundFile>(),
                 kFileMaxBytes, false, When(pre, f.soundEnabled)),
        Button(c.soundStop, kPageSound, "□", 309 + dx, 298, 25),
        Button(c.soundPlay, kPageSound, "＞", 338 + dx, 298, 30),

        // Page 1, confirmation message and neighbour notice.
        Box(c.messageEnabled, kPageMessage, 14 + dx, 250, 200, c.messageCaption, Number<f.messageEnabled>,
            side),
        NonZeroOn(Box(c.messageAutoClose, kPageMessage, 214 + dx, 250, 150, "一定時間後に表示を消す",
                      Number<f.messageAutoClose>, When(pre, f.messageEnabled))),
        Box(c.notifyEnabled, kPageMessage, 14 + dx, 274, 180, "★隣接コンピュータ通知 有効",
            Number<f.notifyEnabled>, side),
        Label(kPageMessage, "アクションツール", 204 + dx, 274, 90),
        ComboEdit(c.notifyTool, kPageMessage, 294 + dx, 274, 75, Text<&M::notifyToolText, i>, NotifyToolItems,
                  kNumberComboText, When(pre, f.notifyEnabled)),
        Label(kPageMessage, "コンピュータ名", 34 + dx, 296, 80),
        [&] {
            Binding b = TextEdit(Kind::Combo, c.notifyComputer, kPageMessage, 114 + dx, 296, 90,
                                 Sjis<f.notifyComputer>(), 0, true, When(pre, f.notifyEnabled));
            b.optionItems = ComputerNames;
            return b;
        }(),
        Label(kPageMessage, "アクション番号", 204 + dx, 296, 90),
        IntEdit(c.notifyLevel, kPageMessage, 294 + dx, 296, 60, Number<f.notifyLevel>, kNotifyLevelRange,
                When(pre, f.notifyEnabled), c.notifyLevelSpin),
        LabelAbove(kPageMessage, "追加メッセージ", 14 + dx, 324, 350),
        TextEdit(Kind::Edit, c.message, kPageMessage, 14 + dx, 340, 354, Sjis<f.message>(), kMessageMaxBytes,
                 true, EitherOf(pre, f.messageEnabled, f.notifyEnabled)),

        // Page 2, program.
        Box(c.programEnabled, kPageProgram, 14 + dx, 250, 250, c.programCaption, Number<f.programEnabled>,
            side),
        Button(c.programTest, kPageProgram, "起動テスト", 268 + dx, 250, 100),
        Button(c.programBrowse, kPageProgram, "実行ファイル", 14 + dx, 274, 100, When(pre, f.programEnabled)),
        TextEdit(Kind::DropEdit, c.programFile, kPageProgram, 118 + dx, 274, 250, Sjis<f.programFile>(),
                 kFileMaxBytes, false, When(pre, f.programEnabled)),
        Button(c.paramsBrowse, kPageProgram, "パラメータ", 14 + dx, 298, 100, When(pre, f.programEnabled)),
        TextEdit(Kind::DropEdit, c.programParams, kPageProgram, 118 + dx, 298, 250, Sjis<f.programParams>(),
                 kFileMaxBytes, false, When(pre, f.programEnabled)),
        ChoiceBox(Kind::Check, c.showNormal, kPageProgram, 118 + dx, 322, 80, "通常起動",
                  Number<f.programShow>, 0, When(pre, f.programEnabled)),
        ChoiceBox(Kind::Check, c.showMinimized, kPageProgram, 203 + dx, 322, 80, "最小化起動",
                  Number<f.programShow>, 1, When(pre, f.programEnabled)),
        ChoiceBox(Kind::Check, c.showMaximized, kPageProgram, 288 + dx, 322, 80, "最大化起動",
                  Number<f.programShow>, 2, When(pre, f.programEnabled)),

        // Page 3, alarm mail: without the mail sender neither mail can be switched on.
        Box(c.mailEnabled, kPageMail, 14 + dx, 245, 350, c.mailCaption, Number<f.mailEnabled>,
            Rule{.sender = true, .pre = pre}),
        Button(c.addressBook, kPageMail, "宛先・アドレス帳", 14 + dx, 269, 100, Mail(pre, f.mailEnabled)),
        TextEdit(Kind::Edit, c.mailTo, kPageMail, 118 + dx, 269, 80, Sjis<f.mailTo>(), 0, true,
                 Mail(pre, f.mailEnabled)),
        TextEdit(Kind::Edit, c.mailAddress, kPageMail, 202 + dx, 269, 166, Sjis<f.mailAddress>(), 0, true,
                 Mail(pre, f.mailEnabled)),
        Box(c.mailHeader, kPageMail, 14 + dx, 293, 152, "ヘッダー部を送信", Number<f.mailHeader>,
            Mail(pre, f.mailEnabled)),
        Box(c.mailFooter, kPageMail, 176 + dx, 293, 152, "フッター部を送信", Number<f.mailFooter>,
            Mail(pre, f.mailEnabled)),
        Box(c.attachEnabled, kPageMail, 14 + dx, 317, 100, "添付あり", Number<f.mailAttachEnabled>,
            Mail(pre, f.mailEnabled)),
        Button(c.attachBrowse, kPageMail, "添付ファイル", 118 + dx, 317, 80,
               Mail(pre, f.mailEnabled, f.mailAttachEnabled)),
        TextEdit(Kind::DropEdit, c.attachFile, kPageMail, 202 + dx, 317, 166, Sjis<f.mailAttachFile>(), 0,
                 false, Mail(pre, f.mailEnabled, f.mailAttachEnabled)),
        Box(c.appendBody, kPageMail, 14 + dx, 341, 100, "本文追加あり", Number<f.mailAppendBody>,
            Mail(pre, f.mailEnabled)),
        Button(c.bodyEdit, kPageMail, "本文追加編集", 118 + dx, 341, 146,
               Mail(pre, f.mailEnabled, f.mailAppendBody)),
        Button(c.mailTest, kPageMail, "送信テスト", 268 + dx, 341, 100, Mail(pre, f.mailEnabled)),

        // Page 4, toolbox.
        Box(c.switchEnabled, kPageToolbox, 14 + dx, 250, 220, "★全体設定のチェック変更   設定番号",
            Number<f.switchEnabled>, side),
        AnyIntEdit(c.switchTarget, kPageToolbox, 234 + dx, 250, 30, Number<f.switchTarget>,
                   kSwitchTargetSpinRange, c.switchTargetSpin, When(pre, f.switchEnabled)),
        ComboEdit(c.switchAction, kPageToolbox, 284 + dx, 250, 90, Text<&M::switchActionText, i>,
                  SwitchActionItems, kComboMaxBytes, When(pre, f.switchEnabled)),
        Box(c.kitchenEnabled, kPageToolbox, 14 + dx, 274, 170, "★キッチンタイマー始動",
            Number<f.kitchenEnabled>, side),
        ComboEdit(c.kitchenSlot, kPageToolbox, 189 + dx, 274, 90, Text<&M::kitchenSlotText, i>,
                  KitchenSlotItems, kNumberComboText, When(pre, f.kitchenEnabled)),
        [&] {
            Binding b =
                ComboEdit(c.kitchenTime, kPageToolbox, 284 + dx, 274, 90, Text<&M::kitchenTimeText, i>,
                          nullptr, kNumberComboText, When(pre, f.kitchenEnabled));
            b.optionItems = KitchenTimes;
            return b;
        }(),
    };
}

// Every control of the dialog, in the order of creation.
const std::vector<Binding>& Bindings() {
    static const std::vector<Binding> table = [] {
        std::vector<Binding> t = {
            // Group boxes first, so that the controls lie above them.
            Group("■設定モード■", 7, 54, 430, 140),
            Group("■本鈴時刻の設定■", 442, 54, 308, 124),
            Group("■予鈴時刻の設定■", 442, 180, 308, 40),

            Label(kUpper, "アラーム設定番号", 7, 8, 98),
            Fixed(Kind::ReadOnly, C::SettingNo, 106, 6, 28),
            Label(kUpper, "の", 136, 8, 14),
            Box(C::Enabled, kUpper, 154, 6, 160, "全体設定を有効にする", Number<&S::enabled>),
            Fixed(Kind::ReadOnly, C::DayRange, 320, 6, 180),
            Fixed(Kind::Ok, C{}, 606, 5, 70, 22, "OK"),
            Fixed(Kind::Cancel, C{}, 680, 5, 70, 22, "ｷｬﾝｾﾙ"),
            Label(kUpper, "■設定タイトル■", 7, 32, 98),
            // The typing bound lets any stored text fit (a file may hold more
            // than the dialog accepts); the byte count is checked on OK.
            TextEdit(Kind::Edit, C::Title, kUpper, 106, 30, 484, Sjis<&S::title>(), kTitleMaxBytes, true),
            Fixed(Kind::Label, C::KitchenLabel, 600, 32, 150, 16, "★キッチンタイマー用★"),

            // Modes.
            ChoiceBox(Kind::Radio, C::ModeDaily, kUpper, 15, 72, 70, "毎日", Number<&S::mode>, 1),
            ChoiceBox(Kind::Radio, C::ModeWeekday, kUpper, 15, 96, 80, "特定曜日", Number<&S::mode>, 2),
            ComboEdit(C::Weekday, kUpper, 100, 96, 48, Text<&M::weekdayText>, WeekdayItems, kWeekdayMaxBytes,
                      InMode(2)),
            Label(kUpper, "曜日", 152, 98, 28),
            Label(kUpper, "週の番号", 190, 98, 56),
            IntEdit(C::WeekNumber, kUpper, 248, 96, 30, Number<&S::weekNumber>, kWeekNumberRange, InMode(2)),
            Label(kUpper, "( 0で毎週の意味)", 298, 98, 130),
            ChoiceBox(Kind::Radio, C::ModeDate, kUpper, 15, 120, 140, "年月日指定の特定日", Number<&S::mode>,
                      3),
            DatePick(C::Date, 158, 120, 150, Number<&M::pickerYear>, Number<&M::pickerMonth>,
                     Number<&M::pickerDay>, InMode(3)),
            Button(C::DateToday, kUpper, "今日/明日(+SHIFT)", 312, 120, 120, InMode(3)),
            Label(kUpper, "その後", 35, 146, 40),
            IntEdit(C::CycleDays, kUpper, 78, 144, 36, Number<&S::cycleDays>, kCycleDaysRange, InMode(3)),
            Label(kUpper, "日単位 で繰返す ( 0日で指定日のみ)", 134, 146, 296),
            ChoiceBox(Kind::Radio, C::ModeMonthDay, kUpper, 15, 168, 100, "毎月特定日", Number<&S::mode>, 4),
            IntEdit(C::MonthDay, kUpper, 118, 168, 30, Number<&M::monthDay>, kMonthDayRange, InMode(4)),
            Label(kUpper, "日", 168, 170, 16),
            Label(kUpper, "( 0日で月末の意味)", 188, 170, 160),

            // Day off.
            NonZeroOn(Box(C::DayOffEnabled, kUpper, 15, 198, 100, "この日お休み", Number<&S::dayOffEnabled>)),
            DatePick(C::DayOff, 118, 198, 150, Number<&S::dayOffYear>, Number<&S::dayOffMonth>,
                     Number<&S::dayOffDay>, When(false, &S::dayOffEnabled)),
            Button(C::DayOffToday, kUpper, "今日/明日(+SHIFT)", 272, 198, 120,
                   When(false, &S::dayOffEnabled)),

            // Main-bell time and repeat.
            Label(kUpper, "本鈴 時刻", 450, 72, 60),
            IntEdit(C::Hour, kUpper, 512, 70, 30, Number<&S::hour>, kHourRange),
            Label(kUpper, "時", 560, 72, 14),
            IntEdit(C::Minute, kUpper, 578, 70, 30, Number<&S::minute>, kMinuteRange),
            Label(kUpper, "分", 626, 72, 14),
            Label(kUpper, "今から", 450, 96, 40),
            IntEdit(C::MinutesFromNow, kUpper, 492, 94, 40, Number<&M::minutesFromNow>, kMinutesFromNowRange),
            Label(kUpper, "分後に", 550, 96, 40),
            Button(C::SetFromNow, kUpper, "本鈴セット", 594, 94, 90),
            Label(kUpper, "※本鈴セットボタンは最悪１分の誤差有", 450, 116, 292),
            Box(C::RepeatEnabled, kUpper, 450, 132, 130, "回数を指定する", Number<&S::repeatEnabled>),
            Label(kUpper, "本鈴時刻から", 450, 156, 76),
            IntEdit(C::RepeatInterval, kUpper, 528, 154, 34, Number<&S::repeatInterval>, kRepeatIntervalRange,
                    When(false, &S::repeatEnabled)),
            Label(kUpper, "分毎に", 580, 156, 40),
            IntEdit(C::RepeatCount, kUpper, 622, 154, 34, Number<&S::repeatCount>, kRepeatCountRange,
                    When(false, &S::repeatEnabled)),
            Label(kUpper, "回実行", 674, 156, 50),

            // Pre-bell.
            Box(C::PreEnabled, kUpper, 450, 196, 150, "予鈴設定を有効にする", Number<&S::preEnabled>),
            Label(kUpper, "本鈴時刻の", 604, 198, 64),
            IntEdit(C::PreMinutes, kUpper, 668, 196, 34, Number<&S::preMinutes>, kPreMinutesRange, PreBell()),
            Label(kUpper, "分前", 720, 198, 28),

            // The tab and the frame its pages lie in.
            Fixed(Kind::Tab, C::Tab, 7, 222, 743, 22),
            Fixed(Kind::Frame, C{}, 7, 243, 743, 128),
        };
        // The pages: on each, the main bell's half, then the pre-bell's.
        std::vector<Binding> sides = SideBindings<BellKind::Main>();
        const std::vector<Binding> pre = SideBindings<BellKind::Pre>();
        sides.insert(sides.end(), pre.begin(), pre.end());
        std::stable_sort(sides.begin(), sides.end(),
                         [](const Binding& a, const Binding& b) { return a.page < b.page; });
        t.insert(t.end(), sides.begin(), sides.end());
        return t;
    }();
    return table;
}

}  // namespace

CAlarmSetDlg::CAlarmSetDlg(const AlarmSetContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ctx_(ctx) {
    setWindowTitle(QStringLiteral("アラームの設定"));
    setFont(ChimkoDialogFont());
    setFixedSize(kWidth, kHeight);
    CreateControls();
    ConnectCommands();
}

CAlarmSetDlg::~CAlarmSetDlg() = default;

void CAlarmSetDlg::Register(QWidget* w, AlarmSetCtl id) {
    if (id != AlarmSetCtl{}) {
        controls_[id] = w;
        w->setObjectName(QString::number(static_cast<int>(id)));
    }
}

template <class W>
W* CAlarmSetDlg::Put(W* w, int x, int y, int width, int height, AlarmSetCtl id) {
    w->setFont(font());
    w->setGeometry(x, y, width, height);
    if (w->focusPolicy() & Qt::TabFocus) {
        if (lastInTabOrder_) QWidget::setTabOrder(lastInTabOrder_, w);
        lastInTabOrder_ = w;
    }
    Register(w, id);
    return w;
}

template <class W>
W* CAlarmSetDlg::PutPage(int page, W* w, int x, int y, int width, int height, AlarmSetCtl id) {
    Put(w, x, y, width, height, id);
    pages_[page].push_back({w, QRect(x, y, width, height)});
    w->hide();
    return w;
}

void CAlarmSetDlg::CreateControls() {
    const std::vector<Binding>& table = Bindings();
    for (size_t row = 0; row < table.size(); ++row) {
        const Binding& b = table[row];
        const QString text = QString::fromUtf8(b.text);
        QWidget* w = nullptr;
        switch (b.kind) {
            case Kind::Group: w = new QGroupBox(text, this); break;
            case Kind::Label: {
                auto* label = new QLabel(text, this);
                if (b.align) label->setAlignment(b.align);
                w = label;
                break;
            }
            case Kind::ReadOnly: {
                auto* e = new QLineEdit(this);
                e->setReadOnly(true);
                e->setFocusPolicy(Qt::NoFocus);
                w = e;
                break;
            }
            case Kind::Edit:
            case Kind::DropEdit: {
                QLineEdit* e = b.kind == Kind::DropEdit ? new CDropEdit(this) : new QLineEdit(this);
                w = e;
                break;
            }
            case Kind::Check:
                w = b.conv == Conv::Choice ? new CChoiceCheckBox(text, this) : new QCheckBox(text, this);
                break;
            case Kind::Radio: w = new CChoiceRadioButton(text, this); break;
            case Kind::Combo:
                w = EditableCombo(this, b.items ? b.items() : std::vector<std::string>{});
                break;
            case Kind::Date: w = DatePicker(this); break;
            case Kind::Button: {
                auto* button = new QPushButton(text, this);
                if (b.page != kUpper) button->setAutoDefault(false);
                w = button;
                break;
            }
            case Kind::Ok:
                ok_ = new QPushButton(text, this);
                ok_->setDefault(true);
                connect(ok_, &QPushButton::clicked, this, &CAlarmSetDlg::accept);
                w = ok_;
                break;
            case Kind::Cancel:
                cancel_ = new QPushButton(text, this);
                cancel_->setAutoDefault(false);
                connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
                w = cancel_;
                break;
            case Kind::Tab:
                tabs_ = new QTabBar(this);
                tabs_->setExpanding(false);
                tabs_->setDrawBase(false);
                for (int p = 0; p < kPageCount; ++p) tabs_->addTab(QString());
                connect(tabs_, &QTabBar::currentChanged, this, [this](int page) {
                    if (page >= 0) ShowPage(page);
                });
                w = tabs_;
                break;
            case Kind::Frame:
                pageFrame_ = new QFrame(this);
                pageFrame_->setFrameShape(QFrame::StyledPanel);
                w = pageFrame_;
                break;
        }
        if (b.page == kUpper) {
            Put(w, b.x, b.y, b.w, b.h > 0 ? b.h : kRowHeight, b.id);
        } else {
            PutPage(b.page, w, b.x, b.y, b.w, b.h > 0 ? b.h : kRowHeight, b.id);
        }
        if (b.typingBound) LineOf(b.id)->setMaxLength(static_cast<int>(b.sjis.size - 1));
        // The up-down arrows beside an integer edit.
        if (b.conv == Conv::Int || b.conv == Conv::AnyInt) {
            auto* spin = new CSpinButtons(LineOf(b.id), b.range.min, b.range.max, this);
            if (b.page == kUpper) {
                Put(spin, b.x + b.w, b.y, 16, kRowHeight);
            } else {
                PutPage(b.page, spin, b.x + b.w, b.y, 15, kRowHeight, b.spinId);
            }
            spins_.emplace_back(w, spin);
        }
        // A box changes the rules and the tab captions.
        if (b.conv == Conv::Check || b.conv == Conv::Choice) {
            connect(static_cast<QAbstractButton*>(w), &QAbstractButton::clicked, this,
                    [this, row] { OnBoxClicked(row); });
        }
    }
    // Named from the template's places, whatever the fit moves.
    NameControls();
    FitToText();
}

void CAlarmSetDlg::FitToText() {
    // The places above were drawn for the template fonts' line; a font with a
    // taller line gets the room its texts need, first above the tab, then on
    // each page (the pages lie on top of each other, so each is fitted alone,
    // below the tab). With the template fonts nothing moves.
    std::vector<QWidget*> upper;
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const bool onPage = std::any_of(std::begin(pages_), std::end(pages_), [w](const auto& page) {
            return std::any_of(page.begin(), page.end(), [w](const PagePlace& p) { return p.widget == w; });
        });
        if (!onPage) upper.push_back(w);
    }
    int height = platform::FitControlsToText(this, upper, kHeight);
    for (const std::vector<PagePlace>& page : pages_) {
        std::vector<QWidget*> controls = {tabs_};
        for (const PagePlace& p : page) controls.push_back(p.widget);
        height = platform::FitControlsToText(this, controls, height);
    }
    // The arrows keep the height of their edit.
    for (const auto& [edit, spin] : spins_) {
        spin->setGeometry(spin->x(), edit->y(), spin->width(), edit->height());
    }
    // A page shows its controls where they are now.
    for (std::vector<PagePlace>& page : pages_) {
        for (PagePlace& p : page) p.rect = p.widget->geometry();
    }
    setFixedSize(kWidth, height);
}

void CAlarmSetDlg::NameControls() {
    // Where the words around an edit do not say what it holds.
    const std::pair<C, const char*> names[] = {
        {C::SettingNo, "アラーム設定番号"},
        {C::DayRange, "一日の範囲"},
        {C::Weekday, "特定曜日の曜日"},
        {C::WeekNumber, "特定曜日の週の番号 (0で毎週)"},
        {C::Date, "年月日指定の特定日"},
        {C::CycleDays, "その後 何日単位で繰返す (0日で指定日のみ)"},
        {C::MonthDay, "毎月特定日の日 (0日で月末)"},
        {C::DayOff, "お休みの日"},
        {C::Hour, "本鈴 時刻 時"},
        {C::Minute, "本鈴 時刻 分"},
        {C::RepeatInterval, "本鈴時刻から 何分毎に"},
        {C::RepeatCount, "何回実行"},
        {C::PreMinutes, "予鈴 本鈴時刻の何分前"},
        {C::Tab, "動作"},
    };
    for (const auto& [id, name] : names) Control(id)->setAccessibleName(QString::fromUtf8(name));
    // The two halves of a page: the main bell's and the pre-bell's.
    const std::pair<C SideControls::*, const char*> sideNames[] = {
        {&SideControls::soundFile, "音ファイル"},
        {&SideControls::soundStop, "音の試聴を止める"},
        {&SideControls::soundPlay, "音を試聴する"},
        {&SideControls::notifyTool, "隣接コンピュータ通知 アクションツール"},
        {&SideControls::notifyComputer, "隣接コンピュータ通知 コンピュータ名"},
        {&SideControls::notifyLevel, "隣接コンピュータ通知 アクション番号"},
        {&SideControls::message, "追加メッセージ"},
        {&SideControls::programFile, "実行ファイル"},
        {&SideControls::programParams, "パラメータ"},
        {&SideControls::mailTo, "宛先の名前"},
        {&SideControls::mailAddress, "宛先のアドレス"},
        {&SideControls::attachFile, "添付ファイル"},
        {&SideControls::switchTarget, "全体設定のチェック変更 設定番号"},
        {&SideControls::switchAction, "全体設定のチェック変更 動作"},
        {&SideControls::kitchenSlot, "キッチンタイマーの番号"},
        {&SideControls::kitchenTime, "キッチンタイマーの時間"},
    };
    for (const BellKind kind : kBellKinds) {
        const SideControls& c = ControlsOf(kind);
        for (const auto& [id, name] : sideNames)
            Control(c.*id)->setAccessibleName(QString::fromUtf8(c.nameFront) + QString::fromUtf8(name));
    }
    // The rest from their labels, each page from its own (the pages lie on
    // top of each other).
    QList<QWidget*> upper = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (const std::vector<PagePlace>& page : pages_) {
        QList<QWidget*> widgets;
        for (const PagePlace& p : page) {
            widgets << p.widget;
            upper.removeOne(p.widget);
        }
        platform::NameControls(this, widgets);
    }
    platform::NameControls(this, upper);
}

void CAlarmSetDlg::ConnectCommands() {
    // The switch actions are the widest fixed texts of any combo, and their
    // combos keep the width of the other combos of the page: their edits give
    // up the edit's own inner margin, which the combo's frame already leaves.
    for (const BellKind kind : kBellKinds)
        LineOf(ControlsOf(kind).switchAction)->setTextMargins(-2, 0, -1, 0);
    // How the program's parameters are split into words.
    for (const BellKind kind : kBellKinds) {
        LineOf(ControlsOf(kind).programParams)->setToolTip(QString::fromUtf8(platform::kShellWordsRule));
    }

    auto onClick = [this](C id, auto slot) {
        connect(Ctl<QPushButton>(id), &QPushButton::clicked, this, slot);
    };
    onClick(C::SetFromNow, [this] { OnSetFromNow(); });
    onClick(C::DateToday, [this] { OnToday(Ctl<QDateEdit>(C::Date)); });
    onClick(C::DayOffToday, [this] { OnToday(Ctl<QDateEdit>(C::DayOff)); });
    struct Browse {
        C SideControls::*button;
        C SideControls::*edit;
        const char* filter;
    };
    const Browse browses[] = {
        {&SideControls::soundBrowse, &SideControls::soundFile, kSoundFilter},
        {&SideControls::programBrowse, &SideControls::programFile, kProgramFilter},
        {&SideControls::paramsBrowse, &SideControls::programParams, kAnyFilter},
        {&SideControls::attachBrowse, &SideControls::attachFile, kAnyFilter},
    };
    for (const BellKind kind : kBellKinds) {
        const SideControls& c = ControlsOf(kind);
        for (const Browse& b : browses) {
            QLineEdit* edit = Ctl<QLineEdit>(c.*b.edit);
            const char* filter = b.filter;
            onClick(c.*b.button, [this, edit, filter] { OnBrowse(edit, filter); });
        }
        onClick(c.soundStop, [this] { OnStop(); });
        onClick(c.soundPlay, [this, kind] { OnPlay(kind); });
        onClick(c.programTest, [this, kind] { OnProgramTest(kind); });
        onClick(c.addressBook, [this, kind] { OnAddressBook(kind); });
        onClick(c.bodyEdit, [this, kind] { OnBodyEdit(kind); });
        onClick(c.mailTest, [this, kind] { OnMailTest(kind); });
    }
}

QWidget* CAlarmSetDlg::Control(AlarmSetCtl id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

QLineEdit* CAlarmSetDlg::LineOf(AlarmSetCtl id) const {
    if (auto* e = Ctl<QLineEdit>(id)) return e;
    auto* combo = Ctl<QComboBox>(id);
    return combo ? combo->lineEdit() : nullptr;
}

void CAlarmSetDlg::showEvent(QShowEvent* event) {
    if (!initialised_) OnInitDialog();
    // Centred on the work area.
    if (QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        const QSize size = frameGeometry().size();
        move((area.x() + area.width() - size.width()) / 2, (area.y() + area.height() - size.height()) / 2);
    }
    QDialog::showEvent(event);
}

void CAlarmSetDlg::OnInitDialog() {
    initialised_ = true;
    const time_t now = ctx_.clock ? ctx_.clock->Now() : std::time(nullptr);
    start_ = MembersFromSetting(setting, options, common::LocalTm(now));

    Ctl<QLineEdit>(C::SettingNo)->setText(QString::number(settingNo));
    Ctl<QLineEdit>(C::DayRange)->setText(Q(DayRangeText(options)));
    Control(C::KitchenLabel)->setVisible(settingNo == options.kitchenSettingNo);

    auto show = [this](C id, const QString& text) {
        QLineEdit* e = LineOf(id);
        e->setText(text);
        shown_[e] = text;
    };
    for (const Binding& b : Bindings()) {
        // Combo items that depend on the options.
        if (b.optionItems) {
            for (const std::string& item : b.optionItems(options)) Ctl<QComboBox>(b.id)->addItem(Q(item));
        }
        switch (b.conv) {
            case Conv::None: break;
            case Conv::Check: Ctl<QAbstractButton>(b.id)->setChecked(CheckShown(b, b.number(start_))); break;
            case Conv::Choice: Ctl<QAbstractButton>(b.id)->setChecked(b.number(start_) == b.value); break;
            case Conv::Int:
            case Conv::AnyInt: show(b.id, QString::number(b.number(start_))); break;
            case Conv::Text: show(b.id, platform::QStringFromSjis(b.sjis.get(start_))); break;
            case Conv::ComboText: show(b.id, Q(b.combo(start_))); break;
            case Conv::Date:
                SetDate(Ctl<QDateEdit>(b.id), b.number(start_), b.month(start_), b.day(start_));
                break;
        }
    }
    ApplyRules();
    UpdateCaptions();
    tabs_->setCurrentIndex(kPageSound);
    ShowPage(kPageSound);
}

int CAlarmSetDlg::Mode() const { return CheckStates().mode; }

void CAlarmSetDlg::OnBoxClicked(size_t row) {
    const Binding& clicked = Bindings()[row];
    if (clicked.conv == Conv::Choice) {
        // The group's boxes act as one choice: the clicked one stays checked.
        for (const Binding& b : Bindings()) {
            if (b.conv == Conv::Choice && b.number == clicked.number)
                Ctl<QAbstractButton>(b.id)->setChecked(b.id == clicked.id);
        }
    }
    ApplyRules();
    UpdateCaptions();
}

void CAlarmSetDlg::ShowPage(int page) {
    if (page < 0 || page >= kPageCount) return;
    for (const auto& places : pages_) {
        for (const PagePlace& p : places) p.widget->hide();
    }
    for (const PagePlace& p : pages_[page]) {
        p.widget->setGeometry(p.rect);
        p.widget->show();
        p.widget->raise();
    }
    if (tabs_->currentIndex() != page) tabs_->setCurrentIndex(page);
    ApplyRules();
}

AlarmSetting CAlarmSetDlg::CheckStates() const {
    AlarmSetMembers m = start_;
    for (const Binding& b : Bindings()) {
        if (b.conv == Conv::Check) {
            b.number(m) = Ctl<QAbstractButton>(b.id)->isChecked() ? 1 : 0;
        } else if (b.conv == Conv::Choice && Ctl<QAbstractButton>(b.id)->isChecked()) {
            b.number(m) = b.value;
        }
    }
    if (options.useMailSender == 0) {
        for (const BellKind kind : kBellKinds) FieldsOf(m.setting, kind).mailEnabled = 0;
    }
    return m.setting;
}

AlarmSetting CAlarmSetDlg::AsShown(const AlarmSetting& s) const {
    AlarmSetMembers m;
    m.setting = s;
    for (const Binding& b : Bindings()) {
        if (b.conv == Conv::Check) b.number(m) = Ctl<QAbstractButton>(b.id)->isChecked() ? 1 : 0;
    }
    return m.setting;
}

void CAlarmSetDlg::ApplyRules() {
    const AlarmSetting s = CheckStates();
    for (const Binding& b : Bindings()) {
        if (!b.rule.Governs()) continue;
        const bool on = b.rule.Holds(s, options);
        Control(b.id)->setEnabled(on);
        if (b.spinId != C{}) Control(b.spinId)->setEnabled(on);
    }
    // Without an address-book editor the buttons have nothing to open.
    if (!addressBookEditor) {
        for (const BellKind kind : kBellKinds) Control(ControlsOf(kind).addressBook)->setEnabled(false);
    }
}

void CAlarmSetDlg::UpdateCaptions() {
    const AlarmSetting s = CheckStates();
    for (int p = 0; p < kPageCount; ++p) tabs_->setTabText(p, Q(TabCaption(p, s)));
}

bool CAlarmSetDlg::TakeValues(AlarmSetting& out) {
    platform::DialogExchange dx(*ctx_.prompt);
    failedEdit_ = nullptr;
    AlarmSetMembers now = start_;
    now.setting = CheckStates();
    int failedPage = -1;

    // The rows in the order of the controls: after the first failure the
    // exchange checks nothing more.
    for (const Binding& b : Bindings()) {
        const bool okBefore = dx.Ok();
        QLineEdit* e = nullptr;
        bool ok = true;
        switch (b.conv) {
            case Conv::Int:
            case Conv::AnyInt: {
                e = LineOf(b.id);
                int v = b.number(now);
                ok = b.conv == Conv::Int ? dx.IntInRange(e, v, b.range.min, b.range.max) : dx.Int(e, v);
                if (dx.Ok()) b.number(now) = v;
                break;
            }
            case Conv::Text: {
                // A text the user left as the start showed it keeps its stored bytes.
                e = LineOf(b.id);
                if (e->text() == shown_[e]) break;
                std::string sjis;
                ok = dx.SjisText(e, sjis, b.maxBytes > 0 ? b.maxBytes : b.sjis.size - 1);
                if (ok) b.sjis.set(now, sjis);
                break;
            }
            case Conv::ComboText: {
                // Combo texts are kept in UTF-8; a bounded one has its length
                // checked in Shift-JIS. A combo read as a number stores none of
                // its text, so any text goes (the number's own rules apply).
                e = LineOf(b.id);
                if (b.maxBytes > 0) {
                    std::string sjis;
                    ok = dx.SjisText(e, sjis, b.maxBytes);
                }
                if (ok) b.combo(now) = U(e->text());
                break;
            }
            case Conv::Date: {
                const QDate date = Ctl<QDateEdit>(b.id)->date();
                b.number(now) = date.year();
                b.month(now) = date.month();
                b.day(now) = date.day();
                break;
            }
            case Conv::Check:
                b.number(now) = CheckBack(b, b.number(start_), Ctl<QAbstractButton>(b.id)->isChecked());
                break;
            case Conv::None:
            case Conv::Choice: break;
        }
        if (!ok && !failedEdit_) failedEdit_ = e;
        if (okBefore && !dx.Ok() && b.page != kUpper && failedPage < 0) failedPage = b.page;
    }

    if (!dx.Ok()) {
        // A field of a page that is not shown: show its page and focus it there.
        if (failedPage >= 0) ShowPage(failedPage);
        if (failedEdit_) {
            failedEdit_->setFocus(Qt::OtherFocusReason);
            failedEdit_->selectAll();
        }
        return false;
    }
    out = SettingFromMembers(now, start_);
    return true;
}

void CAlarmSetDlg::accept() {
    AlarmSetting out;
    if (!TakeValues(out)) return;
    // The questions go by what the boxes show, which is what the bell does.
    if (!ConfirmOk(AsShown(out), settingNo, options, *ctx_.prompt)) return;
    setting = out;
    QDialog::accept();
}

bool CAlarmSetDlg::ShiftHeld() const {
    const Qt::KeyboardModifiers m =
        modifierSource ? modifierSource() : QGuiApplication::queryKeyboardModifiers();
    return m.testFlag(Qt::ShiftModifier);
}

void CAlarmSetDlg::OnSetFromNow() {
    AlarmSetting current;
    if (!TakeValues(current)) return;
    const std::optional<int> minutes = platform::ParseDialogInt(Ctl<QLineEdit>(C::MinutesFromNow)->text());
    const time_t now = ctx_.clock ? ctx_.clock->Now() : std::time(nullptr);
    SetMainBellFromNow(current, minutes.value_or(0), now, options);
    Ctl<QLineEdit>(C::Hour)->setText(QString::number(current.hour));
    Ctl<QLineEdit>(C::Minute)->setText(QString::number(current.minute));
}

void CAlarmSetDlg::OnToday(QDateEdit* picker) {
    const time_t now = ctx_.clock ? ctx_.clock->Now() : std::time(nullptr);
    const std::tm t = LogicalToday(now, ShiftHeld(), options);
    picker->setDate(QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday));
}

void CAlarmSetDlg::OnPlay(BellKind kind) {
    AlarmSetting current;
    if (!TakeValues(current) || !player) return;
    PreviewSound(current, kind, options, *player, ctx_);
}

void CAlarmSetDlg::OnStop() {
    if (player) player->Stop();
}

void CAlarmSetDlg::OnBrowse(QLineEdit* edit, const char* filter) {
    platform::FileDialogRequest req;
    req.filter = filter;
    req.mustExist = true;
    const std::string shown = U(edit->text());
    if (!shown.empty()) req.initialFolder = common::FolderOf(shown);
    const std::optional<std::string> chosen = ctx_.prompt->ChooseFile(req);
    if (chosen) edit->setText(Q(*chosen));
}

void CAlarmSetDlg::OnProgramTest(BellKind kind) {
    AlarmSetting current;
    if (!TakeValues(current)) return;
    // A started shutdown tool ends the dialog without storing anything.
    if (RunProgramTest(current, kind, options, ctx_)) reject();
}

void CAlarmSetDlg::OnMailTest(BellKind kind) {
    AlarmSetting current;
    if (!TakeValues(current)) return;
    RunMailTest(current, settingNo, kind, options, ctx_);
}

void CAlarmSetDlg::OnBodyEdit(BellKind kind) {
    AlarmSetting current;
    if (!TakeValues(current)) return;
    EditExtraBody(current, settingNo, kind, ctx_);
}

void CAlarmSetDlg::OnAddressBook(BellKind kind) {
    AlarmSetting current;
    if (!TakeValues(current) || !addressBookEditor) return;
    // The books are the mail sender's files: in its data folder, made when it is
    // not the sender's own folder and still missing, as the sender would.
    const std::string senderFolder =
        PathFromField(common::FieldText(options.mailSenderFolder), ctx_.programFolder);
    const std::string folder = common::DataFolderFor(senderFolder);
    if (folder != senderFolder) common::EnsureDataFolder(folder);
    std::string bookName = wingtap::kMainAddressBookName;
    if (ShiftHeld()) {
        platform::FileDialogRequest req;
        req.defaultExtension = "wtp";
        req.filter = wingtap::kGroupBookFilter;
        req.initialFolder = folder;
        req.mustExist = true;
        const std::optional<std::string> chosen = ctx_.prompt->ChooseFile(req);
        if (!chosen) return;
        bookName = common::FileNameOf(*chosen);
    }
    const BellFields fields = FieldsOf(current, kind);
    std::string name(common::FieldText(fields.mailTo));
    std::string address(common::FieldText(fields.mailAddress));
    if (!addressBookEditor(folder, bookName, name, address) || name.empty() || address.empty()) return;
    Ctl<QLineEdit>(ControlsOf(kind).mailTo)->setText(platform::QStringFromSjis(name));
    Ctl<QLineEdit>(ControlsOf(kind).mailAddress)->setText(platform::QStringFromSjis(address));
}

bool RunAlarmSetDialog(QWidget* parent, int settingNo, AlarmSetting& setting, const AlarmOptions& options,
                       CSoundPlayer& player, const AlarmSetContext& ctx) {
    CAlarmSetDlg dlg(ctx, parent);
    dlg.settingNo = settingNo;
    dlg.setting = setting;
    dlg.options = options;
    dlg.player = &player;
    dlg.addressBookEditor = ctx.addressBookEditor;
    if (dlg.exec() != QDialog::Accepted) return false;
    setting = dlg.setting;
    return true;
}

}  // namespace chimko
