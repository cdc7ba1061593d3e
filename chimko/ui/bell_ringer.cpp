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

CBellRinger::CBellRinger(CChimkoDoc& doc, CSoundPlayer& player, IRingView& view, platform::IPrompt& prompt,
                         RingerWindowSide side, QObject* parent)
    : QObject(parent),
      doc_(doc),
      sound_(player),
      view_(view),
      prompt_(prompt),
      side_(std::move(side)),
      shell_(&platform::SystemShellOpener::Instance()),
      kitchen_(*this) {
    for (int k = 0; k < kKitchenTimerCount; ++k) {
        kitchenTickers_[k].setTimerType(Qt::PreciseTimer);
        connect(&kitchenTickers_[k], &QTimer::timeout, this, [this, k] { OnKitchenTick(k); });
        if (QLineEdit* e = side_.kitchenEdit ? side_.kitchenEdit(k) : nullptr) e->installEventFilter(this);
    }
}

CBellRinger::~CBellRinger() { StopAllKitchenTimers(); }

RingData CBellRinger::Data() {
    return RingData{std::span<AlarmSetting, kSettingCount>(doc_.settings), doc_.options, doc_.Folders()};
}

RingDevices CBellRinger::Devices() {
    return RingDevices{kitchen_, sound_, *shell_, *this, cascade_, *this, *this, view_, doc_.Clock()};
}

// ---------------------------------------------------------------------------
// Commands

void CBellRinger::Ring(FiringSlot& slot) {
    if (ringStandIn_) {
        ringStandIn_(slot);
        return;
    }
    RingDevices devices = Devices();
    RunRing(Data(), devices, slot);
}

void CBellRinger::OnKitchenTimerEnd() {
    const int k = kitchen_.kitchenIndex;
    if (k == kKitchenStandard) {
        // The kitchen sound (when the option names one) starts with the message.
        const bool sounds = !common::FieldText(doc_.options.kitchenSound).empty();
        const uint64_t sound = sounds ? sound_.StartOther() : 0;
        const uint64_t notice = NotifyBell(KitchenEndDesktopNotice(doc_.options, doc_.Clock().Now()), sound);
        const uint64_t outer = std::exchange(windowNotice_, notice);
        RingStandardKitchenEnd(doc_.options, doc_.Folders(), sound_.Player(), *this, cascade_);
        windowNotice_ = outer;
        // Its window has been answered.
        CloseNotice(notice);
        view_.RepaintBand();
        return;
    }
    RingDevices devices = Devices();
    RunEventKitchenRing(Data(), devices, DueBell{doc_.options.kitchenSettingNo, EventTimerBellKind(k)});
}

uint64_t CBellRinger::NotifyBell(const DesktopNotice& notice, uint64_t soundToken) {
    if (!notifier_) return 0;
    std::function<void()> onStop;
    if (soundToken != 0) {
        onStop = [self = QPointer<CBellRinger>(this), soundToken] {
            // A later bell's sound, or a stop since, leaves this one nothing to end.
            if (self && self->sound_.Current() == soundToken) self->StopSound();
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

void CBellRinger::StopSound() { CloseNoticesOfSound(sound_.Stop()); }

void CBellRinger::ShowNoticeWindow(uint64_t key) {
    QWidget* w = nullptr;
    for (const OpenNotice& n : notices_) {
        if (n.key == key) w = n.window;
    }
    // Without a message window (a kitchen timer's end) the main window comes up.
    if (!w && side_.window) w = side_.window() ? side_.window()->window() : nullptr;
    if (!w) return;
    if (w->isMinimized()) w->showNormal();
    w->show();
    w->raise();
    w->activateWindow();
}

void CBellRinger::KitchenTimerCommand() {
    RunKitchenTimerCommand(kitchen_, doc_.options, prompt_, side_.window ? side_.window() : nullptr);
}

void CBellRinger::NotifyDestinationsCommand() {
    CNotifyDestDlg::Edit(side_.window ? side_.window() : nullptr, doc_.options, prompt_);
}

void CBellRinger::StopAllKitchenTimers() {
    for (int k = 0; k < kKitchenTimerCount; ++k) {
        if (kitchen_.IsRunning(k)) kitchen_.StopKitchenTimer(k);
        kitchenTickers_[k].stop();
    }
}

// ---------------------------------------------------------------------------
// Devices of the ring

ActionOutcome CBellRinger::RunNotice(const NoticeJob& job) {
    // The attempts and their pauses run on a worker; this bell waits here in a
    // local loop in which the clock, the repaints and further bells go on.
    // User input waits until the notice is done, as it would in a blocking call.
    auto run = std::make_shared<NoticeRun>();
    INoticeSender* injected = noticeSender_;
    std::thread([run, job, injected] {
        SocketNoticeSender own;
        run->result = RunNoticeJob(job, injected ? *injected : own, SleepPause);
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

void CBellRinger::PrepareSpareMessage() {
    if (spareMessage_) return;
    spareMessage_ = std::make_unique<CAlarmMsgDlg>(prompt_);
    spareMessage_->winId();
}

bool CBellRinger::Run(const AlarmMessageRequest& request) {
    // The prepared window, or (a second window while one is open) a new one.
    std::unique_ptr<CAlarmMsgDlg> dlg = std::move(spareMessage_);
    if (!dlg) dlg = std::make_unique<CAlarmMsgDlg>(prompt_);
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
    if (QLineEdit* e = side_.kitchenEdit ? side_.kitchenEdit(k) : nullptr) {
        if (side_.kitchenEditPlace) e->setGeometry(side_.kitchenEditPlace(k));
        e->show();
    }
    return true;
}

void CBellRinger::StopTicker(int k) {
    kitchenTickers_[k].stop();
    if (QLineEdit* e = side_.kitchenEdit ? side_.kitchenEdit(k) : nullptr) {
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
    if (QLineEdit* e = side_.kitchenEdit ? side_.kitchenEdit(k) : nullptr) {
        const QString text = QString::fromStdString(tick.text);
        if (e->text() != text) e->setText(text);
    }
}

bool CBellRinger::eventFilter(QObject* watched, QEvent* event) {
    // A click into a running countdown stops that timer at once, without a bell.
    if (event->type() == QEvent::FocusIn) {
        for (int k = 0; k < kKitchenTimerCount; ++k) {
            if (side_.kitchenEdit && watched == side_.kitchenEdit(k) && kitchen_.IsRunning(k)) {
                kitchen_.StopKitchenTimer(k);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace chimko
