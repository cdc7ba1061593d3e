#include "chimko/ui/chimko_view.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QValidator>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "chimko/actions/sound_player.h"
#include "chimko/scheduler/clock_texts.h"
#include "chimko/scheduler/list_texts.h"
#include "chimko/scheduler/schedule.h"
#include "chimko/ui/accessible_view.h"
#include "chimko/ui/address_edit_dlg.h"
#include "chimko/ui/alarm_msg_dlg.h"
#include "chimko/ui/alarm_set_dlg.h"
#include "chimko/ui/bell_ringer.h"
#include "chimko/ui/clock_band.h"
#include "chimko/ui/list_columns.h"
#include "chimko/ui/option_dlg.h"
#include "chimko/ui/sleep_watch.h"
#include "chimko/ui/status_line.h"
#include "chimko/ui/stop_sound_button.h"
#include "chimko/ui/tool_settings_dlg.h"
#include "common/fixed_text.h"
#include "common/sjis.h"
#include "platform/qt/accessible_names.h"
#include "platform/qt/dialog_font.h"
#include "platform/qt/sjis_text.h"
#include "platform/qt/text_fit.h"
#include "platform/qt/window_caption.h"
#include "platform/sound_backend.h"

namespace {

// What the paste edit takes while it is typed into: an optional minus and up
// to nine digits ("-?[0-9]{0,9}"), checked without a regular-expression engine.
class SignedNumberValidator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& text, int&) const override {
        qsizetype i = text.startsWith(QLatin1Char('-')) ? 1 : 0;
        if (text.size() - i > 9) return Invalid;
        for (; i < text.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9') return Invalid;
        }
        return Acceptable;
    }
};

// A field of a colour of its own takes its text colour with it: the text of
// the desktop's palette may be light (a dark theme) where the field stays
// light. The light field colours all read best in black.
QPalette WithOwnField(QPalette p, QRgb field) {
    p.setColor(QPalette::Base, QColor::fromRgb(field));
    p.setColor(QPalette::Text, QColor(Qt::black));
    p.setColor(QPalette::PlaceholderText, QColor(96, 96, 96));
    return p;
}

}  // namespace

