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
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTreeWidget>
#include <cstring>
#include <ctime>

#include "chimko/actions/sound_player.h"
#include "chimko/scheduler/clock_texts.h"
#include "chimko/scheduler/list_texts.h"
#include "chimko/scheduler/schedule.h"
#include "chimko/ui/clock_band.h"
#include "common/fixed_text.h"
#include "common/sjis.h"

namespace chimko {

namespace {

constexpr char kSettingsFull[] = "設定個数が満杯です。";
constexpr char kFolderOpenFailed[] = "Explore.exe が起動できませんでした。";
constexpr char kIntegerRequired[] = "整数を入力してください。";
constexpr char kSchedulePage[] = "アラーム実行予定表";
constexpr char kSettingsPage[] = "アラーム設定一覧表";
constexpr char kSettingsCaption[] = "アラーム設定一覧表 [●：有効  …：無効]";

QString Sjis(std::string_view sjis) { return QString::fromStdString(common::SjisToUtf8Lossy(sjis)); }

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
    for (const std::string* t : texts) item->setText(col++, Sjis(*t));
}

}  // namespace

CChimkoView::CChimkoView(CChimkoDoc& doc, QWidget* parent)
    : QWidget(parent), doc_(doc), shell_(&platform::SystemShellOpener::Instance()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    clockTimer_.setSingleShot(true);
    clockTimer_.setTimerType(Qt::PreciseTimer);
    connect(&clockTimer_, &QTimer::timeout, this, &CChimkoView::OnClockTimer);
    CreateControls();
}

CChimkoView::~CChimkoView() { RunShutdownSteps(); }

void CChimkoView::CreateControls() {
    // Created in the form's order, so that the lists and buttons lie above the tab.
    statusLine_ = new QLineEdit(this);
    statusLine_->setReadOnly(true);
    statusLine_->setAlignment(Qt::AlignCenter);
    statusLine_->setFocusPolicy(Qt::NoFocus);
    statusLine_->setGeometry(0, 90, 380, 25);

    tab_ = new QTabWidget(this);
    tab_->addTab(new QWidget, QString::fromUtf8(kSchedulePage));
    tab_->addTab(new QWidget, QString::fromUtf8(kSettingsPage));
    connect(tab_, &QTabWidget::currentChanged, this, [this] { OnTabChanged(); });

    scheduleList_ = MakeList(this);
    settingsList_ = MakeList(this);
    connect(scheduleList_, &QTreeWidget::itemDoubleClicked, this, [this] { OnScheduleListDoubleClick(); });
    connect(settingsList_, &QTreeWidget::itemDoubleClicked, this, [this] { OnSettingsListDoubleClick(); });

    listCaption_ = new QLabel(this);
    listCaption_->setTextFormat(Qt::PlainText);

    extendedButton_ = new QPushButton(QStringLiteral("日時表示切替"), this);
    bellKindButton_ = new QPushButton(QStringLiteral("鈴種表示切替"), this);
    copyButton_ = new QPushButton(QStringLiteral("コピー"), this);
    pasteEdit_ = new QLineEdit(this);
    pasteEdit_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{0,9}")), pasteEdit_));
    pasteButton_ = new QPushButton(QStringLiteral("貼付"), this);
    connect(extendedButton_, &QPushButton::clicked, this, [this] { OnToggleExtendedDisplay(); });
    connect(bellKindButton_, &QPushButton::clicked, this, [this] { OnToggleMainBellsOnly(); });
    connect(copyButton_, &QPushButton::clicked, this, [this] { OnCopy(); });
    connect(pasteButton_, &QPushButton::clicked, this, [this] { OnPaste(); });
    for (QPushButton* b : {extendedButton_, bellKindButton_, copyButton_, pasteButton_}) {
        b->setAutoDefault(false);
    }

    // Kitchen timer countdowns 0, 1, 2: hidden until a timer runs.
    const QRect kitchenRects[3] = {{0, 66, 145, 24}, {145, 66, 145, 24}, {290, 66, 144, 24}};
    for (int i = 0; i < 3; ++i) {
        auto* e = new QLineEdit(this);
        e->setReadOnly(true);
        e->setGeometry(kitchenRects[i]);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, QColor::fromRgb(kStatusBrushes[3]));
        e->setPalette(p);
        e->hide();
        kitchenEdits_[i] = e;
    }
}

