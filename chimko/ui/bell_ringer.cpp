#include "chimko/ui/bell_ringer.h"

#include <QEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <utility>

#include "chimko/actions/mail_handoff.h"
#include "chimko/actions/program_launch.h"
#include "chimko/actions/switch_setting.h"
#include "chimko/ui/alarm_msg_dlg.h"
#include "chimko/ui/desktop_notifier.h"
#include "chimko/ui/kitchen_timer_dlg.h"
#include "chimko/ui/notify_dest_dlg.h"
#include "common/fixed_text.h"
#include "platform/qt/sjis_text.h"

namespace chimko {

namespace {

constexpr int kKitchenTickMs = 100;
constexpr size_t kKeptNotices = 64;
// How often the waiting sequence looks whether the notice has ended.
constexpr int kNoticePollMs = 5;

// What the notice worker and the waiting sequence share. The worker touches
// nothing else, so a program that ends while a notice is still being retried
// leaves the worker nothing to trip over.
struct NoticeRun {
    std::atomic<bool> done{false};
    std::atomic<ActionOutcome> result{ActionOutcome::Failed};
};

}  // namespace

CBellRinger::CBellRinger(CChimkoDoc& doc, CSoundPlayer& player, RingerViewSide view, QObject* parent)
    : QObject(parent),
      doc_(doc),
      player_(player),
      view_(std::move(view)),
      shell_(&platform::SystemShellOpener::Instance()),
      messageWindow_(this),
      ringActions_(this),
      noticeSender_(nullptr),
      noticePause_(SleepPause),
      kitchen_(*this) {
    for (int k = 0; k < kKitchenTimerCount; ++k) {
        kitchenTickers_[k].setTimerType(Qt::PreciseTimer);
        connect(&kitchenTickers_[k], &QTimer::timeout, this, [this, k] { OnKitchenTick(k); });
        if (QLineEdit* e = view_.kitchenEdit ? view_.kitchenEdit(k) : nullptr) e->installEventFilter(this);
    }
}

CBellRinger::~CBellRinger() { StopAllKitchenTimers(); }

// ---------------------------------------------------------------------------
// Commands

void CBellRinger::Ring(int settingNo, BellKind kind) {
    rings_.push_back({});
    RunRing(*ringActions_, settingNo, kind);
    rings_.pop_back();
}

void CBellRinger::OnKitchenTimerEnd() {
    const int k = kitchen_.kitchenIndex;
    if (k == kKitchenStandard) {
        // The kitchen sound (when the option names one) starts with the message.
        const bool sounds = !common::FieldText(doc_.options.kitchenSound).empty();
        const uint64_t sound = sounds ? ++soundGeneration_ : 0;
        const uint64_t notice = SendNotice(KitchenEndDesktopNotice(doc_, doc_.Clock().Now()), sound);
        const uint64_t outer = std::exchange(windowNotice_, notice);
        RingStandardKitchenEnd(doc_, player_, *messageWindow_, cascade_);
        windowNotice_ = outer;
        // Its window has been answered.
        CloseNotice(notice);
        RepaintBand();
        return;
    }
    rings_.push_back({.kitchenEnd = true});
    RunEventKitchenRing(*ringActions_, doc_.options.kitchenSettingNo, EventTimerBellKind(k));
    rings_.pop_back();
}

uint64_t CBellRinger::SendNotice(const DesktopNotice& notice, uint64_t soundToken) {
    if (!notifier_) return 0;
    std::function<void()> onStop;
    if (soundToken != 0) {
        onStop = [self = QPointer<CBellRinger>(this), soundToken] {
            // A later bell's sound, or a stop since, leaves this one nothing to end.
            if (self && self->soundGeneration_ == soundToken) self->StopSound();
        };
    }
    // The key is known only once the notifier returns it.
    auto key = std::make_shared<uint64_t>(0);
    std::function<void()> onShow = [self = QPointer<CBellRinger>(this), key] {
        if (self) self->ShowNoticeWindow(*key);
    };
    *key = notifier_->NotifyBell(notice, std::move(onStop), std::move(onShow));
    if (*key != 0) notices_.push_back({*key, soundToken, nullptr});
    // Notices of bells that had neither a window nor a sound stay with the
    // desktop; the oldest are forgotten here.
    if (notices_.size() > kKeptNotices) notices_.erase(notices_.begin());
    return *key;
}

void CBellRinger::CloseNotice(uint64_t key) {
    if (key == 0) return;
    const auto it =
        std::find_if(notices_.begin(), notices_.end(), [key](const OpenNotice& n) { return n.key == key; });
    if (it == notices_.end()) return;
    notices_.erase(it);
    if (notifier_) notifier_->CloseBell(key);
}

void CBellRinger::CloseNoticesOfSound(uint64_t soundToken) {
    if (soundToken == 0) return;
    std::vector<uint64_t> keys;
    for (const OpenNotice& n : notices_) {
        if (n.sound == soundToken) keys.push_back(n.key);
    }
    for (uint64_t key : keys) CloseNotice(key);
}

void CBellRinger::StopSound() {
    const bool sounding = !player_.IsIdle();
    player_.Stop();
    if (sounding) CloseNoticesOfSound(soundGeneration_);
}

void CBellRinger::ShowNoticeWindow(uint64_t key) {
    QWidget* w = nullptr;
    for (const OpenNotice& n : notices_) {
        if (n.key == key) w = n.window;
    }
    // Without a message window (a kitchen timer's end) the main window comes up.
    if (!w && view_.window) w = view_.window() ? view_.window()->window() : nullptr;
    if (!w) return;
    if (w->isMinimized()) w->showNormal();
    w->show();
    w->raise();
    w->activateWindow();
}

void CBellRinger::KitchenTimerCommand() {
    RunKitchenTimerCommand(kitchen_, doc_.options, doc_.Prompt(), view_.window ? view_.window() : nullptr);
}

void CBellRinger::NotifyDestinationsCommand() {
    CNotifyDestDlg::Edit(view_.window ? view_.window() : nullptr, doc_.options, doc_.Prompt());
}

void CBellRinger::StopAllKitchenTimers() {
    for (int k = 0; k < kKitchenTimerCount; ++k) {
        if (kitchen_.IsRunning(k)) kitchen_.StopKitchenTimer(k);
        kitchenTickers_[k].stop();
    }
}

// ---------------------------------------------------------------------------
// The steps of a bell

ActionOutcome CBellRinger::StartKitchenFromSetting(int settingNo, BellKind kind) {
    return chimko::StartKitchenFromSetting(doc_, kitchen_, settingNo, kind);
}

ActionOutcome CBellRinger::SwitchOtherSetting(int settingNo, BellKind kind) {
    return chimko::SwitchOtherSetting(doc_, settingNo, kind);
}

void CBellRinger::ReleaseSlot() {
    if (view_.releaseSlot) view_.releaseSlot();
}

ActionOutcome CBellRinger::SendAlarmMail(int settingNo, BellKind kind) {
    const AlarmMailResult r = chimko::SendAlarmMail(doc_, *shell_, doc_.Clock(), settingNo, kind);
    platform::ShowStatus(doc_.Prompt(), r.status);
    // A mail that could not be handed over: a bell waits for nobody.
    if (!r.problem.empty()) {
        std::fprintf(stderr, "Chimko: アラーム設定 %d の%sのメールを渡しませんでした: %s\n", settingNo,
                     kind == BellKind::Pre ? "予鈴" : "本鈴", r.problem.c_str());
    }
    return r.action;
}

ActionOutcome CBellRinger::LaunchAlarmProgram(int settingNo, BellKind kind) {
    std::string problem;
    const ActionOutcome result = chimko::LaunchAlarmProgram(doc_, *shell_, settingNo, kind, &problem);
    // A bell waits for nobody: the reason goes to standard error.
    if (!problem.empty()) {
        std::fprintf(stderr, "Chimko: アラーム設定 %d の%sのプログラムを起動しませんでした: %s\n", settingNo,
                     kind == BellKind::Pre ? "予鈴" : "本鈴", problem.c_str());
    }
    return result;
}

ActionOutcome CBellRinger::PlayAlarmSound(int settingNo, BellKind kind) {
    const ActionOutcome result = chimko::PlayAlarmSound(doc_, player_, settingNo, kind);
    // Unless sound is off for this bell, the player was stopped and perhaps started anew.
    if (result != ActionOutcome::NotEnabled) ++soundGeneration_;
    if (result == ActionOutcome::Ran && !rings_.empty()) rings_.back().sound = soundGeneration_;
    return result;
}

ActionOutcome CBellRinger::NotifyNeighbour(int settingNo, BellKind kind) {
    const NoticeJob job = MakeNoticeJob(doc_, settingNo, kind, doc_.Clock().Now());
    if (!job.enabled) return ActionOutcome::NotEnabled;

    // The attempts and their pauses run on a worker; this bell waits here in a
    // local loop in which the clock, the repaints and further bells go on.
    // User input waits until the notice is done, as it would in a blocking call.
    auto run = std::make_shared<NoticeRun>();
    INoticeSender* injected = noticeSender_;
    std::thread([run, job, injected, pause = noticePause_] {
        SocketNoticeSender own;
        run->result = RunNoticeJob(job, injected ? *injected : own, pause);
        run->done = true;
    }).detach();

    QEventLoop loop;
    QTimer poll;
    poll.setInterval(kNoticePollMs);
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (run->done) loop.quit();
    });
    poll.start();
    if (!run->done) loop.exec(QEventLoop::ExcludeUserInputEvents);
    const ActionOutcome result = run->done ? run->result.load() : ActionOutcome::Failed;
    emit noticeDone(result);
    return result;
}