namespace chimko {

namespace {

constexpr char kSettingsFull[] = "設定個数が満杯です。";
constexpr const auto& kFolderOpenFailed = platform::kFolderOpenFailedText;
constexpr const auto& kIntegerRequired = platform::kIntegerRequiredText;
constexpr char kSchedulePage[] = "アラーム実行予定表";
constexpr char kSettingsPage[] = "アラーム設定一覧表";
constexpr char kSettingsCaption[] = "アラーム設定一覧表 [●：有効  …：無効]";

QTreeWidget* MakeList(QWidget* parent) {
    auto* list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->header()->setSectionsMovable(false);
    list->header()->setStretchLastSection(false);
    list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return list;
}

void SetRowTexts(QTreeWidgetItem* item, std::initializer_list<const std::string*> texts) {
    int col = 0;
    for (const std::string* t : texts) item->setText(col++, platform::QStringFromSjis(*t));
}

}  // namespace

CChimkoView::CChimkoView(CChimkoDoc& doc, platform::IPrompt& prompt, QWidget* parent)
    : QWidget(parent),
      doc_(doc),
      prompt_(prompt),
      clock_(new CClockTick(this)),
      shell_(&platform::SystemShellOpener::Instance()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(clock_, &CClockTick::tick, this, &CChimkoView::OnClockTick);
    CreateControls();
    // A resume from suspend runs the due check at once (the wall-clock timer
    // usually notices the jump by itself; logind says so for certain). The
    // system bus is joined once the window is up.
    WhenUp([this] {
        auto* sleep = new CSleepWatch(this);
        connect(sleep, &CSleepWatch::resumed, clock_, &CClockTick::TickNow);
    });
    // The first paint of the whole band, or the wait for it, ends the start.
    // Queued: the painted picture is flushed to the screen first.
    connect(this, &CChimkoView::bandPainted, this, &CChimkoView::RunUpWork, Qt::QueuedConnection);
    QTimer::singleShot(kUpWaitMs, this, &CChimkoView::RunUpWork);
}

void CChimkoView::WhenUp(std::function<void()> work) {
    if (up_) {
        work();
        return;
    }
    upWork_.push_back(std::move(work));
}

void CChimkoView::RunUpWork() {
    if (up_) return;
    up_ = true;
    disconnect(this, &CChimkoView::bandPainted, this, &CChimkoView::RunUpWork);
    // Work that asks for more work from here on has it run at once.
    std::vector<std::function<void()>> work;
    work.swap(upWork_);
    for (std::function<void()>& w : work) w();
}

CChimkoView::~CChimkoView() { RunShutdownSteps(); }

void CChimkoView::CreateControls() {
    // Created in the form's order, so that the lists and buttons lie above the tab.
    statusLine_ = new CStatusLine(this);
    statusLine_->setObjectName(kStatusLineName);
    WhenUp([this] { statusLine_->PrepareDigits(); });
    statusLine_->setGeometry(FormPlaces::kStatusLine.For(0, 0));
    // The line lies on the band: it draws the band under its frame's corners
    // itself, so that a new countdown (every second) repaints its field alone
    // and not the band beneath it as well.
    statusLine_->SetBackdrop(
        [this](QPainter& painter, const QRegion& region) { PaintRegion(painter, region); });

    tab_ = new QTabWidget(this);
    tab_->setObjectName(kListTabName);
    tab_->addTab(new QWidget, QString::fromUtf8(kSchedulePage));
    tab_->addTab(new QWidget, QString::fromUtf8(kSettingsPage));
    connect(tab_, &QTabWidget::currentChanged, this, [this] { OnTabChanged(); });

    scheduleList_ = MakeList(this);
    settingsList_ = MakeList(this);
    scheduleList_->setObjectName(kScheduleListName);
    settingsList_->setObjectName(kSettingsListName);
    connect(scheduleList_, &QTreeWidget::itemDoubleClicked, this, [this] { OnScheduleListDoubleClick(); });
    connect(settingsList_, &QTreeWidget::itemDoubleClicked, this, [this] { OnSettingsListDoubleClick(); });

    listCaption_ = new QLabel(this);
    listCaption_->setTextFormat(Qt::PlainText);
    listCaption_->setObjectName(kListCaptionName);

    extendedButton_ = new QPushButton(QStringLiteral("日時表示切替"), this);
    bellKindButton_ = new QPushButton(QStringLiteral("鈴種表示切替"), this);
    copyButton_ = new QPushButton(QStringLiteral("コピー"), this);
    pasteEdit_ = new QLineEdit(this);
    pasteEdit_->setValidator(new SignedNumberValidator(pasteEdit_));
    pasteButton_ = new QPushButton(QStringLiteral("貼付"), this);
    extendedButton_->setObjectName(kExtendedButtonName);
    bellKindButton_->setObjectName(kBellKindButtonName);
    copyButton_->setObjectName(kCopyButtonName);
    pasteEdit_->setObjectName(kPasteEditName);
    pasteButton_->setObjectName(kPasteButtonName);
    connect(extendedButton_, &QPushButton::clicked, this, [this] { OnToggleExtendedDisplay(); });
    connect(bellKindButton_, &QPushButton::clicked, this, [this] { OnToggleMainBellsOnly(); });
    connect(copyButton_, &QPushButton::clicked, this, [this] { OnCopy(); });
    connect(pasteButton_, &QPushButton::clicked, this, [this] { OnPaste(); });
    for (QPushButton* b : {extendedButton_, bellKindButton_, copyButton_, pasteButton_}) {
        b->setAutoDefault(false);
    }

    // Kitchen timer countdowns 0, 1, 2: hidden until a timer runs.
    for (int i = 0; i < 3; ++i) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(kKitchenEditName) + QString::number(i));
        e->setReadOnly(true);
        e->setGeometry(FormPlaces::kKitchenEdits[i].For(0, 0));
        e->setPalette(WithOwnField(e->palette(), kStatusBrushes[3]));
        e->hide();
        kitchenEdits_[i] = e;
    }

    // The stop mark of the band's picture, last in the Tab order.
    stopButton_ = new CStopSoundButton(this);
    stopButton_->setGeometry(CClockBand::StopSoundRect());
    connect(stopButton_, &QAbstractButton::clicked, this,
            [this] { BandMouseRelease(stopButton_->geometry().center()); });

    // Names for a screen reader where no caption says what a control holds.
    scheduleList_->setAccessibleName(QString::fromUtf8(kSchedulePage));
    settingsList_->setAccessibleName(QString::fromUtf8(kSettingsPage));
    pasteEdit_->setAccessibleName(QStringLiteral("貼付元の設定番号"));
    for (int i = 0; i < 3; ++i)
        kitchenEdits_[i]->setAccessibleName(QStringLiteral("キッチンタイマー%1 残り").arg(i + 1));
    InstallViewAccessibility();
    platform::InstallAccessibleNames(qApp);
}

// ---------------------------------------------------------------------------
// Start-up and shutdown