// ---------------------------------------------------------------------------
// Start-up and shutdown

void CChimkoView::OnInitialUpdate() {
    if (initialised_) return;
    initialised_ = true;

    QWidget* frame = window();
    frame->move(doc_.options.windowLeft, doc_.options.windowTop);
    if (frame->layout()) frame->layout()->activate();
    normalFrameHeight = frame->height();
    frameChromeHeight = frame->height() - height();
    doc_.sizeChangePending = 0;

    CreateFontsAndAreas();
    extendedDisplay = doc_.options.extendedViewAtStart ? 1 : 0;
    mainBellsOnly = 0;
    NormalLayout();
    tab_->setCurrentIndex(0);
    AddListColumns();
    soundPlayer_ = std::make_unique<CSoundPlayer>();

    messageCascade = 0;
    slot = FiringSlot{};
    for (int i = 0; i < 3; ++i) {
        kitchenRemaining[i] = -1;
        kitchenRunning[i] = 0;
    }
    statusColour = 0;
    minimizeCountdown = doc_.options.startMinimized ? 1 : 0;
    RefreshSchedule();
    ShowListTitle();

    if (!StartClockTimer()) ShowNotice(kTimerStartFailed);
    UpdateControls();
}

void CChimkoView::CreateFontsAndAreas() {
    // The band creates the three fonts and measures the date line's height.
    InstallFontSubstitutions();
    band_ = std::make_unique<CClockBand>();
    calendarArea = band_->AreaRect(CClockBand::kCalendar);
    dateLineArea = band_->AreaRect(CClockBand::kDateLine);
    hoursArea = band_->AreaRect(CClockBand::kHours);
    minutesArea = band_->AreaRect(CClockBand::kMinutes);
    secondsArea = band_->AreaRect(CClockBand::kSeconds);
    bandArea = band_->AreaRect(CClockBand::kBand);
}

