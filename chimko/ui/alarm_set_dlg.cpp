#include "chimko/ui/alarm_set_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTabBar>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <optional>

#include "chimko/actions/sound_player.h"
#include "chimko/ui/chimko_view.h"
#include "chimko/ui/dialog_font.h"
#include "chimko/ui/drop_edit.h"
#include "chimko/ui/spin_buttons.h"
#include "common/data_folder.h"
#include "common/file_util.h"
#include "common/fixed_text.h"
#include "common/sjis.h"
#include "platform/launch.h"
#include "platform/qt/dialog_checks.h"
#include "platform/qt/sjis_text.h"

namespace chimko {

namespace {

using C = AlarmSetCtl;

constexpr int kRowHeight = 20;  // every control of the pages
constexpr char kDateFormat[] = "yyyy年M月d日";

constexpr char kSoundFilter[] = "音源(wave/midi)|*.wav; *.mid|全て(*.*)|*.*||";
constexpr char kProgramFilter[] =
    "プログラム(*.exe *.scr)|*.exe;*.scr|"
    "音源(*.mp3)|*.mp3|"
    "静止画(*.bmp *.jpg *.png *.gif)|*.bmp;*.jpg;*.png;*.gif|"
    "動画(*.mpeg *.mpg *.mov)|*.mpeg;*.mpg;*.mov|"
    "文書(*.txt *.html *.htm *.pdf *.doc)|*.txt;*.html;*.htm;*.pdf;*.doc|"
    "全て(*.*)|*.*||";
constexpr char kAnyFilter[] = "全て(*.*)|*.*||";
constexpr char kGroupBookFilter[] = "グループアドレス帳(@*.wtp)|@*.wtp||";
constexpr char kMainBookName[] = "Address.wtp";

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
    auto* d = new QDateEdit(parent);
    d->setDisplayFormat(QString::fromUtf8(kDateFormat));
    d->setCalendarPopup(true);
    d->setDateRange(QDate(1601, 1, 1), QDate(9999, 12, 31));
    return d;
}

void SetDate(QDateEdit* picker, int year, int month, int day) {
    const QDate date(year, month, day);
    if (date.isValid()) picker->setDate(date);
}

}  // namespace