void CChimkoView::OnInitialUpdate() {
    if (initialised_) return;
    initialised_ = true;

    QWidget* frame = window();
    frame->move(doc_.options.windowLeft, doc_.options.windowTop);
    if (frame->layout()) frame->layout()->activate();
    normalFrameHeight_ = frame->height();
    frameChromeHeight_ = frame->height() - height();
    frame_.sizeChangePending = 0;

    CreateFontsAndAreas();
    extendedDisplay_ = doc_.options.extendedViewAtStart != 0;
    mainBellsOnly_ = false;
    NormalLayout();
    tab_->setCurrentIndex(0);
    AddListColumns();
    soundPlayer_ = std::make_unique<CSoundPlayer>();
    CreateRinger();

    queue_.ReleaseSlot();
    statusColour_ = 0;
    minimizeCountdown_ = doc_.options.startMinimized ? 1 : 0;
    RefreshSchedule();
    ShowListTitle();

    StartClockTimer();
    UpdateControls();
}

void CChimkoView::CreateRinger() {
    RingerWindowSide side;
    side.kitchenEdit = [this](int k) { return kitchenEdits_[k]; };
    side.kitchenEditPlace = [](int k) { return FormPlaces::kKitchenEdits[k].For(0, 0); };
    side.window = [this] { return window(); };
    ringer_ = std::make_unique<CBellRinger>(doc_, *soundPlayer_, *this, prompt_, std::move(side));
    ringer_->SetShellOpener(shell_);
    WhenUp([this] {
        if (ringer_) ringer_->PrepareSpareMessage();
    });
}

void CChimkoView::RepaintBand() {
    partialPaint_ = false;
    if (band_) repaint(band_->AreaRect(CClockBand::kBand));
}

void CChimkoView::ShowStatus(const common::Status& status) { platform::ShowStatus(prompt_, status); }

void CChimkoView::Report(const std::string& line) { std::fprintf(stderr, "Chimko: %s\n", line.c_str()); }

void CChimkoView::SaveFilesBeforeShutdown() { chimko::SaveFilesBeforeShutdown(doc_, prompt_); }

void CChimkoView::SetShellOpener(platform::IShellOpener* shell) {
    shell_ = shell;
    if (ringer_) ringer_->SetShellOpener(shell);
}

QString CChimkoView::KitchenCountdown(int k) const {
    return k >= 0 && k < 3 ? kitchenEdits_[k]->text() : QString();
}

void CChimkoView::CreateFontsAndAreas() {
    // The band creates the three fonts and measures the date line's height.
    InstallFontSubstitutions();
    band_ = std::make_unique<CClockBand>();
    WhenUp([this] {
        if (band_) band_->PrepareNumbers();
    });
}

namespace {

// Both lists: every column before the title was sized for half-width digits of
// half an em, as the fixed-pitch face has them (the proportional face's digits
// are wider, and dates and times would be cut off), and the event marks line
// up by character position.
constexpr int kTitleColumn = 4;

// How long before a bell the sound libraries are loaded.
constexpr long kSoundPreloadSeconds = 60;

class FixedPitchColumnsDelegate : public QStyledItemDelegate {
public:
    FixedPitchColumnsDelegate(int firstProportionalColumn, QObject* parent)
        : QStyledItemDelegate(parent),
          firstProportional_(firstProportionalColumn),
          fixed_(platform::TemplateFixedPitchFont()) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() < firstProportional_) option->font = fixed_;
    }

private:
    int firstProportional_;
    QFont fixed_;
};

}  // namespace

void CChimkoView::AddListColumns() {
    auto setColumns = [](QTreeWidget* list, const QStringList& names, std::initializer_list<int> units) {
        // Numbers, dates, times and marks in the fixed-pitch face; the title
        // keeps the list's proportional one.
        SetUpListColumns(list, names, units, new FixedPitchColumnsDelegate(kTitleColumn, list));
    };
    setColumns(scheduleList_,
               {QStringLiteral("No"), QStringLiteral("実行 年月日"), QStringLiteral("時刻"),
                QStringLiteral("Event"), QStringLiteral("タイトル名")},
               {3, 8, 4, 5, 20});
    setColumns(settingsList_,
               {QStringLiteral("No"), QStringLiteral("時刻"), QStringLiteral("分毎#回"),
                QStringLiteral("有無/Event"), QStringLiteral("タイトル名")},
               {3, 4, 6, 10, 17});
}