ActionOutcome CBellRinger::ShowAlarmMessage(int settingNo, BellKind kind) {
    const time_t now = doc_.Clock().Now();
    // The desktop hears of the bells that open a window, and of every kitchen timer's end.
    uint64_t notice = 0;
    if (!rings_.empty() && (rings_.back().kitchenEnd || BellShowsMessage(doc_, settingNo, kind))) {
        notice = SendNotice(BellDesktopNotice(doc_, settingNo, kind, now), rings_.back().sound);
    }
    const uint64_t outer = std::exchange(windowNotice_, notice);
    const ActionOutcome result =
        chimko::ShowAlarmMessage(doc_, player_, *messageWindow_, cascade_, settingNo, kind, now);
    windowNotice_ = outer;
    // Its message window has been answered; a bell without one keeps its
    // notice until its sound is stopped.
    if (result == ActionOutcome::Ran) CloseNotice(notice);
    return result;
}

void CBellRinger::RepaintBand() {
    if (view_.repaintBand) view_.repaintBand();
}

bool CBellRinger::CloseBellExists() { return chimko::CloseBellExists(doc_); }

void CBellRinger::PlayCloseBell() {
    ++soundGeneration_;
    chimko::PlayCloseBell(doc_, player_);
}

void CBellRinger::RefreshSchedule() {
    if (view_.refreshSchedule) view_.refreshSchedule();
}