CAlarmSetDlg::CAlarmSetDlg(const AlarmSetContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ctx_(ctx) {
    setWindowTitle(QStringLiteral("アラームの設定"));
    setFont(ChimkoDialogFont());
    setFixedSize(kWidth, kHeight);
    CreateControls();
    CreatePages();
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
W* CAlarmSetDlg::PutPage(int page, W* w, int x, int y, int width, AlarmSetCtl id) {
    Put(w, x, y, width, kRowHeight, id);
    pages_[page].push_back({w, QRect(x, y, width, kRowHeight)});
    w->hide();
    return w;
}

void CAlarmSetDlg::CreateControls() {
    auto label = [this](const char* text, int x, int y, int w) {
        return Put(new QLabel(QString::fromUtf8(text), this), x, y, w, 16);
    };
    auto spin = [this](QLineEdit* buddy, IntRange range, int x, int y) {
        auto* s = new CSpinButtons(buddy, range.min, range.max, this);
        Put(s, x, y, 16, kRowHeight);
    };
    auto intEdit = [this, spin](int x, int y, int w, AlarmSetCtl id, IntRange range) {
        QLineEdit* e = Put(new QLineEdit(this), x, y, w, kRowHeight, id);
        spin(e, range, x + w, y);
        return e;
    };

    // Group boxes first, so that the controls lie above them.
    Put(new QGroupBox(QStringLiteral("■設定モード■"), this), 7, 54, 430, 140);
    Put(new QGroupBox(QStringLiteral("■本鈴時刻の設定■"), this), 442, 54, 308, 124);
    Put(new QGroupBox(QStringLiteral("■予鈴時刻の設定■"), this), 442, 180, 308, 40);

    label("アラーム設定番号", 7, 8, 98);
    auto* number = Put(new QLineEdit(this), 106, 6, 28, kRowHeight, C::SettingNo);
    number->setReadOnly(true);
    number->setFocusPolicy(Qt::NoFocus);
    label("の", 136, 8, 14);
    Put(new QCheckBox(QStringLiteral("全体設定を有効にする"), this), 154, 6, 160, kRowHeight, C::Enabled);
    auto* range = Put(new QLineEdit(this), 320, 6, 180, kRowHeight, C::DayRange);
    range->setReadOnly(true);
    range->setFocusPolicy(Qt::NoFocus);
    ok_ = Put(new QPushButton(QStringLiteral("OK"), this), 606, 5, 70, 22);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &CAlarmSetDlg::accept);
    cancel_ = Put(new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this), 680, 5, 70, 22);
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    label("■設定タイトル■", 7, 32, 98);
    auto* title = Put(new QLineEdit(this), 106, 30, 484, kRowHeight, C::Title);
    // A first bound while typing that any stored text fits in (a file may hold
    // more than the dialog accepts); the byte count is checked on OK.
    title->setMaxLength(static_cast<int>(sizeof(AlarmSetting::title) - 1));
    Put(new QLabel(QStringLiteral("★キッチンタイマー用★"), this), 600, 32, 150, 16, C::KitchenLabel);

    // Modes.
    auto radio = [this](const char* text, int y, int w, AlarmSetCtl id, int mode) {
        auto* r = Put(new QRadioButton(QString::fromUtf8(text), this), 15, y, w, kRowHeight, id);
        r->setAutoExclusive(false);
        connect(r, &QRadioButton::clicked, this, [this, mode] { SelectMode(mode); });
    };
    radio("毎日", 72, 70, C::ModeDaily, 1);
    radio("特定曜日", 96, 80, C::ModeWeekday, 2);
    Put(EditableCombo(this, WeekdayItems()), 100, 96, 48, kRowHeight, C::Weekday);
    label("曜日", 152, 98, 28);
    label("週の番号", 190, 98, 56);
    intEdit(248, 96, 30, C::WeekNumber, kWeekNumberRange);
    label("( 0で毎週の意味)", 298, 98, 130);
    radio("年月日指定の特定日", 120, 140, C::ModeDate, 3);
    Put(DatePicker(this), 158, 120, 150, kRowHeight, C::Date);
    auto* today = Put(new QPushButton(QStringLiteral("今日/明日(+SHIFT)"), this), 312, 120, 120, kRowHeight,
                      C::DateToday);
    label("その後", 35, 146, 40);
    intEdit(78, 144, 36, C::CycleDays, kCycleDaysRange);
    label("日単位 で繰返す ( 0日で指定日のみ)", 134, 146, 296);
    radio("毎月特定日", 168, 100, C::ModeMonthDay, 4);
    intEdit(118, 168, 30, C::MonthDay, kMonthDayRange);
    label("日", 168, 170, 16);
    label("( 0日で月末の意味)", 188, 170, 160);

    // Day off.
    Put(new QCheckBox(QStringLiteral("この日お休み"), this), 15, 198, 100, kRowHeight, C::DayOffEnabled);
    Put(DatePicker(this), 118, 198, 150, kRowHeight, C::DayOff);
    auto* dayOffToday = Put(new QPushButton(QStringLiteral("今日/明日(+SHIFT)"), this), 272, 198, 120,
                            kRowHeight, C::DayOffToday);

    // Main-bell time and repeat.
    label("本鈴 時刻", 450, 72, 60);
    intEdit(512, 70, 30, C::Hour, kHourRange);
    label("時", 560, 72, 14);
    intEdit(578, 70, 30, C::Minute, kMinuteRange);
    label("分", 626, 72, 14);
    label("今から", 450, 96, 40);
    intEdit(492, 94, 40, C::MinutesFromNow, kMinutesFromNowRange);
    label("分後に", 550, 96, 40);
    auto* setNow =
        Put(new QPushButton(QStringLiteral("本鈴セット"), this), 594, 94, 90, kRowHeight, C::SetFromNow);
    label("※本鈴セットボタンは最悪１分の誤差有", 450, 116, 292);
    Put(new QCheckBox(QStringLiteral("回数を指定する"), this), 450, 132, 130, kRowHeight, C::RepeatEnabled);
    label("本鈴時刻から", 450, 156, 76);
    intEdit(528, 154, 34, C::RepeatInterval, kRepeatIntervalRange);
    label("分毎に", 580, 156, 40);
    intEdit(622, 154, 34, C::RepeatCount, kRepeatCountRange);
    label("回実行", 674, 156, 50);

    // Pre-bell.
    Put(new QCheckBox(QStringLiteral("予鈴設定を有効にする"), this), 450, 196, 150, kRowHeight,
        C::PreEnabled);
    label("本鈴時刻の", 604, 198, 64);
    intEdit(668, 196, 34, C::PreMinutes, kPreMinutesRange);
    label("分前", 720, 198, 28);

    connect(setNow, &QPushButton::clicked, this, &CAlarmSetDlg::OnSetFromNow);
    connect(today, &QPushButton::clicked, this, [this] { OnToday(Ctl<QDateEdit>(C::Date)); });
    connect(dayOffToday, &QPushButton::clicked, this, [this] { OnToday(Ctl<QDateEdit>(C::DayOff)); });
    for (C id : {C::DayOffEnabled, C::RepeatEnabled, C::PreEnabled}) ConnectCheck(id);

    // The tab and the frame its pages lie in.
    tabs_ = Put(new QTabBar(this), 7, 222, 743, 22, C::Tab);
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    for (int p = 0; p < kPageCount; ++p) tabs_->addTab(QString());
    pageFrame_ = Put(new QFrame(this), 7, 243, 743, 128);
    pageFrame_->setFrameShape(QFrame::StyledPanel);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int page) {
        if (page >= 0) ShowPage(page);
    });
}

QLineEdit* CAlarmSetDlg::SpinEdit(int page, int x, int y, int w, AlarmSetCtl id, AlarmSetCtl spinId,
                                  IntRange range) {
    QLineEdit* e = PutPage(page, new QLineEdit(this), x, y, w, id);
    PutPage(page, new CSpinButtons(e, range.min, range.max, this), x + w, y, 15, spinId);
    return e;
}

void CAlarmSetDlg::ConnectCheck(AlarmSetCtl id) {
    connect(Ctl<QCheckBox>(id), &QCheckBox::clicked, this, [this] {
        ApplyRules();
        UpdateCaptions();
    });
}