void CChimkoView::RunShutdownSteps() {
    if (shutdownDone_) return;
    shutdownDone_ = true;
    StopClockTimer();
    for (QTimer* t : findChildren<QTimer*>()) t->stop();
    if (ringer_) ringer_->StopAllKitchenTimers();
    if (soundPlayer_) soundPlayer_->Stop();
    QWidget* frame = window();
    // A minimised frame stores its restored position.
    const QPoint pos =
        frame->isMinimized() ? frame->normalGeometry().topLeft() : frame->frameGeometry().topLeft();
    WriteFilesAtExit(doc_, prompt_, pos.x(), pos.y());
    QApplication::beep();
}

// ---------------------------------------------------------------------------
// The clock

void CChimkoView::StartClockTimer() { clock_->Start(); }

void CChimkoView::StopClockTimer() { clock_->Stop(); }

void CChimkoView::OnClockTick(const ClockTickInfo&) { Tick(); }

void CChimkoView::Tick() {
    if (minimizeCountdown_ > 0) {
        if (--minimizeCountdown_ == 0) window()->showMinimized();
    }
    tickTime_ = doc_.Clock().Now();
    OnCountDown();
    InvalidateClock();
    if (frame_.sizeChangePending == 1) ApplySizeMode();
    // An open audio device keeps a mixing thread busy: give it back while silent.
    if (soundPlayer_) soundPlayer_->ReleaseDeviceIfIdle();
    emit ticked();
}

void CChimkoView::OnCountDown() {
    // The texts change with the second and with the next bell; the tick of
    // the second half of a second that changed neither has nothing to renew.
    const auto key = std::make_tuple(tickTime_, queue_.Next());
    if (countdownKey_ && *countdownKey_ == key) {
        CheckDueBell();
        return;
    }
    countdownKey_ = key;
    const CountdownUpdate u = MakeCountdownUpdate(doc_, queue_, tickTime_);
    statusColour_ = u.statusColour;
    switch (u.state) {
        case CountdownUpdate::State::NothingScheduled: SetCaption(u.caption); break;
        case CountdownUpdate::State::Due:
        case CountdownUpdate::State::Counting:
            // The sound libraries load on first use; a bell that is about to
            // ring should not wait for them.
            if (u.state == CountdownUpdate::State::Counting && u.secondsLeft <= kSoundPreloadSeconds) {
                platform::PreloadSoundLibraries();
            }
            if (u.countdownText != countdownText_) {
                countdownText_ = u.countdownText;
                statusLine_->setText(QString::fromStdString(countdownText_));
            }
            SetCaption(u.caption);
            break;
    }
    UpdateStatusColour();
    CheckDueBell();
}

void CChimkoView::InvalidateClock() {
    if (window()->isMinimized()) {
        wasMinimized_ = true;
        return;
    }
    const bool restored = wasMinimized_;
    wasMinimized_ = false;
    const CClockBand::TickRepaint r =
        CClockBand::AreasForTick(tickTime_, previousTickTime_, DayStartHour(doc_.options), restored);
    previousTickTime_ = tickTime_;
    if (r.areas == 0 || !band_) return;
    if (r.dateLinePending) dateLinePending_ = true;
    partialPaint_ = (r.areas & CClockBand::kBand) == 0;
    update(band_->AreaRegion(r.areas));
}

void CChimkoView::UpdateStatusColour() {
    if (statusColour_ == shownStatusColour_) return;
    shownStatusColour_ = statusColour_;
    QPalette p = QApplication::palette(statusLine_);
    if (statusColour_ >= 1 && statusColour_ <= 3) p = WithOwnField(p, kStatusBrushes[statusColour_]);
    statusLine_->setPalette(p);
}

void CChimkoView::SetCaption(const std::string& utf8) {
    const QString caption = QString::fromStdString(utf8);
    if (caption == shownCaption_) return;
    shownCaption_ = caption;
    platform::SetWindowCaption(window(), caption);
}

void CChimkoView::ShowNotice(const char* text) { prompt_.Show(text); }

// ---------------------------------------------------------------------------
// Scheduler host

void CChimkoView::FireBell() {
    if (!queue_.Slot()) return;
    // The sequence frees the slot after its switch step; from there on the
    // next bell may be handed over, also while this bell waits for the user.
    if (ringer_) {
        ringer_->Ring(queue_.Slot());
    } else {
        queue_.ReleaseSlot();
    }
}

void CChimkoView::CheckDueBell() {
    const DueCheck due = CheckDue(queue_, tickTime_);
    if (due.state != DueState::Due) return;
    // The ring may run a nested loop in which further ticks hand over and
    // rebuild; the tick settles from the state it finds afterwards.
    if (due.handedOver) FireBell();
    const DueSettled settled = SettleDue(doc_, queue_, tickTime_);
    if (!settled.passedOver.empty()) PassedOver(settled.passedOver);
    if (settled.rebuilt) FillLists();
}