void CChimkoView::AddListColumns() {
    auto setColumns = [](QTreeWidget* list, const QStringList& names, std::initializer_list<int> units) {
        list->setColumnCount(names.size());
        list->setHeaderLabels(names);
        const int u = (list->width() - 2 * list->frameWidth()) / 41;
        int col = 0;
        for (int n : units) list->setColumnWidth(col++, n * u);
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
    if (soundPlayer_) soundPlayer_->Stop();
    QWidget* frame = window();
    // A minimised frame stores its restored position.
    const QPoint pos =
        frame->isMinimized() ? frame->normalGeometry().topLeft() : frame->frameGeometry().topLeft();
    WriteFilesAtExit(doc_, pos.x(), pos.y());
    QApplication::beep();
}

// ---------------------------------------------------------------------------
// The clock

int CChimkoView::MsToNextTick(long microsInSecond) {
    const long phase = microsInSecond % (kTickMs * 1000L);
    const long remaining = kTickMs * 1000L - phase;
    return static_cast<int>((remaining + 999) / 1000);
}

bool CChimkoView::StartClockTimer() {
    clockRunning_ = true;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    ArmClockTimer(MsToNextTick(ts.tv_nsec / 1000));
    return true;
}

void CChimkoView::StopClockTimer() {
    clockRunning_ = false;
    clockTimer_.stop();
}

void CChimkoView::ArmClockTimer(int ms) { clockTimer_.start(ms); }

void CChimkoView::OnClockTimer() {
    if (!clockRunning_) return;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    const long micros = ts.tv_nsec / 1000;
    const long phase = micros % (kTickMs * 1000L);
    if (phase > kTickMs * 1000L - 10000) {
        // Woke up just before the boundary (the wall clock was slewed): wait for it.
        ArmClockTimer(MsToNextTick(micros));
        return;
    }
    // Armed before the tick: a bell's modal window inside the tick keeps the clock going.
    ArmClockTimer(MsToNextTick(micros));
    Tick();
}

void CChimkoView::Tick() {
    if (minimizeCountdown > 0) {
        if (--minimizeCountdown == 0) window()->showMinimized();
    }
    tickTime = doc_.Clock().Now();
    OnCountDown();
    InvalidateClock();
    if (doc_.sizeChangePending == 1) ApplySizeMode();
    // An open audio device keeps a mixing thread busy: give it back while silent.
    if (soundPlayer_) soundPlayer_->ReleaseDeviceIfIdle();
}

void CChimkoView::OnCountDown() {
    const CountdownUpdate u = MakeCountdownUpdate(doc_, tickTime);
    statusColour = u.statusColour;
    switch (u.state) {
        case CountdownUpdate::State::NothingScheduled: SetCaption(u.caption); break;
        case CountdownUpdate::State::Due: break;
        case CountdownUpdate::State::Counting:
            if (u.countdownText != countdownText) {
                countdownText = u.countdownText;
                statusLine_->setText(QString::fromStdString(countdownText));
            }
            SetCaption(u.caption);
            break;
    }
    UpdateStatusColour();
    CheckDue(doc_, slot, tickTime, *this);
}

void CChimkoView::InvalidateClock() {
    if (window()->isMinimized()) {
        wasMinimized = 1;
        return;
    }
    const bool restored = wasMinimized == 1;
    wasMinimized = 0;
    const CClockBand::TickRepaint r =
        CClockBand::AreasForTick(tickTime, previousTickTime_, doc_.options.dayStartHour, restored);
    previousTickTime_ = tickTime;
    if (r.areas == 0 || !band_) return;
    if (r.dateLinePending) dateLinePending = 1;
    partialPaint = (r.areas & CClockBand::kBand) ? 0 : 1;
    update(band_->AreaRegion(r.areas));
}

void CChimkoView::UpdateStatusColour() {
    if (statusColour == shownStatusColour_) return;
    shownStatusColour_ = statusColour;
    QPalette p = QApplication::palette(statusLine_);
    if (statusColour >= 1 && statusColour <= 3) {
        p.setColor(QPalette::Base, QColor::fromRgb(kStatusBrushes[statusColour]));
    }
    statusLine_->setPalette(p);
}

void CChimkoView::SetCaption(const std::string& utf8) {
    const QString caption = QString::fromStdString(utf8);
    if (caption == shownCaption_) return;
    shownCaption_ = caption;
    window()->setWindowTitle(caption);
}

void CChimkoView::ShowNotice(const char* text) { doc_.Prompt().Show(text); }

// ---------------------------------------------------------------------------
// Scheduler host

void CChimkoView::FireBell() {
    const int n = slot.firingSettingNo;
    const int b = slot.firingIsPreBell;
    if (b == -1) return;
    // Taken: from here on the next bell may be handed over, also while this
    // bell's later steps wait for the user.
    slot.firingIsPreBell = -1;
    if (hooks.runFiringSequence) hooks.runFiringSequence(n, b);
}

void CChimkoView::RefreshSchedule() { chimko::RefreshSchedule(doc_, doc_.Clock().Now(), *this); }

void CChimkoView::AfterSettingsLoaded() {
    slot = FiringSlot{};
    RefreshSchedule();
    ShowListTitle();
}

void CChimkoView::FillLists() {
    if (doc_.sizeMode != 0) return;

    scheduleList_->setUpdatesEnabled(false);
    scheduleList_->clear();
    QList<QTreeWidgetItem*> items;
    for (const ScheduleListRow& r : ScheduleListRows(doc_, extendedDisplay == 1, mainBellsOnly == 1)) {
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
    const int h = initialised_ ? window()->height() - frameChromeHeight : height();
    tab_->setGeometry(0, 116, w, h - 116);
    scheduleList_->setGeometry(4, 164, w - 8, h - 168);
    settingsList_->setGeometry(4, 164, w - 8, h - 168);
    extendedButton_->setGeometry(w - 200, 140, 95, 22);
    bellKindButton_->setGeometry(w - 100, 140, 95, 22);
    extendedButton_->hide();
    bellKindButton_->hide();
    copyButton_->setGeometry(w - 135, 140, 40, 20);
    pasteEdit_->setGeometry(w - 90, 140, 40, 20);
    pasteButton_->setGeometry(w - 45, 140, 40, 20);
    listCaption_->setGeometry(4, 144, w - 205, 20);
    tab_->show();
    listCaption_->show();
}

void CChimkoView::ReducedLayout() {
    for (QWidget* c :
         std::initializer_list<QWidget*>{tab_, scheduleList_, settingsList_, extendedButton_, bellKindButton_,
                                         copyButton_, pasteButton_, pasteEdit_, listCaption_}) {
        c->hide();
        c->setGeometry(10, 10, 30, 30);
    }
}

void CChimkoView::ApplySizeMode() {
    doc_.sizeChangePending = 0;
    QWidget* frame = window();
    const int w = frame->width();
    switch (doc_.sizeMode) {
        case 1:
            // Down to the caption and the menu.
            ReducedLayout();
            frame->setFixedSize(w, frameChromeHeight);
            break;
        case 2:
            // The clock, the date line and the calendar stay visible.
            ReducedLayout();
            frame->setFixedSize(w, frameChromeHeight + kBandHeight);
            break;
        default:
            frame->setFixedSize(w, normalFrameHeight);
            NormalLayout();
            FillLists();
            ShowListTitle();
            break;
    }
}

void CChimkoView::ShowListTitle() {
    // In the reduced layout the page's controls stay hidden; the return to
    // normal size shows them.
    const bool visible = doc_.sizeMode == 0;
    tab_->setVisible(visible);
    listCaption_->setVisible(visible);
    QString caption;
    if (tab_->currentIndex() == 0) {
        settingsList_->hide();
        copyButton_->hide();
        pasteButton_->hide();
        pasteEdit_->hide();
        const int h = extendedDisplay == 1 ? doc_.options.dayStartHour : 0;
        caption = QString::asprintf(extendedDisplay == 1 ? "拡張24時間表示(%02d:00-%02d:59)"
                                                         : "一般24時間表示(%02d:00-%02d:59)",
                                    h, h + 23) +
                  (mainBellsOnly == 1 ? QStringLiteral("  本鈴のみ") : QStringLiteral("  本鈴&予鈴"));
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
    pasteEdit_->setText(QString::number(pasteSource));
    const QString status = QString::fromStdString(countdownText);
    if (statusLine_->text() != status) statusLine_->setText(status);
}

void CChimkoView::OnTabChanged() { ShowListTitle(); }

// ---------------------------------------------------------------------------
// Commands

bool CChimkoView::OnCommand(int id) {
    switch (id) {
        case 32773: OnNewSetting(); return true;
        case 32797: OnKitchenSetting(); return true;
        case 32771: OnOptions(); return true;
        case 32805: OnToolSettings(); return true;
        case 32776: OnOpenProgramFolder(false); return true;
        case 32796: OnOpenProgramFolder(true); return true;
        case 32803: OnReload(); return true;
        case 32804: ForceWriteAlarmFile(doc_); return true;
        case 32808: OnImport(); return true;
        case 32809: ExportAlarmFile(doc_); return true;
        case 32806:
            if (hooks.notifyDestinationsCommand) hooks.notifyDestinationsCommand();
            return true;
        case 32810:
            if (hooks.kitchenTimerCommand) hooks.kitchenTimerCommand();
            return true;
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
    if (!hooks.editSettingDialog) return false;
    // The dialog previews sounds with a player of its own, stopped when it ends.
    CSoundPlayer dialogPlayer;
    AlarmSetting edited = doc_.settings[index];
    if (!hooks.editSettingDialog(index + 1, edited, doc_.options, dialogPlayer)) return false;
    doc_.settings[index] = edited;
    RefreshSchedule();
    return true;
}

void CChimkoView::OnKitchenSetting() {
    const int no = doc_.options.kitchenSettingNo;
    if (no >= 1 && no <= kSettingCount) EditSetting(no - 1);
}

void CChimkoView::OnOptions() {
    if (!hooks.optionsDialog) return;
    AlarmOptions edited = doc_.options;
    if (!hooks.optionsDialog(edited)) return;
    const std::string oldPath(common::FieldText(doc_.options.alarmFilePath));
    doc_.options = edited;
    if (!common::SjisEqualsNoCase(oldPath, common::FieldText(edited.alarmFilePath)))
        ReloadAlarmFile(doc_, *this);
}

void CChimkoView::OnToolSettings() {
    if (!hooks.toolSettingsDialog) return;
    std::string path(common::FieldText(doc_.options.shutdownToolPath));
    std::string params(common::FieldText(doc_.options.shutdownToolParams));
    if (!hooks.toolSettingsDialog(path, params)) return;
    common::SetFieldText(doc_.options.shutdownToolPath, path);
    common::SetFieldText(doc_.options.shutdownToolParams, params);
}

void CChimkoView::OnOpenProgramFolder(bool thenQuit) {
    const int r = shell_->Open(doc_.ProgramFolder(), std::string(), platform::ShowMode::Normal);
    if (!platform::ShellOpenSucceeded(r)) ShowNotice(kFolderOpenFailed);
    if (thenQuit) {
        doc_.confirmOnClose = 0;
        QMetaObject::invokeMethod(window(), "close", Qt::QueuedConnection);
    }
}

void CChimkoView::OnReload() { ReloadAlarmFile(doc_, *this); }

void CChimkoView::OnImport() { ImportAlarmFile(doc_, *this); }

int CChimkoView::SelectedSettingsRow() const {
    const QList<QTreeWidgetItem*> sel = settingsList_->selectedItems();
    return sel.isEmpty() ? -1 : settingsList_->indexOfTopLevelItem(sel.first());
}

void CChimkoView::OnCopy() {
    const int row = SelectedSettingsRow();
    pasteSource = row >= 0 ? row + 1 : 0;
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
    pasteSource = typed;
    const int target = SelectedSettingsRow();
    if (target < 0) return;
    if (pasteSource < 1 || pasteSource > kSettingCount || pasteSource == target + 1) return;

    const ListPlace place{SavePlace(settingsList_).top, -1};
    const bool wasEnabled = doc_.settings[target].enabled != 0;
    doc_.settings[target] = doc_.settings[pasteSource - 1];
    doc_.settings[target].enabled = 0;  // a pasted setting is always disabled
    if (wasEnabled) {
        RefreshSchedule();
    } else {
        FillLists();
    }
    RestorePlace(settingsList_, place);
}

void CChimkoView::OnToggleExtendedDisplay() {
    extendedDisplay = extendedDisplay == 1 ? 0 : 1;
    const ListPlace place = SavePlace(scheduleList_);
    FillLists();
    RestorePlace(scheduleList_, place);
    ShowListTitle();
}

void CChimkoView::OnToggleMainBellsOnly() {
    mainBellsOnly = mainBellsOnly == 1 ? 0 : 1;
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
    const int x = pos.x(), y = pos.y();
    if ((x >= 215 && x <= 424 && y >= 10 && y <= 37) || (x >= 255 && x <= 413 && y >= 38 && y <= 72)) {
        partialPaint = 0;
        update(bandArea);
    } else if (x >= 150 && x <= 199 && y >= 0 && y <= 89) {
        window()->showMinimized();
    }
}

void CChimkoView::BandMouseRelease(QPoint pos) {
    const ClockHit hit = HitTestClockBand(pos.x(), pos.y());
    switch (hit) {
        case ClockHit::PrevMonth:
        case ClockHit::CurrentMonth:
        case ClockHit::NextMonth:
            calendarOffset = ApplyCalendarHit(hit, calendarOffset);
            update(calendarArea);
            break;
        case ClockHit::StopSound:
            if (soundPlayer_) soundPlayer_->Stop();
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
    // Below the band the form has the window's colour.
    const QRegion below = event->region() - bandArea;
    for (const QRect& r : below) painter.fillRect(r, palette().window());
    const QRegion dirty = event->region() & bandArea;
    if (dirty.isEmpty() || !band_) return;
    CClockBand::State state;
    state.time = partialPaint == 1 ? tickTime : doc_.Clock().Now();
    state.dayStartHour = doc_.options.dayStartHour;
    state.calendarOffset = calendarOffset;
    const unsigned painted = band_->Paint(painter, dirty, state);
    if (painted & CClockBand::kDateLine) dateLinePending = 0;
    partialPaint = 0;
    if (dirty.contains(bandArea)) emit bandPainted();
}

}  // namespace chimko