void CAlarmSetDlg::CreatePages() {
    auto check = [this](int page, const char* text, int x, int y, int w, AlarmSetCtl id) {
        PutPage(page, new QCheckBox(QString::fromUtf8(text), this), x, y, w, id);
        ConnectCheck(id);
    };
    auto button = [this](int page, const char* text, int x, int y, int w, AlarmSetCtl id) {
        auto* b = PutPage(page, new QPushButton(QString::fromUtf8(text), this), x, y, w, id);
        b->setAutoDefault(false);
        return b;
    };
    auto edit = [this](int page, int x, int y, int w, AlarmSetCtl id) {
        return PutPage(page, new QLineEdit(this), x, y, w, id);
    };
    auto dropEdit = [this](int page, int x, int y, int w, AlarmSetCtl id) {
        return PutPage(page, static_cast<QLineEdit*>(new CDropEdit(this)), x, y, w, id);
    };
    auto label = [this](int page, const char* text, int x, int y, int w) {
        PutPage(page, new QLabel(QString::fromUtf8(text), this), x, y, w);
    };

    // Page 0, sound.
    for (int side = 0; side < 2; ++side) {
        const bool pre = side == 1;
        const int dx = pre ? 375 : 0;
        check(kPageSound,
              pre ? "★予鈴音 有効 ... ファイ名無記入の場合はデフォルト使用"
                  : "★本鈴音 有効 ... ファイ名無記入の場合はデフォルト使用",
              14 + dx, 250, 350, pre ? C::PreSoundEnabled : C::MainSoundEnabled);
        auto* browse = button(kPageSound, pre ? "予鈴音ファイル" : "本鈴音ファイル", 14 + dx, 274, 100,
                              pre ? C::PreSoundBrowse : C::MainSoundBrowse);
        QLineEdit* file = dropEdit(kPageSound, 118 + dx, 274, 250, pre ? C::PreSoundFile : C::MainSoundFile);
        auto* stop = button(kPageSound, "□", 309 + dx, 298, 25, pre ? C::PreSoundStop : C::MainSoundStop);
        auto* play = button(kPageSound, "＞", 338 + dx, 298, 30, pre ? C::PreSoundPlay : C::MainSoundPlay);
        connect(browse, &QPushButton::clicked, this, [this, file] { OnBrowse(file, kSoundFilter); });
        connect(stop, &QPushButton::clicked, this, &CAlarmSetDlg::OnStop);
        connect(play, &QPushButton::clicked, this, [this, pre] { OnPlay(pre); });
    }

    // Page 1, confirmation message and neighbour notice.
    for (int side = 0; side < 2; ++side) {
        const bool pre = side == 1;
        const int dx = pre ? 375 : 0;
        check(kPageMessage, pre ? "★予鈴確認ダイアログ 有効" : "★本鈴確認ダイアログ 有効", 14 + dx, 250, 200,
              pre ? C::PreMessageEnabled : C::MainMessageEnabled);
        check(kPageMessage, "一定時間後に表示を消す", 214 + dx, 250, 150,
              pre ? C::PreMessageAutoClose : C::MainMessageAutoClose);
        check(kPageMessage, "★隣接コンピュータ通知 有効", 14 + dx, 274, 180,
              pre ? C::PreNotifyEnabled : C::MainNotifyEnabled);
        label(kPageMessage, "アクションツール", 204 + dx, 274, 90);
        PutPage(kPageMessage, EditableCombo(this, NotifyToolItems()), 294 + dx, 274, 75,
                pre ? C::PreNotifyTool : C::MainNotifyTool);
        label(kPageMessage, "コンピュータ名", 34 + dx, 296, 80);
        auto* computer = PutPage(kPageMessage, EditableCombo(this, {}), 114 + dx, 296, 90,
                                 pre ? C::PreNotifyComputer : C::MainNotifyComputer);
        computer->lineEdit()->setMaxLength(static_cast<int>(sizeof(AlarmSetting::mainNotifyComputer) - 1));
        label(kPageMessage, "アクション番号", 204 + dx, 296, 90);
        SpinEdit(kPageMessage, 294 + dx, 296, 60, pre ? C::PreNotifyLevel : C::MainNotifyLevel,
                 pre ? C::PreNotifyLevelSpin : C::MainNotifyLevelSpin, kNotifyLevelRange);
        label(kPageMessage, "追加メッセージ", 14 + dx, 324, 350);
        QLineEdit* message = edit(kPageMessage, 14 + dx, 340, 354, pre ? C::PreMessage : C::MainMessage);
        message->setMaxLength(static_cast<int>(sizeof(AlarmSetting::mainMessage) - 1));
    }

    // Page 2, program.
    for (int side = 0; side < 2; ++side) {
        const bool pre = side == 1;
        const int dx = pre ? 375 : 0;
        check(kPageProgram, pre ? "★予鈴プログラム起動 有効" : "★本鈴プログラム起動 有効", 14 + dx, 250, 250,
              pre ? C::PreProgramEnabled : C::MainProgramEnabled);
        auto* test = button(kPageProgram, "起動テスト", 268 + dx, 250, 100,
                            pre ? C::PreProgramTest : C::MainProgramTest);
        auto* browse = button(kPageProgram, "実行ファイル", 14 + dx, 274, 100,
                              pre ? C::PreProgramBrowse : C::MainProgramBrowse);
        QLineEdit* file =
            dropEdit(kPageProgram, 118 + dx, 274, 250, pre ? C::PreProgramFile : C::MainProgramFile);
        auto* paramsBrowse = button(kPageProgram, "パラメータ", 14 + dx, 298, 100,
                                    pre ? C::PreParamsBrowse : C::MainParamsBrowse);
        QLineEdit* params =
            dropEdit(kPageProgram, 118 + dx, 298, 250, pre ? C::PreProgramParams : C::MainProgramParams);
        params->setToolTip(QString::fromUtf8(platform::kShellWordsRule));
        const char* shows[3] = {"通常起動", "最小化起動", "最大化起動"};
        const C showIds[2][3] = {{C::MainShowNormal, C::MainShowMinimized, C::MainShowMaximized},
                                 {C::PreShowNormal, C::PreShowMinimized, C::PreShowMaximized}};
        for (int m = 0; m < 3; ++m) {
            auto* box = PutPage(kPageProgram, new QCheckBox(QString::fromUtf8(shows[m]), this),
                                118 + dx + 85 * m, 322, 80, showIds[side][m]);
            connect(box, &QCheckBox::clicked, this, [this, pre, m] { OnShowMode(pre, m); });
        }
        connect(test, &QPushButton::clicked, this, [this, pre] { OnProgramTest(pre); });
        connect(browse, &QPushButton::clicked, this, [this, file] { OnBrowse(file, kProgramFilter); });
        connect(paramsBrowse, &QPushButton::clicked, this, [this, params] { OnBrowse(params, kAnyFilter); });
    }

    // Page 3, alarm mail.
    for (int side = 0; side < 2; ++side) {
        const bool pre = side == 1;
        const int dx = pre ? 375 : 0;
        check(kPageMail, pre ? "★予鈴アラームメール送信 有効" : "★本鈴アラームメール送信 有効", 14 + dx, 245,
              350, pre ? C::PreMailEnabled : C::MainMailEnabled);
        auto* book = button(kPageMail, "宛先・アドレス帳", 14 + dx, 269, 100,
                            pre ? C::PreAddressBook : C::MainAddressBook);
        edit(kPageMail, 118 + dx, 269, 80, pre ? C::PreMailTo : C::MainMailTo)
            ->setMaxLength(static_cast<int>(sizeof(AlarmSetting::mainMailTo) - 1));
        edit(kPageMail, 202 + dx, 269, 166, pre ? C::PreMailAddress : C::MainMailAddress)
            ->setMaxLength(static_cast<int>(sizeof(AlarmSetting::mainMailAddress) - 1));
        check(kPageMail, "ヘッダー部を送信", 14 + dx, 293, 152, pre ? C::PreMailHeader : C::MainMailHeader);
        check(kPageMail, "フッター部を送信", 176 + dx, 293, 152, pre ? C::PreMailFooter : C::MainMailFooter);
        check(kPageMail, "添付あり", 14 + dx, 317, 100, pre ? C::PreAttachEnabled : C::MainAttachEnabled);
        auto* attachBrowse = button(kPageMail, "添付ファイル", 118 + dx, 317, 80,
                                    pre ? C::PreAttachBrowse : C::MainAttachBrowse);
        QLineEdit* attach =
            dropEdit(kPageMail, 202 + dx, 317, 166, pre ? C::PreAttachFile : C::MainAttachFile);
        check(kPageMail, "本文追加あり", 14 + dx, 341, 100, pre ? C::PreAppendBody : C::MainAppendBody);
        auto* body =
            button(kPageMail, "本文追加編集", 118 + dx, 341, 146, pre ? C::PreBodyEdit : C::MainBodyEdit);
        auto* test =
            button(kPageMail, "送信テスト", 268 + dx, 341, 100, pre ? C::PreMailTest : C::MainMailTest);
        connect(book, &QPushButton::clicked, this, [this, pre] { OnAddressBook(pre); });
        connect(attachBrowse, &QPushButton::clicked, this, [this, attach] { OnBrowse(attach, kAnyFilter); });
        connect(body, &QPushButton::clicked, this, [this, pre] { OnBodyEdit(pre); });
        connect(test, &QPushButton::clicked, this, [this, pre] { OnMailTest(pre); });
    }

    // Page 4, toolbox.
    for (int side = 0; side < 2; ++side) {
        const bool pre = side == 1;
        const int dx = pre ? 375 : 0;
        check(kPageToolbox, "★全体設定のチェック変更   設定番号", 14 + dx, 250, 220,
              pre ? C::PreSwitchEnabled : C::MainSwitchEnabled);
        SpinEdit(kPageToolbox, 234 + dx, 250, 30, pre ? C::PreSwitchTarget : C::MainSwitchTarget,
                 pre ? C::PreSwitchTargetSpin : C::MainSwitchTargetSpin, kSwitchTargetSpinRange);
        // A little wider than the other combos, so that the longest action fits.
        PutPage(kPageToolbox, EditableCombo(this, SwitchActionItems()), 284 + dx, 250, 96,
                pre ? C::PreSwitchAction : C::MainSwitchAction);
        check(kPageToolbox, "★キッチンタイマー始動", 14 + dx, 274, 170,
              pre ? C::PreKitchenEnabled : C::MainKitchenEnabled);
        PutPage(kPageToolbox, EditableCombo(this, KitchenSlotItems()), 189 + dx, 274, 90,
                pre ? C::PreKitchenSlot : C::MainKitchenSlot);
        PutPage(kPageToolbox, EditableCombo(this, {}), 284 + dx, 274, 90,
                pre ? C::PreKitchenTime : C::MainKitchenTime);
    }
}