void CChimkoView::PassedOver(const std::vector<ScheduleRow>& rows) {
    // Listed once: on standard error (the session's log), and as a desktop
    // notification when that option is on, else in a message window that
    // waits for nobody.
    const std::vector<std::string> lines = PassedOverLines(rows);
    std::string body;
    for (const std::string& line : lines) body += line + "\n";
    const std::string text = std::string(kPassedOverHeading) + "\n" + body;
    std::fprintf(stderr, "Chimko: %s", text.c_str());
    if (textNotice_ &&
        textNotice_(QString::fromUtf8(kPassedOverHeading), QString::fromStdString(body).trimmed()))
        return;
    auto* window = new CAlarmMsgDlg(prompt_);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->messageText = QString::fromStdString(text);
    // Beside, not over, the window of the bell that rang late (the bells'
    // windows start at the first cascade place).
    window->cascadeIndex = 8;
    window->show();
}

void CChimkoView::RefreshSchedule() {
    chimko::RefreshSchedule(doc_, queue_, doc_.Clock().Now());
    FillLists();
}

void CChimkoView::AfterSettingsLoaded() {
    queue_.ReleaseSlot();
    RefreshSchedule();
    ShowListTitle();
}

void CChimkoView::FillLists() {
    if (frame_.sizeMode != 0) return;

    scheduleList_->setUpdatesEnabled(false);
    scheduleList_->clear();
    QList<QTreeWidgetItem*> items;
    for (const ScheduleListRow& r :
         ScheduleListRows(doc_, queue_.Table(), extendedDisplay_, mainBellsOnly_)) {
        auto* item = new QTreeWidgetItem;
        SetRowTexts(item, {&r.kind, &r.date, &r.time, &r.marks, &r.title});
        items.push_back(item);
    }
    scheduleList_->addTopLevelItems(items);
    scheduleList_->setUpdatesEnabled(true);

    settingsList_->setUpdatesEnabled(false);
    settingsList_->clear();
    items.clear();
    for (const SettingsListRow& r : SettingsListRows(doc_)) {
        auto* item = new QTreeWidgetItem;
        SetRowTexts(item, {&r.number, &r.time, &r.repeat, &r.marks, &r.title});
        items.push_back(item);
    }
    settingsList_->addTopLevelItems(items);
    settingsList_->setUpdatesEnabled(true);
}

CChimkoView::ListPlace CChimkoView::SavePlace(QTreeWidget* list) {
    ListPlace place;
    QTreeWidgetItem* top = list->itemAt(0, 0);
    place.top = top ? list->indexOfTopLevelItem(top) : -1;
    QTreeWidgetItem* current = list->currentItem();
    place.mark = current ? list->indexOfTopLevelItem(current) : -1;
    return place;
}

void CChimkoView::RestorePlace(QTreeWidget* list, const ListPlace& place) {
    if (place.top >= 0 && place.top < list->topLevelItemCount()) {
        list->scrollToItem(list->topLevelItem(place.top), QAbstractItemView::PositionAtTop);
    }
    if (place.mark >= 0 && place.mark < list->topLevelItemCount()) {
        QTreeWidgetItem* item = list->topLevelItem(place.mark);
        list->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        item->setSelected(true);
    }
}

// ---------------------------------------------------------------------------
// Layouts and size modes

void CChimkoView::NormalLayout() {
    const int w = width();
    const int h = initialised_ ? window()->height() - frameChromeHeight_ : height();
    tab_->setGeometry(FormPlaces::kTab.For(w, h));
    scheduleList_->setGeometry(FormPlaces::kScheduleList.For(w, h));
    settingsList_->setGeometry(FormPlaces::kSettingsList.For(w, h));
    extendedButton_->setGeometry(FormPlaces::kExtendedButton.For(w, h));
    bellKindButton_->setGeometry(FormPlaces::kBellKindButton.For(w, h));
    extendedButton_->hide();
    bellKindButton_->hide();
    copyButton_->setGeometry(FormPlaces::kCopyButton.For(w, h));
    // A font with a taller line than the template fonts' gets its line, short
    // of the lists below the row.
    QRect paste = FormPlaces::kPasteEdit.For(w, h);
    paste.setHeight(std::clamp(platform::NeededTextHeight(pasteEdit_), paste.height(),
                               FormPlaces::kScheduleList.top - paste.top() - 1));
    pasteEdit_->setGeometry(paste);
    pasteButton_->setGeometry(FormPlaces::kPasteButton.For(w, h));
    listCaption_->setGeometry(FormPlaces::kListCaption.For(w, h));
    tab_->show();
    listCaption_->show();
}