void CBellRinger::PrepareSpareMessage() {
    if (spareMessage_) return;
    spareMessage_ = std::make_unique<CAlarmMsgDlg>(doc_.Prompt());
    spareMessage_->winId();
}

bool CBellRinger::Run(const AlarmMessageRequest& request) {
    // The prepared window, or (a second window while one is open) a new one.
    std::unique_ptr<CAlarmMsgDlg> dlg = std::move(spareMessage_);
    if (!dlg) dlg = std::make_unique<CAlarmMsgDlg>(doc_.Prompt());
    dlg->messageText = platform::QStringFromSjis(request.text);
    dlg->secondsLeft = request.secondsLeft;
    dlg->cascadeIndex = request.cascadeIndex;
    const uint64_t notice = std::exchange(windowNotice_, 0);
    for (OpenNotice& n : notices_) {
        if (n.key == notice) n.window = dlg.get();
    }
    const bool ok = dlg->exec() == QDialog::Accepted;
    QTimer::singleShot(0, this, &CBellRinger::PrepareSpareMessage);
    return ok;
}

// ---------------------------------------------------------------------------
// Kitchen timers

bool CBellRinger::StartTicker(int k) {
    kitchenTickers_[k].start(kKitchenTickMs);
    if (!kitchenTickers_[k].isActive()) return false;
    if (QLineEdit* e = view_.kitchenEdit ? view_.kitchenEdit(k) : nullptr) {
        if (view_.kitchenEditPlace) e->setGeometry(view_.kitchenEditPlace(k));
        e->show();
    }
    return true;
}

void CBellRinger::StopTicker(int k) {
    kitchenTickers_[k].stop();
    if (QLineEdit* e = view_.kitchenEdit ? view_.kitchenEdit(k) : nullptr) {
        e->clear();
        e->hide();
    }
}

void CBellRinger::OnKitchenTick(int k) {
    const KitchenTick tick = kitchen_.TickTimer(k);
    if (tick.ranOut) {
        OnKitchenTimerEnd();
        return;
    }
    if (QLineEdit* e = view_.kitchenEdit ? view_.kitchenEdit(k) : nullptr) {
        const QString text = QString::fromStdString(tick.text);
        if (e->text() != text) e->setText(text);
    }
}

bool CBellRinger::eventFilter(QObject* watched, QEvent* event) {
    // A click into a running countdown stops that timer at once, without a bell.
    if (event->type() == QEvent::FocusIn) {
        for (int k = 0; k < kKitchenTimerCount; ++k) {
            if (view_.kitchenEdit && watched == view_.kitchenEdit(k) && kitchen_.IsRunning(k)) {
                kitchen_.StopKitchenTimer(k);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace chimko