QWidget* CAlarmSetDlg::Control(AlarmSetCtl id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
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
    const AlarmSetting& s = start_.setting;

    auto setText = [this](AlarmSetCtl id, const QString& text) {
        QLineEdit* e = Ctl<QLineEdit>(id);
        if (!e) e = Ctl<QComboBox>(id)->lineEdit();
        e->setText(text);
        shown_[e] = text;
    };
    auto setInt = [&](AlarmSetCtl id, int v) { setText(id, QString::number(v)); };
    auto setCheck = [this](AlarmSetCtl id, int v) { Ctl<QCheckBox>(id)->setChecked(v == 1); };

    // Combo items that depend on the options.
    for (C id : {C::MainNotifyComputer, C::PreNotifyComputer}) {
        for (const std::string& name : ComputerNameItems(options)) Ctl<QComboBox>(id)->addItem(Q(name));
    }
    for (C id : {C::MainKitchenTime, C::PreKitchenTime}) {
        for (const std::string& item : KitchenTimeItems(options)) Ctl<QComboBox>(id)->addItem(Q(item));
    }

    // Upper half.
    Ctl<QLineEdit>(C::SettingNo)->setText(QString::number(settingNo));
    Ctl<QLineEdit>(C::DayRange)->setText(Q(DayRangeText(options)));
    Control(C::KitchenLabel)->setVisible(settingNo == options.kitchenSettingNo);
    setCheck(C::Enabled, s.enabled);
    setText(C::Title, platform::QStringFromSjis(common::FieldText(s.title)));
    setText(C::Weekday, Q(start_.weekdayText));
    setInt(C::WeekNumber, s.weekNumber);
    SetDate(Ctl<QDateEdit>(C::Date), start_.pickerYear, start_.pickerMonth, start_.pickerDay);
    setInt(C::CycleDays, s.cycleDays);
    setInt(C::MonthDay, start_.monthDay);
    setInt(C::Hour, s.hour);
    setInt(C::Minute, s.minute);
    setInt(C::MinutesFromNow, start_.minutesFromNow);
    setCheck(C::RepeatEnabled, s.repeatEnabled);
    setInt(C::RepeatInterval, s.repeatInterval);
    setInt(C::RepeatCount, s.repeatCount);
    setCheck(C::DayOffEnabled, s.dayOffEnabled);
    SetDate(Ctl<QDateEdit>(C::DayOff), s.dayOffYear, s.dayOffMonth, s.dayOffDay);
    setCheck(C::PreEnabled, s.preEnabled);
    setInt(C::PreMinutes, s.preMinutes);

    // Pages.
    setCheck(C::MainSoundEnabled, s.mainSoundEnabled);
    setText(C::MainSoundFile, platform::QStringFromSjis(common::FieldText(s.mainSoundFile)));
    setCheck(C::PreSoundEnabled, s.preSoundEnabled);
    setText(C::PreSoundFile, platform::QStringFromSjis(common::FieldText(s.preSoundFile)));

    setCheck(C::MainMessageEnabled, s.mainMessageEnabled);
    setCheck(C::MainMessageAutoClose, s.mainMessageAutoClose);
    setCheck(C::MainNotifyEnabled, s.mainNotifyEnabled);
    setText(C::MainNotifyTool, Q(start_.notifyToolText[0]));
    setText(C::MainNotifyComputer, platform::QStringFromSjis(common::FieldText(s.mainNotifyComputer)));
    setInt(C::MainNotifyLevel, s.mainNotifyLevel);
    setText(C::MainMessage, platform::QStringFromSjis(common::FieldText(s.mainMessage)));
    setCheck(C::PreMessageEnabled, s.preMessageEnabled);
    setCheck(C::PreMessageAutoClose, s.preMessageAutoClose);
    setCheck(C::PreNotifyEnabled, s.preNotifyEnabled);
    setText(C::PreNotifyTool, Q(start_.notifyToolText[1]));
    setText(C::PreNotifyComputer, platform::QStringFromSjis(common::FieldText(s.preNotifyComputer)));
    setInt(C::PreNotifyLevel, s.preNotifyLevel);
    setText(C::PreMessage, platform::QStringFromSjis(common::FieldText(s.preMessage)));

    setCheck(C::MainProgramEnabled, s.mainProgramEnabled);
    setText(C::MainProgramFile, platform::QStringFromSjis(common::FieldText(s.mainProgramFile)));
    setText(C::MainProgramParams, platform::QStringFromSjis(common::FieldText(s.mainProgramParams)));
    setCheck(C::PreProgramEnabled, s.preProgramEnabled);
    setText(C::PreProgramFile, platform::QStringFromSjis(common::FieldText(s.preProgramFile)));
    setText(C::PreProgramParams, platform::QStringFromSjis(common::FieldText(s.preProgramParams)));
    showMode_[0] = s.mainProgramShow;
    showMode_[1] = s.preProgramShow;
    OnShowMode(false, s.mainProgramShow);
    OnShowMode(true, s.preProgramShow);

    setCheck(C::MainMailEnabled, s.mainMailEnabled);
    setText(C::MainMailTo, platform::QStringFromSjis(common::FieldText(s.mainMailTo)));
    setText(C::MainMailAddress, platform::QStringFromSjis(common::FieldText(s.mainMailAddress)));
    setCheck(C::MainMailHeader, s.mainMailHeader);
    setCheck(C::MainMailFooter, s.mainMailFooter);
    setCheck(C::MainAttachEnabled, s.mainMailAttachEnabled);
    setText(C::MainAttachFile, platform::QStringFromSjis(common::FieldText(s.mainMailAttachFile)));
    setCheck(C::MainAppendBody, s.mainMailAppendBody);
    setCheck(C::PreMailEnabled, s.preMailEnabled);
    setText(C::PreMailTo, platform::QStringFromSjis(common::FieldText(s.preMailTo)));
    setText(C::PreMailAddress, platform::QStringFromSjis(common::FieldText(s.preMailAddress)));
    setCheck(C::PreMailHeader, s.preMailHeader);
    setCheck(C::PreMailFooter, s.preMailFooter);
    setCheck(C::PreAttachEnabled, s.preMailAttachEnabled);
    setText(C::PreAttachFile, platform::QStringFromSjis(common::FieldText(s.preMailAttachFile)));
    setCheck(C::PreAppendBody, s.preMailAppendBody);

    setCheck(C::MainSwitchEnabled, s.mainSwitchEnabled);
    setInt(C::MainSwitchTarget, s.mainSwitchTarget);
    setText(C::MainSwitchAction, Q(start_.switchActionText[0]));
    setCheck(C::MainKitchenEnabled, s.mainKitchenEnabled);
    setText(C::MainKitchenSlot, Q(start_.kitchenSlotText[0]));
    setText(C::MainKitchenTime, Q(start_.kitchenTimeText[0]));
    setCheck(C::PreSwitchEnabled, s.preSwitchEnabled);
    setInt(C::PreSwitchTarget, s.preSwitchTarget);
    setText(C::PreSwitchAction, Q(start_.switchActionText[1]));
    setCheck(C::PreKitchenEnabled, s.preKitchenEnabled);
    setText(C::PreKitchenSlot, Q(start_.kitchenSlotText[1]));
    setText(C::PreKitchenTime, Q(start_.kitchenTimeText[1]));

    SelectMode(s.mode);
    UpdateCaptions();
    tabs_->setCurrentIndex(kPageSound);
    ShowPage(kPageSound);
}