void CChimkoView::ReducedLayout() {
    for (QWidget* c :
         std::initializer_list<QWidget*>{tab_, scheduleList_, settingsList_, extendedButton_, bellKindButton_,
                                         copyButton_, pasteButton_, pasteEdit_, listCaption_}) {
        c->hide();
        c->setGeometry(FormPlaces::kParked.For(0, 0));
    }
}

void CChimkoView::ApplySizeMode() {
    frame_.sizeChangePending = 0;
    QWidget* frame = window();
    const int w = frame->width();
    switch (frame_.sizeMode) {
        case 1:
            // Down to the caption and the menu.
            ReducedLayout();
            frame->setFixedSize(w, frameChromeHeight_);
            break;
        case 2:
            // The clock, the date line and the calendar stay visible.
            ReducedLayout();
            frame->setFixedSize(w, frameChromeHeight_ + kBandHeight);
            break;
        default:
            frame->setFixedSize(w, normalFrameHeight_);
            NormalLayout();
            FillLists();
            ShowListTitle();
            break;
    }
}

void CChimkoView::ShowListTitle() {
    // In the reduced layout the page's controls stay hidden; the return to
    // normal size shows them.
    const bool visible = frame_.sizeMode == 0;
    tab_->setVisible(visible);
    listCaption_->setVisible(visible);
    QString caption;
    if (tab_->currentIndex() == 0) {
        settingsList_->hide();
        copyButton_->hide();
        pasteButton_->hide();
        pasteEdit_->hide();
        const int h = extendedDisplay_ ? DayStartHour(doc_.options) : 0;
        caption = QString::asprintf(extendedDisplay_ ? "拡張24時間表示(%02d:00-%02d:59)"
                                                     : "一般24時間表示(%02d:00-%02d:59)",
                                    h, h + 23) +
                  (mainBellsOnly_ ? QStringLiteral("  本鈴のみ") : QStringLiteral("  本鈴&予鈴"));
        scheduleList_->setVisible(visible);
        extendedButton_->setVisible(visible);
        bellKindButton_->setVisible(visible);
    } else {
        scheduleList_->hide();
        extendedButton_->hide();
        bellKindButton_->hide();
        caption = QString::fromUtf8(kSettingsCaption);
        settingsList_->setVisible(visible);
        copyButton_->setVisible(visible);
        pasteButton_->setVisible(visible);
        pasteEdit_->setVisible(visible);
    }
    listCaption_->setText(caption);
    UpdateControls();
}

void CChimkoView::UpdateControls() {
    pasteEdit_->setText(QString::number(pasteSource_));
    const QString status = QString::fromStdString(countdownText_);
    if (statusLine_->text() != status) statusLine_->setText(status);
}

void CChimkoView::OnTabChanged() { ShowListTitle(); }

// ---------------------------------------------------------------------------
// Commands

bool CChimkoView::OnCommand(FrameCommand id) {
    switch (id) {
        case FrameCommand::NewSetting: OnNewSetting(); return true;
        case FrameCommand::KitchenSetting: OnKitchenSetting(); return true;
        case FrameCommand::Options: OnOptions(); return true;
        case FrameCommand::ToolSettings: OnToolSettings(); return true;
        case FrameCommand::OpenProgramFolder: OnOpenProgramFolder(false); return true;
        case FrameCommand::OpenProgramFolderQuit: OnOpenProgramFolder(true); return true;
        case FrameCommand::AlarmFileReload: OnReload(); return true;
        case FrameCommand::AlarmFileForceWrite: ForceWriteAlarmFile(doc_, prompt_); return true;
        case FrameCommand::AlarmFileImport: OnImport(); return true;
        case FrameCommand::AlarmFileExport: ExportAlarmFile(doc_, prompt_); return true;
        case FrameCommand::NotifyDestinations:
            if (ringer_) ringer_->NotifyDestinationsCommand();
            return true;
        case FrameCommand::KitchenTimer:
            if (ringer_) ringer_->KitchenTimerCommand();
            return true;
        case FrameCommand::Ring: FireBell(); return true;
        case FrameCommand::KitchenTimerEnd:
            if (ringer_) ringer_->OnKitchenTimerEnd();
            return true;
        case FrameCommand::CountDown: OnCountDown(); return true;
        default: return false;
    }
}

void CChimkoView::OnNewSetting() {
    for (int i = 0; i < kSettingCount; ++i) {
        const AlarmSetting& s = doc_.settings[i];
        if (s.enabled == 0 && common::FieldText(s.title).empty()) {
            EditSetting(i);
            return;
        }
    }
    ShowNotice(kSettingsFull);
}

