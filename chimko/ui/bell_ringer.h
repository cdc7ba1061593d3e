// CBellRinger: the window side of the bells. The firing sequence
// (chimko/actions/firing_sequence.h) runs each bell's steps; the ringer gives
// it its devices: the bells' player, the shell, the message window, the
// neighbour notice's wait, the desktop's notices and the kitchen timers'
// tickers. It also carries out the kitchen timer commands and the
// notification destination dialog.
//
// The neighbour notice runs on a worker thread while the sequence waits in a
// local event loop, so the clock, the repaints and a further bell go on.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "chimko/actions/alarm_message.h"
#include "chimko/actions/bell_sound.h"
#include "chimko/actions/desktop_notice.h"
#include "chimko/actions/firing_sequence.h"
#include "chimko/actions/kitchen_timer.h"
#include "chimko/actions/neighbour_notice.h"
#include "chimko/actions/ring_devices.h"
#include "chimko/actions/sound_player.h"
#include "chimko/store/chimko_doc.h"
#include "platform/launch.h"
#include "platform/prompt.h"

class QLineEdit;
class QRect;
class QWidget;

namespace chimko {

class CAlarmMsgDlg;
class IBellNotifier;

// Where the kitchen countdowns and the dialogs sit in the main window.
struct RingerWindowSide {
    std::function<QLineEdit*(int)> kitchenEdit;
    std::function<QRect(int)> kitchenEditPlace;
    std::function<QWidget*()> window;  // owner of the dialogs the commands open
};

class CBellRinger : public QObject,
                    private IMessageWindow,
                    private IKitchenTimerView,
                    private INoticeRunner,
                    private IRingNotifier {
    Q_OBJECT
public:
    // view is the main window's side of a ring (repaints, rebuilds, what the
    // steps tell the user); prompt is the one the ringer's windows use.
    CBellRinger(CChimkoDoc& doc, CSoundPlayer& player, IRingView& view, platform::IPrompt& prompt,
                RingerWindowSide side, QObject* parent = nullptr);
    ~CBellRinger() override;

    // Builds the next message window ahead of its bell (fonts measured, native
    // window created), so that a bell only has to fill and show it. The view
    // asks for the first one once the main window is up; each message window
    // that closes has the next one built.
    void PrepareSpareMessage();

    // Rings the bell in the hand-over slot (FrameCommand::Ring): its firing
    // sequence frees the slot after the switch step.
    void Ring(FiringSlot& slot);
    // The end of kitchen timer kitchenIndex (FrameCommand::KitchenTimerEnd).
    void OnKitchenTimerEnd();
    // Menu command "キッチンタイマー(&K)".
    void KitchenTimerCommand();
    // Menu command "アラーム通知先の設定(&C)".
    void NotifyDestinationsCommand();
    // The stop mark: ends the sound, and the desktop's notices of the bell
    // whose sound it was leave.
    void StopSound();
    // Ends every kitchen timer (the view's shutdown).
    void StopAllKitchenTimers();

    CKitchenTimers& Kitchen() { return kitchen_; }

    // Stand-ins for tests: the shell, the notice sender, and the whole ring
    // (which gets the slot and must free it).
    void SetShellOpener(platform::IShellOpener* shell) { shell_ = shell; }
    void SetNoticeSender(INoticeSender* sender) { noticeSender_ = sender; }
    void SetRingStandIn(std::function<void(FiringSlot&)> ring) { ringStandIn_ = std::move(ring); }
    // The desktop's notifications (none: the bells notify nobody). A bell that
    // opens a message window, and every kitchen timer end, also sends a notice,
    // whose stop action stops the sound that bell started (and nothing once a
    // later sound has taken the player over) and whose click brings the bell's
    // message window up. The notice leaves when the bell is answered: its
    // message window closed (by the user or by itself), its sound stopped.
    void SetBellNotifier(IBellNotifier* notifier) { notifier_ = notifier; }

signals:
    // A notice ended (outcome of RunNoticeJob), on the user-interface thread.
    void noticeDone(chimko::ActionOutcome outcome);

private:
    RingData Data();
    RingDevices Devices();

    // IMessageWindow: the real alarm message window.
    bool Run(const AlarmMessageRequest& request) override;
    // IKitchenTimerView
    bool StartTicker(int k) override;
    void StopTicker(int k) override;
    // INoticeRunner: the attempts on a worker, a local loop here.
    ActionOutcome RunNotice(const NoticeJob& job) override;
    // IRingNotifier
    uint64_t NotifyBell(const DesktopNotice& notice, uint64_t sound) override;
    void NextWindowBelongsTo(uint64_t key) override { windowNotice_ = key; }
    void Answered(uint64_t key) override { CloseNotice(key); }

    void OnKitchenTick(int k);
    void CloseNotice(uint64_t key);
    // Closes the notices of the sound soundToken (the one that just stopped).
    void CloseNoticesOfSound(uint64_t soundToken);
    void ShowNoticeWindow(uint64_t key);
    bool eventFilter(QObject* watched, QEvent* event) override;

    CChimkoDoc& doc_;
    CBellSound sound_;
    IRingView& view_;
    platform::IPrompt& prompt_;
    RingerWindowSide side_;
    platform::IShellOpener* shell_;
    INoticeSender* noticeSender_ = nullptr;
    std::function<void(FiringSlot&)> ringStandIn_;
    CKitchenTimers kitchen_;
    MessageCascade cascade_;
    QTimer kitchenTickers_[kKitchenTimerCount];
    std::unique_ptr<CAlarmMsgDlg> spareMessage_;

    IBellNotifier* notifier_ = nullptr;
    // The bells' notices on the desktop, by the notifier's key, with the sound
    // their bell started and the message window they belong to.
    struct OpenNotice {
        uint64_t key = 0;
        uint64_t sound = 0;
        QPointer<QWidget> window;
    };
    std::vector<OpenNotice> notices_;
    // The notice whose message window Run opens next (0: none).
    uint64_t windowNotice_ = 0;
};

}  // namespace chimko