void CAlarmSetDlg::SelectMode(int mode) {
    mode_ = (mode >= 2 && mode <= 4) ? mode : 1;
    const C radios[4] = {C::ModeDaily, C::ModeWeekday, C::ModeDate, C::ModeMonthDay};
    for (int i = 0; i < 4; ++i) Ctl<QRadioButton>(radios[i])->setChecked(i + 1 == mode_);
    ApplyRules();
}

void CAlarmSetDlg::OnShowMode(bool pre, int mode) {
    const int side = pre ? 1 : 0;
    showMode_[side] = mode;
    const C ids[2][3] = {{C::MainShowNormal, C::MainShowMinimized, C::MainShowMaximized},
                         {C::PreShowNormal, C::PreShowMinimized, C::PreShowMaximized}};
    for (int m = 0; m < 3; ++m) Ctl<QCheckBox>(ids[side][m])->setChecked(m == mode);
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
    AlarmSetting s = start_.setting;
    s.mode = mode_;
    auto checked = [this](C id) { return Ctl<QCheckBox>(id)->isChecked() ? 1 : 0; };
    s.enabled = checked(C::Enabled);
    s.dayOffEnabled = checked(C::DayOffEnabled);
    s.repeatEnabled = checked(C::RepeatEnabled);
    s.preEnabled = checked(C::PreEnabled);
    s.mainSoundEnabled = checked(C::MainSoundEnabled);
    s.preSoundEnabled = checked(C::PreSoundEnabled);
    s.mainMessageEnabled = checked(C::MainMessageEnabled);
    s.mainMessageAutoClose = checked(C::MainMessageAutoClose);
    s.mainNotifyEnabled = checked(C::MainNotifyEnabled);
    s.preMessageEnabled = checked(C::PreMessageEnabled);
    s.preMessageAutoClose = checked(C::PreMessageAutoClose);
    s.preNotifyEnabled = checked(C::PreNotifyEnabled);
    s.mainProgramEnabled = checked(C::MainProgramEnabled);
    s.preProgramEnabled = checked(C::PreProgramEnabled);
    s.mainProgramShow = showMode_[0];
    s.preProgramShow = showMode_[1];
    s.mainMailEnabled = checked(C::MainMailEnabled);
    s.mainMailHeader = checked(C::MainMailHeader);
    s.mainMailFooter = checked(C::MainMailFooter);
    s.mainMailAttachEnabled = checked(C::MainAttachEnabled);
    s.mainMailAppendBody = checked(C::MainAppendBody);
    s.preMailEnabled = checked(C::PreMailEnabled);
    s.preMailHeader = checked(C::PreMailHeader);
    s.preMailFooter = checked(C::PreMailFooter);
    s.preMailAttachEnabled = checked(C::PreAttachEnabled);
    s.preMailAppendBody = checked(C::PreAppendBody);
    s.mainSwitchEnabled = checked(C::MainSwitchEnabled);
    s.preSwitchEnabled = checked(C::PreSwitchEnabled);
    s.mainKitchenEnabled = checked(C::MainKitchenEnabled);
    s.preKitchenEnabled = checked(C::PreKitchenEnabled);
    if (options.useMailSender == 0) {
        s.mainMailEnabled = 0;
        s.preMailEnabled = 0;
    }
    return s;
}