bool CChimkoView::EditSetting(int index) {
    if (index < 0 || index >= kSettingCount) return false;
    AlarmSetContext ctx{doc_.ProgramFolder(),
                        doc_.DataFolder(),
                        std::string(common::FieldText(doc_.dataFolder)),
                        &prompt_,
                        shell_,
                        &doc_.Clock()};
    // The address-book editor opens over the settings dialog, the window active then.
    platform::IPrompt* prompt = &prompt_;
    ctx.addressBookEditor = [prompt](const std::string& folder, const std::string& fileName,
                                     std::string& name, std::string& address) {
        return CAddressEditDlg::Edit(QApplication::activeWindow(), *prompt, folder, fileName, name, address);
    };
    // The dialog previews sounds with a player of its own, stopped when it ends.
    CSoundPlayer dialogPlayer;
    AlarmSetting edited = doc_.settings[index];
    if (!RunAlarmSetDialog(this, index + 1, edited, doc_.options, dialogPlayer, ctx)) return false;
    doc_.settings[index] = edited;
    doc_.SettingsChangedByUser();
    RefreshSchedule();
    return true;
}

void CChimkoView::OnKitchenSetting() {
    const int no = doc_.options.kitchenSettingNo;
    if (no >= 1 && no <= kSettingCount) EditSetting(no - 1);
}

void CChimkoView::OnOptions() {
    AlarmOptions edited = doc_.options;
    {
        // The previews' own player, for this command only: destroying it stops
        // a preview still sounding.
        CSoundPlayer player;
        if (!COptionDlg::Edit(this, edited, prompt_, doc_.ProgramFolder(), doc_.DataFolder(), player)) return;
    }
    const std::string oldPath(common::FieldText(doc_.options.alarmFilePath));
    doc_.options = edited;
    if (!common::SjisEqualsNoCase(oldPath, common::FieldText(edited.alarmFilePath)))
        EndIfQuitRequested(ReloadAlarmFile(doc_, prompt_, *this));
}

void CChimkoView::OnToolSettings() {
    std::string path(common::FieldText(doc_.options.shutdownToolPath));
    std::string params(common::FieldText(doc_.options.shutdownToolParams));
    if (!CToolSetDlg::Edit(this, path, params, prompt_)) return;
    common::SetFieldText(doc_.options.shutdownToolPath, path);
    common::SetFieldText(doc_.options.shutdownToolParams, params);
}

void CChimkoView::OnOpenProgramFolder(bool thenQuit) {
    // The folder of the user's files, which is the program folder unless that
    // one is read-only: the user comes here to copy or back up their files.
    const int r = shell_->Open(doc_.DataFolder(), std::string(), platform::ShowMode::Normal);
    if (!platform::ShellOpenSucceeded(r)) ShowNotice(kFolderOpenFailed);
    if (thenQuit) {
        frame_.confirmOnClose = 0;
        QMetaObject::invokeMethod(window(), "close", Qt::QueuedConnection);
    }
}

void CChimkoView::OnReload() { EndIfQuitRequested(ReloadAlarmFile(doc_, prompt_, *this)); }

void CChimkoView::OnImport() {
    if (const std::optional<AlarmLoadResult> r = ImportAlarmFile(doc_, prompt_, *this))
        EndIfQuitRequested(*r);
}

void CChimkoView::EndIfQuitRequested(AlarmLoadResult result) {
    // "No" to the rebuild question: the program ends without writing anything.
    if (result != AlarmLoadResult::Quit) return;
    frame_.confirmOnClose = 0;
    QMetaObject::invokeMethod(window(), "close", Qt::QueuedConnection);
}

int CChimkoView::SelectedSettingsRow() const {
    const QList<QTreeWidgetItem*> sel = settingsList_->selectedItems();
    return sel.isEmpty() ? -1 : settingsList_->indexOfTopLevelItem(sel.first());
}

void CChimkoView::OnCopy() {
    const int row = SelectedSettingsRow();
    pasteSource_ = row >= 0 ? row + 1 : 0;
    UpdateControls();
}

void CChimkoView::OnPaste() {
    bool ok = false;
    const int typed = pasteEdit_->text().trimmed().toInt(&ok);
    if (!ok) {
        ShowNotice(kIntegerRequired);
        pasteEdit_->setFocus();
        return;
    }
    pasteSource_ = typed;
    const int target = SelectedSettingsRow();
    if (target < 0) return;
    if (pasteSource_ < 1 || pasteSource_ > kSettingCount || pasteSource_ == target + 1) return;

    const ListPlace place{SavePlace(settingsList_).top, -1};
    const bool wasEnabled = doc_.settings[target].enabled != 0;
    doc_.settings[target] = doc_.settings[pasteSource_ - 1];
    doc_.settings[target].enabled = 0;  // a pasted setting is always disabled
    if (wasEnabled) {
        RefreshSchedule();
    } else {
        FillLists();
    }
    RestorePlace(settingsList_, place);
}

void CChimkoView::OnToggleExtendedDisplay() {
    extendedDisplay_ = !extendedDisplay_;
    const ListPlace place = SavePlace(scheduleList_);
    FillLists();
    RestorePlace(scheduleList_, place);
    ShowListTitle();
}

void CChimkoView::OnToggleMainBellsOnly() {
    mainBellsOnly_ = !mainBellsOnly_;
    FillLists();
    ShowListTitle();
}

void CChimkoView::OnSettingsListDoubleClick() {
    QTreeWidgetItem* current = settingsList_->currentItem();
    const int index = current ? settingsList_->indexOfTopLevelItem(current) : -1;
    const ListPlace place = SavePlace(settingsList_);
    if (EditSetting(index) && index >= 0 && index < kSettingCount) {
        RestorePlace(settingsList_, place);
        UpdateControls();
    }
}

void CChimkoView::OnScheduleListDoubleClick() {
    const QList<QTreeWidgetItem*> sel = scheduleList_->selectedItems();
    if (sel.isEmpty()) return;
    // "T05", "*05": the kind mark, then the setting number.
    const QString kind = sel.first()->text(0);
    if (kind.size() < 3) return;
    bool ok = false;
    const int no = kind.mid(1).toInt(&ok);
    if (!ok || no < 1 || no > kSettingCount) return;
    const ListPlace place = SavePlace(scheduleList_);
    if (EditSetting(no - 1)) RestorePlace(scheduleList_, place);
}

// ---------------------------------------------------------------------------
// Mouse and painting

void CChimkoView::FormDoubleClick(QPoint pos) {
    switch (CClockBand::DoubleClickHitAt(pos)) {
        case CClockBand::DoubleClickHit::RepaintBand:
            partialPaint_ = false;
            update(band_->AreaRect(CClockBand::kBand));
            break;
        case CClockBand::DoubleClickHit::Minimize: window()->showMinimized(); break;
        case CClockBand::DoubleClickHit::None: break;
    }
}

void CChimkoView::BandMouseRelease(QPoint pos) {
    const ClockHit hit = CClockBand::ReleaseHitAt(pos);
    switch (hit) {
        case ClockHit::PrevMonth:
        case ClockHit::CurrentMonth:
        case ClockHit::NextMonth:
            calendarOffset_ = ApplyCalendarHit(hit, calendarOffset_);
            update(band_->AreaRect(CClockBand::kCalendar));
            break;
        case ClockHit::StopSound:
            if (ringer_) {
                ringer_->StopSound();
            } else if (soundPlayer_) {
                soundPlayer_->Stop();
            }
            break;
        case ClockHit::None: break;
    }
}

void CChimkoView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) FormDoubleClick(event->position().toPoint());
    QWidget::mouseDoubleClickEvent(event);
}

void CChimkoView::mouseReleaseEvent(QMouseEvent* event) {
    BandMouseRelease(event->position().toPoint());
    QWidget::mouseReleaseEvent(event);
}

void CChimkoView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const std::optional<unsigned> painted = PaintRegion(painter, event->region());
    if (!painted) return;
    if (*painted & CClockBand::kDateLine) dateLinePending_ = false;
    partialPaint_ = false;
    // The status line on the band is opaque (it paints the band under itself),
    // and Qt may leave an opaque child out of its parent's region: the band
    // is whole on the screen once the rest of it is painted (the line, when
    // it is not up to date, is painted in the same pass).
    QRegion whole = event->region();
    if (statusLine_->isVisible()) whole += statusLine_->geometry();
    if (whole.contains(band_->AreaRect(CClockBand::kBand))) emit bandPainted();
}

std::optional<unsigned> CChimkoView::PaintRegion(QPainter& painter, const QRegion& region) const {
    // Below the band the form has the window's colour.
    const QRect bandArea = band_ ? band_->AreaRect(CClockBand::kBand) : QRect();
    const QRegion below = region - bandArea;
    for (const QRect& r : below) painter.fillRect(r, palette().window());
    const QRegion dirty = region & bandArea;
    if (dirty.isEmpty() || !band_) return std::nullopt;
    CClockBand::State state;
    state.time = partialPaint_ ? tickTime_ : doc_.Clock().Now();
    state.dayStartHour = DayStartHour(doc_.options);
    state.calendarOffset = calendarOffset_;
    return band_->Paint(painter, dirty, state);
}

}  // namespace chimko