void CAlarmSetDlg::ApplyRules() {
    const AlarmSetting s = CheckStates();
    for (const auto& [id, on] : EnabledControls(s, options)) {
        if (QWidget* w = Control(id)) w->setEnabled(on);
    }
    // Without an address-book editor the buttons have nothing to open.
    if (!addressBookEditor) {
        Control(C::MainAddressBook)->setEnabled(false);
        Control(C::PreAddressBook)->setEnabled(false);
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
    AlarmSetting& s = now.setting;
    int failedPage = -1;

    auto note = [&](QLineEdit* e, bool ok) {
        if (!ok && !failedEdit_) failedEdit_ = e;
    };
    auto lineOf = [this](C id) {
        QLineEdit* e = Ctl<QLineEdit>(id);
        return e ? e : Ctl<QComboBox>(id)->lineEdit();
    };
    auto integer = [&](C id, int32_t& value, IntRange r) {
        QLineEdit* e = lineOf(id);
        int v = value;
        note(e, dx.IntInRange(e, v, r.min, r.max));
        if (dx.Ok()) value = v;
    };
    auto anyInt = [&](C id, int32_t& value) {
        QLineEdit* e = lineOf(id);
        int v = value;
        note(e, dx.Int(e, v));
        if (dx.Ok()) value = v;
    };
    // A text the user left as the start showed it keeps its stored bytes.
    auto text = [&](C id, auto& field, size_t maxBytes) {
        QLineEdit* e = lineOf(id);
        if (e->text() == shown_[e]) return;
        std::string sjis;
        const bool ok = dx.SjisText(e, sjis, maxBytes);
        note(e, ok);
        if (ok) common::SetFieldText(field, sjis);
    };
    // Combo texts are converted from UTF-8; their length is checked in Shift-JIS.
    auto comboText = [&](C id, std::string& value, size_t maxBytes) {
        QLineEdit* e = lineOf(id);
        std::string sjis;
        const bool ok = dx.SjisText(e, sjis, maxBytes);
        note(e, ok);
        if (ok) value = U(e->text());
    };
    auto page = [&](int p, bool okBefore) {
        if (okBefore && !dx.Ok() && failedPage < 0) failedPage = p;
    };

    text(C::Title, s.title, kTitleMaxBytes);
    comboText(C::Weekday, now.weekdayText, kWeekdayMaxBytes);
    integer(C::WeekNumber, s.weekNumber, kWeekNumberRange);
    integer(C::CycleDays, s.cycleDays, kCycleDaysRange);
    int32_t monthDay = now.monthDay;
    integer(C::MonthDay, monthDay, kMonthDayRange);
    now.monthDay = monthDay;
    integer(C::Hour, s.hour, kHourRange);
    integer(C::Minute, s.minute, kMinuteRange);
    int32_t fromNow = now.minutesFromNow;
    integer(C::MinutesFromNow, fromNow, kMinutesFromNowRange);
    now.minutesFromNow = fromNow;
    integer(C::RepeatInterval, s.repeatInterval, kRepeatIntervalRange);
    integer(C::RepeatCount, s.repeatCount, kRepeatCountRange);
    integer(C::PreMinutes, s.preMinutes, kPreMinutesRange);

    bool ok = dx.Ok();
    text(C::MainSoundFile, s.mainSoundFile, kFileMaxBytes);
    text(C::PreSoundFile, s.preSoundFile, kFileMaxBytes);
    page(kPageSound, ok);

    ok = dx.Ok();
    comboText(C::MainNotifyTool, now.notifyToolText[0], kComboMaxBytes);
    text(C::MainNotifyComputer, s.mainNotifyComputer, sizeof s.mainNotifyComputer - 1);
    integer(C::MainNotifyLevel, s.mainNotifyLevel, kNotifyLevelRange);
    text(C::MainMessage, s.mainMessage, kMessageMaxBytes);
    comboText(C::PreNotifyTool, now.notifyToolText[1], kComboMaxBytes);
    text(C::PreNotifyComputer, s.preNotifyComputer, sizeof s.preNotifyComputer - 1);
    integer(C::PreNotifyLevel, s.preNotifyLevel, kNotifyLevelRange);
    text(C::PreMessage, s.preMessage, kMessageMaxBytes);
    page(kPageMessage, ok);

    ok = dx.Ok();
    text(C::MainProgramFile, s.mainProgramFile, kFileMaxBytes);
    text(C::MainProgramParams, s.mainProgramParams, kFileMaxBytes);
    text(C::PreProgramFile, s.preProgramFile, kFileMaxBytes);
    text(C::PreProgramParams, s.preProgramParams, kFileMaxBytes);
    page(kPageProgram, ok);

    ok = dx.Ok();
    text(C::MainMailTo, s.mainMailTo, sizeof s.mainMailTo - 1);
    text(C::MainMailAddress, s.mainMailAddress, sizeof s.mainMailAddress - 1);
    text(C::MainAttachFile, s.mainMailAttachFile, sizeof s.mainMailAttachFile - 1);
    text(C::PreMailTo, s.preMailTo, sizeof s.preMailTo - 1);
    text(C::PreMailAddress, s.preMailAddress, sizeof s.preMailAddress - 1);
    text(C::PreAttachFile, s.preMailAttachFile, sizeof s.preMailAttachFile - 1);
    page(kPageMail, ok);

    ok = dx.Ok();
    anyInt(C::MainSwitchTarget, s.mainSwitchTarget);
    comboText(C::MainSwitchAction, now.switchActionText[0], kComboMaxBytes);
    comboText(C::MainKitchenSlot, now.kitchenSlotText[0], kComboMaxBytes);
    comboText(C::MainKitchenTime, now.kitchenTimeText[0], kComboMaxBytes);
    anyInt(C::PreSwitchTarget, s.preSwitchTarget);
    comboText(C::PreSwitchAction, now.switchActionText[1], kComboMaxBytes);
    comboText(C::PreKitchenSlot, now.kitchenSlotText[1], kComboMaxBytes);
    comboText(C::PreKitchenTime, now.kitchenTimeText[1], kComboMaxBytes);
    page(kPageToolbox, ok);

    if (!dx.Ok()) {
        // A field of a page that is not shown: show its page and focus it there.
        if (failedPage >= 0) ShowPage(failedPage);
        if (failedEdit_) {
            failedEdit_->setFocus(Qt::OtherFocusReason);
            failedEdit_->selectAll();
        }
        return false;
    }

    const QDate date = Ctl<QDateEdit>(C::Date)->date();
    now.pickerYear = date.year();
    now.pickerMonth = date.month();
    now.pickerDay = date.day();
    const QDate dayOff = Ctl<QDateEdit>(C::DayOff)->date();
    s.dayOffYear = dayOff.year();
    s.dayOffMonth = dayOff.month();
    s.dayOffDay = dayOff.day();
    out = SettingFromMembers(now, start_);
    return true;
}

void CAlarmSetDlg::accept() {
    AlarmSetting out;
    if (!TakeValues(out)) return;
    if (!ConfirmOk(out, settingNo, options, *ctx_.prompt)) return;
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

void CAlarmSetDlg::OnPlay(bool pre) {
    AlarmSetting current;
    if (!TakeValues(current) || !player) return;
    PreviewSound(current, pre, options, *player, ctx_);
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

void CAlarmSetDlg::OnProgramTest(bool pre) {
    AlarmSetting current;
    if (!TakeValues(current)) return;
    // A started shutdown tool ends the dialog without storing anything.
    if (RunProgramTest(current, pre, options, ctx_)) reject();
}

void CAlarmSetDlg::OnMailTest(bool pre) {
    AlarmSetting current;
    if (!TakeValues(current)) return;
    RunMailTest(current, settingNo, pre, options, ctx_);
}

void CAlarmSetDlg::OnBodyEdit(bool pre) {
    AlarmSetting current;
    if (!TakeValues(current)) return;
    EditExtraBody(current, settingNo, pre, ctx_);
}

void CAlarmSetDlg::OnAddressBook(bool pre) {
    AlarmSetting current;
    if (!TakeValues(current) || !addressBookEditor) return;
    // The books are the mail sender's files: in its data folder, made when it is
    // not the sender's own folder and still missing, as the sender would.
    const std::string senderFolder =
        PathFromField(common::FieldText(options.mailSenderFolder), ctx_.programFolder);
    const std::string folder = common::DataFolderFor(senderFolder);
    if (folder != senderFolder) common::EnsureDataFolder(folder);
    std::string bookName = kMainBookName;
    if (ShiftHeld()) {
        platform::FileDialogRequest req;
        req.defaultExtension = "wtp";
        req.filter = kGroupBookFilter;
        req.initialFolder = folder;
        req.mustExist = true;
        const std::optional<std::string> chosen = ctx_.prompt->ChooseFile(req);
        if (!chosen) return;
        bookName = common::FileNameOf(*chosen);
    }
    std::string name(pre ? common::FieldText(current.preMailTo) : common::FieldText(current.mainMailTo));
    std::string address(pre ? common::FieldText(current.preMailAddress)
                            : common::FieldText(current.mainMailAddress));
    if (!addressBookEditor(folder, bookName, name, address) || name.empty() || address.empty()) return;
    Ctl<QLineEdit>(pre ? C::PreMailTo : C::MainMailTo)->setText(platform::QStringFromSjis(name));
    Ctl<QLineEdit>(pre ? C::PreMailAddress : C::MainMailAddress)->setText(platform::QStringFromSjis(address));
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

void InstallAlarmSetDialog(CChimkoView& view, const AlarmSetContext& ctx) {
    CChimkoView* parent = &view;
    view.hooks.editSettingDialog = [parent, ctx](int settingNo, AlarmSetting& setting,
                                                 const AlarmOptions& options, CSoundPlayer& player) {
        return RunAlarmSetDialog(parent, settingNo, setting, options, player, ctx);
    };
}

}  // namespace chimko
